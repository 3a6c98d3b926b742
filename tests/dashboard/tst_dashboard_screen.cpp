// The dashboard over the fake service: what each pill asks for, what each role sees, the figures
// of an answer, the pages its taps open, pull to refresh and failed reloads.
#include "accessible_tree.h"
#include "app/features/home/notifications_screen.h"
#include "app/features/business/customers_screen.h"
#include "app/features/business/sale_detail_screen.h"
#include "app/features/dashboard/dashboard_screen.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/error_view.h"
#include "app/widgets/icon_badge.h"
#include "app/widgets/menu_tile.h"
#include "app/widgets/section_card.h"
#include "app/widgets/stat_card.h"
#include "dashboard_fixture.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/refresh_control.h"
#include "kit/ui/tap_card.h"
#include "test_registry.h"

#include <QAction>
#include <QPushButton>

// Each test makes its own ScreenFixture, so sign-in, router and window start fresh. initTestCase
// loads the bundle data and the light theme once for all of them.
class DashboardScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pillsAskForTheirPeriodAndBranch();
    void pillsByTheAccessibleAction();
    void cardsFollowTheRole_data();
    void cardsFollowTheRole();
    void salesRepSeesTheirOwnDay_data();
    void salesRepSeesTheirOwnDay();
    void sectionsShowTheAnswer();
    void oneBranchHidesTheBranchChoices();
    void tapsGoToTheirRoutes_data();
    void tapsGoToTheirRoutes();
    void tapsPushTheirPages();
    void approvalsNeedTheInbox();
    void failedReloadReplacesTheFigures_data();
    void failedReloadReplacesTheFigures();
    void pullKeepsTheFiguresUntilTheFreshOnesArrive();
    void pullRefreshesACachedSessionFirst();
    void barsSharesAndColumns();
    void snapshots_data();
    void snapshots();
};

namespace screen_cases {

using View = DashboardScreen::View;
using dashboard_test::ScreenFixture;
using dashboard_test::Who;

// Thirty amounts, each 1000 × ((i·7) mod 11 + 1). For example, i=1 gives 8000 and i=2 gives 4000.
// They range from 1000 to 11000 and are never zero, so every trend bar has a height.
boost::json::array thirtyAmounts() {
    boost::json::array out;
    for (int i = 1; i <= 30; ++i) out.emplace_back(1000.0 * ((i * 7) % 11 + 1));
    return out;
}

// The management view: every section of the overview, and stock alerts.
boost::json::object overviewAnswer(bool withProfit = true) {
    // change_sales 12.345 shows as "+12%" and change_orders 0 as "0.0%" in the up colour, per
    // sectionsShowTheAnswer.
    boost::json::object headline{{"net_sales", 125000.5}, {"orders", 42},     {"average", 2976.2},
                                 {"discounts", 1500},     {"returns", 2500},  {"change_sales", 12.345},
                                 {"change_orders", 0},    {"previous_label", "yesterday"}};
    // Without these keys the owner sees Discounts in place of Gross profit, Expenses and Net
    // profit (see the "owner without profit" row). net_profit −500 gives the red "-₦500.00" card
    // and change_profit −3 gives "-3.0%".
    if (withProfit) {
        headline["profit"] = 38000;
        headline["expenses"] = 12000;
        headline["net_profit"] = -500;
        headline["change_profit"] = -3;
    }
    // Several entries are deliberately partial. The second product has no name, Chidi's order
    // count 2.7 is fractional, the second approval has an empty label and a zero count, and the
    // yoghurt has no batch. sectionsShowTheAnswer checks how each of these reads.
    return {
        {"level", "executive"},
        {"period", "today"},
        {"periods", {{"today", "Today"}, {"week", "This week"}, {"month", "This month"}}},
        {"overview",
         {{"label", "Today"},
          {"headline", headline},
          {"trend", {{"labels", boost::json::array{}}, {"sales", thirtyAmounts()}}},
          {"branches", {{"labels", boost::json::array{"Main", "Depot", "Kiosk"}}, {"sales", boost::json::array{900, 100, 0}}}},
          {"top_products", boost::json::array{{{"name", "Rice 5kg"}, {"qty", 12.5}, {"sales", 45000}}, {{"qty", 3}, {"sales", 900}}}},
          {"staff", boost::json::array{{{"name", "Bola"}, {"orders", 1}, {"sales", 5000}},
                                       {{"name", "Chidi"}, {"orders", 2.7}, {"sales", 7000}}}},
          {"stock", {{"cost", 800000}, {"selling", 1200000}}},
          {"debts", {{"customers_owe", 56000}, {"customers", 1}, {"owed_to_suppliers", 20000}}},
          {"approvals", boost::json::array{{{"label", "voids waiting"}, {"count", 3}, {"icon", "x-circle"}},
                                           {{"label", ""}, {"count", 0}, {"icon", "something-new"}}}}}},
        {"inventory",
         {{"low", boost::json::array{{{"name", "Sugar"}, {"quantity", 0}, {"unit", "pcs"}},
                                     {{"name", "Milk"}, {"quantity", 2.5}, {"unit", "tins"}, {"sku", "MLK-1"}}}},
          {"expiring", boost::json::array{{{"name", "Yoghurt"}, {"quantity", 5}, {"expiry_date", "2026-03-20"}}}}}},
    };
}

// The sales rep's view: no overview, the own day with its shift.
boost::json::object ownDayAnswer(bool withShift) {
    // Two sales totalling 7500, so the average reads ₦3,750.00. The second sale has no customer
    // and no sold_at, so it shows as "Walk-in sale" with only its receipt number.
    boost::json::object answer{
        {"level", "staff"},
        {"periods", {{"today", "Today"}}},
        {"my_sales",
         {{"count", 2},
          {"total", 7500},
          {"recent", boost::json::array{{{"id", 901}, {"receipt_number", "R-0901"}, {"total", 5000}, {"customer", "Musa"},
                                         {"sold_at", "2026-03-14T09:41:00"}},
                                        {{"id", 902}, {"receipt_number", "R-0902"}, {"total", 2500}}}}}},
    };
    // With a shift the status reads "Sales open", the float ₦10,000.00 and the hour bars are 56
    // high. Without one they read "Sales closed", "—" and 16.
    if (withShift) {
        answer["hourly"] = {{"labels", boost::json::array{"8", "9", "10"}}, {"sales", boost::json::array{0, 5000, 2500}}};
        answer["shift"] = {{"id", 5}, {"opened_at", "2026-03-14T09:05:00"}, {"opening_float", 10000}};
    }
    return answer;
}

// Returns what waitFor returns, so false if no dashboard reaches the Figures view in time.
bool showsFigures(ScreenFixture& f) {
    return f.waitFor([&] { return f.dashboard() && f.dashboard()->view() == View::Figures; });
}

// Signs in, answers GET "dashboard" with answer and opens the window on the dashboard.
bool openWith(ScreenFixture& f, const boost::json::object& me, const boost::json::object& answer, QSize size = {1000, 2400}) {
    // Registered before sign-in so the first GET "dashboard" sent once the window opens gets this
    // answer.
    f.service.on("GET", QStringLiteral("dashboard"), kit_test::Answer::json(200, answer));
    if (!f.signIn(me)) return false;
    // The router is made only here, after sign-in. The override that signIn installs returns the
    // fixture's router member when it runs, so it hands out this one.
    f.makeWindow(size);
    return showsFigures(f);
}

// Only visible widgets count, so cards hidden by the role or the current view are left out. The
// ordered lists compared below rely on the order findChildren yields.
template <typename W>
QList<W*> shown(QWidget* root) {
    QList<W*> out;
    for (W* w : root->findChildren<W*>())
        if (w->isVisible()) out << w;
    return out;
}

QStringList statLabels(QWidget* root) {
    QStringList out;
    for (auto* card : shown<StatCard>(root)) out << card->labelText()->text();
    return out;
}

// Returns the first visible card with that label, or nullptr when none matches.
StatCard* statCard(QWidget* root, const QString& label) {
    for (auto* card : shown<StatCard>(root))
        if (card->labelText()->text() == label) return card;
    return nullptr;
}

// Collects the text of visible QLabel and ElidedLabel widgets with that object name. Other widget
// kinds with the same name are skipped.
QStringList texts(QWidget* root, const QString& objectName) {
    QStringList out;
    for (QWidget* w : shown<QWidget>(root)) {
        if (w->objectName() != objectName) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) out << label->text();
        else if (auto* elided = qobject_cast<kit::ui::ElidedLabel*>(w)) out << elided->text();
    }
    return out;
}

QString heroText(ScreenFixture& f, const char* part) {
    auto* label = f.find<QLabel>(QString::fromUtf8(part));
    return label ? label->text() : QStringLiteral("<none>");
}

// False when no such button is found, because tap returns false on nullptr.
bool pressButton(ScreenFixture& f, const QString& name) { return f.tap(f.find<QAbstractButton>(name)); }

// Matches by prefix, because a card's content text joins several parts, e.g. "Customers owe you, 1
// customer, ₦56,000.00".
kit::ui::TapCard* tapCardStartingWith(QWidget* root, const QString& text) {
    for (auto* card : shown<kit::ui::TapCard>(root))
        if (card->contentText().startsWith(text)) return card;
    return nullptr;
}

}  // namespace screen_cases

void DashboardScreenTest::initTestCase() {
    using namespace screen_cases;
    // Fails the whole run early if the icon font cannot be loaded from the bundle.
    QVERIFY(dashboard_test::useBundleData());
    dashboard_test::applyTheme(false);
}

void DashboardScreenTest::pillsAskForTheirPeriodAndBranch() {
    using namespace screen_cases;
    ScreenFixture f;
    auto hold = kit_test::Hold::make();
    hold->release();  // closed for each choice below
    // The handler writes the request's period and branch into the overview label, so the hero
    // title shows which choice was asked for. On the first load the branch is absent and the title
    // ends "today/".
    f.service.on("GET", QStringLiteral("dashboard"), [&](const kit_test::Request& r) {
        auto answer = overviewAnswer();
        const QString seen = r.queryValue(QStringLiteral("period")) + u'/' + r.queryValue(QStringLiteral("branch"));
        answer["overview"].as_object()["label"] = boost::json::string(seen.toStdString());
        return kit_test::Answer::json(200, answer).heldBy(hold);
    });
    QVERIFY(f.signIn(dashboard_test::meFor(Who::Owner)));
    f.makeWindow({1000, 2400});
    QVERIFY(showsFigures(f));
    QCOMPARE(heroText(f, "heroTitle"), QStringLiteral("Net sales \u00B7 today/"));
    QVERIFY(f.service.last().queryValue(QStringLiteral("branch")).isNull());  // no "branch" at all
    QVERIFY(f.find<QAbstractButton>(QStringLiteral("Today"))->isChecked());
    QVERIFY(!f.find<QAbstractButton>(QStringLiteral("This week"))->isChecked());
    QVERIFY(f.find<QAbstractButton>(QStringLiteral("All branches"))->isChecked());

    struct Step {
        const char* pill;
        const char* expected;
    };
    // Depot is branch 2 here. Choosing it keeps the week, and choosing "All branches" drops the
    // branch again, so the title goes from week/ to week/2 and back.
    for (const Step step : {Step{"This week", "week/"}, Step{"Depot", "week/2"}, Step{"All branches", "week/"}}) {
        // The request count and held count are taken before the press. Closing the hold then makes
        // the new request wait, so the Loading view can be observed.
        const int before = f.requests("dashboard");
        const int held = hold->arrived();
        hold->close();
        QVERIFY(pressButton(f, QString::fromUtf8(step.pill)));
        // A new choice shows the spinner, not the old figures, until its answer comes.
        QVERIFY(f.waitFor([&] { return f.dashboard()->view() == View::Loading; }));
        // Waits until exactly one more request has reached the hold. Only then is the view known
        // to stay on the spinner rather than fall back to the old figures.
        QVERIFY(hold->waitForRequest(held + 1));
        QCOMPARE(f.dashboard()->view(), View::Loading);
        hold->release();
        QVERIFY(showsFigures(f));
        // Each choice sends exactly one request.
        QCOMPARE(f.requests("dashboard"), before + 1);
        QCOMPARE(heroText(f, "heroTitle"), QStringLiteral("Net sales \u00B7 ") + QString::fromUtf8(step.expected));
        QVERIFY(f.find<QAbstractButton>(QString::fromUtf8(step.pill))->isChecked());
    }
    QVERIFY(f.service.last().queryValue(QStringLiteral("branch")).isNull());
    QVERIFY(!f.find<QAbstractButton>(QStringLiteral("Depot"))->isChecked());
}

// A screen reader's default action on a period or branch pill chooses it as a click does: the
// dashboard asks for that choice and the pill reads as the chosen radio button.
void DashboardScreenTest::pillsByTheAccessibleAction() {
    using namespace screen_cases;
    ScreenFixture f;
    f.service.on("GET", QStringLiteral("dashboard"), kit_test::Answer::json(200, overviewAnswer()));
    QVERIFY(f.signIn(dashboard_test::meFor(Who::Owner)));
    f.makeWindow({1000, 2400});
    QVERIFY(showsFigures(f));
    // The accessible lookup starts from the pills' top-level window.
    QWidget* window = f.find<QAbstractButton>(QStringLiteral("Today"))->window();
    for (const char* pill : {"This week", "Depot"}) {
        QAccessibleInterface* choice = kit_test::findAccessible(window, QAccessible::RadioButton, QString::fromUtf8(pill));
        QVERIFY(choice);
        QVERIFY(!choice->state().checked);
        const int before = f.requests("dashboard");
        QVERIFY(kit_test::activate(choice));
        // There is no hold here, so the answer may arrive at once. The request count is the signal
        // that the activation took effect.
        QVERIFY(f.waitFor([&] { return f.requests("dashboard") == before + 1; }));
        QVERIFY(showsFigures(f));
        QVERIFY(kit_test::findAccessible(window, QAccessible::RadioButton, QString::fromUtf8(pill))->state().checked);
    }
    // After both activations the period stays "week" and branch 2 is sent, as a click on each pill
    // would leave them.
    QCOMPARE(f.service.last().queryValue(QStringLiteral("period")), QStringLiteral("week"));
    QCOMPARE(f.service.last().queryValue(QStringLiteral("branch")), QStringLiteral("2"));
    QVERIFY(!kit_test::findAccessible(window, QAccessible::RadioButton, QStringLiteral("Today"))->state().checked);
}

// "who" is stored as an int so the column needs no metatype for Who, and the test casts it back.
// Every row has two branches from meFor, so branch pills always show here.
void DashboardScreenTest::cardsFollowTheRole_data() {
    using namespace screen_cases;
    QTest::addColumn<int>("who");
    QTest::addColumn<bool>("withProfit");
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QString>("roleLine");
    QTest::addColumn<QString>("staffTitle");
    QTest::addColumn<bool>("branchPills");

    // Owner with profit sees six cards. Without profit, Discounts replaces the three profit cards.
    // Manager and sales rep see three. "Top staff" is the owner's title and "Your team" everyone
    // else's.
    QTest::newRow("owner") << int(Who::Owner) << true
                           << QStringList{"Orders", "Average sale", "Gross profit", "Expenses", "Net profit", "Returns"}
                           << QStringLiteral("CEO / Owner \u00B7 Main") << QStringLiteral("Top staff") << true;
    QTest::newRow("owner without profit") << int(Who::Owner) << false
                                          << QStringList{"Orders", "Average sale", "Discounts", "Returns"}
                                          << QStringLiteral("CEO / Owner \u00B7 Main") << QStringLiteral("Top staff") << true;
    QTest::newRow("manager") << int(Who::Manager) << true << QStringList{"Orders", "Average sale", "Gross profit"}
                             << QStringLiteral("Manager \u00B7 Main") << QStringLiteral("Your team") << true;
    QTest::newRow("sales rep with an overview") << int(Who::SalesRep) << false
                                                << QStringList{"Orders", "Average sale", "Discounts"}
                                                << QStringLiteral("Sales Rep \u00B7 Main") << QStringLiteral("Your team") << true;
}

void DashboardScreenTest::cardsFollowTheRole() {
    using namespace screen_cases;
    QFETCH(int, who);
    QFETCH(bool, withProfit);
    QFETCH(QStringList, cards);
    QFETCH(QString, roleLine);
    QFETCH(QString, staffTitle);
    QFETCH(bool, branchPills);

    ScreenFixture f;
    QVERIFY(openWith(f, dashboard_test::meFor(Who(who)), overviewAnswer(withProfit)));
    QWidget* page = f.dashboard();
    QCOMPARE(statLabels(page), cards);
    // Only the first word of "Ada Obi" is greeted.
    QCOMPARE(texts(page, QStringLiteral("greetingName")), QStringList{QStringLiteral("Ada")});
    QCOMPARE(texts(page, QStringLiteral("roleLine")), QStringList{roleLine});
    QCOMPARE(f.find<SectionCard>(QStringLiteral("staffCard"))->titleLabel()->text(), staffTitle);
    QCOMPARE(f.find(QStringLiteral("branchPills")) != nullptr, branchPills);
    QCOMPARE(f.find(QStringLiteral("periodPills")) != nullptr, true);
    // With an overview the hero bars are 56 high, the same as the sales rep's shifted day.
    QCOMPARE(f.find(QStringLiteral("heroBars"))->height(), 56);
}

void DashboardScreenTest::salesRepSeesTheirOwnDay_data() {
    using namespace screen_cases;
    QTest::addColumn<bool>("withShift");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("openingFloat");
    QTest::addColumn<int>("barsHeight");
    QTest::newRow("shift open") << true << QStringLiteral("2 sales \u00B7 open since 9:05 AM") << QStringLiteral("Sales open")
                                << QStringLiteral("₦10,000.00") << 56;
    QTest::newRow("no shift") << false << QStringLiteral("2 sales") << QStringLiteral("Sales closed") << QStringLiteral("\u2014")
                              << 16;
}

void DashboardScreenTest::salesRepSeesTheirOwnDay() {
    using namespace screen_cases;
    QFETCH(bool, withShift);
    QFETCH(QString, note);
    QFETCH(QString, status);
    QFETCH(QString, openingFloat);
    QFETCH(int, barsHeight);

    ScreenFixture f;
    QVERIFY(openWith(f, dashboard_test::meFor(Who::SalesRep), ownDayAnswer(withShift)));
    QWidget* page = f.dashboard();
    // Also checked is the hero: the 7500 total, the sales count with the shift time when there is
    // one, and the hourly caption.
    QVERIFY(!f.find(QStringLiteral("periodPills")));  // no overview: no period choice
    QCOMPARE(heroText(f, "heroTitle"), QStringLiteral("My sales today"));
    QCOMPARE(heroText(f, "heroValue"), QStringLiteral("₦7,500.00"));
    QCOMPARE(heroText(f, "heroNote"), note);
    QCOMPARE(heroText(f, "heroCaption"), QStringLiteral("Sales by hour"));
    QVERIFY(f.find<QLabel>(status));
    QCOMPARE(f.find(QStringLiteral("heroBars"))->height(), barsHeight);
    QCOMPARE(statLabels(page), (QStringList{"Sales", "Average sale", "Opening float"}));
    QCOMPARE(statCard(page, QStringLiteral("Sales"))->valueText()->text(), QStringLiteral("2"));
    // 7500 over 2 sales gives ₦3,750.00.
    QCOMPARE(statCard(page, QStringLiteral("Average sale"))->valueText()->text(), QStringLiteral("₦3,750.00"));
    QCOMPARE(statCard(page, QStringLiteral("Opening float"))->valueText()->text(), openingFloat);
    QCOMPARE(f.find<SectionCard>(QStringLiteral("myDayCard"))->titleLabel()->text(), QStringLiteral("Recent activity"));

    const auto tiles = shown<ActivityTile>(page);
    QCOMPARE(tiles.size(), 2);
    // The first sale names its customer, shows its receipt with the 9:41 time from sold_at, and
    // its amount carries a plus in the positive colour.
    QCOMPARE(tiles[0]->titleText()->text(), QStringLiteral("Musa"));
    QCOMPARE(tiles[0]->subtitleText()->text(), QStringLiteral("R-0901 \u00B7 9:41 AM"));
    QCOMPARE(tiles[0]->amountText()->text(), QStringLiteral("+₦5,000.00"));
    QCOMPARE(tiles[0]->amountColor(), ActivityTile::kPositiveColor);
    QCOMPARE(tiles[1]->titleText()->text(), QStringLiteral("Walk-in sale"));
    QCOMPARE(tiles[1]->subtitleText()->text(), QStringLiteral("R-0902"));  // no time known

    // A sale opens its detail; the float card goes to the till.
    QVERIFY(f.tap(tiles[1]->surface()));
    QVERIFY(f.waitFor([&] { return f.host->findChild<SaleDetailScreen*>() != nullptr; }));
    // The detail opened is for the tapped tile's sale id, 902, the second sale.
    QCOMPARE(f.host->findChild<SaleDetailScreen*>()->saleId(), 902);
    kit::Navigator::of(f.host->findChild<SaleDetailScreen*>())->pop();
    f.clock.advance(400);
    QVERIFY(f.tap(statCard(page, QStringLiteral("Opening float"))->surface()));
    // The float card routes to "/pos" and changes the location, unlike the sale detail, which is
    // pushed.
    QVERIFY(f.waitFor([&] { return f.location() == QStringLiteral("/pos"); }));
}

void DashboardScreenTest::sectionsShowTheAnswer() {
    using namespace screen_cases;
    ScreenFixture f;
    QVERIFY(openWith(f, dashboard_test::meFor(Who::Owner), overviewAnswer()));
    QWidget* page = f.dashboard();

    // 125000.5 shows with two decimals and thousands separators.
    QCOMPARE(heroText(f, "heroValue"), QStringLiteral("₦125,000.50"));
    QCOMPARE(heroText(f, "heroChange"), QStringLiteral("+12% vs yesterday"));
    QCOMPARE(heroText(f, "heroCaption"), QStringLiteral("Last 30 days"));

    StatCard* orders = statCard(page, QStringLiteral("Orders"));
    QCOMPARE(orders->valueText()->text(), QStringLiteral("42"));
    QCOMPARE(orders->subText()->text(), QStringLiteral("0.0%"));
    QCOMPARE(orders->subColor(), StatCard::kUpColor);  // no change counts as up
    StatCard* profit = statCard(page, QStringLiteral("Gross profit"));
    QCOMPARE(profit->subText()->text(), QStringLiteral("-3.0%"));
    QCOMPARE(profit->subColor(), StatCard::kDownColor);
    StatCard* net = statCard(page, QStringLiteral("Net profit"));
    QCOMPARE(net->valueText()->text(), QStringLiteral("-₦500.00"));
    // A negative net profit also turns its badge red.
    QCOMPARE(net->badge()->color(), QColor(0xDC, 0x26, 0x26));

    // Needs your attention: the label capitalised, the count as a badge from 1.
    auto* attention = f.find<SectionCard>(QStringLiteral("attentionCard"));
    QCOMPARE(attention->actionButton()->text(), QStringLiteral("Open"));
    const auto approvals = attention->findChildren<MenuTile*>();
    // Both approval entries get a tile even when one has an empty label and a zero count. That
    // tile keeps an empty title and has no badge at all.
    QCOMPARE(approvals.size(), 2);
    QCOMPARE(approvals[0]->titleText()->text(), QStringLiteral("Voids waiting"));
    QCOMPARE(approvals[0]->badgePill()->text(), QStringLiteral("3"));
    QCOMPARE(approvals[1]->titleText()->text(), QString());
    QVERIFY(!approvals[1]->badgePill());

    // Branch share: 900, 100 and 0 of 1,000; the third row keeps the third colour.
    QCOMPARE(texts(page, QStringLiteral("sharePercent")), (QStringList{"90%", "10%", "0%"}));
    // Rows are found by object name inside the branch share card. The Kiosk row at 0 still exists
    // and keeps the third colour.
    const auto shareRows = f.find(QStringLiteral("branchShareCard"))->findChildren<QWidget*>(QStringLiteral("shareRow"));
    QCOMPARE(shareRows.size(), 3);
    QCOMPARE(shareRows[2]->property("color").value<QColor>(), QColor(0xF5, 0x9E, 0x0B));

    // A product without a name shows "—".
    QCOMPARE(texts(f.find(QStringLiteral("bestSellersCard")), QStringLiteral("rankedName")),
             (QStringList{"Rice 5kg", "\u2014"}));
    // 12.5 keeps its decimal while 3 shows none.
    QCOMPARE(texts(f.find(QStringLiteral("bestSellersCard")), QStringLiteral("rankedSub")),
             (QStringList{"12.5 sold", "3 sold"}));
    // 2.7 orders reads "2 sales", so the count is cut to its whole part before the plural is
    // chosen. 1 reads "1 sale".
    QCOMPARE(texts(f.find(QStringLiteral("staffCard")), QStringLiteral("rankedSub")), (QStringList{"1 sale", "2 sales"}));

    // Money position: the count of customers who owe, then what is owed and the stock's worth.
    auto* owed = tapCardStartingWith(page, QStringLiteral("Customers owe you"));
    QVERIFY(owed);
    // One customer gives the singular "1 customer".
    QCOMPARE(owed->contentText(), QStringLiteral("Customers owe you, 1 customer, ₦56,000.00"));
    auto* position = f.find(QStringLiteral("moneyPositionCard"));
    // Four money rows: owed by customers, owed to suppliers and the stock's worth among them. Only
    // the supplier debt and the selling value are checked by text below.
    QCOMPARE(position->findChildren<QWidget*>(QStringLiteral("moneyRow")).size(), 4);
    QVERIFY(f.find<QLabel>(QStringLiteral("₦20,000.00")));
    QVERIFY(f.find<QLabel>(QStringLiteral("₦1,200,000.00")));

    // Stock alerts: low items first, then what expires.
    auto* alerts = f.find<SectionCard>(QStringLiteral("stockAlertsCard"));
    QCOMPARE(alerts->actionButton()->text(), QStringLiteral("View all"));
    const auto items = alerts->findChildren<ActivityTile*>();
    QCOMPARE(items.size(), 3);
    // Sugar at 0 reads "Out of stock" in the negative colour. Milk at 2.5 reads "Running low" with
    // its sku.
    QCOMPARE(items[0]->subtitleText()->text(), QStringLiteral("Out of stock"));
    QCOMPARE(items[0]->amountText()->text(), QStringLiteral("0 pcs"));
    QCOMPARE(items[0]->amountColor(), ActivityTile::kNegativeColor);
    QCOMPARE(items[1]->subtitleText()->text(), QStringLiteral("Running low \u00B7 MLK-1"));
    QCOMPARE(items[1]->amountText()->text(), QStringLiteral("2.5 tins"));
    // The yoghurt has no batch, so a dash stands in, and its expiry date 2026-03-20 shows as "20
    // Mar" with the note "expires".
    QCOMPARE(items[2]->subtitleText()->text(), QStringLiteral("Batch \u2014 \u00B7 5 left"));
    QCOMPARE(items[2]->amountText()->text(), QStringLiteral("20 Mar"));
    QCOMPARE(items[2]->noteText()->text(), QStringLiteral("expires"));
    QCOMPARE(items[2]->accentColor(), ui::currentTheme().scheme.primary);
}

void DashboardScreenTest::oneBranchHidesTheBranchChoices() {
    using namespace screen_cases;
    ScreenFixture f;
    // With one branch, meFor replaces the branch list with Main only. Period pills stay, but the
    // branch pills and the switch button go.
    QVERIFY(openWith(f, dashboard_test::meFor(Who::Owner, false), overviewAnswer()));
    QVERIFY(f.find(QStringLiteral("periodPills")));
    QVERIFY(!f.find(QStringLiteral("branchPills")));
    QVERIFY(!f.find(QStringLiteral("switchBranchButton")));

    // A second fixture in the same test checks that two branches bring the switch button back.
    ScreenFixture two;
    QVERIFY(openWith(two, dashboard_test::meFor(Who::Owner, true), overviewAnswer()));
    QVERIFY(two.find(QStringLiteral("switchBranchButton")));
    QCOMPARE(two.find(QStringLiteral("switchBranchButton"))->toolTip(), QStringLiteral("Switch branch"));
}

// "Voids waiting" is not a button, so tapsGoToTheirRoutes falls back to the tap card whose text
// starts with it.
void DashboardScreenTest::tapsGoToTheirRoutes_data() {
    using namespace screen_cases;
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("location");
    QTest::newRow("Open") << QStringLiteral("Open") << QStringLiteral("/approvals");
    QTest::newRow("an approval") << QStringLiteral("Voids waiting") << QStringLiteral("/approvals");
    QTest::newRow("View all") << QStringLiteral("View all") << QStringLiteral("/stock");
}

void DashboardScreenTest::tapsGoToTheirRoutes() {
    using namespace screen_cases;
    QFETCH(QString, what);
    QFETCH(QString, location);
    ScreenFixture f;
    QVERIFY(openWith(f, dashboard_test::meFor(Who::Owner), overviewAnswer()));
    QCOMPARE(f.location(), QStringLiteral("/"));
    QWidget* target = f.find<QAbstractButton>(what);
    if (!target) target = tapCardStartingWith(f.dashboard(), what);
    QVERIFY(f.tap(target));
    QVERIFY(f.waitFor([&] { return f.location() == location; }));
}

void DashboardScreenTest::tapsPushTheirPages() {
    using namespace screen_cases;
    ScreenFixture f;
    auto me = dashboard_test::meFor(Who::Owner);
    me["unread_notifications"] = 3;
    QVERIFY(openWith(f, me, overviewAnswer()));
    // The me answer's unread count reaches the bell's accessible description as "3 unread".
    auto* bell = f.find<QAbstractButton>(QStringLiteral("Notifications"));
    QCOMPARE(bell->toolTip(), QStringLiteral("Notifications"));
    QCOMPARE(bell->accessibleDescription(), QStringLiteral("3 unread"));
    QVERIFY(f.tap(bell));
    QVERIFY(f.waitFor([&] { return f.host->findChild<NotificationsScreen*>() != nullptr; }));
    // After the pop, the clock is moved on and deferred deletes are delivered, so the
    // notifications screen is really gone before the next tap.
    kit::Navigator::of(f.host->findChild<NotificationsScreen*>())->pop();
    f.clock.advance(400);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f.host->findChild<NotificationsScreen*>());

    QVERIFY(f.tap(tapCardStartingWith(f.dashboard(), QStringLiteral("Customers owe you"))));
    QVERIFY(f.waitFor([&] { return f.host->findChild<CustomersScreen*>() != nullptr; }));
    // The customers screen is opened on its owing list.
    QVERIFY(f.host->findChild<CustomersScreen*>()->owing());
    QCOMPARE(f.location(), QStringLiteral("/"));  // pushed, not routed
}

void DashboardScreenTest::approvalsNeedTheInbox() {
    using namespace screen_cases;
    ScreenFixture f;
    // Only the owner gets "sales.void.approve" in meFor. The manager's attention card therefore
    // has no Open button, and tapping an approval goes nowhere.
    QVERIFY(openWith(f, dashboard_test::meFor(Who::Manager), overviewAnswer()));  // no approval permission
    auto* attention = f.find<SectionCard>(QStringLiteral("attentionCard"));
    QVERIFY(!attention->actionButton());
    QVERIFY(f.tap(tapCardStartingWith(f.dashboard(), QStringLiteral("Voids waiting"))));
    // Settling first means any navigation the tap started would have run before the location is
    // read.
    kit_test::settle();
    QCOMPARE(f.location(), QStringLiteral("/"));
    // The stock alerts' "View all" is still offered, so only the approvals link depends on the
    // permission.
    QVERIFY(f.find<SectionCard>(QStringLiteral("stockAlertsCard"))->actionButton());  // the stock tab is there
}

void DashboardScreenTest::failedReloadReplacesTheFigures_data() {
    using namespace screen_cases;
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    // A 500 with a message body shows the server's message. A dropped connection shows the offline
    // title and text instead.
    QTest::newRow("server error") << false << QStringLiteral("Something went wrong") << QStringLiteral("Database is down.");
    QTest::newRow("no connection") << true << QStringLiteral("You're offline")
                                   << QStringLiteral("No connection to the server. Check your internet connection and try again.");
}

void DashboardScreenTest::failedReloadReplacesTheFigures() {
    using namespace screen_cases;
    QFETCH(bool, offline);
    QFETCH(QString, title);
    QFETCH(QString, message);
    ScreenFixture f;
    QVERIFY(openWith(f, dashboard_test::meFor(Who::Owner), overviewAnswer()));
    auto* refresh = f.dashboard()->refreshControl();

    // The earlier success answer is cleared, so only the failing handler answers from here on.
    f.service.clear("GET", QStringLiteral("dashboard"));
    const boost::json::object refusal{{"message", "Database is down."}};
    auto hold = kit_test::Hold::make();
    // Held so the test can see the old figures staying up while the pull runs.
    f.service.on("GET", QStringLiteral("dashboard"),
                 (offline ? kit_test::Answer::drop() : kit_test::Answer::json(500, refusal)).heldBy(hold));
    refresh->refreshAction()->trigger();
    QVERIFY(refresh->isRefreshing());
    QVERIFY(hold->waitForRequest());
    kit_test::settle();
    QCOMPARE(f.dashboard()->view(), View::Figures);  // the old figures while the pull runs
    hold->release();

    // Once the failure arrives, it replaces the figures rather than showing over them, and the
    // pull's spinner stops.
    QVERIFY(f.waitFor([&] { return f.dashboard()->view() == View::Failed; }));
    QVERIFY(!refresh->isRefreshing());
    auto* error = f.host->findChild<ErrorView*>();
    QVERIFY(error && error->isVisible());
    QCOMPARE(error->title(), title);
    QCOMPARE(error->message(), message);
    // The header survives the failure while every stat card goes.
    QVERIFY(f.find(QStringLiteral("dashboardHeader")));
    QVERIFY(shown<StatCard>(f.dashboard()).isEmpty());

    // The container's own retry runs behind the spinner and fails again.
    const int before = f.requests("dashboard");
    // The retry is followed by waiting for a new request count rather than for a view change,
    // because the view is already Failed.
    f.clock.advance(200);
    QVERIFY(f.waitFor([&] { return f.requests("dashboard") > before; }));
    QVERIFY(f.waitFor([&] { return f.dashboard()->view() == View::Failed; }));

    // "Try again" starts afresh: the spinner until the answer, then the figures.
    f.service.clear("GET", QStringLiteral("dashboard"));
    auto again = kit_test::Hold::make();
    f.service.on("GET", QStringLiteral("dashboard"), kit_test::Answer::json(200, overviewAnswer()).heldBy(again));
    QVERIFY(f.tap(f.host->findChild<ErrorView*>()->retryButton()));
    // Try again shows Loading, and because the answer is held, it still shows Loading after the
    // request arrives.
    QVERIFY(f.waitFor([&] { return f.dashboard()->view() == View::Loading; }));
    QVERIFY(again->waitForRequest());
    QCOMPARE(f.dashboard()->view(), View::Loading);
    again->release();
    QVERIFY(showsFigures(f));
}

void DashboardScreenTest::pullKeepsTheFiguresUntilTheFreshOnesArrive() {
    using namespace screen_cases;
    ScreenFixture f;
    QVERIFY(openWith(f, dashboard_test::meFor(Who::Owner), overviewAnswer()));
    auto fresh = overviewAnswer();
    // The fresh answer changes only the label, so the hero title tells the old figures from the
    // new.
    fresh["overview"].as_object()["label"] = "Fresh";
    f.service.clear("GET", QStringLiteral("dashboard"));
    auto hold = kit_test::Hold::make();
    f.service.on("GET", QStringLiteral("dashboard"), kit_test::Answer::json(200, fresh).heldBy(hold));
    auto* refresh = f.dashboard()->refreshControl();
    refresh->refreshAction()->trigger();
    QVERIFY(refresh->isRefreshing());
    QVERIFY(hold->waitForRequest());
    kit_test::settle();
    // The pull's request is held, so the old title must still show.
    QCOMPARE(f.dashboard()->view(), View::Figures);
    QVERIFY(heroText(f, "heroTitle") != QStringLiteral("Net sales \u00B7 Fresh"));
    hold->release();
    QVERIFY(f.waitFor([&] { return !refresh->isRefreshing(); }));
    kit_test::settle();
    QCOMPARE(heroText(f, "heroTitle"), QStringLiteral("Net sales \u00B7 Fresh"));
    QCOMPARE(f.dashboard()->view(), View::Figures);
    // Two dashboard requests in all: the first load and the pull.
    QCOMPARE(f.requests("dashboard"), 2);
    QCOMPARE(f.requests("me"), 1);  // a session from the service is not loaded again
}

void DashboardScreenTest::pullRefreshesACachedSessionFirst() {
    using namespace screen_cases;
    ScreenFixture f;
    f.signedInBefore(true);  // the cached "Cached" in branch 2; the service cannot be reached yet
    // The 503 keeps the cached session in place, so the first figures are drawn for the cached
    // user.
    f.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(503, boost::json::object{}));
    f.service.on("GET", QStringLiteral("dashboard"), kit_test::Answer::json(200, overviewAnswer()));
    f.start({router::routerProvider.overrideWith([&f](kit::Ref) { return f.router; })});
    QVERIFY(f.waitFor([&] { return f.session() && f.session()->fromCache; }));
    f.makeWindow({1000, 2400});
    QVERIFY(showsFigures(f));
    QCOMPARE(texts(f.dashboard(), QStringLiteral("greetingName")), QStringList{QStringLiteral("Cached")});

    auto me = dashboard_test::meFor(Who::Owner);
    // Branch 2 matches the cached session's branch.
    me["branch_id"] = 2;
    f.service.clear("GET", QStringLiteral("me"));
    f.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, me));
    // Clearing the recorded requests leaves only the pull's requests in the list read below.
    f.service.clearRequests();
    auto* refresh = f.dashboard()->refreshControl();
    refresh->refreshAction()->trigger();
    QVERIFY(f.waitFor([&] { return !refresh->isRefreshing(); }));
    const auto sent = f.service.requests();
    QVERIFY(sent.size() >= 2);
    // The session is refreshed first, then the dashboard. After the pull the greeting changes from
    // "Cached" to "Ada".
    QCOMPARE(sent.front().route, QStringLiteral("me"));  // the session first, then the dashboard
    QCOMPARE(sent.back().route, QStringLiteral("dashboard"));
    QVERIFY(showsFigures(f));
    QCOMPARE(texts(f.dashboard(), QStringLiteral("greetingName")), QStringList{QStringLiteral("Ada")});
}

void DashboardScreenTest::barsSharesAndColumns() {
    using namespace screen_cases;
    QList<double> thirty;
    for (int i = 1; i <= 30; ++i) thirty << i;
    // Thirty values 1..30 keep only the last 24, each divided by the largest. The first is 7/30
    // and the last is 30/30.
    const auto fractions = dashboard_screen::miniBarFractions(thirty);
    QCOMPARE(fractions.size(), 24);
    QCOMPARE(fractions.last(), 1.0);
    QCOMPARE(fractions.first(), 7.0 / 30);  // the last 24: 7 to 30
    // All zeros give the 0.08 floor for every bar. In {10, 0.1, −5}, 0.01 and the negative value
    // are both raised to 0.08.
    QCOMPARE(dashboard_screen::miniBarFractions(QList<double>(30, 0.0)), QList<double>(24, 0.08));
    QCOMPARE(dashboard_screen::miniBarFractions({10, 0.1, -5}), (QList<double>{1.0, 0.08, 0.08}));
    QVERIFY(dashboard_screen::miniBarFractions({}).isEmpty());

    // Zero stays 0, so an empty branch takes no width. 99999 is held down to 1000 while 1 stays 1.
    QCOMPARE(dashboard_screen::shareFlex({900, 100, 0}), (QList<int>{900, 100, 0}));
    QCOMPARE(dashboard_screen::shareFlex({1, 99999}), (QList<int>{1, 1000}));  // held between 1 and 1000
    QCOMPARE(dashboard_screen::shareFlex({0, 0}), (QList<int>{0, 0}));
    QCOMPARE(dashboard_screen::sharePercent(900, 1000), QStringLiteral("90%"));
    QCOMPARE(dashboard_screen::sharePercent(1, 8), QStringLiteral("13%"));  // 12.5: half away from zero
    // A zero total gives "0%" instead of dividing by zero.
    QCOMPARE(dashboard_screen::sharePercent(0, 0), QStringLiteral("0%"));

    // Four columns from 720 wide, three from 340 to 719, and two below 340.
    QCOMPARE(dashboard_screen::statColumns(720), 4);
    QCOMPARE(dashboard_screen::statColumns(719), 3);
    QCOMPARE(dashboard_screen::statColumns(340), 3);
    QCOMPARE(dashboard_screen::statColumns(339), 2);
}

void DashboardScreenTest::snapshots_data() {
    using namespace screen_cases;
    QTest::addColumn<int>("who");
    QTest::addColumn<bool>("dark");
    // Six rows: each role in the light and dark theme.
    for (bool dark : {false, true}) {
        const char* shade = dark ? "dark" : "light";
        QTest::newRow(qPrintable(QStringLiteral("owner %1").arg(QLatin1StringView(shade)))) << int(Who::Owner) << dark;
        QTest::newRow(qPrintable(QStringLiteral("manager %1").arg(QLatin1StringView(shade)))) << int(Who::Manager) << dark;
        QTest::newRow(qPrintable(QStringLiteral("sales rep %1").arg(QLatin1StringView(shade)))) << int(Who::SalesRep) << dark;
    }
}

void DashboardScreenTest::snapshots() {
    using namespace screen_cases;
    QFETCH(int, who);
    QFETCH(bool, dark);
    // The theme is applied before the fixture builds any widget, and reset to light at the end so
    // later tests draw in light.
    dashboard_test::applyTheme(dark);
    ScreenFixture f;
    // The sales rep is shot smaller with a shift. The owner's answer has profit and the manager's
    // does not.
    const QSize size = Who(who) == Who::SalesRep ? QSize(820, 1200) : QSize(1000, 2300);
    const auto answer = Who(who) == Who::SalesRep ? ownDayAnswer(true) : overviewAnswer(Who(who) == Who::Owner);
    QVERIFY(openWith(f, dashboard_test::meFor(Who(who)), answer, size));
    QVERIFY(heroText(f, "heroTitle").startsWith(Who(who) == Who::SalesRep ? QStringLiteral("My sales") : QStringLiteral("Net sales")));
    QVERIFY(!shown<StatCard>(f.dashboard()).isEmpty());
    const char* role = Who(who) == Who::Owner ? "owner" : Who(who) == Who::Manager ? "manager" : "sales-rep";
    const QString name = QStringLiteral("dashboard-%1-%2").arg(QLatin1StringView(role), dark ? QStringLiteral("dark") : QStringLiteral("light"));
    // Only a non-empty result is required here.
    QVERIFY(!kit_test::snapshot(f.host.get(), size, name).isEmpty());
    dashboard_test::applyTheme(false);
}

MOXA_TEST(DashboardScreenTest);
#include "tst_dashboard_screen.moc"
