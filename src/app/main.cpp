// The application library's entry points (app_entry.h).
#include "app_entry.h"
#include "app/core/api_client.h"
#include "app/core/app_storage.h"
#include "app/app_closing.h"
#include "app/core/assets.h"
#include "app/models/session.h"
#include "app/moxalune_app.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/image_picker_dialog.h"
#include "app/widgets/pdf_share_dialog.h"
#include "kit/async/start_up.h"
#include "kit/ui/image_loader.h"
#include "platform/app_lifecycle.h"
#include "platform/connectivity.h"
#include "platform/device_auth.h"
#include "platform/feedback.h"
#include "platform/printing.h"
#include "platform/process_start.h"
#include "platform/platform_services.h"
#include "platform/preferences_file.h"
#include "platform/secure_store_keychain.h"
#include "platform/system_theme.h"
#include "platform/url_launcher.h"
#include "platform/version_info.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSslConfiguration>
#include <QThreadPool>

namespace {

// The services hold Qt objects (a bus connection, the network information backend): they go
// while the application object still exists, not with the library's statics.
void releasePlatform() { platform::registry().clear(); }

// Lets the work that waited for the first frame go, on the turn after the window was first shown.
class ReleaseWhenShown : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { kit::startUp::release(); }, Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }
};

// What the first page and the first request would make the GUI thread wait for, readied on a worker
// while the window is built: the splash's logo, and the TLS backend (its plugin and OpenSSL, which
// Qt readies for the first request even to http). Both may be used from any thread.
void warmUpInWorker() {
    QThreadPool::globalInstance()->start([] {
        (void)assets::image(BrandLogo::builtInAsset(true));  // the splash shows it on its gradient
#if QT_CONFIG(ssl)
        (void)QSslConfiguration::defaultConfiguration();
#endif
    });
}

QString productName() {
    auto version = platform::registry().find<platform::VersionInfo>();
    return version && !version->productName.isEmpty() ? version->productName : Platform::defaults().name;
}

}  // namespace

MOXA_APP_EXPORT int moxalune_app_abi() { return MOXA_APP_ABI; }

MOXA_APP_EXPORT void moxalune_register_platform(const MoxaVersionBlock* version, int systemMode) {
    // Work that can wait for the first frame waits for it (kit::startUp); the window lets it go.
    kit::startUp::hold();
    warmUpInWorker();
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
    services.set<platform::UrlLauncher>(platform::makeSystemUrlLauncher());
    services.set<platform::Feedback>(platform::makeSystemFeedback());
    services.set<platform::ProcessStart>(platform::makeSystemProcessStart());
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

MOXA_APP_EXPORT int moxalune_app_close_requested(QWidget* window) {
    return app_closing::requestClose(window) ? MOXA_CLOSE_NOW : MOXA_CLOSE_LATER;
}

MOXA_APP_EXPORT int moxalune_app_session_ending(QWidget* window) {
    return app_closing::sessionEnding(window) ? MOXA_CLOSE_NOW : MOXA_CLOSE_LATER;
}

MOXA_APP_EXPORT int moxalune_app_exit_code() { return app_closing::exitCode(); }

// Builds the root view inside the main window; the arguments are not read.
MOXA_APP_EXPORT QWidget* moxalune_app_start(QWidget* window, int argc, const char* const* argv) {
    (void)argc;
    (void)argv;
    // The services that need the main window: its lifecycle (minimised, hidden) and file dialogs.
    if (!window) kit::startUp::release();  // no window whose first frame to wait for
    if (window) {
        window->installEventFilter(new ReleaseWhenShown(window));
        (void)window->winId();
        auto lifecycle = std::make_shared<platform::WindowLifecycle>();
        lifecycle->watch(window->windowHandle());
        platform::registry().set<platform::AppLifecycle>(lifecycle);
        platform::registry().set<platform::PdfShare>(std::make_shared<FileDialogPdfShare>(window));
        platform::registry().set<platform::ImagePicker>(std::make_shared<FileDialogImagePicker>(window));
    }
    // Pictures named by URL come through a service client of their own, bounded as every call.
    kit::ui::ImageLoader::setSource(api_client::pictureSource());
    // The preferences are loaded before the first page asks for them.
    auto found = platform::registry().find<platform::VersionInfo>();
    platform::VersionInfo version = found ? *found : platform::VersionInfo{};
    if (version.productName.isEmpty()) version.productName = productName();
    auto preferences = platform::openPreferences(platform::preferencesPath(version));
    auto secure = platform::makeKeychainStore(version.productName);
    auto storage = std::make_shared<AppStorage>(std::move(preferences), std::move(secure));
    return moxalune_app::start(std::move(storage), window);
}
