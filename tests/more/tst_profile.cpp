/*
 * Drives the profile screen through a signed-in fixture. Each test builds a SignedIn session,
 * scripts the fake service's answers, shows a ProfileScreen, and then works it by pressing
 * labelled buttons or editing named fields. The checks cover the details and password forms
 * (request bodies, busy button labels, field errors from 422 answers, toasts), the deletion
 * dialog, PIN setup and removal, and the device-lock toggle. A Hold keeps an answer back until it
 * is released, so the busy state can be inspected while a request is in flight. Where two answers
 * are registered for one route, the tests rely on them being served in registration order.
 */
#include "app/features/account/profile_screen.h"
#include "app/features/auth/pin_setup_screen.h"
#include "fake_device_auth.h"
#include "kit/ui/toggle_switch.h"
#include "more_fixture.h"
#include "test_registry.h"

#include <QLineEdit>
#include <QPushButton>

using more_test::SignedIn;

namespace {

// A field's object name is its API key ("name", "email", "current_password" and so on). The lookup
// gives null if no such field exists, and callers dereference the result directly, so they assume
// the field is there.
QLineEdit* fieldOf(QWidget* page, const char* key) { return page->findChild<QLineEdit*>(QString::fromLatin1(key)); }

// The error line under a field, empty while it shows none.
QString errorUnder(QWidget* page, const char* key) {
    // The error label's object name is the field key plus "Error", so "email" looks up
    // "emailError".
    auto* label = page->findChild<QLabel*>(QString::fromLatin1(key) + QStringLiteral("Error"));
    // A hidden label counts as no error even if it still holds old text, so a cleared error reads
    // as an empty string.
    return label && label->isVisible() ? label->text() : QString();
}

// Buttons are matched by visible text because one button changes its label while busy, for example
// from "Save details" to "Saving…". The first visible match wins, and the result is null when none
// matches.
QPushButton* buttonOf(QWidget* page, const QString& text) {
    for (auto* button : page->findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == text) return button;
    return nullptr;
}

// Builds a validation-style body: a top-level message, plus errors mapping one key to a
// one-element array holding the same text. For example, refusal("Wrong.", "current_password")
// gives {"message":"Wrong.","errors":{"current_password":["Wrong."]}}.
boost::json::object refusal(const char* message, const char* key) {
    return {{"message", message}, {"errors", {{key, boost::json::array{message}}}}};
}

// Adds email, phone and role to the default me answer, so every detail field starts filled.
boost::json::object meWithContacts() {
    auto me = kit_test::meAnswer("Ada Lovelace");
    auto& user = me["user"].as_object();
    user["email"] = "ada@example.com";
    user["phone"] = "+2348000000";
    user["role"] = "Cashier";
    return me;
}

}  // namespace

class ProfileTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every test. Loading the bundle data must succeed, and the theme is applied
    // with the same argument so every snapshot uses one setting.
    void initTestCase() {
        QVERIFY(more_test::useBundleData());
        more_test::applyTheme(false);
    }

    void startsWithTheSessionsDetails() {
        SignedIn s(meWithContacts());
        QVERIFY(s.start());
        auto* page = s.show(new ProfileScreen(s.container()));
        QCOMPARE(fieldOf(page, "name")->text(), QStringLiteral("Ada Lovelace"));
        QCOMPARE(fieldOf(page, "email")->text(), QStringLiteral("ada@example.com"));
        QCOMPARE(fieldOf(page, "phone")->text(), QStringLiteral("+2348000000"));
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("profileRole"))->text(), QStringLiteral("Cashier"));
        // Until the eye button is pressed, the current password field starts masked.
        QCOMPARE(fieldOf(page, "current_password")->echoMode(), QLineEdit::Password);
        // For a session without is_owner, the deletion text talks about personal details.
        // deletionAsksFirst checks the owner wording.
        QVERIFY(page->findChild<QLabel*>(QStringLiteral("deletionText"))->text().startsWith(u"Your sign-in and personal details"));
        s.snapshot(QStringLiteral("profile"), 1500);
    }

    void savesTrimmedDetails() {
        SignedIn s(meWithContacts());
        QVERIFY(s.start());
        // The PUT answer waits on the hold, so the busy label and the disabled button can be
        // checked mid-request.
        auto hold = kit_test::Hold::make();
        s.app.service.on("PUT", QStringLiteral("me"),
                         kit_test::Answer::json(200, {{"message", "Profile updated."}}).heldBy(hold));
        auto* page = s.show(new ProfileScreen(s.container()));
        fieldOf(page, "name")->setText(QStringLiteral("  Ada King  "));
        fieldOf(page, "email")->setText(QStringLiteral(" ada@king.example "));
        // The cleared phone must still appear in the body, as an empty string.
        fieldOf(page, "phone")->clear();
        // The count of earlier session loads is recorded first, so exactly one reload after a
        // successful save can be counted.
        const int sessionLoads = s.app.service.count("GET", QStringLiteral("me"));

        QVERIFY(kit_test::press(s.host, QStringLiteral("Save details")));
        QVERIFY(buttonOf(page, QStringLiteral("Saving\u2026")));
        // While in flight, the busy button must also be disabled, not just relabelled.
        QVERIFY(!buttonOf(page, QStringLiteral("Saving\u2026"))->isEnabled());
        QVERIFY(hold->waitForRequest());
        // The busy label must still be showing once the request has reached the service, so the
        // busy state lasts until the answer, not just until sending.
        QVERIFY(buttonOf(page, QStringLiteral("Saving\u2026")));
        hold->release();
        QVERIFY(s.app.waitFor([&] { return buttonOf(page, QStringLiteral("Save details")); }));

        const auto body = s.app.service.requests("PUT", QStringLiteral("me")).first().jsonObject();
        // Name and email are trimmed: "  Ada King  " becomes "Ada King". The emptied phone is sent
        // as "" rather than left out.
        QCOMPARE(body, (boost::json::object{{"name", "Ada King"}, {"email", "ada@king.example"}, {"phone", ""}}));
        // The rest of the client gets the new details.
        QCOMPARE(s.app.service.count("GET", QStringLiteral("me")), sessionLoads + 1);
        // The toast repeats the server's message.
        QCOMPARE(s.toast(), QStringLiteral("Profile updated."));
        QVERIFY(buttonOf(page, QStringLiteral("Save details"))->isEnabled());
    }

    void unchangedSaveSendsEverything() {
        SignedIn s;  // no e-mail, no phone
        QVERIFY(s.start());
        // The answer is an empty object with no message.
        s.app.service.on("PUT", QStringLiteral("me"), kit_test::Answer::json(200, boost::json::object{}));
        auto* page = s.show(new ProfileScreen(s.container()));
        QVERIFY(kit_test::press(s.host, QStringLiteral("Save details")));
        QVERIFY(s.app.waitFor([&] { return buttonOf(page, QStringLiteral("Save details")); }));
        // An unchanged form still sends all three keys. Missing email and phone go out as empty
        // strings beside the fixture's name "Ada".
        QCOMPARE(s.app.service.requests("PUT", QStringLiteral("me")).first().jsonObject(),
                 (boost::json::object{{"name", "Ada"}, {"email", ""}, {"phone", ""}}));
        // With no message in the answer, the toast falls back to "Saved.".
        QCOMPARE(s.toast(), QStringLiteral("Saved."));
    }

    void refusedSaveShowsFieldErrors() {
        SignedIn s(meWithContacts());
        QVERIFY(s.start());
        // The refusal has two messages for name and an avatar key that has no field on the page.
        boost::json::object answer{{"message", "The email has already been taken."},
                                   {"errors", {{"email", boost::json::array{"The email has already been taken."}},
                                               {"name", boost::json::array{"The name is too short.", "Another."}},
                                               {"avatar", boost::json::array{"Not a picture."}}}}};
        s.app.service.on("PUT", QStringLiteral("me"), kit_test::Answer::json(422, answer));
        auto* page = s.show(new ProfileScreen(s.container()));
        fieldOf(page, "name")->setText(QStringLiteral("A"));
        QVERIFY(kit_test::press(s.host, QStringLiteral("Save details")));
        // The test waits until the email error is visible, since the refusal arrives
        // asynchronously.
        QVERIFY(s.app.waitFor([&] { return !errorUnder(page, "email").isEmpty(); }));
        QCOMPARE(errorUnder(page, "email"), QStringLiteral("The email has already been taken."));
        // Only the first message per key is shown, so "Another." never appears.
        QCOMPARE(errorUnder(page, "name"), QStringLiteral("The name is too short."));
        QCOMPARE(errorUnder(page, "phone"), QString());
        // While its error shows, a field with an error carries the dynamic property "error" set to
        // the string "true".
        QCOMPARE(fieldOf(page, "email")->property("error").toString(), QStringLiteral("true"));
        QCOMPARE(fieldOf(page, "name")->text(), QStringLiteral("A"));  // what was typed stays
        // The toast takes the top-level message, not a per-field one.
        QCOMPARE(s.toast(), QStringLiteral("The email has already been taken."));
        s.snapshot(QStringLiteral("profile_field_errors"), 1500);

        // Starting the other action clears the errors of both.
        auto hold = kit_test::Hold::make();
        // The password change is held so the check that errors were cleared happens before any
        // answer arrives.
        s.app.service.on("PUT", QStringLiteral("me/password"), kit_test::Answer::json(200, boost::json::object{}).heldBy(hold));
        QVERIFY(kit_test::press(s.host, QStringLiteral("Change password")));
        // The errors clear as soon as the other action is pressed, before its answer.
        QCOMPARE(errorUnder(page, "email"), QString());
        QCOMPARE(fieldOf(page, "email")->property("error").toString(), QStringLiteral("false"));
        QVERIFY(hold->waitForRequest());
        hold->release();
        // The test waits for the label to come back so it does not end with a request in flight.
        QVERIFY(s.app.waitFor([&] { return buttonOf(page, QStringLiteral("Change password")); }));
    }

    void offlineSaveSaysSo() {
        SignedIn s;
        QVERIFY(s.start());
        // Dropping the answer simulates a lost connection.
        s.app.service.on("PUT", QStringLiteral("me"), kit_test::Answer::drop());
        auto* page = s.show(new ProfileScreen(s.container()));
        QVERIFY(kit_test::press(s.host, QStringLiteral("Save details")));
        // Both the original label and the enabled state must come back before the connection toast
        // is checked.
        QVERIFY(s.app.waitFor([&] { return buttonOf(page, QStringLiteral("Save details")) &&
                                           buttonOf(page, QStringLiteral("Save details"))->isEnabled(); }));
        QCOMPARE(s.toast(), QStringLiteral("No connection to the server. Check your internet connection and try again."));
    }

    void changesThePassword() {
        SignedIn s;
        QVERIFY(s.start());
        auto hold = kit_test::Hold::make();
        // The first press receives this held 422, and the second press receives the 200 registered
        // next.
        s.app.service.on("PUT", QStringLiteral("me/password"),
                         kit_test::Answer::json(422, refusal("The current password is wrong.", "current_password")).heldBy(hold));
        s.app.service.on("PUT", QStringLiteral("me/password"), kit_test::Answer::json(200, boost::json::object{}));
        auto* page = s.show(new ProfileScreen(s.container()));
        // The spaces around the current password show that password fields, unlike the detail
        // fields, are not trimmed.
        fieldOf(page, "current_password")->setText(QStringLiteral(" old pass "));
        fieldOf(page, "password")->setText(QStringLiteral("new pass 12"));
        fieldOf(page, "password_confirmation")->setText(QStringLiteral("new pass 12"));

        QVERIFY(kit_test::press(s.host, QStringLiteral("Change password")));
        QVERIFY(buttonOf(page, QStringLiteral("Changing\u2026")));
        QVERIFY(!buttonOf(page, QStringLiteral("Changing\u2026"))->isEnabled());
        QVERIFY(hold->waitForRequest());
        QVERIFY(buttonOf(page, QStringLiteral("Changing\u2026")));
        hold->release();
        QVERIFY(s.app.waitFor([&] { return !errorUnder(page, "current_password").isEmpty(); }));
        QCOMPARE(errorUnder(page, "current_password"), QStringLiteral("The current password is wrong."));
        // After a refusal, the typed value is kept so the user can correct it.
        QCOMPARE(fieldOf(page, "current_password")->text(), QStringLiteral(" old pass "));
        QCOMPARE(s.toast(), QStringLiteral("The current password is wrong."));
        // Sent exactly as typed.
        QCOMPARE(s.app.service.requests("PUT", QStringLiteral("me/password")).last().jsonObject(),
                 (boost::json::object{{"current_password", " old pass "}, {"password", "new pass 12"},
                                      {"password_confirmation", "new pass 12"}}));

        QVERIFY(kit_test::press(s.host, QStringLiteral("Change password")));
        // A successful change clears all three password fields.
        QVERIFY(s.app.waitFor([&] { return fieldOf(page, "current_password")->text().isEmpty(); }));
        QVERIFY(fieldOf(page, "password")->text().isEmpty());
        QVERIFY(fieldOf(page, "password_confirmation")->text().isEmpty());
        QCOMPARE(errorUnder(page, "current_password"), QString());
        QCOMPARE(s.toast(), QStringLiteral("Password changed."));
        // After the change the client still holds the session token "tok-1".
        QCOMPARE(s.app.api->token(), std::optional<QString>(QStringLiteral("tok-1")));
    }

    void eyeShowsEveryPassword() {
        SignedIn s;
        QVERIFY(s.start());
        auto* page = s.show(new ProfileScreen(s.container()));
        // A single eye button unmasks all three password fields, and its label flips to "Hide
        // passwords".
        QVERIFY(kit_test::press(s.host, QStringLiteral("Show passwords")));
        for (const char* key : {"current_password", "password", "password_confirmation"})
            QCOMPARE(fieldOf(page, key)->echoMode(), QLineEdit::Normal);
        // passwordsShown reports the same state the echo modes show.
        QVERIFY(page->passwordsShown());
        QVERIFY(kit_test::press(s.host, QStringLiteral("Hide passwords")));
        for (const char* key : {"current_password", "password", "password_confirmation"})
            QCOMPARE(fieldOf(page, key)->echoMode(), QLineEdit::Password);
    }

    void deletionAsksFirst() {
        auto me = kit_test::meAnswer();
        // Setting is_owner switches the deletion text to the account-closing wording.
        me["user"].as_object()["is_owner"] = true;
        SignedIn s(me);
        QVERIFY(s.start());
        // The first send gets a 500 with "Not now.", and the second gets the 200 registered after
        // it.
        s.app.service.on("POST", QStringLiteral("me/deletion-request"), kit_test::Answer::json(500, {{"message", "Not now."}}));
        s.app.service.on("POST", QStringLiteral("me/deletion-request"), kit_test::Answer::json(200, boost::json::object{}));
        auto* page = s.show(new ProfileScreen(s.container()));
        QVERIFY(page->findChild<QLabel*>(QStringLiteral("deletionText"))->text().startsWith(u"Closing the account deletes"));

        QVERIFY(kit_test::press(s.host, QStringLiteral("Request account deletion")));
        // The test settles so the confirmation dialog has appeared before it is searched.
        s.settle();
        QVERIFY(kit_test::findByName(s.host, QStringLiteral("Delete your account?")));
        QVERIFY(kit_test::findByName(s.host, QStringLiteral("We will send your request to the Moxalune team, confirm it with "
                                                             "you by email and complete it within 30 days.")));
        s.snapshot(QStringLiteral("profile_deletion_question"), 1500);
        // Cancelling the dialog must send no request at all.
        QVERIFY(kit_test::press(s.host, QStringLiteral("Cancel")));
        s.settle();
        QCOMPARE(s.app.service.count("POST", QStringLiteral("me/deletion-request")), 0);

        QVERIFY(kit_test::press(s.host, QStringLiteral("Request account deletion")));
        s.settle();
        QVERIFY(kit_test::press(s.host, QStringLiteral("Send request")));
        // The test waits for both the single request and the button being enabled again, so the
        // failure has been fully handled.
        QVERIFY(s.app.waitFor([&] {
            return s.app.service.count("POST", QStringLiteral("me/deletion-request")) == 1 &&
                   buttonOf(page, QStringLiteral("Request account deletion"))->isEnabled();
        }));
        // A failed request shows the server's message as the toast.
        QCOMPARE(s.toast(), QStringLiteral("Not now."));

        QVERIFY(kit_test::press(s.host, QStringLiteral("Request account deletion")));
        s.settle();
        QVERIFY(kit_test::press(s.host, QStringLiteral("Send request")));
        QVERIFY(s.app.waitFor([&] {
            return s.app.service.count("POST", QStringLiteral("me/deletion-request")) == 2 &&
                   buttonOf(page, QStringLiteral("Request account deletion"))->isEnabled();
        }));
        QCOMPARE(s.toast(), QStringLiteral("Request sent."));
        // Sending a deletion request leaves the session signed in.
        QVERIFY(s.app.session());  // still signed in
    }

    void pinIsSetUpOnItsPage() {
        SignedIn s;
        QVERIFY(s.start());
        auto* page = s.show(new ProfileScreen(s.container()));
        QVERIFY(kit_test::findByName(page, QStringLiteral("Open the app with a 4-digit PIN instead of your password.")));

        QVERIFY(kit_test::press(s.host, QStringLiteral("Set PIN")));
        s.settle();
        // Pressing "Set PIN" pushes a PinSetupScreen on top of the host stack.
        QVERIFY(dynamic_cast<PinSetupScreen*>(s.host->top()));
        // The setup page stores the PIN itself; here it says it did.
        s.app.prefs->values[QStringLiteral("pin_lock")] = true;
        // Popping with true, with pin_lock already set, makes the profile page announce the PIN
        // and swap its button for "PIN options".
        s.host->pop(true);
        s.settle();
        QCOMPARE(s.toast(), QStringLiteral("PIN saved. Use it to open the app."));
        QVERIFY(kit_test::findByName(page, QStringLiteral("PIN options")));
        QVERIFY(kit_test::findByName(page, QStringLiteral("On. Open the app with your 4-digit PIN (asked when it opens and "
                                                          "after 2 minutes away).")));

        // Changing it says nothing afterwards.
        QVERIFY(kit_test::press(s.host, QStringLiteral("PIN options")));
        s.settle();
        QVERIFY(kit_test::press(s.host, QStringLiteral("Change PIN")));
        s.settle();
        QVERIFY(dynamic_cast<PinSetupScreen*>(s.host->top()));
        s.host->pop(true);
        // The test settles longer, then expects no message at all, so changing an existing PIN
        // gives no toast.
        s.settle(2500);
        QCOMPARE(s.host->messages()->current(), nullptr);
    }

    void pinIsTurnedOff() {
        SignedIn s;
        // The PIN flag and hash are stored before start, so the page opens with the PIN already
        // on.
        s.app.prefs->values[QStringLiteral("pin_lock")] = true;
        s.app.secure->values[QStringLiteral("pin_hash")] = QStringLiteral("salt:digest");
        QVERIFY(s.start());
        auto* page = s.show(new ProfileScreen(s.container()));
        QVERIFY(kit_test::press(s.host, QStringLiteral("PIN options")));
        s.settle();
        QVERIFY(kit_test::press(s.host, QStringLiteral("Turn off PIN")));
        // Turning the PIN off asks for no confirmation. The page returns to offering "Set PIN".
        QVERIFY(s.app.waitFor([&] { return kit_test::findByName(page, QStringLiteral("Set PIN")); }));
        // Both the flag and the stored hash must be gone, so the PIN cannot be asked for again.
        QVERIFY(s.app.prefs->values.value(QStringLiteral("pin_lock")) == platform::PreferenceValue(false));
        QVERIFY(!s.app.secure->values.contains(QStringLiteral("pin_hash")));
        QCOMPARE(s.toast(), QStringLiteral("PIN removed. Sign in with your password next time."));
    }

    void deviceLock_data() {
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<bool>("switchedOn");
        QTest::addColumn<QString>("toast");
        // When device authentication is unsupported, the "passes" column is never used, because
        // the toggle is missing.
        QTest::newRow("no device authentication: no row") << false << true << false << "";
        QTest::newRow("the check fails") << true << false << false << "The fingerprint check did not pass, so nothing changed.";
        QTest::newRow("the check passes") << true << true << true << "";
    }

    void deviceLock() {
        QFETCH(bool, supported);
        QFETCH(bool, passes);
        QFETCH(bool, switchedOn);
        QFETCH(QString, toast);
        SignedIn s;
        auto auth = std::make_shared<kit_test::FakeDeviceAuth>();
        auth->supported = supported;
        auth->passes = passes;
        // The fake is registered before start, so the session and page use it instead of any real
        // device check.
        platform::registry().set<platform::DeviceAuth>(auth);
        QVERIFY(s.start());
        auto* page = s.show(new ProfileScreen(s.container()));
        s.settle();
        auto* toggle = page->findChild<kit::ui::ToggleSwitch*>(QStringLiteral("deviceLock"));
        if (!supported) {
            // Unsupported devices get no toggle at all, not a disabled one.
            QCOMPARE(toggle, nullptr);
            return;
        }
        QVERIFY(toggle);
        QVERIFY(!toggle->isChecked());
        // Clicking the toggle asks the fake for a check, and the fake records each prompt's
        // reason.
        kit_test::clickAt(toggle, toggle->rect().center());
        // Exactly one check must be requested per click.
        QVERIFY(s.app.waitFor([&] { return auth->reasons.size() == 1; }));
        s.settle();
        // The toggle is looked up again after settling rather than the earlier pointer being
        // reused.
        toggle = page->findChild<kit::ui::ToggleSwitch*>(QStringLiteral("deviceLock"));
        QCOMPARE(toggle->isChecked(), switchedOn);
        // The biometric_lock preference becomes true only when the check passes, matching the
        // toggle's state.
        QCOMPARE(s.app.prefs->values.value(QStringLiteral("biometric_lock")) == platform::PreferenceValue(true), switchedOn);
        // An empty toast column skips the toast check, since the passing and unsupported rows
        // expect none.
        if (!toast.isEmpty()) QCOMPARE(s.toast(), toast);
    }
};

MOXA_TEST(ProfileTest);
#include "tst_profile.moc"
