// The sign-in page in a window of its own, over the fake service: the usual app fixture, a fake URL
// launcher and a fake device authentication registered, the theme applied, the icon font loaded.
#pragma once

#include "app/core/app_lock.h"
#include "app/core/assets.h"
#include "app/core/providers.h"
#include "app/core/theme.h"
#include "app/features/auth/login_screen.h"
#include "app/models/session.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "fake_device_auth.h"
#include "fake_url_launcher.h"
#include "kit/overlay/modal.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "platform/platform_services.h"
#include "snapshot.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace signin_test {

inline void loadSignInAssets() {
    assets::setDataDirOverride(QStringLiteral(MOXA_DATA_DIR));
    kit::ui::loadIconFont(QStringLiteral(MOXA_DATA_DIR "/assets/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
}

inline void applySignInTheme(bool dark) {
    ui::applyTheme(theme::buildTheme(Platform::defaults().brandColor, dark ? theme::Brightness::Dark : theme::Brightness::Light));
}

struct SignInHarness {
    kit_test::AppFixture f;
    std::shared_ptr<kit_test::FakeUrlLauncher> launcher = std::make_shared<kit_test::FakeUrlLauncher>();
    std::shared_ptr<kit_test::FakeDeviceAuth> deviceAuth = std::make_shared<kit_test::FakeDeviceAuth>();
    QWidget window;
    kit::OverlayHost* host = nullptr;
    QPointer<LoginScreen> page;

    SignInHarness() {
        platform::registry().set<platform::UrlLauncher>(launcher);
        platform::registry().set<platform::DeviceAuth>(deviceAuth);
        // No device-lock question unless a test asks for one.
        deviceAuth->supported = false;
    }
    ~SignInHarness() {
        delete host;
        platform::registry().reset<platform::UrlLauncher>();
        platform::registry().reset<platform::DeviceAuth>();
    }

    // Starts the container and shows the page in a window of that size.
    void open(QSize size = {1200, 800}) {
        f.start();
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        host = new kit::OverlayHost(&window);
        layout->addWidget(host);
        page = new LoginScreen(*f.container);
        host->resetTo(page);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        kit_test::settle();
    }

    QLineEdit* loginField() const { return window.findChild<QLineEdit*>(QStringLiteral("loginField")); }
    QLineEdit* passwordField() const { return window.findChild<QLineEdit*>(QStringLiteral("passwordField")); }
    QPushButton* signInButton() const { return window.findChild<QPushButton*>(QStringLiteral("signInButton")); }
    // The visible widget of that name (object or accessible), or null.
    QWidget* shown(const QString& name) { return kit_test::findByName(&window, name); }
    bool press(const QString& name) { return kit_test::press(&window, name); }

    void fill(const QString& login, const QString& password) {
        loginField()->setText(login);
        passwordField()->setText(password);
    }
    // Lets a dialog's entrance or exit play.
    void animate() {
        f.clock.advance(300);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kit_test::settle();
    }
    bool waitIdle() {
        return f.waitFor([this] { return page && !page->isBusy(); });
    }
};

}  // namespace signin_test
