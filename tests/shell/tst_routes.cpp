// The redirect rule as a table, the splash time and the splash's failure, and the whole client
// started as the entry starts it.
#include "accessible_tree.h"
#include "app/features/auth/login_screen.h"
#include "app/core/agent_controller.h"
#include "app/core/auth_controller.h"
#include "app/features/auth/splash_screen.h"
#include "app/router.h"
#include "await.h"
#include "fake_platform.h"
#include "shell_fixture.h"
#include "snapshot.h"
#include "test_registry.h"

#include <QPushButton>
#include <QApplication>
#include <QTest>

namespace {

// The session state the rule is given.
enum class SessionCase { Loading, Failed, Retrying, SignedOut, SignedIn, RefreshingSession, FailedWithSession };
// The support agent's state: none at all, or one of these.
enum class AgentCase { NoState, Nobody, Loading, SignedIn, ReloadingAgent, Failed };

std::exception_ptr routeFailure() { return std::make_exception_ptr(kit::UserError(QStringLiteral("Down."))); }

// Each call wraps a new UserError in its own exception_ptr, so every failed or retrying state
// below carries a separate error object with the same text.
router::SessionState sessionFor(SessionCase c) {
    // One session, with user name "Ada", is shared by the signed-in, refreshing and
    // failed-with-session cases, so those rows differ only in the state's flags.
    Session session;
    session.user.name = QStringLiteral("Ada");
    using V = router::SessionState;
    switch (c) {
    case SessionCase::Loading: return V::loading();
    case SessionCase::Failed: return V::error(routeFailure());
    case SessionCase::Retrying: return V::loading().withError(routeFailure(), true);
    // Data holding nullopt means "known to be signed out", which the rule treats differently from
    // loading, where nothing is known yet.
    case SessionCase::SignedOut: return V::data(std::nullopt);
    case SessionCase::SignedIn: return V::data(session);
    case SessionCase::RefreshingSession: return V::data(session).asLoading();
    case SessionCase::FailedWithSession: return V::data(session).withError(routeFailure());
    }
    // Reached only for a value outside the enumerators; returning loading keeps the function
    // defined for every input.
    return V::loading();
}

// NoState and Nobody build the same empty state here. rule() tells them apart by passing a null
// pointer for NoState instead of this state's address.
router::AgentState agentFor(AgentCase c) {
    const Agent agent{3, QStringLiteral("Sam"), QStringLiteral("sam@example.com")};
    using V = router::AgentState;
    switch (c) {
    case AgentCase::NoState:
    case AgentCase::Nobody: return V::data(std::nullopt);
    case AgentCase::Loading: return V::loading();
    case AgentCase::SignedIn: return V::data(agent);
    case AgentCase::ReloadingAgent: return V::data(agent).asLoading();
    case AgentCase::Failed: return V::error(routeFailure());
    }
    return V::loading();
}

}  // namespace

// These declarations let QTest::addColumn and QFETCH carry the two enums in data rows.
Q_DECLARE_METATYPE(SessionCase)
Q_DECLARE_METATYPE(AgentCase)

class RedirectRuleTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives whether the splash time is over, the session and agent cases, the current
    // location and the expected target. An empty target means the rule returns no redirect.
    void rule_data() {
        QTest::addColumn<bool>("splashDone");
        QTest::addColumn<SessionCase>("session");
        QTest::addColumn<AgentCase>("agent");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");  // empty: stay
        using S = SessionCase;
        using A = AgentCase;
        // A null QString, matched by rule() through value_or(QString()), so a nullopt result
        // compares equal to it.
        const QString stay;
        // The splash time holds everything, even a valid session.
        QTest::newRow("splash time, signed in, at /") << false << S::SignedIn << A::Nobody << "/" << "/splash";
        // The splash itself is already the target, so the rule leaves it where it is instead of
        // redirecting to itself.
        QTest::newRow("splash time, at /splash") << false << S::SignedIn << A::Nobody << "/splash" << stay;
        QTest::newRow("splash time, agent area") << false << S::SignedOut << A::SignedIn << "/agent" << "/splash";
        // An unsettled start-up holds the splash.
        QTest::newRow("session loading") << true << S::Loading << A::Nobody << "/login" << "/splash";
        // A failed session stays on /splash because that page shows the failure; anywhere else is
        // sent back there.
        QTest::newRow("session failed, at /splash") << true << S::Failed << A::Nobody << "/splash" << stay;
        QTest::newRow("session failed, elsewhere") << true << S::Failed << A::Nobody << "/pos" << "/splash";
        QTest::newRow("session retrying") << true << S::Retrying << A::Nobody << "/" << "/splash";
        QTest::newRow("agent loading") << true << S::SignedOut << A::Loading << "/login" << "/splash";
        QTest::newRow("agent loading, signed in") << true << S::SignedIn << A::Loading << "/pos" << "/splash";
        // A state that still holds an earlier value counts as holding it.
        QTest::newRow("session refreshing") << true << S::RefreshingSession << A::Nobody << "/splash" << "/";
        // The error sits beside an earlier session, so the user counts as signed in and a business
        // page is kept.
        QTest::newRow("session failed with an earlier one") << true << S::FailedWithSession << A::Nobody << "/pos" << stay;
        // A reloading agent still holds its earlier value, so it outranks the signed-out session
        // and /login is sent to the inbox.
        QTest::newRow("agent reloading") << true << S::SignedOut << A::ReloadingAgent << "/login" << "/agent";
        // Signed out.
        QTest::newRow("signed out at /login") << true << S::SignedOut << A::Nobody << "/login" << stay;
        QTest::newRow("signed out at /agent/login") << true << S::SignedOut << A::Nobody << "/agent/login" << stay;
        QTest::newRow("signed out at /notifications") << true << S::SignedOut << A::Nobody << "/notifications" << "/login";
        QTest::newRow("signed out at /splash") << true << S::SignedOut << A::Nobody << "/splash" << "/login";
        QTest::newRow("signed out at /agent") << true << S::SignedOut << A::Nobody << "/agent" << "/login";
        // A failed agent state counts as no agent, so a signed-out user ends on /login rather than
        // the splash.
        QTest::newRow("signed out, agent failed") << true << S::SignedOut << A::Failed << "/" << "/login";
        // A signed-in support agent wins over a business session.
        QTest::newRow("agent at /") << true << S::SignedIn << A::SignedIn << "/" << "/agent";
        QTest::newRow("agent at a conversation") << true << S::SignedOut << A::SignedIn << "/agent/c/12" << stay;
        QTest::newRow("agent at the inbox") << true << S::SignedOut << A::SignedIn << "/agent" << stay;
        // A signed-in agent has no use for the agent sign-in page and is sent to the inbox.
        QTest::newRow("agent at /agent/login") << true << S::SignedOut << A::SignedIn << "/agent/login" << "/agent";
        // A failed session is checked before the agent wins, so even a signed-in agent is held on
        // the splash.
        QTest::newRow("agent, session failed") << true << S::Failed << A::SignedIn << "/agent" << "/splash";
        // A business session.
        QTest::newRow("signed in at /login") << true << S::SignedIn << A::Nobody << "/login" << "/";
        QTest::newRow("signed in at /splash") << true << S::SignedIn << A::Nobody << "/splash" << "/";
        // Without an agent, the agent sign-in page is no place for a business session, which goes
        // to the dashboard.
        QTest::newRow("signed in at /agent/login") << true << S::SignedIn << A::Nobody << "/agent/login" << "/";
        QTest::newRow("signed in at /pos") << true << S::SignedIn << A::Nobody << "/pos" << stay;
        QTest::newRow("signed in at /notifications") << true << S::SignedIn << A::Nobody << "/notifications" << stay;
        // NoState passes a null agent pointer, and the rule gives the same answer as for Nobody.
        QTest::newRow("signed in, no agent state") << true << S::SignedIn << A::NoState << "/login" << "/";
    }
    void rule() {
        QFETCH(bool, splashDone);
        QFETCH(SessionCase, session);
        QFETCH(AgentCase, agent);
        QFETCH(QString, location);
        QFETCH(QString, expected);
        const auto agentState = agentFor(agent);
        // agentState is a local that outlives this call, so its address stays valid while
        // authRedirect reads it.
        const auto to = router::authRedirect(sessionFor(session), location, agent == AgentCase::NoState ? nullptr : &agentState,
                                             splashDone);
        QCOMPARE(to.value_or(QString()), expected);
    }

    // The route table: what each path builds; a conversation's id must be an integer.
    void routeTable_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("inShell");
        QTest::newRow("/") << "/" << "DashboardScreen" << true;
        QTest::newRow("/pos") << "/pos" << "PosScreen" << true;
        QTest::newRow("/sales") << "/sales" << "SalesScreen" << true;
        QTest::newRow("/stock") << "/stock" << "InventoryScreen" << true;
        QTest::newRow("/approvals") << "/approvals" << "ApprovalsScreen" << true;
        QTest::newRow("/more") << "/more" << "MoreScreen" << true;
        QTest::newRow("/notifications") << "/notifications" << "NotificationsScreen" << false;
        QTest::newRow("conversation") << "/agent/c/12" << "AgentConversationScreen" << false;
        QTest::newRow("conversation without a number") << "/agent/c/x" << "kitRouteError" << false;
    }
    void routeTable() {
        QFETCH(QString, path);
        QFETCH(QString, page);
        QFETCH(bool, inShell);
        // The marker skips the splash time, so reachHome() can succeed without advancing the fake
        // clock.
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        s.signedIn();
        s.start();
        QVERIFY(s.reachHome());
        s.app->router()->go(path);
        // The location keeps the path as asked, even for the non-numeric conversation that shows
        // the error page.
        QCOMPARE(s.location(), path);
        QCOMPARE(s.pageName(), page);
        QCOMPARE(s.shell() != nullptr, inShell);
    }
};

class SplashTest : public QObject {
    Q_OBJECT
private slots:
    // Every location waits on the splash for 2.5 s, even with the session there at once.
    void splashStaysItsTime() {
        // Without a TestRunMarker the real splash time applies, which this test measures with the
        // fake clock.
        shell_test::ShellApp s;
        s.signedIn();
        s.start();
        QVERIFY(s.freshSession());
        QCOMPARE(s.location(), QStringLiteral("/splash"));
        // Navigation during the splash time is redirected straight back to /splash.
        s.app->router()->go(QStringLiteral("/pos"));
        QCOMPARE(s.location(), QStringLiteral("/splash"));
        // One millisecond short of kSplashMs, the page must still be the splash; pending deletions
        // are flushed first so a replaced page cannot be read.
        s.f.clock.advance(splash_screen::kSplashMs - 1);
        shell_test::flushDeletes();
        QCOMPARE(s.location(), QStringLiteral("/splash"));
        QCOMPARE(s.pageName(), QStringLiteral("SplashScreen"));
        // The last millisecond ends the splash time, and the signed-in session sends the app to
        // the dashboard at "/".
        s.f.clock.advance(1);
        QVERIFY(s.reach(QStringLiteral("/")));
        QVERIFY(s.shell());
        QCOMPARE(s.pageName(), QStringLiteral("DashboardScreen"));
    }

    void testRunsSkipTheSplashTime() {
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        s.signedIn();
        s.start();
        QVERIFY(s.reachHome());
        // The clock never moved, which proves the marker removes the splash wait entirely.
        QCOMPARE(s.f.clock.elapsedMs(), 0);
    }

    // The first load fails without a cache: the splash shows the failure and "Try again" builds the
    // session anew; the container's own retry gets there too once the service answers.
    void failedFirstLoadShowsTheError() {
        shell_test::TestRunMarker marker;
        shell_test::ShellApp s;
        // No earlier sign-in means there is no cached session to fall back on, so the failed "me"
        // request leaves nothing to show but the error.
        s.f.signedInBefore(false);
        const boost::json::object down{{"message", "Down for maintenance."}};
        s.f.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(500, down));
        s.start({800, 600});
        auto* splash = qobject_cast<SplashScreen*>(s.page());
        QVERIFY(splash);
        QVERIFY(s.f.waitFor([&] { return splash->errorView() != nullptr; }));
        QCOMPARE(splash->errorView()->message(), QStringLiteral("Down for maintenance."));
        QCOMPARE(s.location(), QStringLiteral("/splash"));
        // Exactly one request so far, showing that the splash did not retry on its own before "Try
        // again".
        QCOMPARE(s.f.service.count("GET", QStringLiteral("me")), 1);
        kit_test::snapshot(s.app.get(), {800, 600}, QStringLiteral("shell_splash_error"));

        // A QPointer, so the later comparison stays sound if this first error view is deleted; a
        // different view proves a second failure was shown.
        QPointer<ErrorView> first = splash->errorView();
        QVERIFY(kit_test::press(s.app.get(), QStringLiteral("Try again")));
        QVERIFY(s.f.waitFor([&] { return s.f.service.count("GET", QStringLiteral("me")) == 2; }));
        // Failed again: the splash shows the new failure while the container retries.
        QVERIFY(s.f.waitFor([&] { return splash->errorView() && splash->errorView() != first; }));
        QVERIFY(s.f.authState().hasError());
        QCOMPARE(s.location(), QStringLiteral("/splash"));

        // The failing answer is removed before the success is registered, so the next "me" request
        // gets the 200.
        s.f.service.clear("GET", QStringLiteral("me"));
        s.f.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, kit_test::meAnswer("Ada", 1)));
        s.f.clock.advance(200);  // the container's retry
        // Once the session loads, the marker has already skipped the splash time, and the rule
        // moves the app to the dashboard.
        QVERIFY(s.reach(QStringLiteral("/")));
    }
};

class EntryTest : public QObject {
    Q_OBJECT
private slots:
    // A first run: nothing stored, the service at the saved address; the splash gives way to the
    // sign-in page.
    void freshStartEndsOnSignIn() {
        // The app is built as the entry point builds it: real AppStorage over fake preferences and
        // a fake secure store, pointed at the fake service.
        shell_test::useBundleData();
        kit_test::FakeClock clock;
        kit_test::FakeService service;
        auto storage = std::make_shared<AppStorage>(std::make_shared<kit_test::FakePreferences>(),
                                                    std::make_shared<kit_test::FakeSecureStore>());
        // The address is stored and awaited before start(), so the app reads it at launch.
        kit_test::await(storage->setServerUrl(service.url()));
        std::unique_ptr<MoxaluneApp> app(moxalune_app::start(storage));
        app->resize(900, 640);
        app->show();
        app->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        QVERIFY(QTest::qWaitForWindowActive(app.get()));
        QCOMPARE(app->router()->location().path, QStringLiteral("/splash"));
        // Platform settings are fetched once during the splash, while "me" is never asked, as the
        // check further down confirms, because nothing is stored.
        QVERIFY(kit_test::pumpUntil([&] { return service.count("GET", QStringLiteral("config")) == 1; }));
        // No marker here, so the full splash time must pass before the sign-in page can appear.
        clock.advance(splash_screen::kSplashMs);
        QVERIFY(kit_test::pumpUntil([&] { return app->router()->location().path == QStringLiteral("/login"); }));
        QVERIFY(qobject_cast<LoginScreen*>(app->host()->top()));
        // The keyboard starts in the login field, and that field is what assistive technology is
        // told has the focus.
        QVERIFY(kit_test::pumpUntil([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"loginField"; }));
        QAccessibleInterface* focused = kit_test::reportedFocus(app.get());
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name), QStringLiteral("Email or phone number"));
        // Exactly one element in the accessibility tree reports focus, and it is the login field.
        QCOMPARE(kit_test::focusedInTree(app.get()), QList<QAccessibleInterface*>{focused});
        QCOMPARE(service.count("GET", QStringLiteral("me")), 0);
        QCOMPARE(app->title(), QStringLiteral("Moxalune"));
        QCOMPARE(app->window()->windowTitle(), QString());  // the program titles its own window
        // The support team's way in leads to the agent's sign-in page.
        QVERIFY(kit_test::press(app.get(), QStringLiteral("Support team sign-in")));
        QVERIFY(kit_test::pumpUntil([&] { return app->router()->location().path == QStringLiteral("/agent/login"); }));
        // The app is destroyed before deletions are flushed, so its deferred deletions run inside
        // this test.
        app.reset();
        shell_test::flushDeletes();
    }
};

MOXA_TEST(RedirectRuleTest);
MOXA_TEST(SplashTest);
MOXA_TEST(EntryTest);
#include "tst_routes.moc"
