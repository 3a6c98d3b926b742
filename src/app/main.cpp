// The application library's entry points (app_entry.h).
#include "app_entry.h"
#include "app/core/assets.h"

#include "app/models/session.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/common.h"
#include "app/widgets/ui.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/labels.h"
#include "app/widgets/pdf_share_dialog.h"
#include "platform/app_lifecycle.h"
#include "platform/connectivity.h"
#include "platform/device_auth.h"
#include "platform/printing.h"
#include "platform/platform_services.h"
#include "platform/system_theme.h"
#include "platform/version_info.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The services hold Qt objects (a bus connection, the network information backend): they go
// while the application object still exists, not with the library's statics.
void releasePlatform() { platform::registry().clear(); }

QString productName() {
    auto version = platform::registry().find<platform::VersionInfo>();
    return version && !version->productName.isEmpty() ? version->productName : Platform::defaults().name;
}

void applySystemTheme(kit::OverlayHost* host, bool dark) {
    const auto theme = theme::buildTheme(Platform::defaults().brandColor, dark ? theme::Brightness::Dark : theme::Brightness::Light);
    ui::applyTheme(theme);
    host->messages()->setColors(kit::MessageKind::Error, theme.scheme.error, theme.scheme.onError);
}

// Until the root view stands: the product's logo and name on a page of the theme.
class StartPage : public QWidget {
public:
    explicit StartPage(QWidget* parent = nullptr) : QWidget(parent) {
        setProperty("role", QStringLiteral("page"));
        setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(this);
        layout->addStretch(1);
        logo_ = new QLabel(this);
        logo_->setAlignment(Qt::AlignCenter);
        layout->addWidget(logo_);
        layout->addSpacing(16);
        name_ = kit::ui::plainLabel(productName(), this);
        name_->setAccessibleName(name_->text());
        name_->setAlignment(Qt::AlignCenter);
        layout->addWidget(name_);
        layout->addStretch(1);
        restyle();
        ui::onThemeChanged(this, [this] { restyle(); });
    }

private:
    void restyle() {
        const auto& t = ui::currentTheme();
        const QString asset = t.isDark() ? BrandLogo::kLogoOnDarkAsset : BrandLogo::kLogoAsset;
        const QPixmap logo(assets::path(asset));
        const qreal ratio = devicePixelRatioF();
        if (!logo.isNull()) {
            QPixmap scaled = logo.scaledToHeight(int(64 * ratio), Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(ratio);
            logo_->setPixmap(scaled);
        }
        ui::setTextStyle(name_, 22, QFont::ExtraBold, t.scheme.onSurface);
    }

    QLabel* logo_;
    QLabel* name_;
};

}  // namespace

MOXA_APP_EXPORT int moxalune_app_abi() { return MOXA_APP_ABI; }

MOXA_APP_EXPORT void moxalune_register_platform(const MoxaVersionBlock* version, int systemMode) {
    auto& services = platform::registry();
    auto info = std::make_shared<platform::VersionInfo>();
    if (version) {
        info->companyName = QString::fromUtf8(version->companyName);
        info->productName = QString::fromUtf8(version->productName);
        info->productVersion = QString::fromUtf8(version->productVersion);
    }
    services.set<platform::VersionInfo>(info);
    services.set<platform::Connectivity>(platform::makeSystemConnectivity());
    services.set<platform::Printing>(platform::makeSystemPrinting());
    services.set<platform::DeviceAuth>(platform::makeSystemDeviceAuth());
    if (systemMode == MOXA_SYSTEM_ASK) {
        services.set<platform::SystemTheme>(std::make_shared<platform::PortalSystemTheme>());
    } else {
        services.set<platform::SystemTheme>(std::make_shared<platform::SystemTheme>(systemMode == MOXA_SYSTEM_DARK));
    }
    qAddPostRoutine(releasePlatform);
}

MOXA_APP_EXPORT void moxalune_system_theme_changed(int systemMode) {
    if (auto theme = platform::registry().find<platform::SystemTheme>()) theme->setDark(systemMode == MOXA_SYSTEM_DARK);
}

// Builds the root view inside the main window; the arguments are not read.
MOXA_APP_EXPORT QWidget* moxalune_app_start(QWidget* window, int argc, const char* const* argv) {
    (void)argc;
    (void)argv;
    // The services that need the main window: its lifecycle (minimised, hidden) and file dialogs.
    if (window) {
        (void)window->winId();
        auto lifecycle = std::make_shared<platform::WindowLifecycle>();
        lifecycle->watch(window->windowHandle());
        platform::registry().set<platform::AppLifecycle>(lifecycle);
        platform::registry().set<platform::PdfShare>(std::make_shared<FileDialogPdfShare>(window));
    }
    auto* host = new kit::OverlayHost(window);
    host->resetTo(new StartPage);
    if (auto system = platform::registry().find<platform::SystemTheme>()) {
        applySystemTheme(host, system->isDark());
        QObject::connect(system.get(), &platform::SystemTheme::darkChanged, host, [host](bool dark) { applySystemTheme(host, dark); });
    } else {
        applySystemTheme(host, false);
    }
    return host;
}
