// The root view: the update gate over everything, the lock screen only with a session, the
// greeting after an absence, and the title and theme from the platform settings and the system.
#include "app/core/app_lock.h"
#include "app/core/auth_controller.h"
#include "app/core/version.h"
#include "app/features/auth/gate_screens.h"
#include "app/widgets/pin_pad.h"
#include "app/widgets/ui.h"
#include "accessible_tree.h"
#include "await.h"
#include "kit/overlay/messages.h"
#include "shell_fixture.h"
#include "snapshot.h"
#include "fake_device_auth.h"
#include "platform/device_auth.h"
#include "test_registry.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

namespace {

// A PIN lock set in an earlier run: the app starts locked.
void withPin(shell_test::ShellApp& s, const QString& pin) {
    s.f.secure->values[QStringLiteral("pin_hash")] = PinCode::hash(pin);
    s.f.prefs->values[QStringLiteral("pin_lock")] = true;
}

QString gateName(const shell_test::ShellApp& s, kit::Gate gate) {
    QWidget* w = s.app->host()->gate(gate);
    return w ? QString::fromLatin1(w->metaObject()->className()) : QString();
}

}  // namespace

class RootGatesTest : public QObject {
    Q_OBJECT
private slots:
    // A minimum version above the installed one replaces everything, the engaged lock included;
    // when it goes, the lock screen is back.
    void updateGateCoversEverything() {
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        withPin(s, QStringLiteral("1234"));
        s.signedIn();
        s.start();
        QVERIFY(s.reachHome());
        QCOMPARE(gateName(s, kit::Gate::Lock), QStringLiteral("LockScreen"));
        QVERIFY(s.f.waitFor([&] { return s.container().read(version::installedVersionProvider).hasValue(); }));

        auto& minimum = s.container().notifier(version::minAppVersionProvider);
        minimum.set(QStringLiteral("1.0.0"));
        kit_test::settle();
        QVERIFY(gateName(s, kit::Gate::Update).isEmpty());

        minimum.set(QStringLiteral("1.0.1"));
        QVERIFY(s.f.waitFor([&] { return gateName(s, kit::Gate::Update) == QStringLiteral("UpdateRequiredScreen"); }));
        QVERIFY(gateName(s, kit::Gate::Lock).isEmpty());
        QCOMPARE(s.app->host()->topGate(), s.app->host()->gate(kit::Gate::Update));

        minimum.set(std::nullopt);
        QVERIFY(s.f.waitFor([&] { return gateName(s, kit::Gate::Update).isEmpty(); }));
        QCOMPARE(gateName(s, kit::Gate::Lock), QStringLiteral("LockScreen"));

        kit_test::await(s.container().notifier(app_lock::appLockProvider).unlockWithPin(QStringLiteral("1234")));
        QVERIFY(gateName(s, kit::Gate::Lock).isEmpty());
    }

    // A sign-in through the whole client with device authentication at hand: the route table has
    // moved on to the home shell, and the device-lock offer shows over it, once; "Turn on" turns
    // the device lock on.
    void deviceLockOfferAfterASignIn() {
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        auto device = std::make_shared<kit_test::FakeDeviceAuth>();
        platform::registry().set<platform::DeviceAuth>(device);
        const auto unregister = qScopeGuard([] { platform::registry().reset<platform::DeviceAuth>(); });
        s.f.service.on("POST", QStringLiteral("auth/login"), kit_test::Answer::json(200, {{"token", "tok-9"}}));
        s.f.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, shell_test::meWith({QStringLiteral("pos.access")})));
        s.f.service.on("POST", QStringLiteral("auth/logout"), kit_test::Answer::empty(204));
        s.start();
        s.passSplash();
        QVERIFY(s.reach(QStringLiteral("/login")));
        const auto signIn = [&] {
            s.app->findChild<QLineEdit*>(QStringLiteral("loginField"))->setText(QStringLiteral("ada@shop.ng"));
            s.app->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("secret"));
            return kit_test::press(s.app.get(), QStringLiteral("Sign In"));
        };
        QVERIFY(signIn());
        QVERIFY(s.f.waitFor([&] {
            s.f.clock.advance(50);
            return kit_test::findByName(s.app.get(), QStringLiteral("Turn on")) != nullptr;
        }));
        QVERIFY(s.shell());
        QCOMPARE(s.location(), QStringLiteral("/"));
        QVERIFY(kit_test::findByName(s.app.get(), QStringLiteral("Unlock with your fingerprint?")));
        QVERIFY(kit_test::press(s.app.get(), QStringLiteral("Turn on")));
        QVERIFY(s.f.waitFor([&] { return s.f.storage->biometricLock(); }));
        QVERIFY(device->reasons.contains(app_lock::kTurnOnReason));
        QVERIFY(!s.container().read(app_lock::appLockProvider));

        // Asked once per device: the next sign-in asks nothing.
        kit_test::await(s.f.auth().logout());
        QVERIFY(s.reach(QStringLiteral("/login")));
        s.f.prefs->values[QStringLiteral("biometric_lock")] = false;
        QVERIFY(signIn());
        QVERIFY(s.reachHome());
        s.f.clock.advance(300);
        kit_test::settle();
        QVERIFY(!kit_test::findByName(s.app.get(), QStringLiteral("Turn on")));
    }

    // Locked and signed out: the sign-in page shows without the lock screen; the update gate still
    // replaces it.
    void lockNeedsASession() {
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        s.f.prefs->values[QStringLiteral("biometric_lock")] = true;
        s.start();
        QVERIFY(s.reach(QStringLiteral("/login")));
        QVERIFY(s.container().read(app_lock::appLockProvider));
        QVERIFY(gateName(s, kit::Gate::Lock).isEmpty());
        QCOMPARE(s.pageName(), QStringLiteral("LoginScreen"));

        QVERIFY(s.f.waitFor([&] { return s.container().read(version::installedVersionProvider).hasValue(); }));
        s.container().notifier(version::minAppVersionProvider).set(QStringLiteral("1.1"));
        QVERIFY(s.f.waitFor([&] { return gateName(s, kit::Gate::Update) == QStringLiteral("UpdateRequiredScreen"); }));
    }

    // Giving up on the PIN signs out here at once: while the service has not yet answered the
    // sign-out, the sign-in page is up and nothing of the session is left, neither on screen nor
    // in storage.
    void givingUpSignsOutBeforeTheServiceAnswers_data() {
        QTest::addColumn<bool>("fifthWrongPin");  // else "Forgot PIN? Sign in with password"
        QTest::newRow("forgot PIN") << false;
        QTest::newRow("fifth wrong PIN") << true;
    }
    void givingUpSignsOutBeforeTheServiceAnswers() {
        QFETCH(bool, fifthWrongPin);
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        withPin(s, QStringLiteral("2468"));
        s.signedIn();
        auto hold = kit_test::Hold::make();
        s.f.service.on("POST", QStringLiteral("auth/logout"), kit_test::Answer::empty(204).heldBy(hold));
        s.start();
        QVERIFY(s.reachHome());
        auto* screen = qobject_cast<LockScreen*>(s.app->host()->gate(kit::Gate::Lock));
        QVERIFY(screen);
        if (fifthWrongPin) {
            auto& lock = s.container().notifier(app_lock::appLockProvider);
            for (int i = 1; i < AppLockController::kTries; ++i) kit_test::await(lock.unlockWithPin(QStringLiteral("0000")));
            for (const char digit : {'1', '1', '1', '1'}) QTest::keyClick(screen->pad(), digit);
            s.f.clock.advance(PinPad::kCompleteDelayMs);
        } else {
            QVERIFY(kit_test::press(s.app.get(), QStringLiteral("Forgot PIN? Sign in with password")));
        }
        QVERIFY(hold->waitForRequest());

        QVERIFY(!s.f.session());
        QVERIFY(!s.f.secure->values.contains(QStringLiteral("auth_token")));
        QVERIFY(!s.f.secure->values.contains(QStringLiteral("pin_hash")));
        QVERIFY(!s.f.prefs->values.contains(QStringLiteral("session_json")));
        QVERIFY(s.reach(QStringLiteral("/login")));
        QCOMPARE(s.pageName(), QStringLiteral("LoginScreen"));
        QVERIFY(!s.shell());
        QVERIFY(gateName(s, kit::Gate::Lock).isEmpty());
        QCOMPARE(s.f.service.requests("POST", QStringLiteral("auth/logout")).first().header("Authorization"),
                 QByteArray("Bearer tok-1"));
        hold->release();
    }

    // While the lock screen is up nothing under it is in the accessibility tree, and neither a
    // screen reader nor the keyboard reaches it: the More page's "Sign out" is not read, an
    // interface to it kept from before presses nothing, and Tab stays on the lock screen. Once
    // unlocked the page is back.
    void lockHidesWhatItCovers() {
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        withPin(s, QStringLiteral("1357"));
        s.signedIn();
        s.start();
        QVERIFY(s.reachHome());
        auto& lock = s.container().notifier(app_lock::appLockProvider);
        QVERIFY(!kit_test::await(lock.unlockWithPin(QStringLiteral("1357"))));
        s.app->router()->go(QStringLiteral("/more"));
        QVERIFY(s.reach(QStringLiteral("/more")));
        kit_test::settle();
        QAccessibleInterface* signOut = kit_test::findAccessible(s.app.get(), QAccessible::Button, QStringLiteral("Sign out"));
        QVERIFY(signOut);

        lock.lockNow();
        QVERIFY(s.f.waitFor([&] { return !gateName(s, kit::Gate::Lock).isEmpty(); }));
        kit_test::settle();
        QWidget* gate = s.app->host()->gate(kit::Gate::Lock);
        QVERIFY(kit_test::accessibleTree(s.app.get()).contains(QAccessible::queryAccessibleInterface(gate)));
        QCOMPARE(kit_test::exposedUnderCover(s.app.get()), QStringList());
        QVERIFY(!kit_test::findAccessible(s.app.get(), QStringLiteral("Sign out")));
        QVERIFY(!kit_test::findAccessible(s.app.get(), QStringLiteral("Menu")));

        QVERIFY(kit_test::activate(signOut));
        kit_test::settle();
        s.f.clock.advance(400);
        kit_test::settle();
        QVERIFY(!kit_test::findByName(s.app.get(), QStringLiteral("Sign out?")));
        for (int i = 0; i < 12; ++i) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused && (focused == gate || gate->isAncestorOf(focused)));
            QTest::keyClick(focused, Qt::Key_Tab);
        }

        QVERIFY(!kit_test::await(lock.unlockWithPin(QStringLiteral("1357"))));
        QVERIFY(s.f.waitFor([&] { return gateName(s, kit::Gate::Lock).isEmpty(); }));
        QVERIFY(kit_test::findAccessible(s.app.get(), QAccessible::Button, QStringLiteral("Sign out")));
    }

    // Unlocked after an absence of at least a minute: "Welcome back" with the first name.
    void greetingAfterAMinute_data() {
        QTest::addColumn<int>("awaySeconds");
        QTest::addColumn<QString>("message");
        QTest::newRow("59 s") << 59 << QString();
        QTest::newRow("61 s") << 61 << QStringLiteral("Welcome back, Ada. You were away for 1 minute.");
        QTest::newRow("2 h 5 min") << 7500 << QStringLiteral("Welcome back, Ada. You were away for 2 hours 5 minutes.");
    }
    void greetingAfterAMinute() {
        QFETCH(int, awaySeconds);
        QFETCH(QString, message);
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        withPin(s, QStringLiteral("2468"));
        s.signedIn();
        s.start();
        QVERIFY(s.reachHome());
        auto& lock = s.container().notifier(app_lock::appLockProvider);
        // The lock of the start gives no greeting.
        QVERIFY(!kit_test::await(lock.unlockWithPin(QStringLiteral("2468"))));
        QVERIFY(!s.app->messages()->current());

        lock.lockNow();
        QVERIFY(s.f.waitFor([&] { return !gateName(s, kit::Gate::Lock).isEmpty(); }));
        s.f.clock.advance(qint64(awaySeconds) * 1000);
        QVERIFY(!kit_test::await(lock.unlockWithPin(QStringLiteral("2468"))));
        QVERIFY(gateName(s, kit::Gate::Lock).isEmpty());
        kit::MessageBar* bar = s.app->messages()->current();
        QCOMPARE(bar ? bar->text() : QString(), message);
    }
};

class RootThemeTest : public QObject {
    Q_OBJECT
private slots:
    // Before the platform settings arrive: "Moxalune" in the default brand colour; then the
    // service's name and colour, and the dark theme when the system turns dark.
    void titleAndBrandFollowThePlatform() {
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        const boost::json::object config{{"platform", {{"name", "Shopwise"}, {"brand_color", "#0A7A3B"}}}};
        s.f.service.clear("GET", QStringLiteral("config"));
        auto hold = kit_test::Hold::make();
        s.f.service.on("GET", QStringLiteral("config"), kit_test::Answer::json(200, config).heldBy(hold));
        s.start();
        QCOMPARE(s.app->title(), QStringLiteral("Moxalune"));
        QCOMPARE(ui::currentTheme().brandColor, QColor(0x14, 0x63, 0xE6));
        QVERIFY(!ui::currentTheme().isDark());
        QCOMPARE(s.app->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(hold->waitForRequest());
        QCOMPARE(s.app->title(), QStringLiteral("Moxalune"));
        hold->release();

        QVERIFY(s.f.waitFor([&] { return s.app->title() == QStringLiteral("Shopwise"); }));
        QCOMPARE(ui::currentTheme().brandColor, QColor(0x0A, 0x7A, 0x3B));
        QCOMPARE(ui::currentTheme().scheme.primary, QColor(0x0A, 0x7A, 0x3B));
        QCOMPARE(s.f.prefs->values.contains(QStringLiteral("platform_json")), true);

        s.systemTheme->setDark(true);
        QVERIFY(ui::currentTheme().isDark());
        QCOMPARE(ui::currentTheme().brandColor, QColor(0x0A, 0x7A, 0x3B));
        // The change fades in over 200 ms.
        QVERIFY(s.app->findChild<QWidget*>(QStringLiteral("themeFade")));
        s.f.clock.advance(MoxaluneApp::kThemeFadeMs + 20);
        shell_test::flushDeletes();
        QVERIFY(!s.app->findChild<QWidget*>(QStringLiteral("themeFade")));
    }
};

MOXA_TEST(RootGatesTest);
MOXA_TEST(RootThemeTest);
#include "tst_root_view.moc"
