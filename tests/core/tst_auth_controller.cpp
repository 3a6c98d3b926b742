/*
 * Drives the auth controller end to end through an app fixture. A fake service answers scripted
 * requests, fake preference and secure stores log their operations, and a fake clock and
 * connectivity source drive retries. Each test seeds an earlier sign-in or none, queues answers
 * per method and path (used in order, with the last one repeating), starts the provider container,
 * and watches the auth state, stored values and the API client's token and branch. Holds pause
 * chosen answers or log steps, so sign-outs, sign-ins and rebuilds can be interleaved with
 * requests still in flight. Late answers from an old session can then be shown to change nothing.
 */
#include "app/core/app_lock.h"
#include "app/core/providers.h"
#include "app_fixture.h"
#include "await.h"
#include "kit/json/json.h"
#include "platform/platform_services.h"
#include "test_registry.h"

#include <QTest>

using kit_test::Answer;

// init and cleanup are empty because every test builds its own AuthFixture.
class AuthControllerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void noTokenIsSignedOut();
    void cachedSessionAtOnceThenFresh();
    void backgroundRefreshOutcomes_data();
    void backgroundRefreshOutcomes();
    void reconnectLoopStopsAtFirstGoodAnswer();
    void connectivityEventsRefresh();
    void noCacheOutcomes_data();
    void noCacheOutcomes();
    void failedFirstLoadIsRetriedByTheContainer();
    void unreadableCacheCountsAsAbsent();
    void unauthorizedAnywhereSignsOut();
    void overlappingRefreshesLastToFinishWins();
    void rebuildDuringAnAwaitedCallChangesNothing();
    void loginSendsTheBodyAndStoresTheToken();
    void loginFailureLeavesSignedOut();
    void logoutOrderAndOffline_data();
    void logoutOrderAndOffline();
    void switchBranchTakesTheAnswersBranch();
    void refreshWithoutTokenDoesNothing();
    void answerWithoutPlatformResetsBranding();
    void failedRefreshWithSessionKeepsIt();
    void logoutForgetsHereBeforeTellingTheService();
    void lateSessionAnswerIsDropped_data();
    void lateSessionAnswerIsDropped();
    void signOutThatCannotFinish_data();
    void signOutThatCannotFinish();
    void signInAfterAnUnfinishedSignOutIsKept();
    void oldSessionWritesStopAtTheSignOut_data();
    void oldSessionWritesStopAtTheSignOut();
};

namespace {

using kit_test::meAnswer;

// The shared wiring, with the names these tests read best with.
struct AuthFixture : kit_test::AppFixture {
    // Reads the auth provider's current state, so it can be loading, data or an error.
    kit::AsyncValue<std::optional<Session>> state() { return authState(); }
    // Waits only until the state stops loading; it does not tell whether a session was found.
    bool settled() {
        return waitFor([&] { return !state().isLoading(); });
    }
    // Gives the user name from the stored session JSON, or empty text when nothing is cached. This
    // lets a test check what storage holds, apart from what is shown.
    QString cachedUser() {
        auto cached = storage->cachedSession();
        return cached ? kit::json::toQString(cached->at("user").at("name").as_string()) : QString();
    }
};

}  // namespace

void AuthControllerTest::init() {}
void AuthControllerTest::cleanup() {}

// With no stored token the state settles to data with no session, and GET me is never called.
void AuthControllerTest::noTokenIsSignedOut() {
    AuthFixture f;
    f.start();
    QVERIFY(f.settled());
    QVERIFY(f.state().isData());
    QVERIFY(!f.session());
    QCOMPARE(f.service.count("GET", QStringLiteral("me")), 0);
}

// The hold keeps the me answer back, so the cached session can be seen first. At start-up it is
// shown with fromCache false; the tests below see that flag set only after a background refresh
// fails. Once released, the fresh answer replaces the shown session, the cache, the branch in both
// storage and the API client, and the platform branding, and no reconnect loop starts.
void AuthControllerTest::cachedSessionAtOnceThenFresh() {
    AuthFixture f;
    f.signedInBefore(true);
    auto hold = kit_test::Hold::make();
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Fresh", 1)).heldBy(hold));
    f.start();
    QVERIFY(f.waitFor([&] { return f.session() != nullptr; }));
    QCOMPARE(f.session()->user.name, QStringLiteral("Cached"));  // the cache shows before the service answers
    QVERIFY(!f.session()->fromCache);
    QVERIFY(hold->waitForRequest());
    QCOMPARE(f.session()->user.name, QStringLiteral("Cached"));
    hold->release();
    QVERIFY(f.waitFor([&] { return f.session() && f.session()->user.name == QStringLiteral("Fresh"); }));
    const auto me = f.service.requests("GET", QStringLiteral("me")).first();
    QCOMPARE(me.header("Authorization"), QByteArray("Bearer tok-1"));
    QCOMPARE(me.header("X-Branch-Id"), QByteArray("2"));  // the stored branch until "me" names one
    QVERIFY(f.waitFor([&] { return f.cachedUser() == QStringLiteral("Fresh"); }));
    QCOMPARE(kit::json::write(*f.storage->cachedSession()), kit::json::write(meAnswer("Fresh", 1)));
    QCOMPARE(f.storage->branchId(), std::optional<qint64>(1));
    QCOMPARE(f.api->branchId(), std::optional<qint64>(1));
    QCOMPARE(f.container->read(providers::platformProvider).name, QStringLiteral("Shopwise"));
    QVERIFY(!f.auth().isReconnecting());
}

// Status 0 points the client at a URL that refuses connections. Any failure other than 401 keeps
// the cached session on screen, marked fromCache, and starts reconnecting with the token kept. A
// 401 signs out and wipes the token and the cache.
void AuthControllerTest::backgroundRefreshOutcomes_data() {
    QTest::addColumn<int>("status");  // 0: refused (no answer)
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("fromCache");
    QTest::addColumn<bool>("reconnecting");
    QTest::newRow("500 shows the cache and reconnects") << 500 << true << true << true;
    QTest::newRow("no answer shows the cache and reconnects") << 0 << true << true << true;
    QTest::newRow("403 shows the cache and reconnects") << 403 << true << true << true;
    QTest::newRow("401 signs out") << 401 << false << false << false;
}

void AuthControllerTest::backgroundRefreshOutcomes() {
    QFETCH(int, status);
    QFETCH(bool, signedIn);
    QFETCH(bool, fromCache);
    QFETCH(bool, reconnecting);
    AuthFixture f;
    f.signedInBefore(true);
    // With no answer at all, the test cannot queue one, so the server URL is changed instead.
    if (status == 0) f.api->setServerUrl(kit_test::refusedUrl());
    else f.service.on("GET", QStringLiteral("me"), Answer::json(status, boost::json::object{}));
    f.start();
    if (signedIn) {
        QVERIFY(f.waitFor([&] { return f.session() && f.session()->fromCache; }));
        QCOMPARE(f.session()->user.name, QStringLiteral("Cached"));
        QCOMPARE(f.auth().isReconnecting(), reconnecting);
        QCOMPARE(f.secure->values.value(QStringLiteral("auth_token")), QStringLiteral("tok-1"));
    } else {
        QVERIFY(f.waitFor([&] { return f.state().isData() && !f.session(); }));
        QVERIFY(!f.secure->values.contains(QStringLiteral("auth_token")));
        QVERIFY(!f.storage->cachedSession());
        QVERIFY(!f.auth().isReconnecting());
        QVERIFY(!f.api->token());
    }
    Q_UNUSED(fromCache);
}

// The three queued answers fail twice and then succeed. Reconnect ticks are 15,000 ms apart on the
// fake clock: 14,999 ms sends nothing and one more millisecond sends the second request. After the
// good answer the loop stops, so another 60,000 ms adds no request and the count stays at 3.
void AuthControllerTest::reconnectLoopStopsAtFirstGoodAnswer() {
    AuthFixture f;
    f.signedInBefore(true);
    f.service.on("GET", QStringLiteral("me"), Answer::json(500, boost::json::object{}));  // start
    f.service.on("GET", QStringLiteral("me"), Answer::json(502, boost::json::object{}));  // first tick
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Back", 1)));    // second tick, then always
    f.start();
    QVERIFY(f.waitFor([&] { return f.auth().isReconnecting(); }));
    QCOMPARE(f.service.count("GET", QStringLiteral("me")), 1);
    f.clock.advance(14'999);
    QCOMPARE(f.service.count("GET", QStringLiteral("me")), 1);
    f.clock.advance(1);
    QVERIFY(f.waitFor([&] { return f.service.count("GET", QStringLiteral("me")) == 2; }));
    QVERIFY(f.waitFor([&] { return f.session() && f.session()->fromCache; }));  // a failed tick keeps the cache
    f.clock.advance(15'000);
    QVERIFY(f.waitFor([&] { return f.session() && f.session()->user.name == QStringLiteral("Back"); }));
    QVERIFY(!f.session()->fromCache);
    QVERIFY(!f.auth().isReconnecting());
    f.clock.advance(60'000);
    kit_test::settle();
    QCOMPARE(f.service.count("GET", QStringLiteral("me")), 3);  // the loop stopped
}

// While reconnecting, going offline sends nothing and going online refreshes at once. Once that
// success ends the loop, another online event sends no request, so the count stays at 2.
void AuthControllerTest::connectivityEventsRefresh() {
    AuthFixture f;
    f.signedInBefore(true);
    f.service.on("GET", QStringLiteral("me"), Answer::json(500, boost::json::object{}));
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Online", 1)));
    f.start();
    QVERIFY(f.waitFor([&] { return f.auth().isReconnecting(); }));
    f.connectivity->goOffline();  // "none": nothing to try
    kit_test::settle();
    QCOMPARE(f.service.count("GET", QStringLiteral("me")), 1);
    f.connectivity->goOnline();
    QVERIFY(f.waitFor([&] { return f.session() && f.session()->user.name == QStringLiteral("Online"); }));
    QVERIFY(!f.auth().isReconnecting());
    f.connectivity->goOnline();  // the loop is over: no more refreshes
    kit_test::settle();
    QCOMPARE(f.service.count("GET", QStringLiteral("me")), 2);
}

// A token exists but no session is cached, so the state starts out loading and its outcome depends
// on the first me answer alone.
void AuthControllerTest::noCacheOutcomes_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("outcome");  // "session", "signed out", "error"
    QTest::newRow("200 signs in") << 200 << QStringLiteral("session");
    QTest::newRow("401 signs out, not an error") << 401 << QStringLiteral("signed out");
    QTest::newRow("500 is an error") << 500 << QStringLiteral("error");
    QTest::newRow("no answer is an error") << 0 << QStringLiteral("error");
}

// A 200 answer signs in and caches the session. A 401 settles to signed out without an error. A
// 500 or no answer leaves an error state that still counts as loading; its error is a user error
// and an ApiException, and the token is kept.
void AuthControllerTest::noCacheOutcomes() {
    QFETCH(int, status);
    QFETCH(QString, outcome);
    AuthFixture f;
    f.signedInBefore(false);
    if (status == 0) f.api->setServerUrl(kit_test::refusedUrl());
    else f.service.on("GET", QStringLiteral("me"), Answer::json(status, status == 200 ? meAnswer() : boost::json::object{}));
    f.start();
    QVERIFY(f.state().isLoading());
    QVERIFY(f.waitFor([&] { return f.state().hasValue() || f.state().hasError(); }));
    const auto state = f.state();
    if (outcome == QStringLiteral("session")) {
        QCOMPARE(f.session()->user.name, QStringLiteral("Ada"));
        QVERIFY(f.storage->cachedSession());
    } else if (outcome == QStringLiteral("signed out")) {
        QVERIFY(state.isData());
        QVERIFY(!f.session());
        QVERIFY(!f.secure->values.contains(QStringLiteral("auth_token")));
        QVERIFY(!f.api->token());
    } else {
        QVERIFY(state.hasError());
        QVERIFY(state.isLoading());  // the container's retry is pending and the failure shows at once
        const auto* failure = kit::asUserError(state.error());
        QVERIFY(failure);
        QVERIFY(dynamic_cast<const ApiException*>(failure));
        QCOMPARE(f.secure->values.value(QStringLiteral("auth_token")), QStringLiteral("tok-1"));  // kept for the retry
    }
}

// The container retries the failed first load after 200 ms on the fake clock. The second queued
// answer succeeds, the error clears, and exactly two requests were made.
void AuthControllerTest::failedFirstLoadIsRetriedByTheContainer() {
    AuthFixture f;
    f.signedInBefore(false);
    f.service.on("GET", QStringLiteral("me"), Answer::json(500, boost::json::object{}));
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer()));
    f.start();
    QVERIFY(f.waitFor([&] { return f.state().hasError(); }));
    f.clock.advance(200);
    QVERIFY(f.waitFor([&] { return f.session() != nullptr; }));
    QVERIFY(!f.state().hasError());
    QCOMPARE(f.service.count("GET", QStringLiteral("me")), 2);
}

// The cached session's user id is text where the session expects something else, so the cache
// cannot be read. The controller then behaves as with no cache and shows the service's session.
void AuthControllerTest::unreadableCacheCountsAsAbsent() {
    AuthFixture f;
    f.signedInBefore(false);
    f.prefs->values[QStringLiteral("session_json")] = QStringLiteral(R"({"user":{"id":"seven","name":"X"}})");
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Fresh")));
    f.start();
    QVERIFY(f.waitFor([&] { return f.session() != nullptr; }));
    QCOMPARE(f.session()->user.name, QStringLiteral("Fresh"));
}

// A 401 on any request, not only me, signs out. The failing call still gets its error, and the
// token, branch and cached session are cleared in both the API client and storage.
void AuthControllerTest::unauthorizedAnywhereSignsOut() {
    AuthFixture f;
    f.signedInBefore(true);
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer()));
    f.service.on("GET", QStringLiteral("pos/catalog"), Answer::json(401, boost::json::object{{"message", "Unauthenticated."}}));
    f.start();
    QVERIFY(f.waitFor([&] { return f.session() && f.session()->user.name == QStringLiteral("Ada"); }));
    auto error = kit_test::awaitError(f.api->get(QStringLiteral("pos/catalog")));
    QVERIFY(error);  // the caller still gets the failure
    QVERIFY(f.waitFor([&] { return f.state().isData() && !f.session(); }));
    QVERIFY(!f.api->token());
    QVERIFY(!f.api->branchId());
    QVERIFY(!f.secure->values.contains(QStringLiteral("auth_token")));
    QVERIFY(!f.storage->cachedSession());
    QVERIFY(!f.storage->branchId());
}

// The slow refresh is sent first but held, and the quick one finishes and is shown. When the slow
// answer is released it is applied too. The session therefore follows whichever refresh finishes
// last, not whichever started last.
void AuthControllerTest::overlappingRefreshesLastToFinishWins() {
    AuthFixture f;
    f.signedInBefore(true);
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Start")));
    f.start();
    QVERIFY(f.waitFor([&] { return f.session() && f.session()->user.name == QStringLiteral("Start"); }));
    f.service.clear("GET", QStringLiteral("me"));
    auto hold = kit_test::Hold::make();
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Slow")).heldBy(hold));
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Quick")));
    auto slow = f.auth().refresh();
    QVERIFY(hold->waitForRequest());
    auto quick = f.auth().refresh();
    kit_test::await(std::move(quick));
    QCOMPARE(f.session()->user.name, QStringLiteral("Quick"));
    hold->release();
    kit_test::await(std::move(slow));
    QCOMPARE(f.session()->user.name, QStringLiteral("Slow"));
}

// The second held answer belongs to the rebuild. It is released first, and the older refresh's
// answer, released afterwards, is dropped, so the rebuilt session stays.
void AuthControllerTest::rebuildDuringAnAwaitedCallChangesNothing() {
    AuthFixture f;
    f.signedInBefore(true);
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("First")));
    f.start();
    QVERIFY(f.waitFor([&] { return f.session() && f.session()->user.name == QStringLiteral("First"); }));
    f.service.clear("GET", QStringLiteral("me"));
    auto lateHold = kit_test::Hold::make();
    auto rebuiltHold = kit_test::Hold::make();
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Late")).heldBy(lateHold));
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Rebuilt")).heldBy(rebuiltHold));
    auto late = f.auth().refresh();
    QVERIFY(lateHold->waitForRequest());
    f.container->invalidate(auth_controller::authProvider);  // the build starts again from the cache
    QVERIFY(rebuiltHold->waitForRequest());
    rebuiltHold->release();
    QVERIFY(f.waitFor([&] { return f.session() && f.session()->user.name == QStringLiteral("Rebuilt"); }));
    lateHold->release();  // the old build's answer comes last
    kit_test::await(std::move(late));
    kit_test::settle();
    QCOMPARE(f.session()->user.name, QStringLiteral("Rebuilt"));
}

// The login field is trimmed but the password is sent as typed, spaces included, and login carries
// no Authorization header. Either of two device name forms is accepted. The issued token is
// stored, the trimmed login becomes lastLogin, and the following me call uses the new token and
// stores its branch, 2.
void AuthControllerTest::loginSendsTheBodyAndStoresTheToken() {
    AuthFixture f;
    f.service.on("POST", QStringLiteral("auth/login"), Answer::json(200, boost::json::object{{"token", "new-token"}}));
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Ada", 2)));
    f.start();
    QVERIFY(f.settled());
    kit_test::await(f.auth().login(QStringLiteral("  ada@example.com "), QStringLiteral(" secret ")));
    const auto login = f.service.requests("POST", QStringLiteral("auth/login")).first();
    const QByteArray body = login.body;
    const QByteArray expectedStart = "{\"login\":\"ada@example.com\",\"password\":\" secret \",\"device_name\":\"";
    QVERIFY2(body.startsWith(expectedStart), body.constData());
    const QString device = kit::json::toQString(login.jsonObject().at("device_name").as_string());
    QVERIFY(device.startsWith(QStringLiteral("Windows PC ")) || device == QStringLiteral("Moxalune mobile"));
    QVERIFY(!login.hasHeader("Authorization"));
    QCOMPARE(f.secure->values.value(QStringLiteral("auth_token")), QStringLiteral("new-token"));
    QCOMPARE(f.storage->lastLogin(), std::optional<QString>(QStringLiteral("ada@example.com")));
    QCOMPARE(f.service.requests("GET", QStringLiteral("me")).first().header("Authorization"), QByteArray("Bearer new-token"));
    QCOMPARE(f.session()->user.name, QStringLiteral("Ada"));
    QCOMPARE(f.storage->branchId(), std::optional<qint64>(2));
}

// The validation message from the 422 answer becomes the error text, and nothing is signed in or
// stored.
void AuthControllerTest::loginFailureLeavesSignedOut() {
    AuthFixture f;
    f.service.on("POST", QStringLiteral("auth/login"),
                 Answer::json(422, boost::json::object{{"errors", {{"login", boost::json::array{"These credentials do not match our records."}}}}}));
    f.start();
    QVERIFY(f.settled());
    auto error = kit_test::awaitError(f.auth().login(QStringLiteral("ada"), QStringLiteral("wrong")));
    QCOMPARE(kit::errorText(error), QStringLiteral("These credentials do not match our records."));
    QVERIFY(!f.session());
    QVERIFY(!f.secure->values.contains(QStringLiteral("auth_token")));

    // A token that is no text is refused before anything is stored.
    f.service.clear("POST", QStringLiteral("auth/login"));
    // A number where the token should be is rejected. No logout is sent, because no usable token
    // was issued.
    f.service.on("POST", QStringLiteral("auth/login"), Answer::json(200, boost::json::object{{"token", 5}}));
    error = kit_test::awaitError(f.auth().login(QStringLiteral("ada"), QStringLiteral("pw")));
    QVERIFY(error);
    QVERIFY(!f.secure->values.contains(QStringLiteral("auth_token")));
    QCOMPARE(f.service.count("POST", QStringLiteral("auth/logout")), 0);

    // A token the secure store cannot keep: nobody is signed in, and the service forgets it too.
    f.service.clear("POST", QStringLiteral("auth/login"));
    // The issued token cannot be saved because secure writes fail.
    f.service.on("POST", QStringLiteral("auth/login"), Answer::json(200, boost::json::object{{"token", "issued"}}));
    f.service.on("POST", QStringLiteral("auth/logout"), Answer::empty(204));
    f.secure->failWrites = true;
    error = kit_test::awaitError(f.auth().login(QStringLiteral("ada"), QStringLiteral("pw")));
    QVERIFY(error);
    QVERIFY(!f.session());
    QVERIFY(!f.api->token());
    // The logout goes out in the background with the token that could not be saved, so the test
    // pumps events until it arrives. No me request was ever made with that token.
    QVERIFY(kit_test::pumpUntil([&] { return f.service.count("POST", QStringLiteral("auth/logout")) == 1; }));
    QCOMPARE(f.service.requests("POST", QStringLiteral("auth/logout")).value(0).header("Authorization"), QByteArray("Bearer issued"));
    QCOMPARE(f.service.count("GET", QStringLiteral("me")), 0);
}

// Offline means the server URL refuses connections once the session is up.
void AuthControllerTest::logoutOrderAndOffline_data() {
    QTest::addColumn<bool>("offline");
    QTest::newRow("online") << false;
    QTest::newRow("offline") << true;
}

// The local steps run one at a time. A sign_out_pending marker is set first and removed last,
// around the same steps clearSession logs. Offline, logout still completes without any service
// request, and biometric_lock is left as it was.
void AuthControllerTest::logoutOrderAndOffline() {
    QFETCH(bool, offline);
    AuthFixture f;
    f.signedInBefore(true);
    f.prefs->values[QStringLiteral("pin_lock")] = true;
    f.prefs->values[QStringLiteral("biometric_lock")] = true;
    f.secure->values[QStringLiteral("pin_hash")] = QStringLiteral("salt:hash");
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer()));
    auto hold = kit_test::Hold::make();
    f.service.on("POST", QStringLiteral("auth/logout"), Answer::empty(204).heldBy(hold));
    f.start();
    QVERIFY(f.waitFor([&] { return f.session() && f.session()->user.name == QStringLiteral("Ada"); }));
    if (offline) f.api->setServerUrl(kit_test::refusedUrl());
    // The log is reset so that only logout's own operations are compared below.
    f.log->operations.clear();
    f.log->maxInFlight = 0;
    const auto done = kit_test::whenDone(f.auth().logout());
    // The service is told after the local sign-out, without being waited for: while it holds the
    // request, every local step has been made, one after another.
    if (offline) QVERIFY(f.waitFor([&] { return *done; }));
    else QVERIFY(hold->waitForRequest());
    QVERIFY(*done);
    QVERIFY(!f.session());
    QVERIFY(f.state().isData());
    QCOMPARE(f.service.count("POST", QStringLiteral("auth/logout")), offline ? 0 : 1);
    const QStringList expected{QStringLiteral("prefs.set sign_out_pending=true"), QStringLiteral("secure.remove auth_token"),
                               QStringLiteral("prefs.remove session_json"),       QStringLiteral("prefs.remove branch_id"),
                               QStringLiteral("secure.remove pin_hash"),          QStringLiteral("prefs.set pin_lock=false"),
                               QStringLiteral("prefs.set pin_asked=false"),       QStringLiteral("prefs.remove sign_out_pending")};
    QCOMPARE(f.log->operations, expected);
    QCOMPARE(f.log->maxInFlight, 1);
    QCOMPARE(f.prefs->values.value(QStringLiteral("biometric_lock")), platform::PreferenceValue(true));
    QVERIFY(!f.api->token());
    // Releases the held logout request so it can end before the fixture is destroyed.
    hold->release();
}

// The request carries the branch asked for in X-Branch-Id. The session, the API client and storage
// all take the branch named in the answer, here 1.
void AuthControllerTest::switchBranchTakesTheAnswersBranch() {
    AuthFixture f;
    f.signedInBefore(true);
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Ada", 1)));
    f.start();
    QVERIFY(f.waitFor([&] { return f.session() && f.session()->user.name == QStringLiteral("Ada"); }));
    f.service.clearRequests();
    kit_test::await(f.auth().switchBranch(2));  // the service keeps the user on branch 1
    QCOMPARE(f.service.last().header("X-Branch-Id"), QByteArray("2"));
    QCOMPARE(f.session()->branchId, std::optional<qint64>(1));
    QCOMPARE(f.api->branchId(), std::optional<qint64>(1));
    QCOMPARE(f.storage->branchId(), std::optional<qint64>(1));
}

// With no token, refresh sends nothing and the state stays as signed-out data.
void AuthControllerTest::refreshWithoutTokenDoesNothing() {
    AuthFixture f;
    f.start();
    QVERIFY(f.settled());
    kit_test::await(f.auth().refresh());
    QCOMPARE(f.service.count("GET", QStringLiteral("me")), 0);
    QVERIFY(f.state().isData());
}

// The two answers differ only in meAnswer's third argument. With false, the platform provider
// falls back to Platform::defaults() instead of keeping the earlier branding.
void AuthControllerTest::answerWithoutPlatformResetsBranding() {
    AuthFixture f;
    f.signedInBefore(true);
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Ada", 1, true)));
    f.start();
    QVERIFY(f.waitFor([&] { return f.container->read(providers::platformProvider).name == QStringLiteral("Shopwise"); }));
    f.service.clear("GET", QStringLiteral("me"));
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Ada", 1, false)));
    kit_test::await(f.auth().refresh());
    QCOMPARE(f.container->read(providers::platformProvider), Platform::defaults());
}

// A manual refresh that fails while a live session is shown keeps that session and raises no error
// state.
void AuthControllerTest::failedRefreshWithSessionKeepsIt() {
    AuthFixture f;
    f.signedInBefore(true);
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Ada")));
    f.start();
    QVERIFY(f.waitFor([&] { return f.session() && f.session()->user.name == QStringLiteral("Ada"); }));
    f.service.clear("GET", QStringLiteral("me"));
    f.service.on("GET", QStringLiteral("me"), Answer::json(500, boost::json::object{}));
    kit_test::await(f.auth().refresh());
    QCOMPARE(f.session()->user.name, QStringLiteral("Ada"));
    QVERIFY(!f.state().hasError());
    QVERIFY(!f.auth().isReconnecting());  // a failed refresh does not start the loop
}

// The service is told after everything here was forgotten, with the token that was in use, and
// nobody waits for its answer.
void AuthControllerTest::logoutForgetsHereBeforeTellingTheService() {
    AuthFixture f;
    f.signedInBefore(true);
    f.prefs->values[QStringLiteral("pin_lock")] = true;
    f.secure->values[QStringLiteral("pin_hash")] = QStringLiteral("salt:hash");
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer()));
    auto hold = kit_test::Hold::make();
    f.service.on("POST", QStringLiteral("auth/logout"), Answer::empty(204).heldBy(hold));
    f.start();
    QVERIFY(f.waitFor([&] { return f.session() && f.session()->user.name == QStringLiteral("Ada"); }));

    const auto done = kit_test::whenDone(f.auth().logout());
    // The logout request is held, so reaching this point means every local step finished before
    // the service could answer.
    QVERIFY(hold->waitForRequest());
    QVERIFY(*done);
    QVERIFY(f.state().isData());
    QVERIFY(!f.session());
    QVERIFY(!f.api->token());
    QVERIFY(!f.api->branchId());
    QVERIFY(!f.secure->values.contains(QStringLiteral("auth_token")));
    QVERIFY(!f.secure->values.contains(QStringLiteral("pin_hash")));
    QVERIFY(!f.storage->cachedSession());
    QVERIFY(!f.storage->branchId());
    QVERIFY(!f.storage->pinLock());
    QCOMPARE(f.service.requests("POST", QStringLiteral("auth/logout")).first().header("Authorization"),
             QByteArray("Bearer tok-1"));
    hold->release();
}

// call names what sent the held request: the first load with no cache, the start-up refresh over a
// cache, a manual refresh, a branch switch, or a page's own request. Statuses 200, 401 and 500
// give a late answer that would set a session, sign out, or fail.
void AuthControllerTest::lateSessionAnswerIsDropped_data() {
    QTest::addColumn<QString>("call");    // what asked GET "me"
    QTest::addColumn<int>("status");      // of its late answer
    QTest::addColumn<bool>("signInAgain");  // another sign-in before the answer comes
    for (const char* call : {"first load", "refresh at start", "refresh", "branch switch"}) {
        QTest::addRow("%s, signed out", call) << QString::fromLatin1(call) << 200 << false;
        QTest::addRow("%s, signed in again", call) << QString::fromLatin1(call) << 200 << true;
        // The old token's refusal: the next session is not signed out by it.
        QTest::addRow("%s, signed in again, refused", call) << QString::fromLatin1(call) << 401 << true;
    }
    QTest::newRow("refresh failing after the sign-out") << QStringLiteral("refresh") << 500 << false;
    QTest::newRow("refresh refused after the sign-out") << QStringLiteral("refresh") << 401 << false;
    QTest::newRow("a page's request, signed in again, refused") << QStringLiteral("page") << 401 << true;
    QTest::newRow("a page's request, signed out, refused") << QStringLiteral("page") << 401 << false;
}

namespace {

// Swallows the page request's ApiException, so its completion can be watched without ending the
// test.
QCoro::Task<> answeredOrRefused(QCoro::Task<boost::json::object> request) {
    try {
        co_await std::move(request);
    } catch (const ApiException&) {
    }
}

}  // namespace

// A request of the session is held while the user signs out (and maybe in as someone else); its
// answer then belongs to a session that is gone and changes nothing, neither here nor in storage.
void AuthControllerTest::lateSessionAnswerIsDropped() {
    QFETCH(QString, call);
    QFETCH(int, status);
    QFETCH(bool, signInAgain);
    // For the two start-up calls the held me request is the first one sent, so no Start answer is
    // queued ahead of it.
    const bool atStart = call == QStringLiteral("first load") || call == QStringLiteral("refresh at start");
    const bool page = call == QStringLiteral("page");
    AuthFixture f;
    f.signedInBefore(call != QStringLiteral("first load"));
    auto hold = kit_test::Hold::make();
    const QString held = page ? QStringLiteral("pos/catalog") : QStringLiteral("me");
    // The other calls first need a settled Start session on branch 2, so that answer is queued
    // before the held one.
    if (!atStart) f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Start", 2)));
    f.service.on("GET", held, Answer::json(status, status == 200 ? meAnswer("Late", 1) : boost::json::object{}).heldBy(hold));
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Bea", 2)));  // the next sign-in's
    f.service.on("POST", QStringLiteral("auth/logout"), Answer::empty(204));
    f.service.on("POST", QStringLiteral("auth/login"), Answer::json(200, boost::json::object{{"token", "tok-2"}}));
    f.start();
    std::shared_ptr<bool> done;
    if (!atStart) {
        QVERIFY(f.waitFor([&] { return f.session() && f.session()->user.name == QStringLiteral("Start"); }));
        if (page) done = kit_test::whenDone(answeredOrRefused(f.api->get(held)));
        else done = kit_test::whenDone(call == QStringLiteral("refresh") ? f.auth().refresh() : f.auth().switchBranch(1));
    }
    QVERIFY(hold->waitForRequest());
    // The held request went out with the first session's token, tok-1.
    QCOMPARE(f.service.requests("GET", held).last().header("Authorization"), QByteArray("Bearer tok-1"));

    kit_test::await(f.auth().logout());
    if (signInAgain) kit_test::await(f.auth().login(QStringLiteral("bea"), QStringLiteral("pw")));
    // Run before and after the release. The state must match the last sign-in, or the sign-out,
    // both times, which shows the late answer changed nothing.
    const auto expectTheLastSignIn = [&] {
        QVERIFY(!f.state().hasError());
        QVERIFY(!f.auth().isReconnecting());
        if (signInAgain) {
            QVERIFY(f.session());
            QCOMPARE(f.session()->user.name, QStringLiteral("Bea"));
            QCOMPARE(f.cachedUser(), QStringLiteral("Bea"));
            QCOMPARE(f.storage->branchId(), std::optional<qint64>(2));
            QCOMPARE(f.api->branchId(), std::optional<qint64>(2));
            QCOMPARE(f.api->token(), std::optional<QString>(QStringLiteral("tok-2")));
            QCOMPARE(f.secure->values.value(QStringLiteral("auth_token")), QStringLiteral("tok-2"));
        } else {
            QVERIFY(f.state().isData());
            QVERIFY(!f.session());
            QVERIFY(!f.storage->cachedSession());
            QVERIFY(!f.storage->branchId());
            QVERIFY(!f.api->branchId());
            QVERIFY(!f.api->token());
        }
    };
    expectTheLastSignIn();
    // Stops here so a failure already found is not reported a second time after the release.
    if (QTest::currentTestFailed()) return;

    hold->release();
    // Completion is awaited in the way that fits each call: the first load through the provider's
    // future, handled calls through done, and the start-up refresh by waiting for the service's
    // answers.
    if (call == QStringLiteral("first load")) {
        kit_test::await(f.container->future(auth_controller::authProvider));
    } else if (done) {
        QVERIFY(f.waitFor([&] { return *done; }));
    } else {
        QVERIFY(f.waitForAnswers());  // the start-up refresh has no handle of its own
    }
    kit_test::settle();
    expectTheLastSignIn();
}

// sentence is the exact error text logout must give.
void AuthControllerTest::signOutThatCannotFinish_data() {
    QTest::addColumn<QString>("failing");  // "secret": the token cannot be deleted; "prefs": nothing can be saved
    QTest::addColumn<bool>("stillFailing");  // at the next start too
    QTest::addColumn<QString>("sentence");
    const QString secret = QStringLiteral(
        "Signing out could not finish on this computer: The secret could not be removed. "
        "It will be finished the next time the app starts.");
    QTest::newRow("token cannot be deleted") << QStringLiteral("secret") << false << secret;
    QTest::newRow("token cannot be deleted, at the next start neither") << QStringLiteral("secret") << true << secret;
    // No marker can be kept then, but the token went first: nothing is left to sign in with.
    QTest::newRow("preferences cannot be saved") << QStringLiteral("prefs") << false
                                                 << QStringLiteral("Signing out could not finish on this computer: "
                                                                   "The preferences could not be saved.");
}

// The stores refuse part of the sign-out: it says so, nobody is signed in, and the next start does
// not sign that session back in but finishes the sign-out.
void AuthControllerTest::signOutThatCannotFinish() {
    // The store fails during logout. The user is still signed out locally, and the problem is
    // published through signOutProblemProvider.
    QFETCH(QString, failing);
    QFETCH(bool, stillFailing);
    QFETCH(QString, sentence);
    AuthFixture f;
    f.signedInBefore(true);
    f.prefs->values[QStringLiteral("pin_lock")] = true;
    f.secure->values[QStringLiteral("pin_hash")] = QStringLiteral("salt:hash");
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer()));
    f.service.on("POST", QStringLiteral("auth/logout"), Answer::empty(204));
    f.start();
    QVERIFY(f.waitFor([&] { return f.session() && f.session()->user.name == QStringLiteral("Ada"); }));
    // Turns on or off whichever store this row makes fail.
    const auto setFailing = [&](bool on) {
        if (failing == QStringLiteral("secret")) f.secure->failDeletes = on;
        else f.prefs->failWrites = on;
    };
    setFailing(true);
    const auto error = kit_test::awaitError(f.auth().logout());
    QCOMPARE(kit::errorText(error), sentence);
    QVERIFY(f.state().isData());
    QVERIFY(!f.session());
    QVERIFY(!f.api->token());
    QCOMPARE(f.container->read(auth_controller::signOutProblemProvider), std::optional(sentence));

    // The next start.
    setFailing(stillFailing);
    // Simulates a restart: the auth subscription is cancelled and the container dropped, then
    // started again over the same stores and service.
    f.authSubscription.cancel();
    f.container.reset();
    f.service.clearRequests();
    f.start();
    QVERIFY(f.settled());
    kit_test::settle();
    QVERIFY(f.state().isData());
    QVERIFY(!f.session());
    QVERIFY(!f.api->token());
    // At the restart no me request is sent, so the old session is never signed back in.
    QCOMPARE(f.service.count("GET", QStringLiteral("me")), 0);
    // Still refused: said again. Otherwise the rest is forgotten now.
    QCOMPARE(f.container->read(auth_controller::signOutProblemProvider),
             stillFailing ? std::optional(sentence) : std::nullopt);
    // Only the row where deleting failed once and then works goes on; that restart must have
    // finished the whole sign-out.
    if (stillFailing || failing == QStringLiteral("prefs")) return;
    QVERIFY(!f.secure->values.contains(QStringLiteral("auth_token")));
    QVERIFY(!f.secure->values.contains(QStringLiteral("pin_hash")));
    QVERIFY(!f.storage->cachedSession());
    QVERIFY(!f.storage->branchId());
    QVERIFY(!f.storage->pinLock());
    QVERIFY(!f.storage->signOutPending());
}

// A successful sign-in after a failed sign-out clears the sign-out problem and the pending marker.
// The next start therefore signs tok-2 in instead of finishing the old sign-out.
void AuthControllerTest::signInAfterAnUnfinishedSignOutIsKept() {
    AuthFixture f;
    f.signedInBefore(true);
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Ada")));
    f.service.on("POST", QStringLiteral("auth/logout"), Answer::empty(204));
    f.service.on("POST", QStringLiteral("auth/login"), Answer::json(200, boost::json::object{{"token", "tok-2"}}));
    f.start();
    QVERIFY(f.waitFor([&] { return f.session() && f.session()->user.name == QStringLiteral("Ada"); }));
    f.secure->failDeletes = true;
    QVERIFY(kit_test::awaitError(f.auth().logout()));
    f.secure->failDeletes = false;
    kit_test::await(f.auth().login(QStringLiteral("ada"), QStringLiteral("pw")));
    QVERIFY(f.session());
    QCOMPARE(f.container->read(auth_controller::signOutProblemProvider), std::nullopt);
    QVERIFY(!f.storage->signOutPending());

    f.authSubscription.cancel();
    f.container.reset();
    f.start();
    QVERIFY(f.waitFor([&] { return f.session() != nullptr; }));
    QCOMPARE(f.api->token(), std::optional<QString>(QStringLiteral("tok-2")));
}

// Each row asks for one kind of change while the sign-out is paused.
void AuthControllerTest::oldSessionWritesStopAtTheSignOut_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("a branch switch") << QStringLiteral("branch");
    QTest::newRow("a new PIN") << QStringLiteral("PIN");
}

// A change asked for while the sign-out's stores are busy belongs to a session that is going: none
// of it is kept.
void AuthControllerTest::oldSessionWritesStopAtTheSignOut() {
    // The log hold pauses the sign-out at its last store step, while the old session is still
    // shown. The branch switch or new PIN asked for then must leave no trace: no branch_id=1 is
    // set, no PIN hash is written, and only the start-up me request was made.
    QFETCH(QString, change);
    AuthFixture f;
    f.signedInBefore(true);
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, meAnswer("Ada", 2)));
    f.service.on("POST", QStringLiteral("auth/logout"), Answer::empty(204));
    f.start();
    QVERIFY(f.waitFor([&] { return f.session() && f.session()->user.name == QStringLiteral("Ada"); }));
    // Lets the start-up requests finish, so the single me request counted at the end is the
    // start-up one.
    QVERIFY(f.waitForAnswers());
    // The app lock's notifier is where the new PIN is set.
    auto& lock = f.container->notifier(app_lock::appLockProvider);
    auto hold = kit_test::Hold::make();
    f.log->holdAt(QStringLiteral("prefs.set pin_asked=false"), hold);  // the sign-out's last step
    f.log->operations.clear();
    const auto out = kit_test::whenDone(f.auth().logout());
    QVERIFY(hold->waitForRequest());
    QVERIFY(f.session());  // still shown while the stores work
    if (change == QStringLiteral("branch")) kit_test::await(f.auth().switchBranch(1));
    else kit_test::await(lock.setPin(QStringLiteral("1357")));
    hold->release();
    QVERIFY(f.waitFor([&] { return *out; }));
    QVERIFY(!f.session());
    QVERIFY(!f.api->branchId());
    QVERIFY(!f.storage->branchId());
    QVERIFY(!f.storage->pinLock());
    QVERIFY(!f.storage->pinAsked());
    QVERIFY(!f.secure->values.contains(QStringLiteral("pin_hash")));
    QVERIFY2(!f.log->operations.contains(QStringLiteral("prefs.set branch_id=1")), qPrintable(f.log->operations.join(u", ")));
    QVERIFY2(!f.log->operations.contains(QStringLiteral("secure.write pin_hash")), qPrintable(f.log->operations.join(u", ")));
    QCOMPARE(f.service.count("GET", QStringLiteral("me")), 1);
}

MOXA_TEST(AuthControllerTest);
#include "tst_auth_controller.moc"
