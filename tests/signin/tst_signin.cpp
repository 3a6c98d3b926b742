// The sign-in page over the fake service: what a sign-in sends and keeps, the sentences of each
// failure, validation, the keyboard, the links, the device-lock offer and the two layouts.
#include "accessible_tree.h"
#include "app/core/api_client.h"
#include "app/core/app_storage.h"
#include "app/core/auth_controller.h"
#include "kit/json/json.h"
#include "kit/ui/progress_ring.h"
#include "signin_harness.h"
#include "test_registry.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleHints>
#include <QToolButton>

using signin_test::SignInHarness;

namespace {

const QString kSignedInLogin = QStringLiteral("ada@shop.ng");

QString unreachableSentence(const QString& address) {
    return QStringLiteral("Can't reach the server at ") + address +
           QStringLiteral(". Check that this computer is online and the address is right.");
}

// The service signs the user in and answers GET "me".
void answerSignIn(kit_test::FakeService& service) {
    service.on("POST", QStringLiteral("auth/login"), kit_test::Answer::json(200, {{"token", "tok-9"}}));
    service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, kit_test::meAnswer()));
}

QStringList keysOf(const boost::json::object& object) {
    QStringList keys;
    for (const auto& entry : object) keys << QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
    return keys;
}

}  // namespace

class SignInTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        signin_test::loadSignInAssets();
        signin_test::applySignInTheme(false);
    }

    // Enter in the login field moves to the password; Enter there signs in with the login trimmed
    // and the password as typed; the token and the trimmed login are kept and the lock released.
    void signsInFromTheKeyboard() {
        SignInHarness h;
        answerSignIn(h.f.service);
        // A device lock that was on: the start locks, the sign-in releases it.
        h.f.prefs->values[QStringLiteral("biometric_lock")] = true;
        h.open();
        QVERIFY(h.f.container->read(app_lock::appLockProvider));
        QCOMPARE(QApplication::focusWidget(), h.loginField());

        QTest::keyClicks(h.loginField(), QStringLiteral("  ada@shop.ng "));
        QTest::keyClick(h.loginField(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), h.passwordField());
        QTest::keyClicks(h.passwordField(), QStringLiteral(" pass word "));
        QTest::keyClick(h.passwordField(), Qt::Key_Return);

        QVERIFY(h.f.waitFor([&] { return h.f.session() != nullptr; }));
        QVERIFY(h.waitIdle());
        QCOMPARE(h.f.service.count("POST", QStringLiteral("auth/login")), 1);
        const auto body = h.f.service.requests("POST", QStringLiteral("auth/login")).first().jsonObject();
        QCOMPARE(keysOf(body), (QStringList{QStringLiteral("login"), QStringLiteral("password"), QStringLiteral("device_name")}));
        QCOMPARE(body.at("login").as_string(), "ada@shop.ng");
        QCOMPARE(body.at("password").as_string(), " pass word ");
        QCOMPARE(h.f.secure->values.value(QStringLiteral("auth_token")), QStringLiteral("tok-9"));
        QCOMPARE(h.f.storage->lastLogin(), std::optional(kSignedInLogin));
        QCOMPARE(h.f.session()->user.name, QStringLiteral("Ada"));
        QVERIFY(!h.f.container->read(app_lock::appLockProvider));
        QVERIFY(!h.page->failureText());
        QVERIFY(h.signInButton()->isEnabled());
    }

    // While the request runs the button is disabled and shows the ring; another Enter sends nothing.
    void busyWhileSigningIn() {
        SignInHarness h;
        auto hold = kit_test::Hold::make();
        h.f.service.on("POST", QStringLiteral("auth/login"), kit_test::Answer::json(200, {{"token", "tok-9"}}).heldBy(hold));
        h.f.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, kit_test::meAnswer()));
        h.open();
        h.fill(kSignedInLogin, QStringLiteral("secret"));
        QVERIFY(h.press(QStringLiteral("Sign In")));
        QVERIFY(hold->waitForRequest());

        QVERIFY(h.page->isBusy());
        QVERIFY(!h.signInButton()->isEnabled());
        QVERIFY(h.signInButton()->findChild<kit::ui::ProgressRing*>()->isVisible());
        QCOMPARE(h.signInButton()->accessibleName(), QStringLiteral("Sign In"));
        QTest::keyClick(h.passwordField(), Qt::Key_Return);
        QVERIFY(h.page->isBusy());
        hold->release();

        QVERIFY(h.waitIdle());
        QVERIFY(h.f.session());
        QVERIFY(h.f.waitForAnswers());
        QCOMPARE(h.f.service.count("POST", QStringLiteral("auth/login")), 1);
        QVERIFY(h.signInButton()->isEnabled());
        QCOMPARE(h.signInButton()->text(), QStringLiteral("Sign In"));
        QVERIFY(!h.signInButton()->findChild<kit::ui::ProgressRing*>()->isVisible());
    }

    // A refusal shows the service's sentence in the banner (the first field error when there are
    // any), never under the fields and never with "Change server"; the typed texts stay.
    void refusalShowsTheServiceSentence_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("sentence");
        const boost::json::object fieldErrors{
            {"message", "The given data was invalid."},
            {"errors", {{"login", {"These credentials do not match our records."}}, {"password", {"Too short."}}}}};
        QTest::newRow("field errors") << 422 << kit::json::write(fieldErrors)
                                      << QStringLiteral("These credentials do not match our records.");
        const boost::json::object message{{"message", "Your account is suspended."}};
        QTest::newRow("message") << 401 << kit::json::write(message) << QStringLiteral("Your account is suspended.");
        QTest::newRow("server error") << 500 << QByteArray("<html>Bad gateway</html>") << api_client::kServerError;
    }
    void refusalShowsTheServiceSentence() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, sentence);
        SignInHarness h;
        const QByteArray type = body.startsWith('{') ? QByteArray("application/json") : QByteArray("text/html");
        h.f.service.on("POST", QStringLiteral("auth/login"), kit_test::Answer::raw(status, body, type));
        h.open();
        h.fill(kSignedInLogin, QStringLiteral("wrong"));
        QVERIFY(h.press(QStringLiteral("Sign In")));
        QVERIFY(h.f.waitFor([&] { return h.page->failureText().has_value(); }));

        QCOMPARE(*h.page->failureText(), sentence);
        QVERIFY(h.shown(QStringLiteral("failureBanner")));
        QCOMPARE(static_cast<QLabel*>(h.shown(QStringLiteral("failureText")))->text(), sentence);
        QVERIFY(!h.page->offersChangeServer());
        QVERIFY(!h.shown(QStringLiteral("Change server")));
        QVERIFY(!h.shown(QStringLiteral("loginFieldError")));
        QVERIFY(!h.shown(QStringLiteral("passwordFieldError")));
        QCOMPARE(h.loginField()->text(), kSignedInLogin);
        QCOMPARE(h.passwordField()->text(), QStringLiteral("wrong"));
        QVERIFY(!h.page->isBusy());
        QVERIFY(h.signInButton()->isEnabled());
        QVERIFY(!h.f.session());
        QVERIFY(!h.f.secure->values.contains(QStringLiteral("auth_token")));
    }

    // No answer at all: the address sentence and "Change server"; closing the dialog, even without an
    // answer, takes the banner away; a later refusal with a status no longer offers the button.
    void unreachableOffersChangeServer() {
        SignInHarness h;
        const QString refused = kit_test::refusedUrl();
        h.f.api->setServerUrl(refused + QStringLiteral("/"));
        h.open();
        h.fill(kSignedInLogin, QStringLiteral("secret"));
        QVERIFY(h.press(QStringLiteral("Sign In")));
        QVERIFY(h.f.waitFor([&] { return h.page->failureText().has_value(); }));
        QCOMPARE(*h.page->failureText(), unreachableSentence(refused));
        QVERIFY(h.page->offersChangeServer());
        QCOMPARE(QApplication::focusWidget(), h.shown(QStringLiteral("Change server")));

        QVERIFY(h.press(QStringLiteral("Change server")));
        h.animate();
        auto* field = qobject_cast<QLineEdit*>(h.shown(QStringLiteral("serverAddressField")));
        QVERIFY(field);
        QCOMPARE(field->text(), refused);
        QTest::keyClick(field, Qt::Key_Escape);
        h.animate();
        QVERIFY(!h.shown(QStringLiteral("serverAddressField")));
        QVERIFY(h.f.waitFor([&] { return !h.page->failureText(); }));
        QVERIFY(!h.shown(QStringLiteral("failureBanner")));
        QCOMPARE(h.f.api->serverUrl(), refused);

        h.f.api->setServerUrl(h.f.service.url());
        h.f.service.on("POST", QStringLiteral("auth/login"),
                       kit_test::Answer::json(422, {{"message", "These credentials do not match our records."}}));
        QVERIFY(h.press(QStringLiteral("Sign In")));
        QVERIFY(h.f.waitFor([&] { return h.page->failureText().has_value(); }));
        QCOMPARE(*h.page->failureText(), QStringLiteral("These credentials do not match our records."));
        QVERIFY(!h.page->offersChangeServer());
        QVERIFY(!h.shown(QStringLiteral("Change server")));
    }

    // The sign-in could not be kept (the secure store refuses the token): the sentence shows and
    // the page does not sit there as if nothing happened.
    void storeFailureIsShown() {
        SignInHarness h;
        answerSignIn(h.f.service);
        h.f.secure->failWrites = true;
        h.open();
        h.fill(kSignedInLogin, QStringLiteral("secret"));
        QVERIFY(h.press(QStringLiteral("Sign In")));
        QVERIFY(h.f.waitFor([&] { return h.page->failureText().has_value(); }));
        QVERIFY(!h.page->failureText()->isEmpty());
        QVERIFY(!h.page->offersChangeServer());
        QVERIFY(!h.page->isBusy());
        QVERIFY(!h.f.session());
    }

    // A sign-out whose stores failed lands here: the banner says it could not finish, on the page
    // already shown and on one opened afterwards; the next submission clears it.
    void unfinishedSignOutIsTold() {
        SignInHarness h;
        h.f.signedInBefore(true);
        h.f.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, kit_test::meAnswer()));
        h.f.service.on("POST", QStringLiteral("auth/logout"), kit_test::Answer::empty(204));
        h.open();
        QVERIFY(h.f.waitFor([&] { return h.f.session() != nullptr; }));
        h.f.secure->failDeletes = true;
        QVERIFY(kit_test::awaitError(h.f.auth().logout()));
        const QString sentence = QStringLiteral(
            "Signing out could not finish on this computer: The secret could not be removed. "
            "It will be finished the next time the app starts.");
        QCOMPARE(h.page->failureText(), std::optional(sentence));
        kit_test::settle();
        QVERIFY(h.shown(sentence));
        QVERIFY(!h.page->offersChangeServer());
        LoginScreen later(*h.f.container);
        QCOMPARE(later.failureText(), std::optional(sentence));

        h.f.service.on("POST", QStringLiteral("auth/login"), kit_test::Answer::json(422, {{"message", "No."}}));
        h.fill(kSignedInLogin, QStringLiteral("secret"));
        QVERIFY(h.press(QStringLiteral("Sign In")));
        QVERIFY(h.waitIdle());
        QCOMPARE(h.page->failureText(), std::optional(QStringLiteral("No.")));
    }

    // The form is checked when it is sent: the sentence under its field, nothing sent, the focus in
    // the first field to mend. A password of spaces is a password.
    void validation_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("loginError");
        QTest::addColumn<QString>("passwordError");
        const QString noLogin = QStringLiteral("Enter your email address or phone number.");
        const QString noPassword = QStringLiteral("Enter your password.");
        QTest::newRow("login of spaces") << QStringLiteral("   ") << QStringLiteral("pw") << noLogin << QString();
        QTest::newRow("empty password") << kSignedInLogin << QString() << QString() << noPassword;
        QTest::newRow("both empty") << QString() << QString() << noLogin << noPassword;
        QTest::newRow("password of spaces") << kSignedInLogin << QStringLiteral("   ") << QString() << QString();
    }
    void validation() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, loginError);
        QFETCH(QString, passwordError);
        SignInHarness h;
        h.f.service.on("POST", QStringLiteral("auth/login"), kit_test::Answer::json(422, {{"message", "No."}}));
        h.open();
        h.fill(login, password);
        QVERIFY(h.press(QStringLiteral("Sign In")));
        const bool valid = loginError.isEmpty() && passwordError.isEmpty();
        if (valid) {
            QVERIFY(h.f.waitFor([&] { return h.page->failureText().has_value(); }));
            QCOMPARE(h.f.service.requests("POST", QStringLiteral("auth/login")).first().jsonObject().at("password").as_string(),
                     password.toStdString());
        } else {
            kit_test::settle();
            QCOMPARE(h.f.service.count("POST", QStringLiteral("auth/login")), 0);
            QVERIFY(!h.page->isBusy());
            QCOMPARE(QApplication::focusWidget(), loginError.isEmpty() ? h.passwordField() : h.loginField());
        }
        const auto errorUnder = [&](const QString& name) {
            auto* label = qobject_cast<QLabel*>(h.shown(name));
            return label ? label->text() : QString();
        };
        QCOMPARE(errorUnder(QStringLiteral("loginFieldError")), loginError);
        QCOMPARE(errorUnder(QStringLiteral("passwordFieldError")), passwordError);
        QCOMPARE(h.loginField()->property("error").toBool(), !loginError.isEmpty());
        QCOMPARE(h.passwordField()->property("error").toBool(), !passwordError.isEmpty());
    }

    // The remembered login fills its field, and the keyboard starts in the field still empty.
    void lastLoginPrefilled_data() {
        QTest::addColumn<QString>("remembered");
        QTest::newRow("remembered") << kSignedInLogin;
        QTest::newRow("none") << QString();
    }
    void lastLoginPrefilled() {
        QFETCH(QString, remembered);
        SignInHarness h;
        if (!remembered.isEmpty()) h.f.prefs->values[QStringLiteral("last_login")] = remembered;
        h.open();
        QCOMPARE(h.loginField()->text(), remembered);
        QVERIFY(h.passwordField()->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), remembered.isEmpty() ? h.loginField() : h.passwordField());
    }

    // Tab goes round every control in the order the eye reads them, from the field the keyboard
    // starts in (the one still to be filled) and never past the login field; the control with the
    // focus is the one assistive technology is told has it, and nothing else claims it.
    void keyboardGoesRoundInReadingOrder_data() {
        QTest::addColumn<QString>("remembered");
        QTest::newRow("fresh") << QString();
        QTest::newRow("login remembered") << kSignedInLogin;
    }
    void keyboardGoesRoundInReadingOrder() {
        QFETCH(QString, remembered);
        // As on a desktop: Tab reaches buttons too, not only text fields.
        const Qt::TabFocusBehavior before = QGuiApplication::styleHints()->tabFocusBehavior();
        QGuiApplication::styleHints()->setTabFocusBehavior(Qt::TabFocusAllControls);
        const auto restore = qScopeGuard([before] { QGuiApplication::styleHints()->setTabFocusBehavior(before); });
        SignInHarness h;
        if (!remembered.isEmpty()) h.f.prefs->values[QStringLiteral("last_login")] = remembered;
        h.open();
        const QStringList ring{QStringLiteral("Email or phone number"), QStringLiteral("Password"),
                               QStringLiteral("Show password"),         QStringLiteral("Forgot password?"),
                               QStringLiteral("Sign In"),               QStringLiteral("Sign up on the website"),
                               QStringLiteral("Support team sign-in"),  QStringLiteral("Server address")};
        qsizetype at = remembered.isEmpty() ? 0 : 1;
        for (int step = 0; step <= ring.size(); ++step) {
            const QString expected = ring[at % ring.size()];
            QAccessibleInterface* focused = kit_test::reportedFocus(&h.window);
            QVERIFY2(focused, qPrintable(expected));
            QCOMPARE(focused->text(QAccessible::Name), expected);
            QCOMPARE(focused->object(), QApplication::focusWidget());
            const QList<QAccessibleInterface*> claimed = kit_test::focusedInTree(&h.window);
            QCOMPARE(claimed.size(), 1);
            QCOMPARE(claimed.first(), focused);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ++at;
        }
    }

    void passwordVisibilityToggle() {
        SignInHarness h;
        h.open();
        auto* toggle = h.window.findChild<QToolButton*>(QStringLiteral("passwordToggle"));
        QCOMPARE(h.passwordField()->echoMode(), QLineEdit::Password);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show password"));
        QVERIFY(h.press(QStringLiteral("Show password")));
        QCOMPARE(h.passwordField()->echoMode(), QLineEdit::Normal);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Hide password"));
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Hide password"));
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        QCOMPARE(h.passwordField()->echoMode(), QLineEdit::Password);
    }

    // The service's pages open at the current service address through the URL launcher; the
    // support team's sign-in replaces the location.
    void links_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("path");
        QTest::newRow("forgot password") << QStringLiteral("Forgot password?") << QStringLiteral("/forgot-password");
        QTest::newRow("sign up") << QStringLiteral("Sign up on the website") << QStringLiteral("/register");
    }
    void links() {
        QFETCH(QString, button);
        QFETCH(QString, path);
        SignInHarness h;
        h.open();
        h.f.api->setServerUrl(QStringLiteral("https://shop.example.com//"));
        QVERIFY(h.press(button));
        QCOMPARE(h.launcher->opened, (QList<QUrl>{QUrl(QStringLiteral("https://shop.example.com") + path)}));
        // Nothing on the system takes it: nothing is said.
        h.launcher->opens = false;
        QVERIFY(h.press(button));
        QCOMPARE(h.launcher->opened.size(), 2);
        QVERIFY(!h.page->failureText());
    }

    void supportTeamSignIn() {
        SignInHarness h;
        h.open();
        QSignalSpy spy(h.page.data(), &LoginScreen::goRequested);
        QVERIFY(h.press(QStringLiteral("Support team sign-in")));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toString(), QStringLiteral("/agent/login"));
    }

    // A long press on the logo is the way to the dialog; a short tap does nothing. From the
    // keyboard the logo is a button named "Server address".
    void logoLongPressOpensTheDialog() {
        SignInHarness h;
        h.open();
        QWidget* logo = h.shown(QStringLiteral("serverLogo"));
        QVERIFY(logo);
        QWindow* window = h.window.windowHandle();
        const QPoint at = logo->mapTo(&h.window, logo->rect().center());
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
        h.f.clock.advance(400);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
        h.animate();
        QVERIFY(!h.shown(QStringLiteral("serverAddressField")));

        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
        h.f.clock.advance(500);
        h.animate();
        QVERIFY(h.shown(QStringLiteral("serverAddressField")));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        h.animate();
        QVERIFY(!h.shown(QStringLiteral("serverAddressField")));

        logo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(logo, Qt::Key_Return);
        h.animate();
        QVERIFY(h.shown(QStringLiteral("serverAddressField")));
    }

    // While a sign-in waits for its answer the logo opens no server address dialog: the answer
    // would come from the address given up, and be taken.
    void noServerChangeWhileSigningIn() {
        SignInHarness h;
        auto hold = kit_test::Hold::make();
        h.f.service.on("POST", QStringLiteral("auth/login"), kit_test::Answer::json(422, {{"message", "Wrong password."}}).heldBy(hold));
        h.open();
        h.fill(kSignedInLogin, QStringLiteral("secret"));
        QWidget* logo = h.shown(QStringLiteral("serverLogo"));
        QVERIFY(logo);
        const auto longPress = [&] {
            QWindow* window = h.window.windowHandle();
            const QPoint at = logo->mapTo(&h.window, logo->rect().center());
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
            h.f.clock.advance(500);
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
            h.animate();
        };
        QVERIFY(h.press(QStringLiteral("Sign In")));
        QVERIFY(hold->waitForRequest());
        longPress();
        QVERIFY(!h.shown(QStringLiteral("serverAddressField")));

        hold->release();
        QVERIFY(h.waitIdle());
        QCOMPARE(h.page->failureText(), std::optional(QStringLiteral("Wrong password.")));
        longPress();
        QVERIFY(h.shown(QStringLiteral("serverAddressField")));
    }

    // Once per device, after a sign-in: not when asked before, not when the lock is on, not when the
    // device cannot authenticate (and then the question stays open).
    void deviceLockOffer_data() {
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("askedBefore");
        QTest::addColumn<bool>("lockOn");
        QTest::addColumn<QString>("choice");  // empty: no question expected
        QTest::addColumn<bool>("askedAfter");
        QTest::addColumn<bool>("lockAfter");
        QTest::newRow("turned on") << true << false << false << QStringLiteral("Turn on") << true << true;
        QTest::newRow("not now") << true << false << false << QStringLiteral("Not now") << true << false;
        QTest::newRow("not supported") << false << false << false << QString() << false << false;
        QTest::newRow("asked before") << true << true << false << QString() << true << false;
        QTest::newRow("lock already on") << true << false << true << QString() << false << true;
    }
    void deviceLockOffer() {
        QFETCH(bool, supported);
        QFETCH(bool, askedBefore);
        QFETCH(bool, lockOn);
        QFETCH(QString, choice);
        QFETCH(bool, askedAfter);
        QFETCH(bool, lockAfter);
        SignInHarness h;
        answerSignIn(h.f.service);
        h.deviceAuth->supported = supported;
        if (askedBefore) h.f.prefs->values[QStringLiteral("biometric_asked")] = true;
        if (lockOn) h.f.prefs->values[QStringLiteral("biometric_lock")] = true;
        h.open();
        h.fill(kSignedInLogin, QStringLiteral("secret"));
        QVERIFY(h.press(QStringLiteral("Sign In")));
        QVERIFY(h.f.waitFor([&] { return h.f.session() != nullptr; }));
        if (choice.isEmpty()) {
            QVERIFY(h.waitIdle());
            h.animate();
            QVERIFY(!h.shown(QStringLiteral("Turn on")));
        } else {
            QVERIFY(h.f.waitFor([&] {
                h.f.clock.advance(50);
                return h.shown(QStringLiteral("Turn on")) != nullptr;
            }));
            QVERIFY(h.shown(QStringLiteral("Unlock with your fingerprint?")));
            // Stored before the question shows.
            QVERIFY(h.f.storage->biometricAsked());
            QVERIFY(h.page->isBusy());
            QVERIFY(h.press(choice));
            QVERIFY(h.waitIdle());
        }
        QCOMPARE(h.f.storage->biometricAsked(), askedAfter);
        QCOMPARE(h.f.storage->biometricLock(), lockAfter);
        QCOMPARE(h.deviceAuth->reasons.contains(app_lock::kTurnOnReason), choice == QStringLiteral("Turn on"));
    }

    // The route table replaces the page as soon as the session arrives: the offer is asked over
    // whatever the window shows then, once, and "Turn on" still turns the lock on.
    void pageGoneBeforeTheOffer() {
        SignInHarness h;
        answerSignIn(h.f.service);
        h.deviceAuth->supported = true;
        h.deviceAuth->passes = true;
        h.open();
        auto leave = h.f.container->listen(auth_controller::authProvider, [&](const auto& state) {
            const auto* value = state.valueOrNull();
            if (value && *value && h.page) h.host->resetTo(new QWidget);
        });
        h.fill(kSignedInLogin, QStringLiteral("secret"));
        QVERIFY(h.press(QStringLiteral("Sign In")));
        QVERIFY(h.f.waitFor([&] {
            h.f.clock.advance(50);
            return h.shown(QStringLiteral("Turn on")) != nullptr;
        }));
        QVERIFY(h.f.storage->biometricAsked());
        QVERIFY(h.press(QStringLiteral("Turn on")));
        QVERIFY(h.f.waitFor([&] { return h.f.storage->biometricLock(); }));
        QVERIFY(h.f.session());
    }

    // Signed out before the question would show: nobody is asked for that session.
    void signedOutBeforeTheOffer() {
        SignInHarness h;
        answerSignIn(h.f.service);
        h.f.service.on("POST", QStringLiteral("auth/logout"), kit_test::Answer::empty(204));
        h.deviceAuth->supported = true;
        auto hold = kit_test::Hold::make();
        h.f.log->holdAt(QStringLiteral("prefs.set biometric_asked=true"), hold);
        h.open();
        h.fill(kSignedInLogin, QStringLiteral("secret"));
        QVERIFY(h.press(QStringLiteral("Sign In")));
        QVERIFY(hold->waitForRequest());
        kit_test::await(h.f.auth().logout());
        hold->release();
        QVERIFY(h.waitIdle());
        h.animate();
        QVERIFY(!h.shown(QStringLiteral("Turn on")));
        QVERIFY(h.f.storage->biometricAsked());  // used up all the same
    }

    // Two halves from 840 on (840 included), one column below.
    void layoutByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("839") << 839 << false;
        QTest::newRow("840") << 840 << true;
        QTest::newRow("1366") << 1366 << true;
        QTest::newRow("400") << 400 << false;
    }
    void layoutByWidth() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        SignInHarness h;
        h.open(QSize(width, 800));
        QCOMPARE(h.page->isWide(), wide);
        const auto footers = h.page->findChildren<QLabel*>();
        const QString footerText = QStringLiteral("© 2026 Moxalune");
        const bool footerShown = std::any_of(footers.begin(), footers.end(),
                                             [&](QLabel* l) { return l->text() == footerText && l->isVisible(); });
        QCOMPARE(footerShown, !wide);
        QCOMPARE(h.shown(QStringLiteral("Sell anywhere, even offline")) != nullptr, wide);
        QVERIFY(h.signInButton()->isVisible());
        QVERIFY(h.signInButton()->width() <= LoginScreen::kCardMaxWidth);
        // Tab goes through the form and reaches the logo last, in either layout (the chain is
        // compared: the offscreen platform tabs through text fields only).
        QStringList chain;
        for (QWidget* w = h.loginField()->nextInFocusChain(); w != h.loginField(); w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && h.page->isAncestorOf(w)) chain << w->objectName();
        }
        QCOMPARE(chain, (QStringList{QStringLiteral("passwordField"), QStringLiteral("passwordToggle"),
                                     QStringLiteral("forgotPasswordButton"), QStringLiteral("signInButton"),
                                     QStringLiteral("signUpButton"), QStringLiteral("agentSignInButton"),
                                     QStringLiteral("serverLogo")}));
    }

    // The platform's name follows the platform settings.
    void platformNameInTheTexts() {
        SignInHarness h;
        h.open(QSize(600, 900));
        Platform shop = Platform::defaults();
        shop.name = QStringLiteral("Shopwise");
        h.f.container->notifier(providers::platformProvider).replace(shop);
        kit_test::settle();
        QVERIFY(h.shown(QStringLiteral("Enter your login details to access your SHOPWISE account and manage your business.")));
        QVERIFY(h.shown(QStringLiteral("© 2026 Shopwise")));
    }
};

// Pictures of the page for a person to look at.
class SignInSnapshotTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { signin_test::loadSignInAssets(); }
    void cleanupTestCase() { signin_test::applySignInTheme(false); }

    void pictures_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pictures() {
        QFETCH(bool, dark);
        signin_test::applySignInTheme(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        SignInHarness h;
        h.f.prefs->values[QStringLiteral("last_login")] = kSignedInLogin;
        h.open(QSize(1366, 800));
        QVERIFY(!kit_test::snapshot(&h.window, QSize(1366, 800), QStringLiteral("signin-wide") + suffix).isEmpty());
        kit_test::snapshot(&h.window, QSize(390, 844), QStringLiteral("signin-narrow") + suffix);

        // The failures: validation under the fields, the unreachable banner.
        h.fill(QString(), QString());
        h.press(QStringLiteral("Sign In"));
        kit_test::settle();
        kit_test::snapshot(&h.window, QSize(390, 844), QStringLiteral("signin-narrow-invalid") + suffix);
        h.f.api->setServerUrl(kit_test::refusedUrl());
        h.fill(kSignedInLogin, QStringLiteral("secret"));
        h.press(QStringLiteral("Sign In"));
        QVERIFY(h.f.waitFor([&] { return h.page->failureText().has_value(); }));
        kit_test::snapshot(&h.window, QSize(1366, 800), QStringLiteral("signin-wide-unreachable") + suffix);

        h.press(QStringLiteral("Change server"));
        h.animate();
        kit_test::snapshot(&h.window, QSize(1366, 800), QStringLiteral("signin-server-dialog") + suffix);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        h.animate();

        // Busy: the service takes its time.
        h.f.api->setServerUrl(h.f.service.url());
        auto hold = kit_test::Hold::make();
        h.f.service.on("POST", QStringLiteral("auth/login"), kit_test::Answer::json(422, {{"message", "No."}}).heldBy(hold));
        h.press(QStringLiteral("Sign In"));
        QVERIFY(hold->waitForRequest());
        QVERIFY(h.page->isBusy());
        kit_test::snapshot(&h.window, QSize(1366, 800), QStringLiteral("signin-wide-busy") + suffix);
        hold->release();
        QVERIFY(h.waitIdle());
    }

    void offerPicture() {
        signin_test::applySignInTheme(false);
        SignInHarness h;
        answerSignIn(h.f.service);
        h.deviceAuth->supported = true;
        h.open(QSize(1366, 800));
        h.fill(kSignedInLogin, QStringLiteral("secret"));
        h.press(QStringLiteral("Sign In"));
        QVERIFY(h.f.waitFor([&] {
            h.f.clock.advance(50);
            return h.shown(QStringLiteral("Turn on")) != nullptr;
        }));
        h.animate();
        kit_test::snapshot(&h.window, QSize(1366, 800), QStringLiteral("signin-device-lock-offer-light"));
        h.press(QStringLiteral("Not now"));
        QVERIFY(h.waitIdle());
    }
};

MOXA_TEST(SignInTest);
MOXA_TEST(SignInSnapshotTest);
#include "tst_signin.moc"
