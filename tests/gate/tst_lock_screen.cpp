/*
 * Tests the lock screen against the fake service, fake clock and fake device authentication of
 * GateFixture. The cases cover wrong PINs counting down to a sign-out, the right PIN unlocking,
 * the device check and its failures, buttons that stay disabled during a slow check, and the card
 * and panel filled from the business object. They also cover the live clock, the switch between
 * wide and compact layouts at 900 pixels, and the business logo with its fallback. LockFixture
 * signs in, starts the app, puts a LockScreen up as the lock gate and shows it. Each slot builds
 * its own fixture. SlowDeviceAuth replaces the fixture's device authentication in the registry
 * when a check must take fake time.
 */
#include "app/core/app_lock.h"
#include "app/features/auth/gate_screens.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/pin_pad.h"
#include "await.h"
#include "fake_clock.h"
#include "gate_fixture.h"
#include "kit/async/clock.h"
#include "kit/json/json.h"
#include "snapshot.h"
#include "test_registry.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

class LockScreenTest : public QObject {
    Q_OBJECT
private slots:
    void wrongPinsCountDownThenSignOut();
    void rightPinUnlocks();
    void deviceCheck_data();
    void deviceCheck();
    void buttonsWaitForTheDeviceCheck();
    void cardAndPanel_data();
    void cardAndPanel();
    void clockFollowsTheClock();
    void wideFrom900_data();
    void wideFrom900();
    void businessLogoOrThePlatformLogo_data();
    void businessLogoOrThePlatformLogo();
};

namespace {

// Device authentication whose answer takes holdMs on the fake clock.
class SlowDeviceAuth final : public platform::DeviceAuth {
public:
    // How long each check waits on the fake clock. Tests advance by exactly this many milliseconds
    // to let a check finish.
    int holdMs = 1000;
    bool passes = false;
    // Counted before the wait, so a check that is still running already counts.
    int asked = 0;
    QCoro::Task<bool> isSupported() override { co_return true; }
    // passes is read only after the wait, so changing it while a check is pending changes that
    // check's answer.
    QCoro::Task<bool> authenticate(QString) override {
        ++asked;
        co_await kit::sleep(holdMs);
        co_return passes;
    }
};

struct LockFixture : gate_test::GateFixture {
    // QPointer, so the member becomes null if the gate deletes the screen; enter() relies on that.
    QPointer<LockScreen> screen;

    explicit LockFixture(QSize size = {1200, 800}) : GateFixture(size) {}

    // Signed in as me (with a PIN and/or the device lock as set before), locked, the lock screen up.
    void lockAs(const boost::json::object& me) {
        signedInAs(me);
        start();
        screen = new LockScreen(container());
        host->setGate(kit::Gate::Lock, screen);
        show();
        pump();
    }
    PinPad* pad() { return screen->pad(); }
    QString text(const QString& name) {
        auto* label = screen->findChild<QLabel*>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Enters four digits and waits until the screen has answered.
    void enter(const QString& digits) {
        gate_test::typeDigits(pad(), digits);
        pump(PinPad::kCompleteDelayMs);
        // Stops once the pad has answered, or when the screen or the pad is gone, as after an
        // unlock. The result is ignored, so a timeout is caught only by the caller's checks.
        kit_test::pumpUntil([&] { return !screen || !pad() || !pad()->isWaiting(); });
    }
};

// A solid-colour PNG encoded in memory, served as the business logo.
QByteArray pngBytes(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

void LockScreenTest::wrongPinsCountDownThenSignOut() {
    LockFixture f;
    f.withPin(QStringLiteral("1234"));
    f.app.service.on("POST", QStringLiteral("auth/logout"), kit_test::Answer::json(200, boost::json::object{}));
    f.lockAs(gate_test::meOf({}));
    QVERIFY(f.locked());
    // The pad holds keyboard focus as soon as the lock screen shows.
    QCOMPARE(f.window.focusWidget(), f.pad());

    // Five tries are allowed: each wrong PIN lowers the count shown, from 4 down to 1.
    const QStringList expected{QStringLiteral("Wrong PIN. 4 tries left."), QStringLiteral("Wrong PIN. 3 tries left."),
                               QStringLiteral("Wrong PIN. 2 tries left."), QStringLiteral("Wrong PIN. 1 try left.")};
    for (const QString& error : expected) {
        f.enter(QStringLiteral("1111"));
        QCOMPARE(f.pad()->errorLabel()->text(), error);
        // Each wrong PIN clears the pad, so the next four digits start from zero.
        QCOMPARE(f.pad()->entered(), 0);  // a fresh pad under the error
        QVERIFY(f.locked());
    }
    // No sign-out call happens while tries remain.
    QCOMPARE(f.app.service.count("POST", QStringLiteral("auth/logout")), 0);

    // The fifth wrong PIN in a row signs out: the service is told, the PIN is forgotten.
    gate_test::typeDigits(f.pad(), QStringLiteral("9999"));
    f.pump(PinPad::kCompleteDelayMs);
    QVERIFY(f.app.waitFor([&] { return f.app.session() == nullptr; }));
    QVERIFY(f.app.waitFor([&] { return f.app.service.count("POST", QStringLiteral("auth/logout")) == 1; }));
    QVERIFY(!f.locked());
    QVERIFY(!f.app.secure->values.contains(QStringLiteral("pin_hash")));
    QVERIFY(!f.app.secure->values.contains(QStringLiteral("auth_token")));
    // Signing out also turns the PIN lock off and sets the failed tries back to 0.
    QCOMPARE(f.app.prefs->values.value(QStringLiteral("pin_lock")), platform::PreferenceValue(false));
    QCOMPARE(f.lock().failedTries(), 0);
}

void LockScreenTest::rightPinUnlocks() {
    LockFixture f;
    f.withPin(QStringLiteral("2468"));
    f.lockAs(gate_test::meOf({}));
    f.enter(QStringLiteral("1357"));
    QCOMPARE(f.pad()->errorLabel()->text(), QStringLiteral("Wrong PIN. 4 tries left."));
    // The right PIN after a wrong one unlocks, sets the failed tries back to 0 and keeps the
    // session.
    f.enter(QStringLiteral("2468"));
    QVERIFY(!f.locked());
    QCOMPARE(f.lock().failedTries(), 0);
    QVERIFY(f.app.session());
}

// pin adds a PIN lock next to the device lock. passes is the device's answer, and breaks sets the
// fake's breaks flag.
void LockScreenTest::deviceCheck_data() {
    QTest::addColumn<bool>("pin");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<bool>("breaks");
    QTest::newRow("device only, passed") << false << true << false;
    QTest::newRow("device only, refused") << false << false << false;
    QTest::newRow("device only, broken") << false << false << true;
    QTest::newRow("PIN and device, passed") << true << true << false;
    QTest::newRow("PIN and device, cancelled") << true << false << false;
}

void LockScreenTest::deviceCheck() {
    QFETCH(bool, pin);
    QFETCH(bool, passes);
    QFETCH(bool, breaks);
    LockFixture f;
    f.device->passes = passes;
    f.device->breaks = breaks;
    f.withDeviceLock();
    if (pin) f.withPin(QStringLiteral("1234"));
    f.lockAs(gate_test::meOf({}));

    // The check starts by itself once the screen is up.
    QVERIFY(f.app.waitFor([&] { return !f.device->reasons.isEmpty(); }));
    QCOMPARE(f.device->reasons.first(), QStringLiteral("Unlock to open your business"));
    f.pump();
    // Only a passed check unlocks.
    QCOMPARE(f.locked(), !passes);
    if (passes) return;

    // Refused, cancelled or broken: silent, and everything usable again.
    QVERIFY(!f.screen->isBusy());
    QVERIFY(!kit_test::findByName(&f.window, QStringLiteral("kitMessage")));
    if (pin) {
        QCOMPARE(f.text(QStringLiteral("lockHeading")), QStringLiteral("Enter Your PIN"));
        QCOMPARE(f.text(QStringLiteral("lockLine")),
                 QStringLiteral("Use your fingerprint or enter your PIN (4 digits) to open Corner Shop."));
        auto* fingerprint = f.screen->findChild<QToolButton*>(QStringLiteral("lockFingerprint"));
        QVERIFY(fingerprint && fingerprint->isEnabled());
        QCOMPARE(fingerprint->toolTip(), QStringLiteral("Use fingerprint"));
        f.enter(QStringLiteral("1234"));
    } else {
        QCOMPARE(f.text(QStringLiteral("lockHeading")), QStringLiteral("Locked"));
        QCOMPARE(f.text(QStringLiteral("lockLine")), QStringLiteral("Unlock to open Corner Shop."));
        QVERIFY(!f.screen->pad());
        QVERIFY(kit_test::findByName(&f.window, QStringLiteral("Sign in with password instead")));
        // The second check is made to pass. Pressing "Unlock" has to start it, which the reason
        // count of 2 confirms.
        f.device->passes = true;
        f.device->breaks = false;
        QVERIFY(kit_test::press(&f.window, QStringLiteral("Unlock")));
        QVERIFY(f.app.waitFor([&] { return f.device->reasons.size() == 2; }));
        f.pump();
    }
    QVERIFY(!f.locked());
}

void LockScreenTest::buttonsWaitForTheDeviceCheck() {
    LockFixture f;
    auto slow = std::make_shared<SlowDeviceAuth>();
    // Replaces the fake that the fixture registered, before the lock screen asks for a check.
    platform::registry().set<platform::DeviceAuth>(slow);
    f.withDeviceLock();
    f.withPin(QStringLiteral("1234"));
    f.lockAs(gate_test::meOf({}));
    auto* fingerprint = f.screen->findChild<QToolButton*>(QStringLiteral("lockFingerprint"));
    // The check started with the screen and is still waiting, so the screen is busy and the
    // fingerprint button is disabled.
    QCOMPARE(slow->asked, 1);
    QVERIFY(f.screen->isBusy());
    QVERIFY(!fingerprint->isEnabled());
    // A click on the disabled button starts no second check: asked stays 1.
    fingerprint->click();  // disabled: nothing
    QCOMPARE(slow->asked, 1);

    // After holdMs the refused check ends: the buttons come back and the screen stays locked.
    f.pump(slow->holdMs);
    QVERIFY(!f.screen->isBusy());
    QVERIFY(fingerprint->isEnabled());
    QVERIFY(f.locked());
    slow->passes = true;
    QVERIFY(kit_test::press(&f.window, QStringLiteral("Use fingerprint")));
    QCOMPARE(slow->asked, 2);
    f.pump(slow->holdMs);
    QVERIFY(!f.locked());
}

void LockScreenTest::cardAndPanel_data() {
    QTest::addColumn<bool>("pin");
    QTest::addColumn<QString>("business");  // the business object of GET "me", as JSON
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("rows");
    const QString name = QStringLiteral("Corner Shop");
    // Without a lock_screen object, the headline falls back to the business name, no message label
    // exists, and all four rows show.
    QTest::newRow("every row")
        << true
        << QStringLiteral("{\"address\": \"4 Marina Road\", \"phone\": \"0803 000 0000\", \"email\": \"hello@corner.shop\"}")
        << QStringLiteral("Enter your PIN (4 digits) to open Corner Shop.") << name << QStringLiteral("<none>")
        << QStringList{QStringLiteral("lockRowAddress"), QStringLiteral("lockRowPhone"), QStringLiteral("lockRowEmail"),
                       QStringLiteral("lockRowUser")};
    // An empty address is left out, and show_phone and show_user set to false hide the phone and
    // user rows, leaving only the email.
    QTest::newRow("settings hide the phone, no address")
        << true
        << QStringLiteral("{\"address\": \"\", \"phone\": \"0803 000 0000\", \"email\": \"hello@corner.shop\", \"lock_screen\": "
                          "{\"headline\": \"Open 9 to 5\", \"message\": \"Closed on Sundays\", \"show_phone\": false, "
                          "\"show_user\": false}}")
        << QStringLiteral("Enter your PIN (4 digits) to open Corner Shop.") << QStringLiteral("Open 9 to 5")
        << QStringLiteral("Closed on Sundays") << QStringList{QStringLiteral("lockRowEmail")};
    QTest::newRow("a business without a name")
        << false << QStringLiteral("{\"name\": \"\"}") << QStringLiteral("Unlock to open your business.") << QString()
        << QStringLiteral("<none>") << QStringList{QStringLiteral("lockRowUser")};
}

void LockScreenTest::cardAndPanel() {
    QFETCH(bool, pin);
    QFETCH(QString, business);
    QFETCH(QString, line);
    QFETCH(QString, headline);
    QFETCH(QString, message);
    QFETCH(QStringList, rows);
    LockFixture f;
    f.device->passes = false;
    if (pin) f.withPin();
    else f.withDeviceLock();
    f.lockAs(gate_test::meOf(kit::json::parse(business.toUtf8()).as_object()));
    // The default width of 1200 is at least 900, so the wide panel with its rows is used.
    QVERIFY(f.screen->isWide());
    QCOMPARE(f.text(QStringLiteral("lockLine")), line);
    QCOMPARE(f.text(QStringLiteral("lockHeadline")), headline);
    QCOMPARE(f.text(QStringLiteral("lockMessage")), message);
    QCOMPARE(f.text(QStringLiteral("lockGreeting")), QStringLiteral("Welcome back, Ada"));
    QStringList shown;
    // Collects, in a fixed order, the rows that exist as widgets, so both presence and order are
    // compared.
    for (const QString& row : {QStringLiteral("lockRowAddress"), QStringLiteral("lockRowPhone"), QStringLiteral("lockRowEmail"),
                               QStringLiteral("lockRowUser")})
        if (f.screen->findChild<QWidget*>(row)) shown << row;
    QCOMPARE(shown, rows);
    if (rows.contains(QStringLiteral("lockRowUser")))
        QCOMPARE(f.text(QStringLiteral("lockRowUserValue")), QStringLiteral("Ada Lovelace"));
    // Plain text, so the business name in the line is shown as written and never read as markup.
    QCOMPARE(f.screen->findChild<QLabel*>(QStringLiteral("lockLine"))->textFormat(), Qt::PlainText);
}

void LockScreenTest::clockFollowsTheClock() {
    LockFixture f;
    f.withPin();
    f.lockAs(gate_test::meOf({}));
    // The fake clock starts at 9:30 on Saturday, 14 March 2026, local time.
    QCOMPARE(f.text(QStringLiteral("lockClockTime")), QStringLiteral("9:30 AM"));
    QCOMPARE(f.text(QStringLiteral("lockClockDate")), QStringLiteral("Saturday, 14 March 2026"));
    // The minute changes only when the full 60 seconds have passed: 59 seconds still show 9:30.
    f.app.clock.advance(59'000);
    QCOMPARE(f.text(QStringLiteral("lockClockTime")), QStringLiteral("9:30 AM"));
    f.app.clock.advance(1'000);
    QCOMPARE(f.text(QStringLiteral("lockClockTime")), QStringLiteral("9:31 AM"));
    // The clock jumps three hours; the label is checked after another second of fake time so that
    // a tick has run.
    f.app.clock.setNow(f.app.clock.now().addSecs(3 * 3600));
    f.app.clock.advance(1'000);
    QCOMPARE(f.text(QStringLiteral("lockClockTime")), QStringLiteral("12:31 PM"));

    // Compact: one line.
    f.window.resize(600, 900);
    f.pump();
    QVERIFY(!f.screen->isWide());
    QCOMPARE(f.text(QStringLiteral("lockClockLine")), QStringLiteral("12:31 PM  ·  Sat, 14 Mar 2026"));
    f.app.clock.advance(60'000);
    QCOMPARE(f.text(QStringLiteral("lockClockLine")), QStringLiteral("12:32 PM  ·  Sat, 14 Mar 2026"));

    // The timer goes with the screen.
    const int before = f.app.clock.pendingTimers();
    f.host->setGate(kit::Gate::Lock, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(f.app.clock.pendingTimers() < before);
    f.app.clock.advance(5'000);
}

void LockScreenTest::wideFrom900_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    // The boundary is inclusive: 900 is wide and 899 is compact.
    QTest::newRow("900") << 900 << true;
    QTest::newRow("899") << 899 << false;
}

void LockScreenTest::wideFrom900() {
    QFETCH(int, width);
    QFETCH(bool, wide);
    LockFixture f(QSize(1300, 800));
    f.withPin();
    f.lockAs(gate_test::meOf({}));
    // Two digits are typed before the resize, so the layout switch must keep the pad's entry and
    // focus.
    gate_test::typeDigits(f.pad(), QStringLiteral("12"));
    f.window.resize(width, 800);
    f.pump();
    QCOMPARE(f.screen->isWide(), wide);
    // Exactly one of the two panels exists for each layout.
    QCOMPARE(f.screen->findChild<QWidget*>(QStringLiteral("lockPanelWide")) != nullptr, wide);
    QCOMPARE(f.screen->findChild<QWidget*>(QStringLiteral("lockPanelCompact")) != nullptr, !wide);
    // What was typed, and the keyboard, stay with the pad.
    QCOMPARE(f.pad()->entered(), 2);
    QCOMPARE(f.window.focusWidget(), f.pad());
}

void LockScreenTest::businessLogoOrThePlatformLogo_data() {
    QTest::addColumn<bool>("loads");
    QTest::newRow("the business logo") << true;
    QTest::newRow("a logo that cannot be loaded") << false;
}

void LockScreenTest::businessLogoOrThePlatformLogo() {
    QFETCH(bool, loads);
    LockFixture f;
    f.withPin();
    const QString route = QStringLiteral("/files/logo.png");
    // The route serves a 120×60 PNG, or a 404 when the logo should fail to load.
    f.app.service.on("GET", route,
                     loads ? kit_test::Answer::raw(200, pngBytes({120, 60}, Qt::darkGreen), "image/png")
                           : kit_test::Answer::json(404, boost::json::object{}));
    // logo_url is an absolute URL on the fake service, so its requests are recorded there.
    boost::json::object business{{"logo_url", kit::json::fromQString(f.app.service.url() + route)}};
    f.lockAs(gate_test::meOf(business));
    auto* card = f.screen->findChild<QWidget*>(QStringLiteral("lockCard"));
    if (loads) {
        // 64 high, as wide as the picture's proportions give.
        QVERIFY(f.app.waitFor([&] { return card->findChild<QWidget*>(QStringLiteral("lockLogo"))->sizeHint() == QSize(128, 64); }));
        // A loaded logo leaves no BrandLogo fallback in the card, and a failed one brings the
        // fallback in.
        QVERIFY(!card->findChild<BrandLogo*>());
    } else {
        QVERIFY(f.app.waitFor([&] { return card->findChild<BrandLogo*>() != nullptr; }));
    }
    // Pictures are fetched without the user's token.
    const auto asked = f.app.service.requests("GET", route);
    QVERIFY(!asked.isEmpty());
    // Every request for the logo is checked, not only the first.
    for (const auto& request : asked) QVERIFY(!request.hasHeader("Authorization"));
}

MOXA_TEST(LockScreenTest);
#include "tst_lock_screen.moc"
