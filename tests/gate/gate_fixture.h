// What the gate tests share: the bundle's assets and the light theme, a window whose content is an
// overlay host, the signed-in client of kit_test::AppFixture with fake device authentication and a
// fake process start, and key presses as the keyboard sends them.
#pragma once

#include "app/core/app_lock.h"
#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/models/session.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "fake_device_auth.h"
#include "fake_process_start.h"
#include "kit/json/json.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "platform/device_auth.h"
#include "platform/platform_services.h"
#include "platform/process_start.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace gate_test {

inline void useBundleData() {
    assets::setDataDirOverride(QStringLiteral(MOXA_DATA_DIR));
    kit::ui::loadIconFont(QStringLiteral(MOXA_DATA_DIR "/assets/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
}

inline void applyLightTheme() {
    ui::applyTheme(theme::buildTheme(Platform::defaults().brandColor, theme::Brightness::Light));
}

// A GET "me" answer for user 7 of business 3 ("Corner Shop" unless the object says otherwise).
inline boost::json::object meOf(boost::json::object business, const char* userName = "Ada Lovelace") {
    if (!business.contains("id")) business["id"] = 3;
    if (!business.contains("name")) business["name"] = "Corner Shop";
    return {
        {"user", {{"id", 7}, {"name", userName}}},
        {"business", business},
        {"branches", boost::json::array{{{"id", 1}, {"name", "Main"}}}},
        {"branch_id", 1},
        {"permissions", boost::json::array{"pos.access"}},
    };
}

// Sends one key as the keyboard does (a held key repeats with autoRepeat).
inline bool sendKey(QWidget* target, Qt::Key key, const QString& text = {}, bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(target, &release);
    return press.isAccepted();
}

inline void typeDigits(QWidget* target, const QString& digits) {
    for (const QChar d : digits) sendKey(target, Qt::Key(Qt::Key_0 + (d.unicode() - u'0')), QString(d));
}

struct GateFixture {
    kit_test::AppFixture app;
    std::shared_ptr<kit_test::FakeDeviceAuth> device = std::make_shared<kit_test::FakeDeviceAuth>();
    std::shared_ptr<kit_test::FakeProcessStart> processes = std::make_shared<kit_test::FakeProcessStart>();
    QWidget window;
    kit::OverlayHost* host = nullptr;
    QWidget* page = nullptr;

    explicit GateFixture(QSize size = {1200, 800}) {
        useBundleData();
        applyLightTheme();
        platform::registry().set<platform::DeviceAuth>(device);
        platform::registry().set<platform::ProcessStart>(processes);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        host = new kit::OverlayHost(&window);
        layout->addWidget(host);
        page = new QWidget;
        page->setObjectName(QStringLiteral("underPage"));
        host->resetTo(page);
        window.resize(size);
    }
    ~GateFixture() {
        delete host;
        host = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::registry().reset<platform::DeviceAuth>();
        platform::registry().reset<platform::ProcessStart>();
    }

    // A token and the session of me from an earlier run; the service answers GET "me" with it too.
    void signedInAs(const boost::json::object& me) {
        app.secure->values[QStringLiteral("auth_token")] = QStringLiteral("tok-1");
        app.prefs->values[QStringLiteral("branch_id")] = qint64(1);
        app.prefs->values[QStringLiteral("session_json")] = QString::fromUtf8(kit::json::write(me));
        app.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, me));
    }
    void withPin(const QString& pin = QStringLiteral("1234")) {
        app.prefs->values[QStringLiteral("pin_lock")] = true;
        app.secure->values[QStringLiteral("pin_hash")] = PinCode::hash(pin);
    }
    void withDeviceLock() { app.prefs->values[QStringLiteral("biometric_lock")] = true; }

    // Starts the container and waits for the session when one was stored.
    void start() {
        app.start();
        if (app.secure->values.contains(QStringLiteral("auth_token"))) app.waitFor([&] { return app.session() != nullptr; });
    }
    kit::Container& container() { return *app.container; }
    AppLockController& lock() { return app.container->notifier(app_lock::appLockProvider); }
    bool locked() { return app.container->read(app_lock::appLockProvider); }

    void show() {
        window.show();
        QCoreApplication::processEvents();
    }
    // Lets the event loop and the fake clock run a little (queued calls, short animations).
    void pump(int ms = 0) {
        QCoreApplication::processEvents();
        if (ms > 0) app.clock.advance(ms);
        kit_test::settle();
    }
};

}  // namespace gate_test
