/*
 * Exercises the support agent's sign-in state, kept by AgentController, against a fake service, a
 * fake clock and fake preference and secure stores that write every operation to one shared log.
 * Each test fills the stores as an earlier run would have left them, then builds a container whose
 * only override is the storage. It watches the agent provider go from loading, while a stored
 * token is checked on "support/agent/me", to no agent, the agent, a stand-by agent or an error.
 * Sign-in, sign-out, retry and a 401 on any agent request then change that state. The checks cover
 * the stored token, the agent client's token, the pending sign-out marker and the sentence shown
 * on the sign-in page. Calling stop and then start over the same stores plays the next app start.
 */
#include "app/core/agent_controller.h"
#include "app/core/api_client.h"
#include "app/core/app_storage.h"
#include "app/core/auth_controller.h"
#include "app/core/providers.h"
#include "await.h"
#include "fake_clock.h"
#include "fake_platform.h"
#include "fake_service.h"
#include "kit/json/json.h"
#include "test_registry.h"

#include <QTest>

using kit_test::Answer;

class AgentControllerTest : public QObject {
    Q_OBJECT
private slots:
    void buildOutcomes_data();
    void buildOutcomes();
    void failedForgettingIsRetried();
    void signInBody_data();
    void signInBody();
    void refusedSignInChangesNothing();
    void malformedSignInAnswerKeepsNobody_data();
    void malformedSignInAnswerKeepsNobody();
    void signOut_data();
    void signOut();
    void signOutThatCannotFinish_data();
    void signOutThatCannotFinish();
    void signInAfterAnUnfinishedSignOutIsKept();
    void lateRefusalOfAnEarlierAgent();
    void unauthorizedHookSignsOut_data();
    void unauthorizedHookSignsOut();
    void retryOutcomes_data();
    void retryOutcomes();
    void signOutDuringRetryStaysSignedOut();
    void independentOfTheBusinessSession();
};

namespace {

// The secure store key of the agent token, which is kept apart from the business "auth_token".
const QString kAgentToken = QStringLiteral("support_agent_token");
const QString kMe = QStringLiteral("support/agent/me");
// The preference key of the pending sign-out marker, which is true while a sign-out could not
// delete the agent token.
const QString kMarker = QStringLiteral("agent_sign_out_pending");
// An agent route that the tests make answer 401 to set off the sign-out on refusal.
const QString kConversations = QStringLiteral("support/agent/conversations");

// Defaults to agent 9 with role "agent"; a few tests pass another id and name for the second
// sign-in.
boost::json::object agentJson(qint64 id = 9, const char* name = "Grace") {
    return {{"id", id}, {"name", name}, {"email", "grace@support.example"}, {"role", "agent"}};
}
// Wraps the agent under "agent", the shape that the profile route must answer with.
boost::json::object agentMeAnswer() { return {{"agent", agentJson()}}; }

// Both stores share one log, so the test can assert the order of store operations across
// preferences and secrets.
struct Fixture {
    kit_test::FakeClock clock;
    kit_test::FakeService service;
    std::shared_ptr<kit_test::OperationLog> log = std::make_shared<kit_test::OperationLog>();
    std::shared_ptr<kit_test::FakePreferences> prefs = std::make_shared<kit_test::FakePreferences>(log);
    std::shared_ptr<kit_test::FakeSecureStore> secure = std::make_shared<kit_test::FakeSecureStore>(log);
    std::shared_ptr<AppStorage> storage = std::make_shared<AppStorage>(prefs, secure);
    // The container is held by pointer so that stop and start can build a fresh one over the same
    // stores, as at a new app start.
    std::unique_ptr<kit::Container> container;
    // The listener ignores the values it gets; it only keeps the agent provider subscribed between
    // start and stop.
    kit::Subscription subscription;

    // The saved address (both clients are built on it), and a business user signed in on branch 4.
    explicit Fixture(const QString& address = {}) {
        // An empty address means the fake service; the unreachable rows pass a refused address
        // instead.
        prefs->values[QStringLiteral("server_url")] = address.isEmpty() ? service.url() : address;
        prefs->values[QStringLiteral("server_url_build")] = api_client::defaultServerUrl();
        // A stored branch and business token, which the tests check never reach agent requests and
        // are never touched by the agent's sign-out.
        prefs->values[QStringLiteral("branch_id")] = qint64(4);
        secure->values[QStringLiteral("auth_token")] = QStringLiteral("business-token");
    }
    ~Fixture() { stop(); }

    // The subscription is cancelled before the container it listens to is destroyed.
    void stop() {
        subscription.cancel();
        container.reset();
    }

    void start() {
        container = std::make_unique<kit::Container>(std::vector<kit::Override>{providers::storageProvider.overrideWithValue(storage)});
        subscription = container->listen(agent_controller::agentProvider, [](const auto&) {});
    }
    AgentController& controller() { return container->notifier(agent_controller::agentProvider); }
    std::shared_ptr<ApiClient> api() { return container->read(agent_controller::agentApiProvider); }
    kit::AsyncValue<std::optional<Agent>> state() { return container->read(agent_controller::agentProvider); }
    const Agent* agent() { return controller().agent(); }
    // True once the agent state stops loading; tests wrap it in QVERIFY to fail when that never
    // happens.
    bool settled() {
        return kit_test::pumpUntil([&] { return !state().isLoading(); });
    }
    // Starts with the stored token restored to the agent (or to the stand-by agent when "me" fails).
    void signedIn(Answer me = Answer::json(200, agentMeAnswer())) {
        secure->values[kAgentToken] = QStringLiteral("agent-token");
        service.on("GET", kMe, me);
        start();
        QVERIFY(settled());
        QVERIFY(agent());
        service.clearRequests();
        log->operations.clear();
    }
};

}  // namespace

void AgentControllerTest::buildOutcomes_data() {
    QTest::addColumn<QString>("token");       // stored agent token, empty for none
    // The existing note defines the codes; a 0 also means no request ever reaches the fake
    // service.
    QTest::addColumn<int>("status");          // of "support/agent/me"; 0: unreachable, -1: no "agent" map
    QTest::addColumn<bool>("failReads");      // the secure store cannot be read
    QTest::addColumn<QString>("outcome");     // "none", "agent", "placeholder", "error"
    QTest::addColumn<bool>("tokenKept");      // still stored and on the client
    QTest::addColumn<int>("requests");
    QTest::newRow("no token: nobody, nothing sent") << "" << 200 << false << "none" << false << 0;
    // An unreadable store gives no agent and no request, yet the token stays stored, as it was
    // never read.
    QTest::newRow("unreadable store counts as no token") << "t" << 200 << true << "none" << true << 0;
    QTest::newRow("token accepted") << "t" << 200 << false << "agent" << true << 1;
    // Only 401 and 403 forget the token; other failures keep it and show the stand-by agent.
    QTest::newRow("401 forgets the token") << "t" << 401 << false << "none" << false << 1;
    QTest::newRow("403 forgets the token too") << "t" << 403 << false << "none" << false << 1;
    // The stand-by agent is id 0, named "Support team", with no email and isPlaceholder set.
    QTest::newRow("500: the stand-by agent") << "t" << 500 << false << "placeholder" << true << 1;
    QTest::newRow("404: the stand-by agent") << "t" << 404 << false << "placeholder" << true << 1;
    QTest::newRow("unreachable: the stand-by agent") << "t" << 0 << false << "placeholder" << true << 0;
    // A 200 without an "agent" map ends in an error and not the stand-by agent, and the single
    // request shows it is not retried after the clock moves on.
    QTest::newRow("no agent in the answer: an error, not retried") << "t" << -1 << false << "error" << true << 1;
}

void AgentControllerTest::buildOutcomes() {
    QFETCH(QString, token);
    QFETCH(int, status);
    QFETCH(bool, failReads);
    QFETCH(QString, outcome);
    QFETCH(bool, tokenKept);
    QFETCH(int, requests);
    // A status of 0 points both clients at a refused address, so nothing reaches the service.
    Fixture f(status == 0 ? kit_test::refusedUrl() : QString());
    if (!token.isEmpty()) f.secure->values[kAgentToken] = token;
    f.secure->failReads = failReads;
    if (status == -1) f.service.on("GET", kMe, Answer::json(200, boost::json::object{{"user", agentJson()}}));
    else if (status == 200) f.service.on("GET", kMe, Answer::json(200, agentMeAnswer()));
    else if (status > 0) f.service.on("GET", kMe, Answer::json(status, boost::json::object{{"message", "No."}}));
    f.start();
    // Right after start the state is loading with no value, before the profile answer is read.
    QVERIFY(f.state().isLoading());
    QVERIFY(!f.state().hasValue());
    QVERIFY(f.settled());
    // The clock moves 1000 ms past the start, so a container retry would have run; the request
    // count then proves whether it did.
    f.clock.advance(1'000);  // past any retry the container would make
    kit_test::settle();
    const auto state = f.state();
    if (outcome == QStringLiteral("error")) {
        QVERIFY(state.hasError());
        QVERIFY(!state.hasValue());
        QVERIFY(!state.isLoading());
    } else {
        QVERIFY(state.isData());
        const Agent* agent = f.agent();
        if (outcome == QStringLiteral("none")) {
            QVERIFY(!agent);
        } else if (outcome == QStringLiteral("agent")) {
            QVERIFY(agent);
            QCOMPARE(*agent, (Agent{9, QStringLiteral("Grace"), QStringLiteral("grace@support.example"), false}));
        } else {
            QVERIFY(agent);
            QCOMPARE(*agent, (Agent{0, QStringLiteral("Support team"), QString(), true}));
        }
    }
    QCOMPARE(f.service.count("GET", kMe), requests);
    if (requests) QCOMPARE(f.service.last().header("Authorization"), QByteArray("Bearer t"));
    // The token stays stored only when one was stored and the row keeps it.
    QCOMPARE(f.secure->values.contains(kAgentToken), !token.isEmpty() && tokenKept);
    // It also needs a readable store to be on the client, which is why the unreadable row keeps it
    // stored but not on the client.
    QCOMPARE(f.api()->token().has_value(), !token.isEmpty() && !failReads && tokenKept);
    // The agent client never carries a branch, though branch 4 is stored.
    QVERIFY(!f.api()->branchId());
}

void AgentControllerTest::failedForgettingIsRetried() {
    Fixture f;
    f.secure->values[kAgentToken] = QStringLiteral("t");
    // With deletes failing, forgetting the refused token fails, so the state turns into an error
    // while the container's retry waits.
    f.secure->failDeletes = true;
    f.service.on("GET", kMe, Answer::json(401, boost::json::object{}));
    f.start();
    QVERIFY(kit_test::pumpUntil([&] { return f.state().hasError(); }));
    QVERIFY(f.state().isLoading());  // the container's retry is pending
    f.secure->failDeletes = false;
    // After 200 ms, with deletes working again, the retry asks "me" a second time, forgets the
    // token and ends with nobody.
    f.clock.advance(200);
    QVERIFY(kit_test::pumpUntil([&] { return f.state().isData(); }));
    QVERIFY(!f.agent());
    QVERIFY(!f.secure->values.contains(kAgentToken));
    QCOMPARE(f.service.count("GET", kMe), 2);
}

void AgentControllerTest::signInBody_data() {
    QTest::addColumn<bool>("withCode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("body");
    // The expected body holds the login trimmed of spaces and the tab, and the password sent as
    // given, inner and outer spaces included.
    const QByteArray start = R"({"login":"grace@support.example","password":"  pass word ","device_name":"Windows PC")";
    QTest::newRow("no code") << false << QString() << start + "}";
    // A blank code is left out entirely, while a padded code is sent trimmed.
    QTest::newRow("a blank code is left out") << true << QStringLiteral("   ") << start + "}";
    QTest::newRow("the code trimmed") << true << QStringLiteral(" 123456 ") << start + R"(,"code":"123456"})";
}

void AgentControllerTest::signInBody() {
    QFETCH(bool, withCode);
    QFETCH(QString, code);
    QFETCH(QByteArray, body);
    Fixture f;
    f.service.on("POST", QStringLiteral("support/agent/login"),
                 Answer::json(200, boost::json::object{{"token", "new-agent-token"}, {"agent", agentJson()}}));
    f.start();
    QVERIFY(f.settled());
    QVERIFY(!f.agent());
    int loadingSeen = 0;
    // Counts every loading state the provider reports from this point on.
    auto watch = f.container->listen(agent_controller::agentProvider, [&](const auto& s) { loadingSeen += s.isLoading(); });
    kit_test::await(f.controller().login(QStringLiteral("  grace@support.example\t"), QStringLiteral("  pass word "),
                                         withCode ? std::optional(code) : std::nullopt));
    const auto sent = f.service.last();
    QCOMPARE(sent.body, body);
    // The sign-in carries neither the business token nor its branch.
    QVERIFY(!sent.hasHeader("Authorization"));
    QVERIFY(!sent.hasHeader("X-Branch-Id"));
    QCOMPARE(f.agent()->name, QStringLiteral("Grace"));
    QCOMPARE(loadingSeen, 0);  // never loading, so the route table stays put until the agent is there
    QCOMPARE(f.secure->values.value(kAgentToken), QStringLiteral("new-agent-token"));
    QCOMPARE(f.api()->token(), std::optional<QString>(QStringLiteral("new-agent-token")));
    // The new token goes only to the secure store and never into preferences.
    QVERIFY(!f.prefs->values.values().contains(platform::PreferenceValue(QStringLiteral("new-agent-token"))));
}

void AgentControllerTest::refusedSignInChangesNothing() {
    Fixture f;
    f.service.on("POST", QStringLiteral("support/agent/login"),
                 Answer::json(422, boost::json::object{{"errors", {{"login", boost::json::array{"These credentials do not match."}}}}}));
    f.start();
    QVERIFY(f.settled());
    f.log->operations.clear();
    auto error = kit_test::awaitError(f.controller().login(QStringLiteral("x"), QStringLiteral("y")));
    QCOMPARE(kit::errorText(error), QStringLiteral("These credentials do not match."));
    QVERIFY(f.state().isData());
    QVERIFY(!f.agent());
    // A refused sign-in makes no store operation at all, and the state stays data with nobody.
    QVERIFY(f.log->operations.isEmpty());
    QVERIFY(!f.api()->token());
}

void AgentControllerTest::malformedSignInAnswerKeepsNobody_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("failWrites");  // the secure store cannot keep the token
    QTest::addColumn<bool>("givenUp");     // the issued token is signed out on the service
    // givenUp is true when a text token was issued but not kept. With no token, or a token that is
    // not text, there is nothing to sign out on the service.
    QTest::newRow("no agent") << QByteArray(R"({"token":"tok"})") << false << true;
    QTest::newRow("an agent without an integer id") << QByteArray(R"({"token":"tok","agent":{"id":"9","name":"Grace"}})") << false
                                                    << true;
    QTest::newRow("an agent that is no map") << QByteArray(R"({"token":"tok","agent":[9]})") << false << true;
    QTest::newRow("no token") << QByteArray(R"({"agent":{"id":9}})") << false << false;
    QTest::newRow("a token that is no text") << QByteArray(R"({"token":9,"agent":{"id":9}})") << false << false;
    QTest::newRow("a token the store cannot keep") << QByteArray(R"({"token":"tok","agent":{"id":9}})") << true << true;
}

void AgentControllerTest::malformedSignInAnswerKeepsNobody() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, failWrites);
    QFETCH(bool, givenUp);
    Fixture f;
    f.service.on("POST", QStringLiteral("support/agent/login"), Answer::raw(200, answer, "application/json"));
    // The logout route answers so that a token that was given up can be sent there.
    f.service.on("POST", QStringLiteral("support/agent/logout"), Answer::empty(204));
    f.start();
    QVERIFY(f.settled());
    f.secure->failWrites = failWrites;
    auto error = kit_test::awaitError(f.controller().login(QStringLiteral("grace"), QStringLiteral("pw")));
    QVERIFY(error);
    // A token issued but not kept does not stay valid on the service.
    const QString logout = QStringLiteral("support/agent/logout");
    if (givenUp) {
        QVERIFY(kit_test::pumpUntil([&] { return f.service.count("POST", logout) == 1; }));
        // The given-up token itself is the bearer of that logout.
        QCOMPARE(f.service.requests("POST", logout).value(0).header("Authorization"), QByteArray("Bearer tok"));
    } else {
        // The test lets pending work finish before checking that no logout was sent.
        kit_test::settle();
        QCOMPARE(f.service.count("POST", logout), 0);
    }
    // Nothing was kept: the next start does not restore a half signed-in agent.
    QVERIFY(!f.secure->values.contains(kAgentToken));
    QVERIFY(!f.api()->token());
    QVERIFY(f.state().isData());
    QVERIFY(!f.agent());
}

void AgentControllerTest::signOut_data() {
    QTest::addColumn<bool>("reachable");
    QTest::newRow("service answers") << true;
    QTest::newRow("service unreachable") << false;
}

// Forgotten here first; the service is told with the old token, and nothing waits for its answer.
void AgentControllerTest::signOut() {
    QFETCH(bool, reachable);
    Fixture f;
    // The logout answer is held back, so the test can show that signing out finishes before the
    // service answers.
    auto hold = kit_test::Hold::make();
    f.service.on("POST", QStringLiteral("support/agent/logout"), Answer::empty(204).heldBy(hold));
    f.signedIn();
    // Pointing the agent client at a refused address plays an unreachable service for the logout.
    if (!reachable) f.api()->setServerUrl(kit_test::refusedUrl());
    const auto done = kit_test::whenDone(f.controller().logout());
    if (reachable) QVERIFY(hold->waitForRequest());
    else QVERIFY(kit_test::pumpUntil([&] { return *done; }));
    QVERIFY(*done);
    QCOMPARE(f.service.count("POST", QStringLiteral("support/agent/logout")), reachable ? 1 : 0);
    if (reachable) QCOMPARE(f.service.last().header("Authorization"), QByteArray("Bearer agent-token"));
    if (reachable) QVERIFY(!f.service.last().hasHeader("X-Branch-Id"));
    QVERIFY(f.state().isData());
    QVERIFY(!f.agent());
    QVERIFY(!f.api()->token());
    // The marker goes first and stays only while the token is not yet forgotten.
    const QStringList steps{QStringLiteral("prefs.set agent_sign_out_pending=true"),
                            QStringLiteral("secure.remove support_agent_token"),
                            QStringLiteral("prefs.remove agent_sign_out_pending")};
    QCOMPARE(f.log->operations, steps);
    QVERIFY(!f.prefs->values.contains(kMarker));
    QVERIFY(!f.container->read(auth_controller::signOutProblemProvider));
    // The agent's sign-out leaves the business token in place.
    QCOMPARE(f.secure->values.value(QStringLiteral("auth_token")), QStringLiteral("business-token"));
    hold->release();
}

void AgentControllerTest::signOutThatCannotFinish_data() {
    QTest::addColumn<bool>("refused");       // signed out by a 401, not by the agent
    QTest::addColumn<bool>("stillFailing");  // the token cannot be deleted at the next start either
    QTest::newRow("signing out") << false << false;
    QTest::newRow("signing out, at the next start neither") << false << true;
    QTest::newRow("a refused token") << true << false;
}

// The token cannot be deleted: the agent is signed out all the same, the sign-in page is told, and
// the next start does not sign the agent back in but finishes the sign-out.
void AgentControllerTest::signOutThatCannotFinish() {
    QFETCH(bool, refused);
    QFETCH(bool, stillFailing);
    // The sentence holds the secure store's own failure text between the fixed start and end.
    const QString sentence = QStringLiteral(
        "Signing out could not finish on this computer: The secret could not be removed. "
        "It will be finished the next time the app starts.");
    Fixture f;
    f.service.on("POST", QStringLiteral("support/agent/logout"), Answer::empty(204));
    f.service.on("GET", kConversations, Answer::json(401, boost::json::object{}));
    f.signedIn();
    // Deletes fail only after the restored start, so only the sign-out meets the failure.
    f.secure->failDeletes = true;
    if (refused) {
        // A 401 on an agent route signs out the same way as logout does, and sets the same
        // sentence on the sign-in page.
        QVERIFY(kit_test::awaitError(f.api()->get(kConversations)));
        QVERIFY(kit_test::pumpUntil([&] { return f.container->read(auth_controller::signOutProblemProvider).has_value(); }));
    } else {
        QCOMPARE(kit::errorText(kit_test::awaitError(f.controller().logout())), sentence);
    }
    QVERIFY(f.state().isData());
    QVERIFY(!f.agent());
    QVERIFY(!f.api()->token());
    // The agent's marker is set, and the business sign-in's own marker key is left alone.
    QVERIFY(f.prefs->values.value(kMarker) == platform::PreferenceValue(true));
    QVERIFY(!f.prefs->values.contains(QStringLiteral("sign_out_pending")));  // the business sign-in's own
    QCOMPARE(f.container->read(auth_controller::signOutProblemProvider), std::optional(sentence));

    // The next start, over the same stores.
    f.secure->failDeletes = stillFailing;
    // Stop and start over the same stores play the next app start.
    f.stop();
    f.service.clearRequests();
    f.start();
    QVERIFY(f.settled());
    kit_test::settle();
    QVERIFY(f.state().isData());
    QVERIFY(!f.agent());
    QVERIFY(!f.api()->token());
    // With the marker present, the start does not ask "me" even though the token is still stored.
    QCOMPARE(f.service.count("GET", kMe), 0);
    // When deletes still fail, the sentence, the token and the marker all remain; otherwise all
    // three are gone.
    QCOMPARE(f.container->read(auth_controller::signOutProblemProvider),
             stillFailing ? std::optional(sentence) : std::nullopt);
    QCOMPARE(f.secure->values.contains(kAgentToken), stillFailing);
    QCOMPARE(f.prefs->values.contains(kMarker), stillFailing);
    QCOMPARE(f.secure->values.value(QStringLiteral("auth_token")), QStringLiteral("business-token"));
}

// A sign-in after an unfinished sign-out stores a new token: the marker goes, the sentence too,
// and the next start restores that agent.
void AgentControllerTest::signInAfterAnUnfinishedSignOutIsKept() {
    Fixture f;
    f.service.on("POST", QStringLiteral("support/agent/logout"), Answer::empty(204));
    f.service.on("POST", QStringLiteral("support/agent/login"),
                 Answer::json(200, boost::json::object{{"token", "second-token"}, {"agent", agentJson(12, "Linus")}}));
    f.signedIn();
    // A sign-out with failing deletes leaves the marker set and the old token stored.
    f.secure->failDeletes = true;
    QVERIFY(kit_test::awaitError(f.controller().logout()));
    QVERIFY(f.prefs->values.contains(kMarker));
    f.secure->failDeletes = false;
    // A new sign-in overwrites the token, then clears the marker and the sentence.
    kit_test::await(f.controller().login(QStringLiteral("linus@support.example"), QStringLiteral("pw")));
    QCOMPARE(f.agent()->name, QStringLiteral("Linus"));
    QVERIFY(!f.prefs->values.contains(kMarker));
    QVERIFY(!f.container->read(auth_controller::signOutProblemProvider));

    f.stop();
    f.service.clearRequests();
    f.start();
    QVERIFY(f.settled());
    QVERIFY(f.agent());
    // The next start restores the agent with one "me" request that carries the second token.
    QCOMPARE(f.service.count("GET", kMe), 1);
    QCOMPARE(f.service.last().header("Authorization"), QByteArray("Bearer second-token"));
}

// A refusal of the signed-out agent's token comes after another agent signed in: it is that old
// token's, and the agent shown now stays.
void AgentControllerTest::lateRefusalOfAnEarlierAgent() {
    Fixture f;
    auto hold = kit_test::Hold::make();
    // The 401 is held until after the first agent signs out and the second signs in, so it arrives
    // late.
    f.service.on("GET", QStringLiteral("support/agent/conversations"), Answer::json(401, boost::json::object{}).heldBy(hold));
    f.service.on("POST", QStringLiteral("support/agent/logout"), Answer::empty(204));
    f.service.on("POST", QStringLiteral("support/agent/login"),
                 Answer::json(200, boost::json::object{{"token", "second-token"}, {"agent", agentJson(12, "Linus")}}));
    f.signedIn();
    auto error = f.api()->get(QStringLiteral("support/agent/conversations"));
    QVERIFY(hold->waitForRequest());
    kit_test::await(f.controller().logout());
    kit_test::await(f.controller().login(QStringLiteral("linus@support.example"), QStringLiteral("pw")));
    hold->release();
    // The first request still fails for its caller, but the refusal belonged to the old token, and
    // the second agent, its client token and its stored token stay.
    QVERIFY(kit_test::awaitError(std::move(error)));
    kit_test::settle();
    QVERIFY(f.agent());
    QCOMPARE(f.agent()->name, QStringLiteral("Linus"));
    QCOMPARE(f.api()->token(), std::optional<QString>(QStringLiteral("second-token")));
    QCOMPARE(f.secure->values.value(kAgentToken), QStringLiteral("second-token"));
}

void AgentControllerTest::unauthorizedHookSignsOut_data() {
    QTest::addColumn<bool>("placeholder");
    QTest::newRow("an agent is shown") << false;
    QTest::newRow("the stand-by agent is shown") << true;
}

void AgentControllerTest::unauthorizedHookSignsOut() {
    QFETCH(bool, placeholder);
    Fixture f;
    f.service.on("GET", QStringLiteral("support/agent/conversations"), Answer::json(401, boost::json::object{}));
    // A 503 on "me" starts on the stand-by agent, and the 401 hook must sign out in that case too.
    f.signedIn(placeholder ? Answer::json(503, boost::json::object{}) : Answer::json(200, agentMeAnswer()));
    QCOMPARE(f.agent()->isPlaceholder, placeholder);
    auto error = kit_test::awaitError(f.api()->get(QStringLiteral("support/agent/conversations")));
    // The failure still reaches the caller, and the sign-out follows afterwards.
    QVERIFY(error);  // the page still gets its failure
    QVERIFY(kit_test::pumpUntil([&] { return f.state().isData() && !f.agent(); }));
    QVERIFY(!f.secure->values.contains(kAgentToken));
    QVERIFY(!f.api()->token());
    // The business sign-in is another matter.
    QCOMPARE(f.secure->values.value(QStringLiteral("auth_token")), QStringLiteral("business-token"));
}

void AgentControllerTest::retryOutcomes_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("outcome");  // "agent", "placeholder", "none"
    QTest::newRow("answered: the agent") << 200 << "agent";
    QTest::newRow("403 keeps the stand-by agent") << 403 << "placeholder";
    QTest::newRow("500 keeps the stand-by agent") << 500 << "placeholder";
    QTest::newRow("401 signs out") << 401 << "none";
}

void AgentControllerTest::retryOutcomes() {
    QFETCH(int, status);
    QFETCH(QString, outcome);
    Fixture f;
    // The start gives the stand-by agent, and then "me" is replaced with the row's answer.
    f.signedIn(Answer::json(503, boost::json::object{}));
    QVERIFY(f.agent()->isPlaceholder);
    f.service.clear("GET", kMe);
    f.service.on("GET", kMe, status == 200 ? Answer::json(200, agentMeAnswer()) : Answer::json(status, boost::json::object{}));
    int loadingSeen = 0;
    auto watch = f.container->listen(agent_controller::agentProvider, [&](const auto& s) { loadingSeen += s.isLoading(); });
    kit_test::await(f.controller().retry());
    // Only the "none" row needs to wait for the agent to go; the others are done once retry
    // returns.
    QVERIFY(kit_test::pumpUntil([&] { return outcome != QStringLiteral("none") || !f.agent(); }));
    kit_test::settle();
    // A retry never goes back to loading, so what is shown never drops out meanwhile.
    QCOMPARE(loadingSeen, 0);
    QCOMPARE(f.service.last().header("Authorization"), QByteArray("Bearer agent-token"));
    if (outcome == QStringLiteral("agent")) {
        QCOMPARE(f.agent()->id, 9);
        QVERIFY(!f.agent()->isPlaceholder);
    } else if (outcome == QStringLiteral("placeholder")) {
        QVERIFY(f.agent()->isPlaceholder);
        // A 403 during retry keeps both the stand-by agent and the token, unlike the 403 at start,
        // which forgets the token.
        QVERIFY(f.secure->values.contains(kAgentToken));
    } else {
        QVERIFY(!f.agent());
        QVERIFY(!f.secure->values.contains(kAgentToken));
    }

    // A malformed profile is no service failure: it reaches the caller and changes nothing.
    if (outcome == QStringLiteral("placeholder")) {
        f.service.clear("GET", kMe);
        // An id given as text is a malformed profile: the retry fails for its caller and the
        // stand-by agent stays.
        f.service.on("GET", kMe, Answer::json(200, boost::json::object{{"agent", {{"id", "nine"}}}}));
        QVERIFY(kit_test::awaitError(f.controller().retry()));
        QVERIFY(f.agent()->isPlaceholder);
    }
}

void AgentControllerTest::signOutDuringRetryStaysSignedOut() {
    Fixture f;
    f.service.on("POST", QStringLiteral("support/agent/logout"), Answer::empty(204));
    f.signedIn(Answer::json(503, boost::json::object{}));
    f.service.clear("GET", kMe);
    auto hold = kit_test::Hold::make();
    f.service.on("GET", kMe, Answer::json(200, agentMeAnswer()).heldBy(hold));
    // The retry's profile answer is held, so the logout runs while the retry is in flight.
    auto retry = f.controller().retry();
    QVERIFY(hold->waitForRequest());
    kit_test::await(f.controller().logout());
    QVERIFY(!f.agent());
    hold->release();
    // The retry finishes after the sign-out, and the agent must not come back or be stored again.
    kit_test::await(std::move(retry));  // the profile arrives after the sign-out
    kit_test::settle();
    QVERIFY(f.state().isData());
    QVERIFY(!f.agent());
    QVERIFY(!f.secure->values.contains(kAgentToken));
}

void AgentControllerTest::independentOfTheBusinessSession() {
    Fixture f;
    f.service.on("GET", QStringLiteral("support/agent/conversations"), Answer::json(200, boost::json::object{}));
    f.signedIn();
    // The business client is a different object from the agent client, though both are built from
    // the same saved address.
    const auto business = f.container->read(providers::apiClientProvider);
    QVERIFY(business != f.api());
    QCOMPARE(f.api()->serverUrl(), business->serverUrl());  // the same factory rule
    // In this container the business client has no token and no unauthorized hook of its own.
    QVERIFY(!business->token());
    QVERIFY(!business->onUnauthorized());
    kit_test::await(f.api()->get(QStringLiteral("support/agent/conversations")));
    QVERIFY(!f.service.last().hasHeader("X-Branch-Id"));  // never a branch, though one is stored

    // A later change of the business client's address stays there.
    business->setServerUrl(kit_test::refusedUrl());
    QCOMPARE(f.api()->serverUrl(), f.service.url());
}

MOXA_TEST(AgentControllerTest);
#include "tst_agent_controller.moc"
