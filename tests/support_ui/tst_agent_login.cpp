/*
 * Checks the support agent sign-in page against a scripted service and a secure store that can be
 * made to fail. SignInPage opens the page: fill sets the fields, submit presses the sign-in
 * button, settled waits until the page is no longer busy, and errorBox reads its general error.
 * The cases cover the field checks made before anything is sent, the body that is sent, the extra
 * code step, refusals and failures after a good answer, the busy state, the password toggle, the
 * back arrow and snapshots.
 */
#include "app/features/support_agent/agent_login_screen.h"
#include "kit/ui/progress_ring.h"
#include "support_ui_fixture.h"
#include "test_registry.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

using kit_test::Answer;
using support_ui_test::SupportUiFixture;

class AgentLoginTest : public QObject {
    Q_OBJECT
private slots:
    void validation_data();
    void validation();
    void signInBody();
    void codeAskedForBySignIn();
    void refusalsShowInTheBox_data();
    void refusalsShowInTheBox();
    void failuresAfterTheAnswerShowInTheBox_data();
    void failuresAfterTheAnswerShowInTheBox();
    void busyWhileSigningIn();
    void passwordCanBeShown();
    void backLeadsToTheBusinessSignIn();
    void snapshots();
};

namespace {

const QString kAgentLoginRoute = QStringLiteral("support/agent/login");

// A good sign-in answer. Its token differs from the fixture's "agent-token", so a logout header
// can show which token was given up.
boost::json::object agentSignedIn() { return {{"token", "agent-token-2"}, {"agent", {{"id", 9}, {"name", "Grace"}, {"email", "g@s.io"}}}}; }

struct SignInPage {
    SupportUiFixture f;
    AgentLoginScreen* page = nullptr;

    SignInPage() {
        f.start();
        page = f.show(new AgentLoginScreen(f.container()));
    }
    void fill(const QString& email, const QString& password) {
        page->emailField()->setText(email);
        page->passwordField()->setText(password);
    }
    // Returns whether the button was found and pressed, not whether a request went out.
    bool submit() { return kit_test::press(page, QStringLiteral("Open the support inbox")); }
    // False only if the page stays busy for the whole wait.
    bool settled() {
        return f.waitFor([&] { return !page->isBusy(); });
    }
    // An empty string when the page has no general error.
    QString errorBox() const { return page->errorMessage().value_or(QString()); }
};

}  // namespace

void AgentLoginTest::validation_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("emailError");
    QTest::addColumn<QString>("passwordError");
    // The email is trimmed before its empty check and the password is not, as the next two rows
    // show.
    QTest::newRow("both empty") << QString() << QString() << QStringLiteral("Enter your email address.")
                                << QStringLiteral("Enter your password.");
    QTest::newRow("an email of spaces") << QStringLiteral("   ") << QStringLiteral("secret") << QStringLiteral("Enter your email address.")
                                        << QString();
    // A password of spaces is valid and is sent unchanged, which validation checks on the request
    // body.
    QTest::newRow("a password of spaces passes") << QStringLiteral("grace@support.example") << QStringLiteral("   ") << QString()
                                                 << QString();
}

void AgentLoginTest::validation() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, emailError);
    QFETCH(QString, passwordError);
    SignInPage s;
    s.f.service().on("POST", kAgentLoginRoute, Answer::json(200, agentSignedIn()));
    s.fill(email, password);
    // Pressing succeeds even when a field check stops the sign-in, so the request count below
    // decides the outcome.
    QVERIFY(s.submit());
    QCOMPARE(s.page->fieldError(s.page->emailField()), emailError);
    QCOMPARE(s.page->fieldError(s.page->passwordField()), passwordError);
    const bool valid = emailError.isEmpty() && passwordError.isEmpty();
    QVERIFY(s.settled());
    // A request goes out only when both field errors are empty.
    QCOMPARE(s.f.service().count("POST", kAgentLoginRoute), valid ? 1 : 0);
    if (valid) QVERIFY(s.f.service().last().jsonObject().at("password") == "   ");
}

void AgentLoginTest::signInBody() {
    SignInPage s;
    s.f.service().on("POST", kAgentLoginRoute, Answer::json(200, agentSignedIn()));
    s.fill(QStringLiteral("  grace@support.example "), QStringLiteral(" pass word "));
    // Enter in the password field signs in too.
    s.page->passwordField()->setFocus();
    QTest::keyClick(s.page->passwordField(), Qt::Key_Return);
    QVERIFY(s.settled());
    // boost::json objects keep their insertion order, so comparing the written text also checks
    // the key order. The email is trimmed; the password keeps its spaces.
    QCOMPARE(kit::json::write(s.f.service().last().jsonObject()),
             kit::json::write(boost::json::object{
                 {"login", "grace@support.example"}, {"password", " pass word "}, {"device_name", "Windows PC"}}));
    // The page only signs in; the route table moves on when the agent is there.
    const Agent* agent = s.f.agent().agent();
    QVERIFY(agent);
    QCOMPARE(agent->name, QStringLiteral("Grace"));
    QVERIFY(!s.page->errorMessage());
    // After success the button is usable again.
    QVERIFY(s.page->submitButton()->isEnabled());
}

void AgentLoginTest::codeAskedForBySignIn() {
    SignInPage s;
    // A 422 whose errors name the "code" key is what makes the page ask for a code.
    boost::json::object askForCode{{"message", "Two-step verification is on."},
                                   {"errors", {{"code", {"Enter the code from your authenticator app."}}}}};
    s.f.service().on("POST", kAgentLoginRoute, Answer::json(422, askForCode));
    s.f.service().on("POST", kAgentLoginRoute, Answer::json(200, agentSignedIn()));
    s.fill(QStringLiteral("grace@support.example"), QStringLiteral("secret"));
    QVERIFY(!s.page->codeField()->isVisible());
    QVERIFY(s.submit());
    QVERIFY(s.settled());
    // The first attempt is sent with no "code" key at all.
    QVERIFY(!s.f.service().last().jsonObject().contains("code"));
    QCOMPARE(s.errorBox(), QStringLiteral("Enter the code from your authenticator app."));
    QVERIFY(s.page->codeShown());
    QVERIFY(s.page->codeField()->isVisible());
    // The field that appears also takes the keyboard focus.
    QCOMPARE(QApplication::focusWidget(), s.page->codeField());

    // From now on a code is asked for before anything is sent.
    QVERIFY(s.submit());
    QCOMPARE(s.page->fieldError(s.page->codeField()), QStringLiteral("Enter the code."));
    // Still only the first request: the empty code was caught on the page.
    QCOMPARE(s.f.service().count("POST", kAgentLoginRoute), 1);

    // The code is sent trimmed, " 123456 " as "123456".
    s.page->codeField()->setText(QStringLiteral(" 123456 "));
    QTest::keyClick(s.page->codeField(), Qt::Key_Return);
    QVERIFY(s.settled());
    QCOMPARE(s.f.service().count("POST", kAgentLoginRoute), 2);
    QVERIFY(s.f.service().last().jsonObject().at("code") == "123456");
    QVERIFY(s.f.agent().agent());
}

void AgentLoginTest::refusalsShowInTheBox_data() {
    QTest::addColumn<int>("status");  // 0: the connection drops
    QTest::addColumn<QString>("shown");
    // A 422 error under "login" is shown in the general box, not as a field error.
    QTest::newRow("a field error of another key") << 422 << QStringLiteral("These credentials do not match our records.");
    QTest::newRow("too many attempts") << 429 << QStringLiteral("Too many attempts. Please wait a moment and try again.");
    QTest::newRow("no connection") << 0 << QStringLiteral("No connection to the server. Check your internet connection and try again.");
}

void AgentLoginTest::refusalsShowInTheBox() {
    QFETCH(int, status);
    QFETCH(QString, shown);
    SignInPage s;
    // A status of 0 drops the connection; 422 carries a login error; any other status has an empty
    // body.
    if (status == 0) s.f.service().on("POST", kAgentLoginRoute, Answer::drop());
    else if (status == 422)
        s.f.service().on("POST", kAgentLoginRoute,
                         Answer::json(422, boost::json::object{{"errors", {{"login", {"These credentials do not match our records."}}}}}));
    else s.f.service().on("POST", kAgentLoginRoute, Answer::json(status, boost::json::object{}));
    s.fill(QStringLiteral("grace@support.example"), QStringLiteral("secret"));
    QVERIFY(s.submit());
    QVERIFY(s.settled());
    QCOMPARE(s.errorBox(), shown);
    QVERIFY(s.page->findChild<QWidget*>(QStringLiteral("signInError"))->isVisible());
    // Only a refusal that names the code reveals its field.
    QVERIFY(!s.page->codeShown());
    QVERIFY(!s.f.agent().agent());
    // A refusal leaves nothing in the secure store.
    QVERIFY(!s.f.app.secure->values.contains(QStringLiteral("support_agent_token")));
}

void AgentLoginTest::failuresAfterTheAnswerShowInTheBox_data() {
    QTest::addColumn<QString>("kind");  // "store", "no token", "no agent"
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("givenUp");  // the issued token is signed out on the service
    // The token could not be stored, so the token the service issued is signed out there.
    QTest::newRow("the token cannot be kept") << "store" << QStringLiteral("The secret could not be saved.") << true;
    // With no token there is nothing to sign out.
    QTest::newRow("an answer without a token")
        << "no token" << QStringLiteral("Something went wrong. Unexpected data from the server: \"token\" should be text, not missing.")
        << false;
    // A token came back without its agent, so it is signed out.
    QTest::newRow("an answer without the agent")
        << "no agent" << QStringLiteral("Something went wrong. Unexpected data from the server: \"agent\" should be an object, not missing.")
        << true;
}

// What fails after the service answered still ends in the box, with nobody signed in; a token the
// service issued but that cannot be used here is signed out there.
void AgentLoginTest::failuresAfterTheAnswerShowInTheBox() {
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    QFETCH(bool, givenUp);
    SignInPage s;
    boost::json::object answer = agentSignedIn();
    // The kind picks one failure: store writes fail, or one key is erased from the good answer.
    if (kind == u"store") s.f.app.secure->failWrites = true;
    if (kind == u"no token") answer.erase("token");
    if (kind == u"no agent") answer.erase("agent");
    s.f.service().on("POST", kAgentLoginRoute, Answer::json(200, answer));
    const QString logout = QStringLiteral("support/agent/logout");
    s.f.service().on("POST", logout, Answer::empty(204));
    s.fill(QStringLiteral("grace@support.example"), QStringLiteral("secret"));
    QVERIFY(s.submit());
    QVERIFY(s.settled());
    QCOMPARE(s.errorBox(), shown);
    QVERIFY(s.page->findChild<QWidget*>(QStringLiteral("signInError"))->isVisible());
    QVERIFY(!s.f.agent().agent());
    QVERIFY(!s.f.app.secure->values.contains(QStringLiteral("support_agent_token")));
    QVERIFY(s.page->submitButton()->isEnabled());
    // The logout must carry the token from this sign-in's answer, "agent-token-2".
    if (givenUp) {
        QVERIFY(s.f.waitFor([&] { return s.f.service().count("POST", logout) == 1; }));
        QCOMPARE(s.f.service().requests("POST", logout).value(0).header("Authorization"), QByteArray("Bearer agent-token-2"));
    } else {
        // Waiting for every answer first means a late logout would already be counted when the
        // count is read.
        QVERIFY(s.f.waitForAnswers());
        QCOMPARE(s.f.service().count("POST", logout), 0);
    }
}

void AgentLoginTest::busyWhileSigningIn() {
    SignInPage s;
    s.f.service().on("POST", kAgentLoginRoute, Answer::json(401, boost::json::object{{"message", "Wrong password."}}));
    auto hold = kit_test::Hold::make();
    // The second attempt is held so the page can be checked while it is busy.
    s.f.service().on("POST", kAgentLoginRoute, Answer::json(401, boost::json::object{{"message", "Still wrong."}}).heldBy(hold));
    s.fill(QStringLiteral("grace@support.example"), QStringLiteral("secret"));
    QVERIFY(s.submit());
    QVERIFY(s.settled());
    // The first attempt's message shows before the second attempt starts.
    QCOMPARE(s.errorBox(), QStringLiteral("Wrong password."));

    QVERIFY(s.submit());
    // The box empties at once; the button waits with its ring in place of the label.
    QVERIFY(s.page->isBusy());
    QVERIFY(!s.page->errorMessage());
    QVERIFY(!s.page->submitButton()->isEnabled());
    // The label is emptied while the progress ring shows in the button.
    QCOMPARE(s.page->submitButton()->text(), QString());
    QVERIFY(s.page->submitButton()->findChild<kit::ui::ProgressRing*>()->isVisible());
    // Enter in the field while busy sends nothing more.
    QVERIFY(hold->waitForRequest());
    QTest::keyClick(s.page->passwordField(), Qt::Key_Return);
    QVERIFY(s.page->isBusy());
    hold->release();
    QVERIFY(s.settled());
    QVERIFY(s.f.waitForAnswers());
    // Two requests in all: the Enter while busy added none.
    QCOMPARE(s.f.service().count("POST", kAgentLoginRoute), 2);
    QCOMPARE(s.errorBox(), QStringLiteral("Still wrong."));
    // The label comes back once the answer is in.
    QCOMPARE(s.page->submitButton()->text(), QStringLiteral("Open the support inbox"));
}

void AgentLoginTest::passwordCanBeShown() {
    SignInPage s;
    QCOMPARE(s.page->passwordField()->echoMode(), QLineEdit::Password);
    QCOMPARE(s.page->passwordToggle()->toolTip(), QStringLiteral("Show password"));
    // Each trigger flips the echo mode and the tooltip together.
    s.page->passwordToggle()->trigger();
    QCOMPARE(s.page->passwordField()->echoMode(), QLineEdit::Normal);
    QCOMPARE(s.page->passwordToggle()->toolTip(), QStringLiteral("Hide password"));
    s.page->passwordToggle()->trigger();
    QCOMPARE(s.page->passwordField()->echoMode(), QLineEdit::Password);
}

// The back arrow replaces the location with the business sign-in, however the page was reached.
void AgentLoginTest::backLeadsToTheBusinessSignIn() {
    SignInPage s;
    QVERIFY(kit_test::press(s.page, QStringLiteral("Back")));
    s.f.finishAnimations();
    // The router moves to "/login" and the host holds one page, so the sign-in page was replaced
    // rather than pushed over.
    QCOMPARE(s.f.router->location().path, QStringLiteral("/login"));
    QCOMPARE(s.f.host->depth(), 1);
}

void AgentLoginTest::snapshots() {
    for (bool dark : {false, true}) {
        SupportUiFixture f(dark);
        f.start();
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        auto* page = f.show(new AgentLoginScreen(f.container()));
        kit_test::settle();
        kit_test::snapshot(&f.window, f.window.size(), QStringLiteral("agent_login") + suffix);

        // Only the code error, so the second snapshot shows the code step.
        boost::json::object askForCode{{"errors", {{"code", {"Enter the code from your authenticator app."}}}}};
        f.service().on("POST", kAgentLoginRoute, Answer::json(422, askForCode));
        page->emailField()->setText(QStringLiteral("grace@support.example"));
        page->passwordField()->setText(QStringLiteral("secret"));
        QVERIFY(kit_test::press(page, QStringLiteral("Open the support inbox")));
        // Waits for both the code field and the end of busy, so the snapshot has no ring in it.
        QVERIFY(f.waitFor([&] { return page->codeShown() && !page->isBusy(); }));
        kit_test::snapshot(&f.window, f.window.size(), QStringLiteral("agent_login-code") + suffix);
    }
    // The loop ends on the dark look, so the light look is put back for later tests.
    support_ui_test::applyLook(false);
}

MOXA_TEST(AgentLoginTest);
#include "tst_agent_login.moc"
