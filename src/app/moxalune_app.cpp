/*
 * Builds the root view: an overlay host holding the router's pages, a theme made from the
 * platform's brand colour and the system's dark setting, and gate screens chosen from three
 * watched states. Each watch callback stores its part and calls applyTheme or updateGates, and
 * both compare against what is already in place. A theme change grabs the current picture into a
 * cover that fades out over the new theme. start() builds the container and gives its ownership to
 * the view.
 */
#include "app/moxalune_app.h"

#include "app/core/auth_controller.h"
#include "app/core/providers.h"
#include "app/core/theme.h"
#include "app/core/version.h"
#include "app/features/auth/gate_screens.h"
#include "app/router.h"
#include "app/widgets/ui.h"
#include "kit/container/watch.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/overlay_host.h"
#include "platform/platform_services.h"
#include "platform/system_theme.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The window's picture before a theme change, fading out over the new one. Input passes through.
class ThemeFadeCover : public QWidget {
public:
    ThemeFadeCover(QPixmap picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {
        setObjectName(QStringLiteral("themeFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(opacity_);
        // The picture is drawn unscaled from the top-left, so a resize during a fade moves the
        // cover's bounds but does not stretch the picture.
        p.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
    double opacity_ = 1;
};

const QLocale kOnlyLocale(QLocale::English, QLocale::UnitedStates);

}  // namespace

MoxaluneApp::MoxaluneApp(kit::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), brandColor_(Platform::defaults().brandColor) {
    setObjectName(QStringLiteral("MoxaluneApp"));
    // QLocale objects made from now on and this widget both format in US English.
    QLocale::setDefault(kOnlyLocale);
    setLocale(kOnlyLocale);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    host_ = new kit::OverlayHost(this);
    layout->addWidget(host_);

    // Without a system theme service, dark stays false and the view never follows system changes.
    systemTheme_ = platform::registry().find<platform::SystemTheme>();
    if (systemTheme_) connect(systemTheme_.get(), &platform::SystemTheme::darkChanged, this, [this] { applyTheme(); });
    kit::watch(this, container_, providers::platformProvider,
               [this](const Platform& platform) { followPlatform(platform.name, platform.brandColor); });

    router_ = container_.read(router::routerProvider);
    router_->attach(host_);

    // The lock controller lives as long as the container, so its hook is set once.
    QPointer<MoxaluneApp> self(this);
    container_.notifier(app_lock::appLockProvider).setOnUnlocked([self](AppLockController::Duration away) {
        if (self) self->greet(away);
    });
    // The gates depend on the three together; each callback keeps its part and places them again.
    kit::watch(this, container_, version::updateRequiredProvider, [this](bool required) {
        updateRequired_ = required;
        updateGates();
    });
    kit::watch(this, container_, app_lock::appLockProvider, [this](bool locked) {
        locked_ = locked;
        updateGates();
    });
    kit::watch(this, container_, auth_controller::authProvider, [this](const kit::AsyncValue<std::optional<Session>>& state) {
        const auto* session = state.valueOrNull();
        // Signed in needs both a value and a session inside it; no value, or an empty optional,
        // counts as signed out.
        signedIn_ = session && *session;
        updateGates();
    });
}

MoxaluneApp::~MoxaluneApp() {
    // Every page goes while the container still lives; the container goes last.
    router_->attach(nullptr);
    delete host_;
}

void MoxaluneApp::adoptContainer(std::unique_ptr<kit::Container> container) { owned_ = std::move(container); }

kit::MessageArea* MoxaluneApp::messages() const { return host_->messages(); }

void MoxaluneApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps a running fade's cover over the whole view when the size changes.
    if (fadeCover_) fadeCover_->setGeometry(rect());
}

void MoxaluneApp::followPlatform(const QString& name, const QColor& brandColor) {
    // The application's title; the main window keeps the program's own title.
    title_ = name;
    brandColor_ = brandColor;
    applyTheme();
}

// The theme of the brand colour in the system's brightness; nothing when that is the one in force.
void MoxaluneApp::applyTheme() {
    const bool dark = systemTheme_ && systemTheme_->isDark();
    // An unchanged brand and brightness skips both the fade and the rebuild, for example when the
    // platform value repeats.
    if (themeApplied_ && appliedBrand_ == brandColor_ && appliedDark_ == dark) return;
    // The first application has nothing to fade from. Later ones grab the old look before the new
    // theme lands.
    if (themeApplied_) fadeFromCurrentPicture();
    themeApplied_ = true;
    appliedBrand_ = brandColor_;
    appliedDark_ = dark;
    const theme::Theme theme = theme::buildTheme(brandColor_, dark ? theme::Brightness::Dark : theme::Brightness::Light);
    ui::applyTheme(theme);
    host_->messages()->setColors(kit::MessageKind::Error, theme.scheme.error, theme.scheme.onError);
}

void MoxaluneApp::fadeFromCurrentPicture() {
    // A hidden or zero-sized view has nothing to grab, so the theme switches without a fade.
    if (!isVisible() || size().isEmpty()) return;
    // A fade still running loses its cover before the grab, so only one cover exists and the
    // picture shows the last applied theme.
    delete fadeCover_;
    auto* cover = new ThemeFadeCover(grab(), this);
    cover->setGeometry(rect());
    cover->show();
    cover->raise();
    fadeCover_ = cover;
    // Both callbacks check the guard, so a cover already deleted by a later fade is neither
    // painted nor deleted twice. Opacity runs as 1 - t, and the finishing callback deletes the
    // cover.
    QPointer<QWidget> guard(cover);
    fade_.start(
        kThemeFadeMs, [cover, guard](double t) { if (guard) cover->setOpacity(1 - t); },
        [guard] { delete guard.data(); });
}

// The update gate replaces everything (the lock screen included); otherwise the lock screen covers
// the page while locked and someone is signed in.
void MoxaluneApp::updateGates() {
    if (updateRequired_) {
        if (!host_->gate(kit::Gate::Update)) host_->setGate(kit::Gate::Update, new UpdateRequiredScreen(container_));
        host_->setGate(kit::Gate::Lock, nullptr);
        return;
    }
    host_->setGate(kit::Gate::Update, nullptr);
    // Signing out while locked removes the lock screen; it comes back once the lock and a session
    // are both present again.
    if (locked_ && signedIn_) {
        if (!host_->gate(kit::Gate::Lock)) host_->setGate(kit::Gate::Lock, new LockScreen(container_));
    } else {
        host_->setGate(kit::Gate::Lock, nullptr);
    }
}

void MoxaluneApp::greet(AppLockController::Duration away) {
    const auto state = container_.read(auth_controller::authProvider);
    const auto* session = state.valueOrNull();
    if (!session || !*session) return;
    // Absences under one minute get no greeting, as does the case where no one is signed in.
    if (away < std::chrono::minutes(1)) return;
    // The first name is the text before the first space, so "Ada Lovelace" gives "Ada"; a name
    // with no space is used whole.
    const QString firstName = (*session)->user.name.section(QLatin1Char(' '), 0, 0);
    kit::showSnackBar(host_, {.text = QStringLiteral("Welcome back, ") + firstName + QStringLiteral(". You were away for ") +
                                      app_lock::awayLabel(away) + QStringLiteral("."),
                              .durationMs = 4000});
}

namespace moxalune_app {

MoxaluneApp* start(std::shared_ptr<AppStorage> storage, QWidget* parent) {
    auto container = std::make_unique<kit::Container>(
        std::vector<kit::Override>{providers::storageProvider.overrideWithValue(std::move(storage))});
    auto* app = new MoxaluneApp(*container, parent);
    // The view is built first, so its container_ reference already names the object it now owns.
    app->adoptContainer(std::move(container));
    return app;
}

}  // namespace moxalune_app
