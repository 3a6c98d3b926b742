/*
 * Drives the dashboard provider against the fixture's service and checks five behaviours. The
 * query provider's period and branch become request parameters. Session changes reload only when
 * the active branch or sign-in changes. An unwatched provider is dropped but its query is kept. A
 * superseded build's answer is discarded. A failed load is held as an error and retried once the
 * clock advances. Each test registers its dashboard answers, calls signInAndWatch, changes the
 * query through the container's notifier, and polls with loaded or waitFor until the provider's
 * state matches.
 */
#include "app/models/dashboard_provider.h"
#include "app_fixture.h"
#include "await.h"
#include "test_registry.h"

#include <QTest>

using kit_test::Answer;

class DashboardProviderTest : public QObject {
    Q_OBJECT
private slots:
    void queryBecomesTheParameters();
    void onlyTheActiveBranchOfTheSessionRebuilds();
    void droppedWhenNothingWatches();
    void latestBuildWins();
    void failureIsHeldAndRetried();
};

namespace {

// Builds a dashboard answer carrying only an overview label; tests put what the request carried
// into that label, so the loaded state shows which request it came from.
boost::json::object dashboardAnswer(const char* label) {
    return {{"overview", {{"label", label}}}};
}

// Adds to the app fixture a live subscription to the dashboard provider and a log of every state
// it delivered; the subscription is what keeps the provider alive, so cancelling it lets the
// container drop it.
struct Fixture : kit_test::AppFixture {
    using State = kit::AsyncValue<DashboardData>;
    kit::Subscription watching;
    // Every delivered state in order, loading and error states included; latestBuildWins checks
    // that no data state here ever carried the superseded label.
    std::vector<State> seen;

    // Waits until the me answer has filled the session before listening, so the first dashboard
    // build sees the signed-in user; dashboard answers must already be registered by then.
    void signInAndWatch() {
        signedInBefore(true);
        service.on("GET", QStringLiteral("me"), Answer::json(200, kit_test::meAnswer("Ada", 1)));
        start();
        QVERIFY(waitFor([&] { return session() && session()->user.name == QStringLiteral("Ada"); }));
        watching = container->listen(dashboard_provider::dashboardProvider, [this](const State& s) { seen.push_back(s); });
    }
    State dashboard() { return container->read(dashboard_provider::dashboardProvider); }
    // Polls until the provider holds data whose overview label equals the given text; a missing
    // overview, a loading state or an error keeps it waiting, and it returns false if waitFor
    // gives up.
    bool loaded(const char* label) {
        return waitFor([&] {
            auto d = dashboard();
            return d.isData() && d.requireValue().overview && d.requireValue().overview->label == QString::fromUtf8(label);
        });
    }
    // Counts GET requests on the dashboard route, the measure of whether a change triggered a
    // reload.
    int requests() { return service.count("GET", QStringLiteral("dashboard")); }
};

}  // namespace

void DashboardProviderTest::queryBecomesTheParameters() {
    Fixture f;
    // Echoes the request back as the label "period/branch", so loaded("today/3") proves both were
    // sent; an absent branch reads as an empty string, hence "today/".
    f.service.on("GET", QStringLiteral("dashboard"), [](const kit_test::Request& r) {
        return Answer::json(200, dashboardAnswer((r.queryValue("period") + u'/' + r.queryValue("branch")).toUtf8().constData()));
    });
    f.signInAndWatch();
    QVERIFY(f.loaded("today/"));
    QVERIFY(f.service.last().queryValue("branch").isNull());  // no "branch" parameter at all
    f.container->notifier(dashboard_provider::dashboardQueryProvider).setBranch(3);
    QVERIFY(f.loaded("today/3"));
    f.container->notifier(dashboard_provider::dashboardQueryProvider).setPeriod(QStringLiteral("week"));
    QVERIFY(f.loaded("week/3"));
    f.container->notifier(dashboard_provider::dashboardQueryProvider).setBranch(std::nullopt);
    QVERIFY(f.loaded("week/"));
    // One request per distinct query: the first load plus three query changes makes 4, and any
    // extra rebuild would raise the count.
    QCOMPARE(f.requests(), 4);
}

void DashboardProviderTest::onlyTheActiveBranchOfTheSessionRebuilds() {
    Fixture f;
    f.service.on("GET", QStringLiteral("dashboard"), Answer::json(200, dashboardAnswer("x")));
    f.signInAndWatch();
    QVERIFY(f.loaded("x"));
    QCOMPARE(f.requests(), 1);

    // A fresh session in the same branch (another name): no reload.
    f.service.clear("GET", QStringLiteral("me"));
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, kit_test::meAnswer("Ada Obi", 1)));
    kit_test::await(f.auth().refresh());
    // settle lets any rebuild the refresh might have started run before the count is checked, so
    // an unwanted reload would show up here.
    kit_test::settle();
    QCOMPARE(f.requests(), 1);

    // Another active branch: reload, in that branch.
    f.service.clear("GET", QStringLiteral("me"));
    f.service.on("GET", QStringLiteral("me"), Answer::json(200, kit_test::meAnswer("Ada Obi", 2)));
    kit_test::await(f.auth().switchBranch(2));
    // The branch switch must trigger exactly one reload, and that request is sent for branch 2, as
    // its X-Branch-Id header shows.
    QVERIFY(f.waitFor([&] { return f.requests() == 2; }));
    QCOMPARE(f.service.last().header("X-Branch-Id"), QByteArray("2"));

    // Signing out counts as a change.
    f.service.on("POST", QStringLiteral("auth/logout"), Answer::empty(204));
    kit_test::await(f.auth().logout());
    QVERIFY(f.waitFor([&] { return f.requests() == 3; }));
}

void DashboardProviderTest::droppedWhenNothingWatches() {
    Fixture f;
    f.service.on("GET", QStringLiteral("dashboard"), Answer::json(200, dashboardAnswer("x")));
    f.signInAndWatch();
    QVERIFY(f.loaded("x"));
    // The period changes while still watched, so the query provider holds "month" when the
    // dashboard is dropped; the last check proves the query outlived the dashboard.
    f.container->notifier(dashboard_provider::dashboardQueryProvider).setPeriod(QStringLiteral("month"));
    f.watching.cancel();
    kit_test::settle();
    // With its only listener cancelled and events settled, the container no longer holds a
    // dashboard provider.
    QVERIFY(!f.container->exists(dashboard_provider::dashboardProvider));
    const int before = f.requests();
    // Listening again rebuilds from scratch: exactly one new request, sent with the kept period.
    f.watching = f.container->listen(dashboard_provider::dashboardProvider, [](const auto&) {});
    QVERIFY(f.loaded("x"));  // coming back loads again, with the query kept
    QCOMPARE(f.requests(), before + 1);
    QCOMPARE(f.service.last().queryValue("period"), QStringLiteral("month"));
}

void DashboardProviderTest::latestBuildWins() {
    Fixture f;
    // A hold that parks the "today" request until released, letting its answer arrive after the
    // "week" one.
    auto slow = kit_test::Hold::make();
    f.service.on("GET", QStringLiteral("dashboard"), [&](const kit_test::Request& r) {
        if (r.queryValue("period") == QStringLiteral("today")) return Answer::json(200, dashboardAnswer("slow")).heldBy(slow);
        return Answer::json(200, dashboardAnswer("fast"));
    });
    f.signInAndWatch();
    // Waits until the slow request has reached the service before the query changes, so the two
    // builds really overlap.
    QVERIFY(slow->waitForRequest());
    f.container->notifier(dashboard_provider::dashboardQueryProvider).setPeriod(QStringLiteral("week"));
    QVERIFY(f.loaded("fast"));
    slow->release();  // the superseded answer arrives last and is dropped
    QVERIFY(f.waitForAnswers());
    // Both the current state and every state ever delivered read "fast": the late answer never
    // surfaced, not even briefly.
    QCOMPARE(f.dashboard().requireValue().overview->label, QStringLiteral("fast"));
    for (const auto& s : f.seen)
        if (s.isData()) QCOMPARE(s.requireValue().overview->label, QStringLiteral("fast"));
}

void DashboardProviderTest::failureIsHeldAndRetried() {
    Fixture f;
    // Two answers on one route: the test expects the first request to get the 500 and the retry to
    // get the 200.
    f.service.on("GET", QStringLiteral("dashboard"), Answer::json(500, boost::json::object{{"message", "Down for a moment."}}));
    f.service.on("GET", QStringLiteral("dashboard"), Answer::json(200, dashboardAnswer("back")));
    f.signInAndWatch();
    QVERIFY(f.waitFor([&] { return f.dashboard().hasError(); }));
    // The held error's text is the service's message field.
    QCOMPARE(f.dashboard().errorText(), QStringLiteral("Down for a moment."));
    // Advancing the fixture's clock by 200 is enough for the held error to be retried, and the
    // retry loads the second answer.
    f.clock.advance(200);
    QVERIFY(f.loaded("back"));
}

MOXA_TEST(DashboardProviderTest);
#include "tst_dashboard_provider.moc"
