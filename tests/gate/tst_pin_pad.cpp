/*
 * Drives the PIN pad widget and the PIN setup page through Qt Test, with a fake clock so every
 * delay is stepped by hand. PadFixture puts a bare pad in a window and records what its completion
 * callback receives, optionally keeping that callback suspended for a fake sleep. SetupFixture
 * builds the full gate window, pushes a PinSetupScreen as a page and later awaits its boolean
 * answer. The pad cases cover keyboard, accessibility and click entry, the wait for the callback,
 * and sizing. The setup cases cover entering and confirming a PIN, restarting after a mismatch,
 * and the two ways of leaving the page.
 */
#include "app/core/app_lock.h"
#include "app/features/auth/pin_setup_screen.h"
#include "app/widgets/pin_pad.h"
#include "await.h"
#include "fake_clock.h"
#include "gate_fixture.h"
#include "kit/async/clock.h"
#include "kit/overlay/modal.h"
#include "snapshot.h"
#include "test_registry.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QToolButton>

// Cases for the pad alone; each one builds a fresh PadFixture, so focus, clock and recorded digits
// start empty.
class PinPadTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void keyboardEntersAndCompletes();
    void heldAndOtherKeys();
    void keysArePressableButtons();
    void callbackIsWaitedFor();
    void freshPadDuringTheCallback();
    void errorLineAndSize();
};

// Cases for the setup page inside the gate window; Qt Test runs each case once per row of its
// _data slot.
class PinSetupTest : public QObject {
    Q_OBJECT
private slots:
    void enterConfirmAndSave_data();
    void enterConfirmAndSave();
    void mismatchStartsAgain();
    void offeredOrFromProfile_data();
    void offeredOrFromProfile();
};

namespace {

// A pad alone in a window, with a callback that records the digits and may take its time.
struct PadFixture {
    // Declared first, so it is destroyed after the window and pad; the pad's completion delay and
    // kit::sleep in the callback move only when a case advances it.
    kit_test::FakeClock clock;
    QWidget window;
    // Each completed entry, in order; cases compare it to see whether the callback ran and how
    // often.
    QStringList completed;
    // Zero lets the callback finish at once; a positive value keeps it suspended for that many
    // fake milliseconds, during which the pad reports isWaiting.
    int holdMs = 0;
    // Runs inside the callback before any wait, so a case can change the pad while its entry is
    // still being answered.
    std::function<void()> duringCallback;
    // Owned by window through Qt parenting, so it is deleted together with the fixture.
    PinPad* pad;

    PadFixture() {
        gate_test::useBundleData();
        gate_test::applyLightTheme();
        // The lambda captures this, so the fixture must not be copied or moved once the pad
        // exists.
        pad = new PinPad([this](QString digits) { return record(std::move(digits)); }, &window);
        window.resize(400, 460);
        // 324 by 404 is the pad's own size hint and maximum, as errorLineAndSize checks, so the
        // pad lays out at full size.
        pad->setGeometry(0, 0, 324, 404);
        window.show();
        // Lets the show and focus events arrive before a case checks which widget has the
        // keyboard.
        QCoreApplication::processEvents();
    }

    // The digits are recorded before any suspension, so a case sees the call even while the
    // callback is still pending.
    QCoro::Task<> record(QString digits) {
        completed << digits;
        if (duringCallback) duringCallback();
        if (holdMs > 0) co_await kit::sleep(holdMs);
    }
};

}  // namespace

void PinPadTest::initTestCase() { gate_test::useBundleData(); }

void PinPadTest::keyboardEntersAndCompletes() {
    PadFixture f;
    QCOMPARE(f.window.focusWidget(), f.pad);  // the pad asks for the keyboard once shown

    // Backspace removes the last digit: after "12", a delete and "234", the pad holds 1, 2, 3, 4
    // and is full.
    gate_test::typeDigits(f.pad, QStringLiteral("12"));
    QCOMPARE(f.pad->entered(), 2);
    QVERIFY(gate_test::sendKey(f.pad, Qt::Key_Backspace));
    QCOMPARE(f.pad->entered(), 1);
    gate_test::typeDigits(f.pad, QStringLiteral("234"));
    QCOMPARE(f.pad->entered(), 4);
    // A full pad waits instead of calling back at once; the callback is due only after
    // kCompleteDelayMs.
    QVERIFY(f.pad->isWaiting());
    gate_test::typeDigits(f.pad, QStringLiteral("5"));  // a fifth digit meanwhile is ignored
    QCOMPARE(f.pad->entered(), 4);

    // One millisecond short of the delay nothing has been recorded; the next step makes the
    // callback due, and settle lets the coroutine run to its end.
    f.clock.advance(PinPad::kCompleteDelayMs - 1);
    QVERIFY(f.completed.isEmpty());  // the fourth box is seen filled first
    f.clock.advance(1);
    kit_test::settle();
    QCOMPARE(f.completed, QStringList{QStringLiteral("1234")});
    // Once the callback returns, the pad clears itself and its accessible description counts from
    // zero again.
    QCOMPARE(f.pad->entered(), 0);
    QVERIFY(!f.pad->isWaiting());
    QCOMPARE(f.pad->accessibleDescription(), QStringLiteral("0 of 4 digits entered"));
}

void PinPadTest::heldAndOtherKeys() {
    // gate_test::sendKey returns whether the pad accepted the key; accepting Backspace even with
    // nothing to delete keeps it from reaching other handlers.
    PadFixture f;
    QVERIFY(gate_test::sendKey(f.pad, Qt::Key_Backspace));  // on an empty pad: nothing, but still the pad's
    QCOMPARE(f.pad->entered(), 0);

    QVERIFY(gate_test::sendKey(f.pad, Qt::Key_7, QStringLiteral("7"), true));  // a repeat of a held key
    QCOMPARE(f.pad->entered(), 0);
    gate_test::typeDigits(f.pad, QStringLiteral("78"));
    // Trace: "78" gives 2 digits, this press gives 1, and the auto-repeated press that follows is
    // ignored, leaving 1.
    gate_test::sendKey(f.pad, Qt::Key_Backspace);
    QVERIFY(gate_test::sendKey(f.pad, Qt::Key_Backspace, QString(), true));  // held down: one digit only
    QCOMPARE(f.pad->entered(), 1);

    QVERIFY(!gate_test::sendKey(f.pad, Qt::Key_A, QStringLiteral("a")));  // left to the page
    QVERIFY(!gate_test::sendKey(f.pad, Qt::Key_Return, QStringLiteral("\r")));
    QCOMPARE(f.pad->entered(), 1);

    // Digits reach the pad while one of its keys has the focus.
    f.pad->key(QStringLiteral("5"))->setFocus();
    // The digit is typed on the focused key button, not on the pad, yet the count still rises from
    // 1 to 2.
    gate_test::typeDigits(f.pad->key(QStringLiteral("5")), QStringLiteral("9"));
    QCOMPARE(f.pad->entered(), 2);
}

void PinPadTest::keysArePressableButtons() {
    PadFixture f;
    // Pressing 1, 0 and 9 in turn brings the count to 3.
    for (const QString& digit : {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("9")}) {
        QAccessibleInterface* key = QAccessible::queryAccessibleInterface(f.pad->key(digit));
        QVERIFY(key);
        QCOMPARE(key->role(), QAccessible::Button);
        QCOMPARE(key->text(QAccessible::Name), digit);
        key->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(kit_test::pumpUntil([&] { return !f.pad->key(digit)->isDown(); }));  // an animated click
    }
    QCOMPARE(f.pad->entered(), 3);
    // The delete key is found by its accessible name; pressing it removes the 9 and leaves 1 and
    // 0.
    QAccessibleInterface* del = QAccessible::queryAccessibleInterface(f.pad->key(QStringLiteral("Delete")));
    QCOMPARE(del->text(QAccessible::Name), QStringLiteral("Delete"));
    del->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(kit_test::pumpUntil([&] { return f.pad->entered() == 2; }));

    // Clicks on 4 and 2 fill the pad to 1, 0, 4, 2, and the callback runs once the full delay has
    // passed.
    QVERIFY(kit_test::press(&f.window, QStringLiteral("4")));  // a click
    QVERIFY(kit_test::press(&f.window, QStringLiteral("2")));
    QCOMPARE(f.window.focusWidget(), f.pad);  // a click on a key leaves the keyboard with the pad
    f.clock.advance(PinPad::kCompleteDelayMs);
    kit_test::settle();
    QCOMPARE(f.completed, QStringList{QStringLiteral("1042")});

    // Enter and Space press a key that has the focus.
    auto* eight = f.pad->key(QStringLiteral("8"));
    // The completed 1042 reset the pad to zero, so one press of 8 from Return and one from Space
    // give 2.
    eight->setFocus();
    gate_test::sendKey(eight, Qt::Key_Return);
    QTest::keyClick(eight, Qt::Key_Space);
    QCOMPARE(f.pad->entered(), 2);
}

void PinPadTest::callbackIsWaitedFor() {
    PadFixture f;
    // The callback stays suspended for 1000 fake milliseconds after recording, so the pad stays
    // full and waiting for that long.
    f.holdMs = 1000;
    gate_test::typeDigits(f.pad, QStringLiteral("4321"));
    f.clock.advance(PinPad::kCompleteDelayMs);
    kit_test::settle();
    QCOMPARE(f.completed.size(), 1);
    QVERIFY(f.pad->isWaiting());
    // While the pad waits, neither the extra digit nor the Backspace below changes the four digits
    // it holds.
    gate_test::typeDigits(f.pad, QStringLiteral("1"));
    gate_test::sendKey(f.pad, Qt::Key_Backspace);  // the digits are the callback's now
    QCOMPARE(f.pad->entered(), 4);
    // When the hold ends the pad clears, and completed still has one entry, so the digit typed
    // during the wait never formed a second entry.
    f.clock.advance(1000);
    kit_test::settle();
    QCOMPARE(f.pad->entered(), 0);
    QVERIFY(!f.pad->isWaiting());
    QCOMPARE(f.completed.size(), 1);
}

void PinPadTest::freshPadDuringTheCallback() {
    PadFixture f;
    f.holdMs = 500;
    // Acts like a caller that reports a wrong PIN and resets the pad while its callback is still
    // suspended for 500 ms.
    f.duringCallback = [&] {
        f.pad->setError(QStringLiteral("Wrong PIN. 4 tries left."));
        f.pad->reset();
    };
    gate_test::typeDigits(f.pad, QStringLiteral("1111"));
    f.clock.advance(PinPad::kCompleteDelayMs);
    kit_test::settle();
    // reset() has cleared the digits even though the callback has not returned yet.
    QCOMPARE(f.pad->entered(), 0);
    gate_test::typeDigits(f.pad, QStringLiteral("12"));  // the fresh pad takes digits at once
    QCOMPARE(f.pad->entered(), 2);
    f.clock.advance(500);  // the old callback ends: the new digits stay
    kit_test::settle();
    QCOMPARE(f.pad->entered(), 2);
    // The error set during the callback survives both the reset and the end of the callback.
    QCOMPARE(f.pad->errorLabel()->text(), QStringLiteral("Wrong PIN. 4 tries left."));
}

void PinPadTest::errorLineAndSize() {
    PadFixture f;
    // The label is plain text, so markup-like characters in a message are shown as they are;
    // std::nullopt empties it.
    f.pad->setError(QStringLiteral("The PINs didn't match. Start again."));
    QCOMPARE(f.pad->errorLabel()->text(), QStringLiteral("The PINs didn't match. Start again."));
    QCOMPARE(f.pad->errorLabel()->textFormat(), Qt::PlainText);
    f.pad->setError(std::nullopt);
    QVERIFY(f.pad->errorLabel()->text().isEmpty());

    QCOMPARE(f.pad->sizeHint(), QSize(324, 404));
    QCOMPARE(f.pad->maximumSize(), QSize(324, 404));  // never larger than it is
    // Height follows width at the 324 to 404 ratio: 162 is half, giving 202, and any width above
    // 324 is capped at 404.
    QCOMPARE(f.pad->heightForWidth(162), 202);        // narrower: smaller, in proportion
    QCOMPARE(f.pad->heightForWidth(600), 404);
    f.pad->setGeometry(0, 0, 162, 202);
    // The keys shrink with the pad: at half size the 5 key is 48 pixels wide.
    QCOMPARE(f.pad->key(QStringLiteral("5"))->width(), 48);

    // A trailing button sits right of "0", and Tab reaches it after the keys.
    auto* extra = new QToolButton;
    extra->setAccessibleName(QStringLiteral("Use fingerprint"));
    // setTrailing reparents the button to the pad, which then owns it.
    f.pad->setTrailing(extra);
    QCOMPARE(extra->parentWidget(), f.pad);
    QVERIFY(extra->geometry().left() > f.pad->key(QStringLiteral("0"))->geometry().right());
    QCOMPARE(extra->geometry().top(), f.pad->key(QStringLiteral("0"))->geometry().top());
}

// ---- PinSetupScreen ----

namespace {

// The full gate window, with device authentication off unless a case turns it on before opening
// the page.
struct SetupFixture : gate_test::GateFixture {
    SetupFixture() {
        // Off by default, so no fingerprint question appears; enterConfirmAndSave overrides it per
        // row after start and before the page opens.
        device->supported = false;
        start();
        show();
    }
    // A QPointer, because the page may be deleted when it closes; enter checks it for null.
    QPointer<PinSetupScreen> screen;
    // The pending answer of the pushed page; empty again once result has taken it.
    std::optional<QCoro::Task<std::optional<bool>>> answer;

    void open(bool offered) {
        screen = new PinSetupScreen(container(), offered);
        // push<bool> gives a task that ends with the page's answer; the profile row of
        // offeredOrFromProfile expects an empty optional when the page is left with Back.
        answer.emplace(host->push<bool>(screen, kit::Transition::None));
        pump();
    }
    // Types four digits into the page's pad and lets the page handle them.
    void enter(const QString& digits) {
        gate_test::typeDigits(screen->pad(), digits);
        // First the fake delay for a full pad, then events until the page has handled the digits
        // or closed, since handling may take several turns.
        pump(PinPad::kCompleteDelayMs);
        kit_test::pumpUntil([&] { return !screen || !screen->pad()->isWaiting(); });
    }
    std::optional<bool> result() {
        // Moved out and reset first, so answer is empty again and a later open can emplace a new
        // task.
        auto task = std::move(*answer);
        answer.reset();
        return kit_test::await(std::move(task));
    }
    // Finds the fingerprint question by its title; null while the question is not shown.
    QWidget* offer() { return kit_test::findByName(&window, PinSetupScreen::kOfferTitle); }
};

}  // namespace

void PinSetupTest::enterConfirmAndSave_data() {
    QTest::addColumn<bool>("deviceSupported");
    QTest::addColumn<bool>("deviceLockOn");
    QTest::addColumn<QString>("answer");  // the fingerprint question's button; empty: no question
    QTest::addColumn<bool>("deviceLockAfter");
    QTest::newRow("no device authentication") << false << false << QString() << false;
    QTest::newRow("device: just the PIN") << true << false << QStringLiteral("Just the PIN") << false;
    QTest::newRow("device: turn on fingerprint") << true << false << QStringLiteral("Turn on fingerprint") << true;
    // With the device lock already on, no question is asked and fingerprint stays on.
    QTest::newRow("device lock already on") << true << true << QString() << true;
}

void PinSetupTest::enterConfirmAndSave() {
    QFETCH(bool, deviceSupported);
    QFETCH(bool, deviceLockOn);
    QFETCH(QString, answer);
    QFETCH(bool, deviceLockAfter);
    SetupFixture f;
    f.device->supported = deviceSupported;
    if (deviceLockOn) f.withDeviceLock();
    f.open(false);
    QCOMPARE(f.screen->heading(), QStringLiteral("Create a 4-digit PIN"));
    QCOMPARE(f.window.focusWidget(), f.screen->pad());

    f.enter(QStringLiteral("2580"));
    QCOMPARE(f.screen->heading(), QStringLiteral("Enter the PIN again"));
    QCOMPARE(f.screen->pad()->entered(), 0);
    // After the first entry nothing is stored; only the confirmed PIN is saved.
    QVERIFY(!f.app.secure->values.contains(QStringLiteral("pin_hash")));

    // Typed without enter(), which pumps until the pad stops waiting; here the fingerprint
    // question, when asked, must be answered before the page finishes.
    gate_test::typeDigits(f.screen->pad(), QStringLiteral("2580"));
    f.pump(PinPad::kCompleteDelayMs);
    if (!answer.isEmpty()) {
        QVERIFY(kit_test::pumpUntil([&] { return f.offer() != nullptr; }));
        QVERIFY(kit_test::press(&f.window, answer));
    }
    QCOMPARE(f.result(), std::optional<bool>(true));

    // pin_hash holds a hash rather than the digits; PinCode::matches checks the digits against it.
    QVERIFY(PinCode::matches(QStringLiteral("2580"), f.app.secure->values.value(QStringLiteral("pin_hash"))));
    QCOMPARE(f.app.prefs->values.value(QStringLiteral("pin_lock")), platform::PreferenceValue(true));
    QCOMPARE(f.app.prefs->values.value(QStringLiteral("pin_asked")), platform::PreferenceValue(true));
    QCOMPARE(f.lock().biometricEnabled(), deviceLockAfter);
    // The device is asked to authenticate only when fingerprint is chosen, with the turn-on
    // reason; in the other rows its list of reasons stays empty.
    const QStringList asked = answer == u"Turn on fingerprint" ? QStringList{app_lock::kTurnOnReason} : QStringList{};
    QCOMPARE(f.device->reasons, asked);
    QVERIFY(!f.locked());
}

void PinSetupTest::mismatchStartsAgain() {
    SetupFixture f;
    f.open(false);
    // Two different entries: the second does not match the first, so the page goes back to the
    // first step with an error.
    f.enter(QStringLiteral("1234"));
    f.enter(QStringLiteral("5678"));
    QCOMPARE(f.screen->heading(), QStringLiteral("Create a 4-digit PIN"));
    QCOMPARE(f.screen->pad()->errorLabel()->text(), QStringLiteral("The PINs didn't match. Start again."));
    QCOMPARE(f.screen->pad()->entered(), 0);
    QVERIFY(!f.app.secure->values.contains(QStringLiteral("pin_hash")));

    // The first PIN was forgotten: entering it now is a new first entry, and the error goes.
    f.enter(QStringLiteral("1234"));
    QCOMPARE(f.screen->heading(), QStringLiteral("Enter the PIN again"));
    QVERIFY(f.screen->pad()->errorLabel()->text().isEmpty());
    f.enter(QStringLiteral("1234"));
    QCOMPARE(f.result(), std::optional<bool>(true));
    QVERIFY(PinCode::matches(QStringLiteral("1234"), f.app.secure->values.value(QStringLiteral("pin_hash"))));
}

void PinSetupTest::offeredOrFromProfile_data() {
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("leave");  // the control that leaves the page
    QTest::addColumn<int>("expected");  // the page's answer: 0 false, -1 none
    QTest::newRow("offer") << true << QStringLiteral("Quick sign-in") << QStringLiteral("Not now") << 0;
    // From the profile there is no Not now button, only Back, and leaving that way gives no answer
    // at all.
    QTest::newRow("profile") << false << QStringLiteral("Sign-in PIN") << QStringLiteral("Back") << -1;
}

void PinSetupTest::offeredOrFromProfile() {
    QFETCH(bool, offered);
    QFETCH(QString, title);
    QFETCH(QString, leave);
    QFETCH(int, expected);
    SetupFixture f;
    f.open(offered);
    QVERIFY(kit_test::findByName(&f.window, title));
    QCOMPARE(kit_test::findByName(&f.window, QStringLiteral("Not now")) != nullptr, offered);
    QCOMPARE(kit_test::findByName(&f.window, QStringLiteral("Back")) != nullptr, !offered);

    f.enter(QStringLiteral("1234"));  // half-way through does not matter
    QVERIFY(kit_test::press(&f.window, leave));
    // expected maps 0 to false and -1 to an empty optional; no row uses 1.
    QCOMPARE(f.result(), expected < 0 ? std::optional<bool>() : std::optional<bool>(expected == 1));
    // Leaving after only the first entry stores nothing in either store.
    QVERIFY(!f.app.secure->values.contains(QStringLiteral("pin_hash")));
    QVERIFY(!f.app.prefs->values.contains(QStringLiteral("pin_lock")));
}

MOXA_TEST(PinPadTest);
MOXA_TEST(PinSetupTest);
#include "tst_pin_pad.moc"
