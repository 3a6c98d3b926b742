/*
 * Drives the app lock controller with a fake clock, fake window lifecycle events, fake device
 * authentication, fake preference and secure stores and a fake service, and checks when the app
 * locks and unlocks and what gets stored. Each test builds a LockFixture, seeds the stores, and
 * only then calls start(), which builds the container so the new controller reads what was seeded.
 * PIN answers come back through pin() as tries left, with kRight for a right PIN. Several tests
 * read the operation log shared by both fake stores to check the order of writes. The last tests
 * cover plain helpers: the PIN hash format and matching, the away-time label and the mapping from
 * window visibility changes to lifecycle events.
 */
#include "app/core/api_client.h"
#include "app/core/app_lock.h"
#include "app/core/app_storage.h"
#include "app/core/auth_controller.h"
#include "app/core/providers.h"
#include "await.h"
#include "fake_clock.h"
#include "fake_device_auth.h"
#include "fake_lifecycle.h"
#include "fake_platform.h"
#include "fake_service.h"
#include "kit/json/json.h"
#include "platform/platform_services.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTest>

using kit_test::Answer;
using std::chrono::milliseconds;

// QTest runs each private slot as a test, and a slot ending in _data fills the table for the slot
// of the same name, which then runs once per row.
class AppLockTest : public QObject {
    Q_OBJECT
private slots:
    void startsLockedWhenALockIsSet_data();
    void startsLockedWhenALockIsSet();
    void awayRule_data();
    void awayRule();
    void secondPauseKeepsTheFirstTime();
    void nothingHappensWhileNoLockIsSet();
    void oldPauseIsForgotten_data();
    void oldPauseIsForgotten();
    void lockNowAndTheGreeting();
    void deviceCheck_data();
    void deviceCheck();
    void wrongPinsCountDownAcrossLockScreens();
    void fifthWrongPinThenSignOut();
    void givingUpUnlocksOnlyOnceSignedOut();
    void wrongPinsCountAcrossRestarts();
    void tryIsStoredBeforeThePinIsChecked_data();
    void tryIsStoredBeforeThePinIsChecked();
    void storedCountIsForgotten_data();
    void storedCountIsForgotten();
    void triesUsedUpBeforeARestartSignOutAtStart();
    void noReadableHashMakesEveryPinWrong_data();
    void noReadableHashMakesEveryPinWrong();
    void pinHashForm();
    void storedTextMatching_data();
    void storedTextMatching();
    void setPinStoresTheHashAndUnlocks();
    void setEnabled_data();
    void setEnabled();
    void biometricsAvailable_data();
    void biometricsAvailable();
    void awayLabel_data();
    void awayLabel();
    void windowVisibilityEvents_data();
    void windowVisibilityEvents();
};

namespace {

const QString kPinLock = QStringLiteral("pin_lock");
const QString kBiometricLock = QStringLiteral("biometric_lock");
const QString kPinHash = QStringLiteral("pin_hash");
// pin() turns an empty optional (a right PIN) into -1, which cannot be mistaken for a tries-left
// count, since those go no lower than 0.
constexpr int kRight = -1;

// Members are built in declaration order, so log exists before the two stores that share it, and
// storage wraps those same prefs and secure objects. That is why tests can seed the fakes directly
// and see the controller's writes there.
struct LockFixture {
    kit_test::FakeClock clock;
    kit_test::FakeService service;
    // One log for both stores gives a single ordered list, so a test can check that a preference
    // write came before a secure read.
    std::shared_ptr<kit_test::OperationLog> log = std::make_shared<kit_test::OperationLog>();
    std::shared_ptr<kit_test::FakePreferences> prefs = std::make_shared<kit_test::FakePreferences>(log);
    std::shared_ptr<kit_test::FakeSecureStore> secure = std::make_shared<kit_test::FakeSecureStore>(log);
    std::shared_ptr<AppStorage> storage = std::make_shared<AppStorage>(prefs, secure);
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(service.url());
    std::shared_ptr<kit_test::FakeLifecycle> lifecycle = std::make_shared<kit_test::FakeLifecycle>();
    std::shared_ptr<kit_test::FakeDeviceAuth> device = std::make_shared<kit_test::FakeDeviceAuth>();
    // Empty until start(); restart() resets it to drop the old controller while the stores and
    // their contents live on.
    std::unique_ptr<kit::Container> container;
    // What onUnlocked reported, in order.
    QList<qint64> greetings;  // milliseconds

    // Registers the fakes globally before any container exists, and has the service answer any GET
    // config with 503.
    LockFixture() {
        platform::registry().set<platform::AppLifecycle>(lifecycle);
        platform::registry().set<platform::DeviceAuth>(device);
        service.on("GET", QStringLiteral("config"), Answer::json(503, boost::json::object{}));
    }
    // The container goes first so the controller is disposed before the lifecycle is moved. The
    // registrations are removed last so the next test's fixture starts with none left over.
    ~LockFixture() {
        container.reset();
        lifecycle->minimise();  // the disposed controller no longer listens
        lifecycle->restore();
        platform::registry().reset<platform::AppLifecycle>();
        platform::registry().reset<platform::DeviceAuth>();
    }

    // Turns the PIN lock on and stores a salted hash of the digits, not the digits themselves.
    // Tests call it before start() so the controller starts with a PIN lock.
    void withPin(const QString& pin = QStringLiteral("1234")) {
        prefs->values[kPinLock] = true;
        secure->values[kPinHash] = PinCode::hash(pin);
    }
    // Overrides the storage and API providers so everything in the container uses the fixture's
    // fakes. The away time of each greeting is recorded in milliseconds, so tests can compare it
    // with the fake clock.
    AppLockController& start() {
        container = std::make_unique<kit::Container>(std::vector<kit::Override>{
            providers::storageProvider.overrideWithValue(storage), providers::apiClientProvider.overrideWithValue(api)});
        auto& controller = lock();
        controller.setOnUnlocked([this](milliseconds away) { greetings << away.count(); });
        return controller;
    }
    // The program closed and opened again over the same stores.
    AppLockController& restart() {
        container.reset();
        return start();
    }
    // A token and the cached session of an earlier run; GET "me" answers the same.
    void signedIn() {
        const boost::json::object me{{"user", {{"id", 7}, {"name", "Ada"}}}, {"business", {{"id", 3}, {"name", "Shop"}}}};
        secure->values[QStringLiteral("auth_token")] = QStringLiteral("tok-1");
        prefs->values[QStringLiteral("session_json")] = QString::fromUtf8(kit::json::write(me));
        service.on("GET", QStringLiteral("me"), Answer::json(200, me));
    }
    AuthController& auth() { return container->notifier(auth_controller::authProvider); }
    AppLockController& lock() { return container->notifier(app_lock::appLockProvider); }
    // Reads the provider's state, true while locked, as opposed to lock(), which returns the
    // controller itself.
    bool locked() { return container->read(app_lock::appLockProvider); }
    // The tries left, or -1 when the PIN was right.
    int pin(const QString& digits) { return kit_test::await(lock().unlockWithPin(digits)).value_or(kRight); }
};

}  // namespace

// All four combinations of the two lock flags.
void AppLockTest::startsLockedWhenALockIsSet_data() {
    QTest::addColumn<bool>("pinLock");
    QTest::addColumn<bool>("biometricLock");
    QTest::newRow("no lock") << false << false;
    QTest::newRow("PIN") << true << false;
    QTest::newRow("device") << false << true;
    QTest::newRow("both") << true << true;
}

// The app starts locked exactly when either flag is set; e.g. the "device" row has false || true,
// so it is locked.
void AppLockTest::startsLockedWhenALockIsSet() {
    QFETCH(bool, pinLock);
    QFETCH(bool, biometricLock);
    LockFixture f;
    f.prefs->values[kPinLock] = pinLock;
    f.prefs->values[kBiometricLock] = biometricLock;
    auto& lock = f.start();
    QCOMPARE(lock.pinEnabled(), pinLock);
    QCOMPARE(lock.biometricEnabled(), biometricLock);
    QCOMPARE(f.locked(), pinLock || biometricLock);
    // A sign-in releases it (a device lock set before any session), without a greeting.
    lock.release();
    QVERIFY(!f.locked());
    QVERIFY(f.greetings.isEmpty());
}

// The boundary is strict: 120 000 ms away stays unlocked and 120 001 ms locks. Hiding the window
// follows the same rule as minimising.
void AppLockTest::awayRule_data() {
    QTest::addColumn<bool>("hide");  // hidden instead of minimised
    QTest::addColumn<qint64>("awayMs");
    QTest::addColumn<bool>("locks");
    QTest::newRow("119 s") << false << qint64(119'000) << false;
    QTest::newRow("exactly 120 s") << false << qint64(120'000) << false;
    QTest::newRow("120 s and a moment") << false << qint64(120'001) << true;
    QTest::newRow("121 s") << false << qint64(121'000) << true;
    QTest::newRow("hidden 120 s") << true << qint64(120'000) << false;
    QTest::newRow("hidden 121 s") << true << qint64(121'000) << true;
}

void AppLockTest::awayRule() {
    QFETCH(bool, hide);
    QFETCH(qint64, awayMs);
    QFETCH(bool, locks);
    LockFixture f;
    f.withPin();
    auto& lock = f.start();
    lock.release();
    // Picks which away event to send from the row; both start the away time.
    hide ? f.lifecycle->hide() : f.lifecycle->minimise();
    f.clock.advance(awayMs);
    f.lifecycle->restore();
    QCOMPARE(f.locked(), locks);
    if (!locks) return;
    // Five more seconds on the lock screen before the right PIN. The greeting counts from the
    // moment the app went away, so the "121 s" row expects 121 000 + 5 000 = 126 000.
    f.clock.advance(5'000);
    QCOMPARE(f.pin(QStringLiteral("1234")), kRight);
    QVERIFY(!f.locked());
    // The greeting counts from the moment the app went away.
    QCOMPARE(f.greetings, QList<qint64>{awayMs + 5'000});
}

// A hide after a minimise does not restart the away time. 61 s + 60 s = 121 s is over the 120 s
// rule, so it locks, though only 60 s passed since the hide.
void AppLockTest::secondPauseKeepsTheFirstTime() {
    LockFixture f;
    f.withPin();
    f.start().release();
    f.lifecycle->minimise();
    f.clock.advance(61'000);
    f.lifecycle->hide();
    f.clock.advance(60'000);
    f.lifecycle->restore();  // 121 s after the first event, 60 s after the second
    QVERIFY(f.locked());
    QCOMPARE(f.pin(QStringLiteral("1234")), kRight);
    QCOMPARE(f.greetings, QList<qint64>{121'000});

    // Each return starts afresh: a short absence after it does not lock.
    f.lifecycle->minimise();
    // A new minimise after the unlock starts a new away time; 30 s is under 120 s.
    f.clock.advance(30'000);
    f.lifecycle->restore();
    QVERIFY(!f.locked());
}

// With neither lock flag set, a 180 s absence and lockNow() both leave the app unlocked.
void AppLockTest::nothingHappensWhileNoLockIsSet() {
    LockFixture f;
    auto& lock = f.start();
    QVERIFY(!f.locked());
    f.lifecycle->minimise();
    f.clock.advance(180'000);
    f.lifecycle->restore();
    QVERIFY(!f.locked());
    lock.lockNow();  // the menu offers it only with a lock; it does nothing without one
    QVERIFY(!f.locked());
}

// In both rows a 180 s absence would lock if it were remembered, so the check that only the later
// 10 s counts shows the old pause was dropped.
void AppLockTest::oldPauseIsForgotten_data() {
    QTest::addColumn<QString>("how");
    // The lock goes off while the app is away (a sign-out forgets the PIN), the app comes back, and
    // the lock is set again later.
    QTest::newRow("resumed while the lock is off") << QStringLiteral("resumed");
    // The lock is turned off and on again before the app comes back.
    QTest::newRow("turned off and on again") << QStringLiteral("toggled");
}

void AppLockTest::oldPauseIsForgotten() {
    QFETCH(QString, how);
    LockFixture f;
    f.prefs->values[kBiometricLock] = true;
    auto& lock = f.start();
    lock.release();
    f.lifecycle->minimise();
    f.clock.advance(180'000);
    // Restored while the lock is off, so that return ends the pause; a minimise after the lock is
    // set again starts a new one.
    if (how == QStringLiteral("resumed")) {
        f.prefs->values[kBiometricLock] = false;
        f.lifecycle->restore();
        QVERIFY(!f.locked());
        f.clock.advance(60'000);
        f.prefs->values[kBiometricLock] = true;
        f.lifecycle->minimise();
    } else {
        // Both calls must report success while the app is still away.
        QVERIFY(kit_test::await(lock.setEnabled(false)));
        QVERIFY(kit_test::await(lock.setEnabled(true)));
    }
    // Ten seconds is under the 120 s rule, so the lock stays off only if the 180 s was forgotten.
    f.clock.advance(10'000);
    f.lifecycle->restore();
    // Ten seconds away since the lock was set again: not locked.
    QVERIFY(!f.locked());
}

// The lock from start-up unlocks with no greeting. The lockNow() lock greets with the 90 s spent
// locked, and the device is asked with the same reason each time.
void AppLockTest::lockNowAndTheGreeting() {
    LockFixture f;
    f.prefs->values[kBiometricLock] = true;
    auto& lock = f.start();
    QVERIFY(f.locked());
    QVERIFY(kit_test::await(lock.unlock()));  // the lock from start-up has no greeting
    QVERIFY(!f.locked());
    QVERIFY(f.greetings.isEmpty());

    lock.lockNow();
    QVERIFY(f.locked());
    f.clock.advance(90'000);
    QVERIFY(kit_test::await(lock.unlock()));
    QVERIFY(!f.locked());
    QCOMPARE(f.greetings, QList<qint64>{90'000});
    QCOMPARE(f.device->reasons, (QStringList{QStringLiteral("Unlock to open your business"),
                                             QStringLiteral("Unlock to open your business")}));

    // An unlock without a lock in between greets nobody again.
    QVERIFY(kit_test::await(lock.unlock()));
    QCOMPARE(f.greetings.size(), 1);
}

// Only a passing check unlocks. A failure, an error from the device and no registered device
// authentication all keep the lock.
void AppLockTest::deviceCheck_data() {
    QTest::addColumn<QString>("device");  // "passes", "fails", "breaks", "absent"
    QTest::addColumn<bool>("unlocks");
    QTest::newRow("passes") << QStringLiteral("passes") << true;
    QTest::newRow("fails or is cancelled") << QStringLiteral("fails") << false;
    QTest::newRow("an error counts as failed") << QStringLiteral("breaks") << false;
    QTest::newRow("no device authentication") << QStringLiteral("absent") << false;
}

void AppLockTest::deviceCheck() {
    QFETCH(QString, device);
    QFETCH(bool, unlocks);
    LockFixture f;
    f.prefs->values[kBiometricLock] = true;
    // The fake's flags come from the row name. For "absent" the registration is removed before
    // start(), so the controller finds none.
    f.device->passes = device == QStringLiteral("passes");
    f.device->breaks = device == QStringLiteral("breaks");
    if (device == QStringLiteral("absent")) platform::registry().reset<platform::DeviceAuth>();
    auto& lock = f.start();
    QCOMPARE(kit_test::await(lock.unlock()), unlocks);
    QCOMPARE(f.locked(), !unlocks);
}

// Tries left count down from 4 after the first wrong PIN. A right PIN resets the count, but a new
// lockNow() or an away lock does not: 4, 3, then 2 and 1 on later lock screens, so four failures
// in all.
void AppLockTest::wrongPinsCountDownAcrossLockScreens() {
    LockFixture f;
    f.withPin(QStringLiteral("2580"));
    auto& lock = f.start();
    QCOMPARE(f.pin(QStringLiteral("0000")), 4);
    QCOMPARE(f.pin(QStringLiteral("1111")), 3);
    // A right PIN unlocks and starts the count again.
    QCOMPARE(f.pin(QStringLiteral("2580")), kRight);
    QVERIFY(!f.locked());
    lock.lockNow();
    QCOMPARE(f.pin(QStringLiteral("0000")), 4);
    QCOMPARE(f.pin(QStringLiteral("0000")), 3);

    // The lock screen goes and a new one comes (another lock): the count goes on.
    lock.lockNow();
    QCOMPARE(f.pin(QStringLiteral("0000")), 2);
    f.lifecycle->minimise();
    f.clock.advance(150'000);
    f.lifecycle->restore();
    QVERIFY(f.locked());
    QCOMPARE(f.pin(QStringLiteral("0000")), 1);
    QCOMPARE(lock.failedTries(), 4);

    // A sign-in's release clears it.
    lock.release();
    lock.lockNow();
    QCOMPARE(f.pin(QStringLiteral("0000")), 4);
}

// Sets up a signed-in session by hand and waits until it is loaded and GET me was answered once.
// Settling after that means the PIN tries start from a quiet state.
void AppLockTest::fifthWrongPinThenSignOut() {
    LockFixture f;
    f.withPin(QStringLiteral("2580"));
    f.secure->values[QStringLiteral("auth_token")] = QStringLiteral("tok-1");
    const boost::json::object me{{"user", {{"id", 7}, {"name", "Ada"}}}, {"business", {{"id", 3}, {"name", "Shop"}}}};
    f.prefs->values[QStringLiteral("session_json")] = QString::fromUtf8(kit::json::write(me));
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, me));
    f.service.on("POST", QStringLiteral("auth/logout"), Answer::empty(204));
    auto& lock = f.start();
    auto subscription = f.container->listen(auth_controller::authProvider, [](const auto&) {});
    QVERIFY(kit_test::pumpUntil([&] { return f.container->notifier(auth_controller::authProvider).session(); }));
    QVERIFY(kit_test::pumpUntil([&] { return f.service.count("GET", QStringLiteral("me")) == 1; }));
    kit_test::settle();

    QList<int> answers;
    // Six wrong PINs give 4, 3, 2, 1, 0 and then 0 again: the count does not go below zero.
    for (int i = 0; i < 6; ++i) answers << f.pin(QStringLiteral("0000"));
    const QList<int> expected{4, 3, 2, 1, 0, 0};  // held at 0
    QCOMPARE(answers, expected);
    QVERIFY(f.locked());

    // At 0 the lock screen gives up: the lock is released and the user signed out.
    kit_test::await(lock.signOut());
    QVERIFY(!f.locked());
    QCOMPARE(lock.failedTries(), 0);
    QVERIFY(kit_test::pumpUntil([&] { return f.service.count("POST", QStringLiteral("auth/logout")) == 1; }));
    QVERIFY(!f.container->notifier(auth_controller::authProvider).session());
    QVERIFY(!f.secure->values.contains(QStringLiteral("auth_token")));
    QVERIFY(!f.secure->values.contains(kPinHash));
    QCOMPARE(f.prefs->values.value(kPinLock), platform::PreferenceValue(false));
    QVERIFY(!lock.enabled());
    QVERIFY(f.greetings.isEmpty());
}

// The lock stays on until nobody is signed in any more; the service hears of it after that, and
// nothing waits for its answer.
void AppLockTest::givingUpUnlocksOnlyOnceSignedOut() {
    // The logout request is held unanswered. Even so, signOut() has finished, "signed out" came
    // before "unlocked", and the request still carries the token that is no longer in the secure
    // store.
    LockFixture f;
    f.withPin(QStringLiteral("2580"));
    f.signedIn();
    auto hold = kit_test::Hold::make();
    f.service.on("POST", QStringLiteral("auth/logout"), Answer::empty(204).heldBy(hold));
    auto& lock = f.start();
    QStringList events;
    auto authEvents = f.container->listen(auth_controller::authProvider, [&](const kit::AsyncValue<std::optional<Session>>& s) {
        if (s.isData() && !*s.valueOrNull()) events << QStringLiteral("signed out");
    });
    auto lockEvents = f.container->listen(app_lock::appLockProvider, [&](bool locked) {
        events << (locked ? QStringLiteral("locked") : QStringLiteral("unlocked"));
    });
    QVERIFY(kit_test::pumpUntil([&] { return f.auth().session(); }));
    // kTries wrong PINs bring the tries left to 0, the point where the lock screen gives up.
    for (int i = 0; i < AppLockController::kTries; ++i) f.pin(QStringLiteral("0000"));

    const auto done = kit_test::whenDone(lock.signOut());
    QVERIFY(hold->waitForRequest());
    QCOMPARE(events, (QStringList{QStringLiteral("signed out"), QStringLiteral("unlocked")}));
    QVERIFY(*done);
    QVERIFY(!f.secure->values.contains(QStringLiteral("auth_token")));
    QVERIFY(!f.secure->values.contains(kPinHash));
    QCOMPARE(f.service.requests("POST", QStringLiteral("auth/logout")).first().header("Authorization"),
             QByteArray("Bearer tok-1"));
    // Lets the held request finish before the fixture is torn down.
    hold->release();
}

// Closing and opening the program gives no new tries.
void AppLockTest::wrongPinsCountAcrossRestarts() {
    // Two failures survive a restart, and the app starts locked. A third wrong PIN then leaves 2,
    // which is 3 failures out of 5. After the right PIN, a restart reads 0.
    LockFixture f;
    f.withPin(QStringLiteral("2580"));
    f.start();
    QCOMPARE(f.pin(QStringLiteral("0000")), 4);
    QCOMPARE(f.pin(QStringLiteral("1111")), 3);
    auto& lock = f.restart();
    QVERIFY(f.locked());
    QCOMPARE(lock.failedTries(), 2);
    QCOMPARE(f.pin(QStringLiteral("0000")), 2);
    QCOMPARE(f.pin(QStringLiteral("2580")), kRight);
    QCOMPARE(f.restart().failedTries(), 0);
    QCOMPARE(f.pin(QStringLiteral("0000")), 4);
}

void AppLockTest::tryIsStoredBeforeThePinIsChecked_data() {
    QTest::addColumn<QString>("pin");
    QTest::addColumn<int>("left");  // kRight: unlocked
    QTest::newRow("a wrong PIN") << QStringLiteral("0000") << 4;
    QTest::newRow("the right PIN") << QStringLiteral("2580") << kRight;
}

// While the stored PIN is read, the try is already on record: the program closed at that moment
// starts again with it counted.
void AppLockTest::tryIsStoredBeforeThePinIsChecked() {
    QFETCH(QString, pin);
    QFETCH(int, left);
    LockFixture f;
    f.withPin(QStringLiteral("2580"));
    f.start();
    auto hold = kit_test::Hold::make();
    f.log->holdAt(QStringLiteral("secure.read pin_hash"), hold);
    // Clears the log and the in-flight peak so only this check's operations are counted.
    f.log->operations.clear();
    f.log->maxInFlight = 0;
    auto check = f.lock().unlockWithPin(pin);
    QVERIFY(hold->waitForRequest());
    QCOMPARE(f.log->operations, (QStringList{QStringLiteral("prefs.set pin_failures=1"), QStringLiteral("secure.read pin_hash")}));
    QCOMPARE(f.log->maxInFlight, 1);  // saved before the read began
    QCOMPARE(f.storage->pinFailures(), 1);
    QVERIFY(f.locked());
    hold->release();
    QCOMPARE(kit_test::await(std::move(check)).value_or(kRight), left);
    QCOMPARE(f.storage->pinFailures(), left == kRight ? 0 : 1);
    QCOMPARE(f.locked(), left != kRight);
}

void AppLockTest::storedCountIsForgotten_data() {
    QTest::addColumn<QString>("by");
    QTest::newRow("the right PIN") << QStringLiteral("right PIN");
    QTest::newRow("the device check") << QStringLiteral("device");
    QTest::newRow("a sign-in with the password") << QStringLiteral("sign-in");
    QTest::newRow("a new PIN") << QStringLiteral("new PIN");
    QTest::newRow("the PIN turned off") << QStringLiteral("PIN off");
    QTest::newRow("a sign-out") << QStringLiteral("sign-out");
}

// Two wrong PINs are stored first. Each row's action must clear that stored count, so a restart
// reads 0. Both locks are on and the device passes, so the "device" row can unlock.
void AppLockTest::storedCountIsForgotten() {
    QFETCH(QString, by);
    LockFixture f;
    f.withPin(QStringLiteral("2580"));
    f.prefs->values[kBiometricLock] = true;
    f.device->passes = true;
    auto& lock = f.start();
    QCOMPARE(f.pin(QStringLiteral("0000")), 4);
    QCOMPARE(f.pin(QStringLiteral("0000")), 3);
    // The final else is the "sign-out" row, done through the auth controller rather than the lock.
    if (by == QStringLiteral("right PIN")) QCOMPARE(f.pin(QStringLiteral("2580")), kRight);
    else if (by == QStringLiteral("device")) QVERIFY(kit_test::await(lock.unlock()));
    else if (by == QStringLiteral("sign-in")) lock.release();
    else if (by == QStringLiteral("new PIN")) kit_test::await(lock.setPin(QStringLiteral("1357")));
    else if (by == QStringLiteral("PIN off")) kit_test::await(lock.setPin(std::nullopt));
    else kit_test::await(f.auth().logout());
    QCOMPARE(f.restart().failedTries(), 0);
}

// The fifth wrong PIN came and the program closed before it signed out: the next start does it.
void AppLockTest::triesUsedUpBeforeARestartSignOutAtStart() {
    // kTries failures are stored before a restart. The start-up alone signs out: the held logout
    // request is seen, and the session, token, hash and cached session are removed. After release,
    // a further restart still reads 0 failures.
    LockFixture f;
    f.withPin(QStringLiteral("2580"));
    f.signedIn();
    auto hold = kit_test::Hold::make();
    f.service.on("POST", QStringLiteral("auth/logout"), Answer::empty(204).heldBy(hold));
    f.start();
    for (int i = 0; i < AppLockController::kTries; ++i) f.pin(QStringLiteral("0000"));
    QCOMPARE(f.lock().failedTries(), AppLockController::kTries);

    f.restart();
    auto authState = f.container->listen(auth_controller::authProvider, [](const auto&) {});
    QVERIFY(hold->waitForRequest());
    QVERIFY(!f.auth().session());
    QVERIFY(!f.locked());
    QCOMPARE(f.lock().failedTries(), 0);
    QVERIFY(!f.secure->values.contains(QStringLiteral("auth_token")));
    QVERIFY(!f.secure->values.contains(kPinHash));
    QVERIFY(!f.prefs->values.contains(QStringLiteral("session_json")));
    QCOMPARE(f.prefs->values.value(kPinLock), platform::PreferenceValue(false));
    QCOMPARE(f.service.requests("POST", QStringLiteral("auth/logout")).first().header("Authorization"),
             QByteArray("Bearer tok-1"));
    hold->release();
    QCOMPARE(f.restart().failedTries(), 0);
}

void AppLockTest::noReadableHashMakesEveryPinWrong_data() {
    QTest::addColumn<bool>("failReads");
    QTest::newRow("no hash stored") << false;
    QTest::newRow("the secure store fails") << true;
}

// A missing hash and a failing secure read both make even the stored PIN count as wrong: 4, then
// 3, still locked.
void AppLockTest::noReadableHashMakesEveryPinWrong() {
    QFETCH(bool, failReads);
    LockFixture f;
    f.withPin(QStringLiteral("1234"));
    if (failReads) f.secure->failReads = true;
    else f.secure->values.remove(kPinHash);
    f.start();
    QCOMPARE(f.pin(QStringLiteral("1234")), 4);
    QCOMPARE(f.pin(QStringLiteral("1234")), 3);
    QVERIFY(f.locked());
}

// Layout: 24 characters of salt (16 random bytes in URL-safe base64, 22 characters plus "=="), a
// colon, then 64 lowercase hex characters of SHA-256. That gives 24 + 1 + 64 = 89 characters.
void AppLockTest::pinHashForm() {
    const QString stored = PinCode::hash(QStringLiteral("1234"));
    QCOMPARE(stored.size(), 89);
    const QString salt = stored.left(24);
    QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{22}==$")).match(salt).hasMatch(), qPrintable(salt));
    QCOMPARE(QByteArray::fromBase64(salt.toLatin1(), QByteArray::Base64UrlEncoding).size(), 16);
    QCOMPARE(stored.at(24), QLatin1Char(':'));
    // The digest is worked out separately from the UTF-8 bytes of "salt:PIN" and compared with the
    // text after the colon.
    const QByteArray digest = QCryptographicHash::hash((salt + QStringLiteral(":1234")).toUtf8(), QCryptographicHash::Sha256).toHex();
    QCOMPARE(stored.mid(25), QString::fromLatin1(digest));

    // A fresh salt each time; both match the PIN, neither matches another.
    const QString again = PinCode::hash(QStringLiteral("1234"));
    QVERIFY(again != stored);
    QVERIFY(PinCode::matches(QStringLiteral("1234"), stored));
    QVERIFY(PinCode::matches(QStringLiteral("1234"), again));
    QVERIFY(!PinCode::matches(QStringLiteral("1235"), stored));

    // A given salt: SHA-256 of "abc:1234" and of the UTF-8 bytes of "sält:0000".
    QCOMPARE(PinCode::hash(QStringLiteral("1234"), QStringLiteral("abc")),
             QStringLiteral("abc:1755a2d5b309d75bede226f2b6cf858bb14287b917e76ad3b943de0dda4683fb"));
    QCOMPARE(PinCode::hash(QStringLiteral("0000"), QStringLiteral("s\u00e4lt")),
             QStringLiteral("s\u00e4lt:14823938d997ee941727fbbbe8e2ff6638d2a2a85f7459507d8d3b376a63d612"));
}

// Matching needs the exact form "salt:lowercase hex digest". An upper-case digest, another salt,
// extra text after the digest, a missing salt or digest, empty text, and a very long salt with an
// empty digest are all rejected.
void AppLockTest::storedTextMatching_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("matches");  // for the PIN 1234
    const QString digest = QStringLiteral("1755a2d5b309d75bede226f2b6cf858bb14287b917e76ad3b943de0dda4683fb");
    QTest::newRow("the right form") << QStringLiteral("abc:") + digest << true;
    QTest::newRow("the digest in upper case") << QStringLiteral("abc:") + digest.toUpper() << false;
    QTest::newRow("another salt") << QStringLiteral("abd:") + digest << false;
    QTest::newRow("trailing text") << QStringLiteral("abc:") + digest + QStringLiteral(":x") << false;
    QTest::newRow("no colon") << QStringLiteral("abc") + digest << false;
    QTest::newRow("begins with a colon") << QStringLiteral(":") + digest << false;
    QTest::newRow("only a colon") << QStringLiteral(":") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("salt only") << QStringLiteral("abc:") << false;
    QTest::newRow("long junk") << QString(100'000, QLatin1Char('x')) + QStringLiteral(":") << false;
}

void AppLockTest::storedTextMatching() {
    QFETCH(QString, stored);
    QFETCH(bool, matches);
    QCOMPARE(PinCode::matches(QStringLiteral("1234"), stored), matches);
}

// Setting a PIN writes the secure hash first, then the flags, one operation at a time, and
// unlocks. The stored text does not contain the digits. Turning the PIN off removes the hash and
// clears the flag. A failing secure write reaches the caller as an error, and the PIN lock stays
// off.
void AppLockTest::setPinStoresTheHashAndUnlocks() {
    LockFixture f;
    f.withPin(QStringLiteral("1111"));
    auto& lock = f.start();
    QCOMPARE(f.pin(QStringLiteral("0000")), 4);
    QVERIFY(f.locked());
    f.log->operations.clear();
    kit_test::await(lock.setPin(QStringLiteral("4321")));
    QVERIFY(!f.locked());
    QCOMPARE(lock.failedTries(), 0);
    QCOMPARE(f.log->operations, (QStringList{QStringLiteral("secure.write pin_hash"), QStringLiteral("prefs.set pin_lock=true"),
                                             QStringLiteral("prefs.remove pin_failures"), QStringLiteral("prefs.set pin_asked=true")}));
    QCOMPARE(f.log->maxInFlight, 1);
    QVERIFY(PinCode::matches(QStringLiteral("4321"), f.secure->values.value(kPinHash)));
    QVERIFY(!f.secure->values.value(kPinHash).contains(QStringLiteral("4321")));
    lock.lockNow();
    QCOMPARE(f.pin(QStringLiteral("4321")), kRight);

    // "Turn off PIN".
    f.log->operations.clear();
    kit_test::await(lock.setPin(std::nullopt));
    QCOMPARE(f.log->operations, (QStringList{QStringLiteral("secure.remove pin_hash"), QStringLiteral("prefs.set pin_lock=false"),
                                             QStringLiteral("prefs.set pin_asked=true")}));
    QVERIFY(!lock.enabled());

    // A store that cannot save reaches the caller.
    f.secure->failWrites = true;
    QVERIFY(kit_test::awaitError(lock.setPin(QStringLiteral("9999"))));
    QVERIFY(!lock.pinEnabled());
}

// Turning on asks the device with a reason and writes only if it passes; a refusal writes nothing.
// Turning off writes without asking the device.
void AppLockTest::setEnabled_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("devicePasses");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("reasons");
    QTest::addColumn<QStringList>("writes");
    const QStringList turnOn{QStringLiteral("Confirm it is you to turn on the lock")};
    QTest::newRow("on, confirmed") << true << true << true << turnOn
                                   << QStringList{QStringLiteral("prefs.set biometric_lock=true"),
                                                  QStringLiteral("prefs.set biometric_asked=true")};
    QTest::newRow("on, refused: nothing changes") << true << false << false << turnOn << QStringList{};
    QTest::newRow("off asks nothing") << false << false << true << QStringList{}
                                      << QStringList{QStringLiteral("prefs.set biometric_lock=false"),
                                                     QStringLiteral("prefs.set biometric_asked=true")};
}

void AppLockTest::setEnabled() {
    QFETCH(bool, on);
    QFETCH(bool, devicePasses);
    QFETCH(bool, answer);
    QFETCH(QStringList, reasons);
    QFETCH(QStringList, writes);
    LockFixture f;
    f.withPin();  // locked at start: a change that is made unlocks, a refused one does not
    f.prefs->values[kBiometricLock] = !on;
    f.device->passes = devicePasses;
    auto& lock = f.start();
    QVERIFY(f.locked());
    f.log->operations.clear();
    QCOMPARE(kit_test::await(lock.setEnabled(on)), answer);
    QCOMPARE(f.device->reasons, reasons);
    QCOMPARE(f.log->operations, writes);
    // A made change takes effect; a refused one leaves the flag as seeded.
    QCOMPARE(lock.biometricEnabled(), answer ? on : !on);
    // The app starts locked by the PIN, so it stays locked exactly when the change was refused.
    QCOMPARE(f.locked(), !answer);
}

// Only the fake set as supported reports biometrics available. An error, no registration and the
// system's own device authentication in the test run all report none, and the system one's unlock
// returns false.
void AppLockTest::biometricsAvailable_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("available");
    QTest::newRow("supported") << QStringLiteral("supported") << true;
    QTest::newRow("not supported") << QStringLiteral("unsupported") << false;
    QTest::newRow("an error") << QStringLiteral("breaks") << false;
    QTest::newRow("none registered") << QStringLiteral("absent") << false;
    QTest::newRow("this system's") << QStringLiteral("system") << false;
}

void AppLockTest::biometricsAvailable() {
    QFETCH(QString, device);
    QFETCH(bool, available);
    LockFixture f;
    f.device->supported = device == QStringLiteral("supported");
    f.device->breaks = device == QStringLiteral("breaks");
    if (device == QStringLiteral("absent")) platform::registry().reset<platform::DeviceAuth>();
    if (device == QStringLiteral("system")) platform::registry().set<platform::DeviceAuth>(platform::makeSystemDeviceAuth());
    f.start();
    const auto biometrics = f.container->read(app_lock::biometricsProvider);
    // Two reads give the same pointer: one instance per container.
    QCOMPARE(biometrics, f.container->read(app_lock::biometricsProvider));  // one for the run
    QCOMPARE(kit_test::await(biometrics->available()), available);
    if (device == QStringLiteral("system")) QVERIFY(!kit_test::await(biometrics->unlock(QStringLiteral("Test"))));
}

// Minutes are whole and rounded down, and hours and minutes are shown below a day. From 24 h on
// only days are shown, so 25 h is "1 day". Singular and plural follow the number, and a negative
// time shows as 0 minutes; e.g. 7500 s = 2 h 5 min.
void AppLockTest::awayLabel_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("label");
    QTest::newRow("0 s") << qint64(0) << QStringLiteral("0 minutes");
    QTest::newRow("59 s") << qint64(59) << QStringLiteral("0 minutes");
    QTest::newRow("60 s") << qint64(60) << QStringLiteral("1 minute");
    QTest::newRow("61 s") << qint64(61) << QStringLiteral("1 minute");
    QTest::newRow("2 min") << qint64(120) << QStringLiteral("2 minutes");
    QTest::newRow("59 min 59 s") << qint64(3599) << QStringLiteral("59 minutes");
    QTest::newRow("1 h") << qint64(3600) << QStringLiteral("1 hour");
    QTest::newRow("1 h 1 min") << qint64(3660) << QStringLiteral("1 hour 1 minute");
    QTest::newRow("2 h 5 min") << qint64(7500) << QStringLiteral("2 hours 5 minutes");
    QTest::newRow("23 h 59 min") << qint64(86'399) << QStringLiteral("23 hours 59 minutes");
    QTest::newRow("24 h") << qint64(86'400) << QStringLiteral("1 day");
    QTest::newRow("25 h") << qint64(90'000) << QStringLiteral("1 day");
    QTest::newRow("49 h") << qint64(176'400) << QStringLiteral("2 days");
    QTest::newRow("a negative time") << qint64(-30) << QStringLiteral("0 minutes");
}

void AppLockTest::awayLabel() {
    QFETCH(qint64, seconds);
    QFETCH(QString, label);
    QCOMPARE(app_lock::awayLabel(std::chrono::seconds(seconds)), label);
}

// Entering Minimized gives Paused and entering Hidden gives Hidden, even from Minimized. Leaving
// Minimized or Hidden for a shown state gives Resumed. A change between shown states, or no
// change, gives no event.
void AppLockTest::windowVisibilityEvents_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("event");  // -1: none
    const int none = -1;
    const int paused = int(platform::LifecycleEvent::Paused);
    const int hidden = int(platform::LifecycleEvent::Hidden);
    const int resumed = int(platform::LifecycleEvent::Resumed);
    QTest::newRow("minimised") << int(QWindow::Windowed) << int(QWindow::Minimized) << paused;
    QTest::newRow("maximised window minimised") << int(QWindow::Maximized) << int(QWindow::Minimized) << paused;
    QTest::newRow("hidden") << int(QWindow::Windowed) << int(QWindow::Hidden) << hidden;
    QTest::newRow("hidden after minimised") << int(QWindow::Minimized) << int(QWindow::Hidden) << hidden;
    QTest::newRow("restored") << int(QWindow::Minimized) << int(QWindow::Windowed) << resumed;
    QTest::newRow("restored maximised") << int(QWindow::Minimized) << int(QWindow::Maximized) << resumed;
    QTest::newRow("shown") << int(QWindow::Hidden) << int(QWindow::FullScreen) << resumed;
    QTest::newRow("maximised") << int(QWindow::Windowed) << int(QWindow::Maximized) << none;
    QTest::newRow("no change") << int(QWindow::Minimized) << int(QWindow::Minimized) << none;
}

void AppLockTest::windowVisibilityEvents() {
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(int, event);
    // An empty optional becomes -1, the value the table uses for no event.
    const auto found = platform::lifecycleEventFor(QWindow::Visibility(before), QWindow::Visibility(after));
    QCOMPARE(found ? int(*found) : -1, event);
}

MOXA_TEST(AppLockTest);
#include "tst_app_lock.moc"
