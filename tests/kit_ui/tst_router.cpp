/*
 * Tests a path router against a small app's route table: how locations match patterns, how a
 * start-up redirect rule reacts to app state, and how shell routes, pushes and error pages behave.
 * Each test builds a Screen, makes a Router from appConfig and attaches it to the screen's overlay
 * host before navigating. The redirect lambda holds a pointer to a local AppState, so a test
 * changes that state and then calls go, push, refresh or bumps a RefreshCounter to have the rule
 * read it again. Pages are named after their path, so a test can check the shown page by
 * objectName.
 */
#include "await.h"
#include "fake_clock.h"
#include "test_registry.h"
#include "ui_fixture.h"

#include "kit/nav/router.h"

#include <QPointer>
#include <QTest>

using kit::RouteMatch;
using kit::Router;
using kit_ui_test::Page;
using kit_ui_test::Screen;
using kit_ui_test::TestShell;

namespace {

// Loading and Failed both leave startRule unsettled, so either one keeps the app on the splash
// page.
enum class Session { Loading, Failed, SignedOut, SignedIn };
enum class Agent { Absent, Loading, SignedIn };

// What the start-up rule reads: whether the splash time is over, the session, the support agent.
struct AppState {
    bool splashDone = false;
    Session session = Session::Loading;
    Agent agent = Agent::Absent;
};

// A rule shaped like the application's: splash until settled, then sign-in, the agent console or
// the home shell.
std::optional<QString> startRule(const AppState& s, const RouteMatch& m) {
    const QString at = m.path;
    // True for "/agent" and anything starting with it, such as "/agent/c/3", except the agent
    // sign-in page.
    const bool agentArea = at.startsWith(QStringLiteral("/agent")) && at != QStringLiteral("/agent/login");
    // The rule only moves past the splash once all three are settled: the splash time is over, the
    // session is neither loading nor failed, and the agent is not loading.
    const bool settled = s.splashDone && s.session != Session::Loading && s.session != Session::Failed &&
                         s.agent != Agent::Loading;
    // nullopt means stay where you are; any other value is the location to go to. Unsettled,
    // "/splash" stays and every other place goes to "/splash".
    if (!settled) return at == QStringLiteral("/splash") ? std::nullopt : std::optional<QString>(QStringLiteral("/splash"));
    // A signed-in agent is checked before the session, so it wins even over a signed-out session:
    // "/agent/c/3" stays, "/" goes to "/agent".
    if (s.agent == Agent::SignedIn) return agentArea ? std::nullopt : std::optional<QString>(QStringLiteral("/agent"));
    if (s.session == Session::SignedOut) {
        // Signed out, both sign-in pages are allowed; every other location, such as
        // "/notifications", goes to "/login".
        if (at == QStringLiteral("/login") || at == QStringLiteral("/agent/login")) return std::nullopt;
        return QStringLiteral("/login");
    }
    // Signed in with no agent, the splash and both sign-in pages send you home. Any other place,
    // such as a tab or "/notifications", stays.
    if (at == QStringLiteral("/splash") || at == QStringLiteral("/login") || at == QStringLiteral("/agent/login"))
        return QStringLiteral("/");
    return std::nullopt;
}

// The route table of a small app: pages name themselves after their path; ":id" shows in the title.
kit::RouterConfig appConfig(AppState* state) {
    // One factory serves every route. The page's objectName is the matched path, which the tests
    // compare to the expected location through topPage.
    auto page = [](const RouteMatch& m) -> QWidget* {
        auto* p = new Page(m.path);
        // For "/agent/c/12" the title reads "id 12"; pushAnswersWhenThePageCloses checks this text
        // for id 9.
        if (m.params.contains(QStringLiteral("id"))) p->title->setText(QStringLiteral("id ") + m.param(QStringLiteral("id")));
        return p;
    };
    kit::RouterConfig config;
    // Where the router starts on attach. refreshReRunsTheRule checks it is still "/splash" while
    // the state is unsettled.
    config.initialLocation = QStringLiteral("/splash");
    // The last entry is a shell route: its four child pages are shown inside one TestShell. A
    // match for any of them has m.shell >= 0, which the matching test checks.
    config.routes = {
        kit::Route{QStringLiteral("/splash"), page},
        kit::Route{QStringLiteral("/login"), page},
        kit::Route{QStringLiteral("/notifications"), page},
        kit::Route{QStringLiteral("/agent/login"), page},
        kit::Route{QStringLiteral("/agent"), page},
        kit::Route{QStringLiteral("/agent/c/:id"), page},
        kit::ShellRoute{[](const RouteMatch&) { return new TestShell; },
                        {kit::Route{QStringLiteral("/"), page}, kit::Route{QStringLiteral("/pos"), page},
                         kit::Route{QStringLiteral("/sales"), page}, kit::Route{QStringLiteral("/more"), page}}},
    };
    // With a null state there is no redirect, so the matching tests see the raw table. Capturing
    // the pointer means later changes to the state are seen each time the rule runs.
    if (state) config.redirect = [state](const RouteMatch& m) { return startRule(*state, m); };
    return config;
}

// Goes one level into a shell so tests see the page actually shown and not the shell that holds
// it.
QWidget* topPage(kit::Navigator* nav) {
    QWidget* top = nav->top();
    if (auto* shell = qobject_cast<kit::Shell*>(top)) return shell->navigator()->top();
    return top;
}

}  // namespace

// Lets QTest data columns and QFETCH use these enum types.
Q_DECLARE_METATYPE(Session)
Q_DECLARE_METATYPE(Agent)

class RouterTest : public QObject {
    Q_OBJECT
private slots:
    // An empty pattern means no route matched. The path keeps the raw text while the ":id"
    // parameter is decoded ("a%20b" gives "a b"). A trailing slash is dropped ("/pos/" matches
    // "/pos"), the query after "?" is kept apart, and an empty location is the root.
    void matching_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("query");
        QTest::newRow("plain") << "/login" << "/login" << "/login" << "" << "";
        QTest::newRow("parameter") << "/agent/c/12" << "/agent/c/:id" << "/agent/c/12" << "12" << "";
        QTest::newRow("parameter is decoded") << "/agent/c/a%20b" << "/agent/c/:id" << "/agent/c/a%20b" << "a b" << "";
        QTest::newRow("literal beats parameter by order") << "/agent/login" << "/agent/login" << "/agent/login" << "" << "";
        QTest::newRow("trailing slash") << "/pos/" << "/pos" << "/pos" << "" << "";
        QTest::newRow("query kept apart") << "/sales?from=2026-01-01" << "/sales" << "/sales" << "" << "from=2026-01-01";
        QTest::newRow("empty is the root") << "" << "/" << "/" << "" << "";
        // A pattern must match segment for segment and with the same case: "/agent/c" lacks the
        // ":id" segment, "/agent/c/1/x" has one too many, and "/POS" is not "/pos".
        QTest::newRow("missing parameter") << "/agent/c" << "" << "/agent/c" << "" << "";
        QTest::newRow("one segment too many") << "/agent/c/1/x" << "" << "/agent/c/1/x" << "" << "";
        QTest::newRow("unknown") << "/nowhere" << "" << "/nowhere" << "" << "";
        QTest::newRow("case matters") << "/POS" << "" << "/POS" << "" << "";
    }
    void matching() {
        QFETCH(QString, location);
        QFETCH(QString, pattern);
        QFETCH(QString, path);
        QFETCH(QString, id);
        QFETCH(QString, query);
        // Built without a state, so no redirect changes what match returns.
        Router router(appConfig(nullptr));
        const RouteMatch m = router.match(location);
        QCOMPARE(m.pattern, pattern);
        QCOMPARE(m.path, path);
        QCOMPARE(m.param(QStringLiteral("id")), id);
        QCOMPARE(m.query, query);
        // matched() holds exactly when a pattern was found. Only the four shell children report a
        // shell index.
        QCOMPARE(m.matched(), !pattern.isEmpty());
        QCOMPARE(m.shell >= 0, QStringList({"/", "/pos", "/sales", "/more"}).contains(pattern));
    }

    // The expected value is where go ends up after the rule has been applied to the requested
    // location.
    void redirectRule_data() {
        QTest::addColumn<bool>("splashDone");
        QTest::addColumn<Session>("session");
        QTest::addColumn<Agent>("agent");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");
        QTest::newRow("splash time holds even a session") << false << Session::SignedIn << Agent::Absent << "/pos" << "/splash";
        QTest::newRow("session loading") << true << Session::Loading << Agent::Absent << "/" << "/splash";
        QTest::newRow("session failed keeps the splash") << true << Session::Failed << Agent::Absent << "/splash" << "/splash";
        QTest::newRow("agent loading") << true << Session::SignedIn << Agent::Loading << "/pos" << "/splash";
        QTest::newRow("signed out at agent login stays") << true << Session::SignedOut << Agent::Absent << "/agent/login" << "/agent/login";
        QTest::newRow("signed out elsewhere signs in") << true << Session::SignedOut << Agent::Absent << "/notifications" << "/login";
        QTest::newRow("agent wins over a session") << true << Session::SignedIn << Agent::SignedIn << "/" << "/agent";
        QTest::newRow("agent in a conversation stays") << true << Session::SignedOut << Agent::SignedIn << "/agent/c/3" << "/agent/c/3";
        QTest::newRow("signed in from login goes home") << true << Session::SignedIn << Agent::Absent << "/login" << "/";
        QTest::newRow("signed in at a tab stays") << true << Session::SignedIn << Agent::Absent << "/pos" << "/pos";
        QTest::newRow("chain: splash to home") << true << Session::SignedIn << Agent::Absent << "/splash" << "/";
    }
    void redirectRule() {
        QFETCH(bool, splashDone);
        QFETCH(Session, session);
        QFETCH(Agent, agent);
        QFETCH(QString, location);
        QFETCH(QString, expected);
        // Aggregate initialisation in field order: splashDone, session, agent.
        AppState state{splashDone, session, agent};
        Screen screen;
        Router router(appConfig(&state));
        // Attaching comes first, so go has a host to build pages in.
        router.attach(screen.host());
        router.go(location);
        // Both the reported location and the page built for it must be the redirect target, not
        // the requested place.
        QCOMPARE(router.location().uri(), expected);
        QCOMPARE(topPage(screen.host())->objectName(), expected);
    }

    // A default AppState is unsettled, so attaching lands on "/splash".
    void refreshReRunsTheRule() {
        AppState state;
        Screen screen;
        kit::RefreshCounter counter;
        Router router(appConfig(&state));
        router.refreshOn(&counter);
        router.attach(screen.host());
        QCOMPARE(router.location().path, QStringLiteral("/splash"));

        struct Step {
            std::function<void()> change;
            QString expected;
        };
        const std::vector<Step> steps = {
            {[&] { state.splashDone = true; }, "/splash"},  // the session still loads
            {[&] { state.session = Session::SignedIn; }, "/"},
            {[&] { state.session = Session::SignedOut; }, "/login"},
            {[&] { state.agent = Agent::SignedIn; }, "/agent"},
            {[&] { state.agent = Agent::Absent; }, "/login"},
        };
        // Each step changes the state, shows that nothing happens without a signal from the
        // source, then bumps the counter twice and checks the rule ran once, on a later event-loop
        // turn.
        for (const auto& step : steps) {
            const QString before = router.location().path;
            step.change();
            kit_test::settle();
            // Changing the state alone does not run the rule, even after pending events are
            // handled.
            QCOMPARE(router.location().path, before);  // nothing moves until the source fires
            counter.bump();
            counter.bump();  // runs the rule once, on the next turn of the loop
            // Right after the bumps the location has not moved yet; it moves once settle lets the
            // event loop turn.
            QCOMPARE(router.location().path, before);
            kit_test::settle();
            QCOMPARE(router.location().path, step.expected);
            QCOMPARE(topPage(screen.host())->objectName(), step.expected);
        }
        // Five steps with two bumps each give 10.
        QCOMPARE(counter.value(), 10);
        // Any hook may ask too.
        state.session = Session::SignedIn;
        // A direct refresh() with no counter bump. The test settles the event loop before checking
        // that "/" was reached.
        router.refresh();
        kit_test::settle();
        QCOMPARE(router.location().path, QStringLiteral("/"));
    }

    void shellSwapsItsPageWithoutAnimation() {
        // Animations are held still, so every page change in this test takes effect at once.
        kit_test::FakeClock clock;  // holds every animation still: what moves, moves at once
        AppState state{true, Session::SignedIn, Agent::Absent};
        Screen screen;
        Router router(appConfig(&state));
        router.attach(screen.host());
        router.go(QStringLiteral("/"));
        // QPointer goes null once the widget is deleted, which lets the test see when the shell
        // and the home page are gone.
        QPointer<TestShell> shell = qobject_cast<TestShell*>(screen.host()->top());
        QVERIFY(shell);
        QPointer<QWidget> home = shell->navigator()->top();
        QCOMPARE(home->objectName(), QStringLiteral("/"));

        // A page pushed inside the shell, then a tab: the shell stays, its stack is replaced.
        auto* pushed = new Page(QStringLiteral("detail"));
        // Navigator::of finds the navigator that holds home, which is the shell's, so the push
        // goes inside the shell and its depth becomes 2.
        kit::Navigator::of(home)->push(pushed, kit::Transition::None);
        QCOMPARE(shell->navigator()->depth(), 2);
        // Going to another shell route keeps the same shell widget. Its stack is reset to the
        // single new page, which fills the navigator's area and is visible.
        router.go(QStringLiteral("/pos"));
        QCOMPARE(screen.host()->top(), shell.data());
        QCOMPARE(shell->navigator()->depth(), 1);
        QWidget* pos = shell->navigator()->top();
        QCOMPARE(pos->objectName(), QStringLiteral("/pos"));
        QCOMPARE(pos->geometry(), shell->navigator()->rect());
        QVERIFY(pos->isVisible());
        // The old home page only disappears once deferred deletes are flushed, which is why home
        // is checked after this call.
        Screen::flushDeletes();
        QVERIFY(home.isNull());
        QCOMPARE(shell->location().path, QStringLiteral("/pos"));
        // The shell was told about each location once, in order, through its locationChanged
        // override.
        QCOMPARE(shell->seen, QStringList({"/", "/pos"}));

        // Going where we are drops what was pushed and keeps the page.
        shell->navigator()->push(new Page(QStringLiteral("again")), kit::Transition::None);
        // Going to the current location pops the pushed page and keeps the same "/pos" widget,
        // with no rebuild.
        router.go(QStringLiteral("/pos"));
        QCOMPARE(shell->navigator()->top(), pos);

        // Leaving the shell's routes drops the shell.
        state.session = Session::SignedOut;
        router.go(QStringLiteral("/pos"));
        QCOMPARE(router.location().path, QStringLiteral("/login"));
        Screen::flushDeletes();
        QVERIFY(shell.isNull());
    }

    // push<T> returns a task that finishes when the pushed page closes. It holds the value given
    // to pop, or nothing if no value was given.
    void pushAnswersWhenThePageCloses() {
        AppState state{true, Session::SignedIn, Agent::Absent};
        Screen screen;
        Router router(appConfig(&state));
        router.attach(screen.host());
        router.go(QStringLiteral("/more"));
        auto* shell = qobject_cast<TestShell*>(screen.host()->top());
        QVERIFY(shell);

        // A shell page pushed while the shell is on top stays inside the shell.
        auto inside = router.push<int>(QStringLiteral("/sales?range=week"));
        QCOMPARE(shell->navigator()->depth(), 2);
        QCOMPARE(router.location().uri(), QStringLiteral("/sales?range=week"));
        QCOMPARE(router.location().queryValue(QStringLiteral("range")), QStringLiteral("week"));
        QCOMPARE(shell->location().path, QStringLiteral("/sales"));

        // Another page covers the whole window.
        auto full = router.push<QString>(QStringLiteral("/agent/c/9"));
        QCOMPARE(screen.host()->depth(), 2);
        QCOMPARE(router.location().param(QStringLiteral("id")), QStringLiteral("9"));
        QCOMPARE(qobject_cast<Page*>(screen.host()->top())->title->text(), QStringLiteral("id 9"));

        // Popping with "read" finishes the full-window push with that value, and the router's
        // location goes back to the shell's "/sales".
        screen.host()->pop(QStringLiteral("read"));
        QCOMPARE(kit_test::await(std::move(full)).value_or(QString()), QStringLiteral("read"));
        QCOMPARE(router.location().path, QStringLiteral("/sales"));
        // A pop without a value leaves the int task empty. The location and the shell both go back
        // to "/more".
        shell->navigator()->pop();
        QVERIFY(!kit_test::await(std::move(inside)).has_value());
        QCOMPARE(router.location().path, QStringLiteral("/more"));
        QCOMPARE(shell->location().path, QStringLiteral("/more"));
    }

    // Settled and signed out from the start, so the redirect applies to pushes as well as to go.
    void pushIsRedirectedToo() {
        AppState state{true, Session::SignedOut, Agent::Absent};
        Screen screen;
        Router router(appConfig(&state));
        router.attach(screen.host());
        // The initial "/splash" is already redirected on attach.
        QCOMPARE(router.location().path, QStringLiteral("/login"));
        auto task = router.push(QStringLiteral("/notifications"));  // signed out: that is the sign-in page
        QCOMPARE(router.location().path, QStringLiteral("/login"));
        // The push went ahead as a second "/login" page on the host. The pop closes it so the task
        // can be awaited.
        QCOMPARE(screen.host()->depth(), 2);
        screen.host()->pop();
        kit_test::await(std::move(task));
    }

    // A local rule that bounces "/ping" and "/pong" forever shows that the router stops the loop,
    // and hops counts how often "/ping" was reached.
    void unknownPlacesShowTheErrorPage() {
        Screen screen;
        int hops = 0;
        kit::RouterConfig config = appConfig(nullptr);
        config.redirect = [&hops](const RouteMatch& m) -> std::optional<QString> {
            if (m.path == QStringLiteral("/ping")) {
                ++hops;
                return QStringLiteral("/pong");
            }
            if (m.path == QStringLiteral("/pong")) return QStringLiteral("/ping");
            return std::nullopt;
        };
        Router router(config);
        router.attach(screen.host());

        // With no matching route and no errorPage in the config, the router shows its own page,
        // named "kitRouteError".
        router.go(QStringLiteral("/nowhere"));
        QVERIFY(!router.location().matched());
        QCOMPARE(screen.host()->top()->objectName(), QStringLiteral("kitRouteError"));

        // The loop is cut off with an error beginning "Too many redirects", and fewer than 20
        // visits to "/ping".
        router.go(QStringLiteral("/ping"));  // a rule that never settles ends on the error page
        QVERIFY(!router.location().matched());
        QVERIFY(router.location().error.startsWith(QStringLiteral("Too many redirects")));
        QVERIFY(hops < 20);

        // An app's own error page.
        config.errorPage = [](const RouteMatch& m) { return new Page(QStringLiteral("lost ") + m.path); };
        Router custom(config);
        custom.attach(screen.host());
        // "/agent/c" matches nothing (the id is missing), so the app's page is shown, named after
        // the path.
        custom.go(QStringLiteral("/agent/c"));
        QCOMPARE(screen.host()->top()->objectName(), QStringLiteral("lost /agent/c"));
    }
};

MOXA_TEST(RouterTest);
#include "tst_router.moc"
