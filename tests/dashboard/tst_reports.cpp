// The reports over the fake service: the catalogue, each report's request for the choices made,
// what a report shows (cards, chart, table, notes), chart values read as a number or null, and
// failed loads.
#include "app/features/account/reports_screen.h"
#include "app/widgets/error_view.h"
#include "app/widgets/icon_badge.h"
#include "app/widgets/menu_tile.h"
#include "app/widgets/section_card.h"
#include "dashboard_fixture.h"
#include "kit/json/read.h"
#include "kit/ui/charts.h"
#include "kit/ui/chip.h"
#include "kit/ui/refresh_control.h"
#include "test_registry.h"

#include <QAction>

// QtTest runs each private slot below as one test, and initTestCase runs once before all of them.
// Every test builds its own ScreenFixture, so routes, held answers and request counts never carry
// over from one test to the next.
class ReportsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void catalogueShowsGroupsAndOpensAReport();
    void catalogueKeepsWhatItHadWhenAPullFails();
    void requestsFollowTheChoices();
    // QtTest calls each _data slot first and then runs the slot of the same name once for every
    // row it adds, giving that row's columns to QFETCH.
    void theLastChoiceIsTheOneShown_data();
    void theLastChoiceIsTheOneShown();
    void choicesShowOnlyWhenOffered_data();
    void choicesShowOnlyWhenOffered();
    void cardsFillTheWidth_data();
    void cardsFillTheWidth();
    void tableShowsItsLines();
    void noRowsShowTheEmptyMessage();
    void chartValuesAreNumbersOrNull();
    void chartFollowsItsRules();
    void failedLoads();
    void snapshots();
};

namespace report_cases {

using dashboard_test::ScreenFixture;
using dashboard_test::Who;

// Builds the labels "Week 1" to "Week count". A count of 12 gives twelve labels, and a count of
// zero or less gives an empty array.
boost::json::array weekLabels(int count) {
    boost::json::array out;
    for (int i = 1; i <= count; ++i) out.emplace_back(QStringLiteral("Week %1").arg(i).toStdString());
    return out;
}

// Filters offering both period pills and branch chips, with "this_month" as the preset. The tests
// depend on these exact labels and ids: tapping "Depot" must send branch 2, and the chip row must
// read "All branches", "Main", "Depot".
boost::json::object salesFilters() {
    return {{"available", boost::json::array{"period", "branch"}},
            {"preset", "this_month"},
            {"presets", boost::json::array{{{"key", "today"}, {"label", "Today"}},
                                           {{"key", "this_month"}, {"label", "This month"}},
                                           {{"key", "last_month"}, {"label", "Last month"}}}},
            {"options", {{"branches", boost::json::array{{{"id", 1}, {"name", "Main"}}, {{"id", 2}, {"name", "Depot"}}}}}}};
}

// Builds a fresh answer on each call, so a test can edit its copy freely. The answer holds the odd
// cases the screen must cope with: a null in the Sales series, a first column marked numeric, a
// card whose value is the number 420, a note cell that is null, a row with only a style and no
// cells, and only one card with a hint.
boost::json::object salesReport() {
    return {
        {"title", "Sales summary"},
        {"subtitle", "1 – 31 Mar 2026 · All branches"},
        {"filters", salesFilters()},
        {"cards", boost::json::array{{{"label", "Net sales"}, {"value", "₦1,250,000.00"}, {"hint", "+12% vs last month"}},
                                     {{"label", "Orders"}, {"value", 420}},
                                     {{"label", "Average sale"}, {"value", "₦2,976.19"}},
                                     {{"label", "Returns"}, {"value", "₦25,000.00"}}}},
        {"chart",
         {{"type", "line"},
          {"labels", weekLabels(12)},
          {"datasets", boost::json::array{
                           {{"label", "Sales"}, {"data", boost::json::array{52, 61, nullptr, 75, 70, 88, 95, 90, 102, 99, 120, 130}}},
                           {{"label", "Profit"}, {"data", boost::json::array{12, 15, 9, 20, 18, 25, 27, 22, 30, 28, 35, 40}}}}}}},
        {"columns", boost::json::array{{{"key", "name"}, {"label", "Category"}, {"numeric", true}},
                                       {{"key", "qty"}, {"label", "Qty"}, {"numeric", true}},
                                       {{"key", "amount"}, {"label", "Amount"}, {"numeric", true}},
                                       {{"key", "note"}, {"label", "Note"}}}},
        {"rows", boost::json::array{
                     {{"cells", {{"name", "Groceries"}, {"qty", 120}, {"amount", "₦600,000.00"}}}, {"style", "heading"}},
                     {{"cells", {{"name", "Rice 5kg"}, {"qty", 80.5}, {"amount", "₦400,000.00"}, {"note", nullptr}}}, {"indent", 2}},
                     {{"style", "subtotal"}}}},
        {"totals", {{"name", "Total"}, {"qty", 200}, {"amount", "₦1,000,000.00"}}},
        {"notes", boost::json::array{"Amounts include tax.", "Voided sales are left out."}},
        {"empty_message", "No sales in this period."},
    };
}

// Returns false when owner sign-in fails, so the caller's QVERIFY stops the test before any window
// exists. The size sets the bare window's size; cardsFillTheWidth uses it to control the card
// grid's width.
bool signedIn(ScreenFixture& f, QSize size = {900, 1600}) {
    if (!f.signIn(dashboard_test::meFor(Who::Owner))) return false;
    f.makeBareWindow(size);
    return true;
}

// Opens the "sales-summary" report directly, without going through the catalogue. Each test must
// register a route for reports/sales-summary first, or the load has nothing to answer it.
ReportScreen* openReport(ScreenFixture& f) {
    auto* page = new ReportScreen(*f.container, QStringLiteral("sales-summary"), QStringLiteral("Sales summary"));
    f.push(page);
    return page;
}

// A screen that is no longer busy may have failed, so the test also waits for the "reportSubtitle"
// widget to appear. That way it only passes once a report is actually shown.
bool reportLoaded(ScreenFixture& f, ReportScreen* page) {
    return f.waitFor([&] { return !page->busy() && page->findChild<QWidget*>(QStringLiteral("reportSubtitle")); });
}

// findChildren searches the whole widget tree. isVisible is true only when the widget and all its
// ancestors are shown, so hidden or not-yet-shown widgets are left out. An empty name matches any
// object name.
template <typename W>
QList<W*> visibleIn(QWidget* root, const QString& name = {}) {
    QList<W*> out;
    for (W* w : root->findChildren<W*>())
        if (w->isVisible() && (name.isEmpty() || w->objectName() == name)) out << w;
    return out;
}

// Reads the page's top bar label. It dereferences the result of findChild without a check, so the
// page must already have a "topBarTitle" label.
QString topTitle(QWidget* page) { return page->findChild<QLabel*>(QStringLiteral("topBarTitle"))->text(); }

// Copies the newest sales-summary GET into a static, so the returned pointer stays valid after the
// list goes away. Each call overwrites that copy, so an older pointer then shows the newer
// request. It returns nullptr when no request was sent, but the callers dereference the result
// without checking.
const kit_test::Request* lastReportRequest(ScreenFixture& f) {
    static kit_test::Request kept;
    const auto sent = f.service.requests("GET", QStringLiteral("reports/sales-summary"));
    if (sent.empty()) return nullptr;
    kept = sent.back();
    return &kept;
}

}  // namespace report_cases

// Runs once before every test. It starts from the light theme, and snapshots switches back to it
// at the end.
void ReportsTest::initTestCase() {
    QVERIFY(dashboard_test::useBundleData());
    dashboard_test::applyTheme(false);
}

// The catalogue mixes valid groups with items of the wrong kind. The string "not a group" and the
// string "a stray text" must be skipped. The "Staff" group has null reports, yet it still shows,
// just without tiles.
void ReportsTest::catalogueShowsGroupsAndOpensAReport() {
    using namespace report_cases;
    ScreenFixture f;
    const boost::json::object catalogue{
        {"groups", boost::json::array{
                       {{"name", "Sales"},
                        {"reports", boost::json::array{{{"key", "sales-summary"}, {"title", "Sales summary"}, {"description", "Totals by day"}},
                                                       "a stray text",
                                                       {{"key", "by-staff"}, {"title", "Sales by staff"}}}}},
                       {{"name", "Accounting"}, {"reports", boost::json::array{{{"key", "pnl"}, {"title", "Profit and loss"}}}}},
                       {{"name", "Staff"}, {"reports", nullptr}},
                       "not a group"}}};
    // Routes are registered before sign-in so the first catalogue pull already finds an answer.
    f.service.on("GET", QStringLiteral("reports"), kit_test::Answer::json(200, catalogue));
    f.service.on("GET", QStringLiteral("reports/sales-summary"), kit_test::Answer::json(200, salesReport()));
    QVERIFY(signedIn(f));
    auto* page = new ReportsScreen(*f.container);
    f.push(page);
    QCOMPARE(topTitle(page), QStringLiteral("Reports"));
    QVERIFY(f.waitFor([&] { return !visibleIn<SectionCard>(page, QStringLiteral("reportGroup")).isEmpty(); }));

    const auto groups = visibleIn<SectionCard>(page, QStringLiteral("reportGroup"));
    // Three groups, not four: the plain string inside "groups" is dropped.
    QCOMPARE(groups.size(), 3);
    QCOMPARE(groups[0]->titleLabel()->text(), QStringLiteral("Sales"));
    QCOMPARE(groups[2]->titleLabel()->text(), QStringLiteral("Staff"));
    const auto sales = groups[0]->findChildren<MenuTile*>();
    QCOMPARE(sales.size(), 2);  // the text item is skipped
    QCOMPARE(sales[0]->titleText()->text(), QStringLiteral("Sales summary"));
    QCOMPARE(sales[0]->descriptionText()->text(), QStringLiteral("Totals by day"));
    // The second report has no description, so its tile has no description label at all.
    QVERIFY(!sales[1]->descriptionText());  // a single-line tile
    QVERIFY(!sales[0]->badgePill());
    QCOMPARE(sales[0]->arrow(), ui::Glyph(kit::ui::Icon::ChevronRight));
    // The tile's badge colour differs from the Accounting group's colour, so colours are chosen
    // per group.
    QCOMPARE(sales[0]->findChild<IconBadge*>()->color(), QColor(0x25, 0x63, 0xEB));
    QCOMPARE(groups[1]->findChild<IconBadge*>()->color(), QColor(0x7C, 0x3A, 0xED));
    QVERIFY(groups[2]->findChildren<MenuTile*>().isEmpty());
    // Only one catalogue request should have been sent; opening the page must not load it twice.
    QCOMPARE(f.service.count("GET", QStringLiteral("reports")), 1);

    // Tapping the first tile must push a ReportScreen with that tile's key and title. It must also
    // load that report exactly once.
    QVERIFY(f.tap(sales[0]->card()));
    QVERIFY(f.waitFor([&] { return f.host->findChild<ReportScreen*>() != nullptr; }));
    auto* report = f.host->findChild<ReportScreen*>();
    QCOMPARE(report->reportKey(), QStringLiteral("sales-summary"));
    QCOMPARE(report->title(), QStringLiteral("Sales summary"));
    QVERIFY(reportLoaded(f, report));
    QCOMPARE(f.service.count("GET", QStringLiteral("reports/sales-summary")), 1);
}

// Checks that a failed first load shows the server's message, and that a retry fills the
// catalogue. It also checks that a later failed pull leaves that catalogue on screen.
void ReportsTest::catalogueKeepsWhatItHadWhenAPullFails() {
    using namespace report_cases;
    ScreenFixture f;
    const boost::json::object catalogue{
        {"groups", boost::json::array{{{"name", "Inventory"}, {"reports", boost::json::array{{{"key", "stock"}, {"title", "Stock value"}}}}}}}};
    const boost::json::object refusal{{"message", "Reports are being rebuilt."}};
    f.service.on("GET", QStringLiteral("reports"), kit_test::Answer::json(500, refusal));
    QVERIFY(signedIn(f));
    auto* page = new ReportsScreen(*f.container);
    f.push(page);
    // With no catalogue yet, a 500 answer shows an ErrorView that carries the "message" from the
    // body.
    QVERIFY(f.waitFor([&] { return page->findChild<ErrorView*>() != nullptr; }));
    QCOMPARE(page->findChild<ErrorView*>()->message(), QStringLiteral("Reports are being rebuilt."));

    // The old route is cleared before the new one is added, so the retry gets the 200 answer and
    // not the refusal again.
    f.service.clear("GET", QStringLiteral("reports"));
    f.service.on("GET", QStringLiteral("reports"), kit_test::Answer::json(200, catalogue));
    QVERIFY(f.tap(page->findChild<ErrorView*>()->retryButton()));
    QVERIFY(f.waitFor([&] { return !visibleIn<MenuTile>(page).isEmpty(); }));
    // Checks the badge colour of the Inventory group.
    QCOMPARE(visibleIn<MenuTile>(page)[0]->findChild<IconBadge*>()->color(), QColor(0x08, 0x91, 0xB2));

    f.service.clear("GET", QStringLiteral("reports"));
    // The held answer is kept back until release(). This lets the test see that the pull indicator
    // stays on for as long as the request is unanswered.
    auto hold = kit_test::Hold::make();
    f.service.on("GET", QStringLiteral("reports"), kit_test::Answer::json(500, refusal).heldBy(hold));
    page->refreshControl()->refreshAction()->trigger();
    QVERIFY(page->refreshControl()->isRefreshing());
    QVERIFY(hold->waitForRequest());
    QVERIFY(page->refreshControl()->isRefreshing());
    hold->release();
    QVERIFY(f.waitFor([&] { return !page->refreshControl()->isRefreshing(); }));
    // Three catalogue requests in total: the first failure, the retry and the pull.
    QCOMPARE(f.service.count("GET", QStringLiteral("reports")), 3);
    QCOMPARE(visibleIn<MenuTile>(page).size(), 1);  // the catalogue stays, the failure is not shown
    QVERIFY(visibleIn<ErrorView>(page).isEmpty());
}

void ReportsTest::requestsFollowTheChoices() {
    using namespace report_cases;
    ScreenFixture f;
    // The answer covers the preset asked for; "last_month" answers without a preset.
    auto hold = kit_test::Hold::make();
    // The handler echoes the asked preset back as the answer's preset, and keeps "this_month" when
    // none was asked. Every answer waits on the same hold.
    f.service.on("GET", QStringLiteral("reports/sales-summary"), [&](const kit_test::Request& r) {
        auto answer = salesReport();
        auto& filters = answer["filters"].as_object();
        const QString preset = r.queryValue(QStringLiteral("preset"));
        if (preset == u"last_month") filters["preset"] = nullptr;
        else if (!preset.isNull()) filters["preset"] = boost::json::string(preset.toStdString());
        return kit_test::Answer::json(200, answer).heldBy(hold);
    });
    QVERIFY(signedIn(f));
    ReportScreen* page = openReport(f);
    // The screen is busy as soon as it is pushed, before any answer arrives.
    QVERIFY(page->busy());
    QVERIFY(hold->waitForRequest());
    QVERIFY(page->busy());
    hold->release();
    QVERIFY(reportLoaded(f, page));
    const kit_test::Request* first = lastReportRequest(f);
    QVERIFY(first->queryValue(QStringLiteral("preset")).isNull());  // the first load sends neither
    QVERIFY(first->queryValue(QStringLiteral("branch")).isNull());
    // The first request sent no preset, so the chosen preset and the checked pill come from the
    // answer's "this_month".
    QCOMPARE(page->chosenPreset(), std::optional<QString>(QStringLiteral("this_month")));
    QVERIFY(f.find<QAbstractButton>(QStringLiteral("This month"))->isChecked());

    // A pull sends the preset the answer named.
    hold->close();
    page->refreshControl()->refreshAction()->trigger();
    QVERIFY(hold->waitForRequest(2));
    QVERIFY(page->busy());
    QVERIFY(f.find(QStringLiteral("reportBusy")));  // the thin bar while it loads
    hold->release();
    QVERIFY(f.waitFor([&] { return !page->refreshControl()->isRefreshing(); }));
    QVERIFY(!page->busy());
    QVERIFY(!f.find(QStringLiteral("reportBusy")));
    QCOMPARE(lastReportRequest(f)->queryValue(QStringLiteral("preset")), QStringLiteral("this_month"));

    // A pill sends its key; an answer without a preset clears the choice.
    QVERIFY(f.tap(f.find<QAbstractButton>(QStringLiteral("Last month"))));
    // Three requests by now: the first load, the pull and the pill tap.
    QVERIFY(f.waitFor([&] { return f.service.count("GET", QStringLiteral("reports/sales-summary")) == 3 && !page->busy(); }));
    QCOMPARE(lastReportRequest(f)->queryValue(QStringLiteral("preset")), QStringLiteral("last_month"));
    // The handler answers "last_month" with a null preset. The screen then clears its choice and
    // unchecks every pill, even though it sent "last_month".
    QCOMPARE(page->chosenPreset(), std::nullopt);
    for (auto* pill : visibleIn<QAbstractButton>(f.find(QStringLiteral("presetPills")))) QVERIFY(!pill->isChecked());

    // Branch chips: "All branches" first; a branch is sent until "All branches" is chosen again.
    auto* chips = f.find(QStringLiteral("branchChips"));
    QStringList names;
    for (auto* chip : visibleIn<kit::ui::Chip>(chips)) names << chip->text();
    // "All branches" comes first, followed by the branches in the order the options list them.
    QCOMPARE(names, (QStringList{"All branches", "Main", "Depot"}));
    QVERIFY(f.tap(f.find<kit::ui::Chip>(QStringLiteral("Depot"))));
    QVERIFY(f.waitFor([&] { return f.service.count("GET", QStringLiteral("reports/sales-summary")) == 4 && !page->busy(); }));
    // After the previous answer cleared the preset, choosing a branch sends no preset and only the
    // branch id. Depot's id is 2.
    QVERIFY(lastReportRequest(f)->queryValue(QStringLiteral("preset")).isNull());
    QCOMPARE(lastReportRequest(f)->queryValue(QStringLiteral("branch")), QStringLiteral("2"));
    QCOMPARE(page->chosenBranch(), std::optional<qint64>(2));
    QVERIFY(f.find<kit::ui::Chip>(QStringLiteral("Depot"))->isChecked());
    QVERIFY(f.tap(f.find<kit::ui::Chip>(QStringLiteral("All branches"))));
    // The fifth request is sent when "All branches" is chosen. It carries no branch, and the
    // chosen branch becomes empty.
    QVERIFY(f.waitFor([&] { return f.service.count("GET", QStringLiteral("reports/sales-summary")) == 5 && !page->busy(); }));
    QVERIFY(lastReportRequest(f)->queryValue(QStringLiteral("branch")).isNull());
    QCOMPARE(page->chosenBranch(), std::nullopt);
}

// Two choices made while the first one's answer is on its way: that answer, coming last, is
// older than what shows, and neither shows nor moves the chosen period back.
void ReportsTest::theLastChoiceIsTheOneShown_data() {
    // The "a branch" row keeps "last_month", so the second request asks for last_month with branch
    // 2. The handler does not hold that request, because a branch is set, and it answers with the
    // subtitle "last_month, 2".
    QTest::addColumn<QString>("second");  // what the user picks after "Last month"
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("preset");
    QTest::newRow("another period") << "Today" << "today, all" << "today";
    QTest::newRow("a branch") << "Depot" << "last_month, 2" << "last_month";
}

// The subtitle the handler writes encodes which request each answer belongs to. The test can then
// tell whether the stale "last_month, all" answer ever reaches the screen.
void ReportsTest::theLastChoiceIsTheOneShown() {
    using namespace report_cases;
    QFETCH(QString, second);
    QFETCH(QString, subtitle);
    QFETCH(QString, preset);
    ScreenFixture f;
    auto lastMonth = kit_test::Hold::make();
    f.service.on("GET", QStringLiteral("reports/sales-summary"), [&](const kit_test::Request& r) {
        auto answer = salesReport();
        const QString asked = r.queryValue(QStringLiteral("preset"));
        const QString branch = r.queryValue(QStringLiteral("branch"));
        const QString covers = asked.isNull() ? QStringLiteral("this_month") : asked;
        answer["filters"].as_object()["preset"] = boost::json::string(covers.toStdString());
        answer["subtitle"] = boost::json::string((covers + QStringLiteral(", ") + (branch.isNull() ? QStringLiteral("all") : branch)).toStdString());
        auto reply = kit_test::Answer::json(200, answer);
        // Only the request for "last_month" without a branch is held. That request is the one
        // overtaken by the second choice.
        if (asked == u"last_month" && branch.isNull()) reply.heldBy(lastMonth);
        return reply;
    });
    QVERIFY(signedIn(f));
    ReportScreen* page = openReport(f);
    QVERIFY(reportLoaded(f, page));

    QVERIFY(f.tap(f.find<QAbstractButton>(QStringLiteral("Last month"))));
    // The held request must be in flight before the second choice is made, so both requests are
    // pending at the same time.
    QVERIFY(lastMonth->waitForRequest());
    if (second == u"Depot") {
        QVERIFY(f.tap(f.find<kit::ui::Chip>(second)));
    } else {
        QVERIFY(f.tap(f.find<QAbstractButton>(second)));
    }
    // The second choice's answer is shown first, while the older one is still held.
    QVERIFY(f.waitFor([&] { return f.find<QLabel>(subtitle) != nullptr; }));
    lastMonth->release();
    // Three requests: the first load, the held "last_month" and the second choice. Only then is
    // the stale answer let through.
    QVERIFY(f.waitFor([&] { return f.service.count("GET", QStringLiteral("reports/sales-summary")) == 3; }));
    // After the stale answer has been handled, the newer subtitle must still show. The chosen
    // preset must also stay as the newer answer set it.
    QVERIFY(f.waitForAnswers());
    QVERIFY(f.find<QLabel>(subtitle));
    QCOMPARE(page->chosenPreset(), std::optional<QString>(preset));
    QVERIFY(!page->busy());
}

void ReportsTest::choicesShowOnlyWhenOffered_data() {
    // In the "no available" row, removing the key still gives branch chips but no pills. In the
    // "branch only" row, a single branch gives no chip row at all. With two branches the row gets
    // three chips, because "All branches" is added.
    QTest::addColumn<QString>("available");  // comma-separated; "-" for no "available" key
    QTest::addColumn<int>("branches");
    QTest::addColumn<int>("pills");
    QTest::addColumn<int>("chips");
    QTest::newRow("no available") << QStringLiteral("-") << 2 << 0 << 3;
    QTest::newRow("branch only") << QStringLiteral("branch") << 1 << 0 << 0;
    QTest::newRow("period") << QStringLiteral("period") << 0 << 3 << 0;
    QTest::newRow("period and two branches") << QStringLiteral("period,branch") << 2 << 3 << 3;
}

void ReportsTest::choicesShowOnlyWhenOffered() {
    using namespace report_cases;
    QFETCH(QString, available);
    QFETCH(int, branches);
    QFETCH(int, pills);
    QFETCH(int, chips);
    auto answer = salesReport();
    auto& filters = answer["filters"].as_object();
    // "-" removes the "available" key completely. Any other value is split on commas into the list
    // of choices on offer.
    if (available == u"-") {
        filters.erase("available");
    } else {
        boost::json::array words;
        for (const QString& w : available.split(u',')) words.emplace_back(w.toStdString());
        filters["available"] = words;
    }
    boost::json::array options;
    for (int i = 1; i <= branches; ++i) options.push_back(boost::json::object{{"id", i}, {"name", "Branch"}});
    filters["options"] = {{"branches", options}};
    ScreenFixture f;
    f.service.on("GET", QStringLiteral("reports/sales-summary"), kit_test::Answer::json(200, answer));
    QVERIFY(signedIn(f));
    ReportScreen* page = openReport(f);
    QVERIFY(reportLoaded(f, page));
    auto* pillRow = f.find(QStringLiteral("presetPills"));
    // A row that does not exist counts as zero buttons, so rows that expect nothing pass whether
    // the row is missing or empty.
    QCOMPARE(pillRow ? int(visibleIn<QAbstractButton>(pillRow).size()) : 0, pills);
    auto* chipRow = f.find(QStringLiteral("branchChips"));
    QCOMPARE(chipRow ? int(visibleIn<kit::ui::Chip>(chipRow).size()) : 0, chips);
}

// At 700 and 600 the four cards sit in three columns; at 500 they sit in two.
void ReportsTest::cardsFillTheWidth_data() {
    QTest::addColumn<int>("gridWidth");
    QTest::addColumn<int>("columns");
    QTest::newRow("700 px") << 700 << 3;
    QTest::newRow("600 px") << 600 << 3;
    QTest::newRow("500 px") << 500 << 2;
}

void ReportsTest::cardsFillTheWidth() {
    using namespace report_cases;
    QFETCH(int, gridWidth);
    QFETCH(int, columns);
    ScreenFixture f;
    f.service.on("GET", QStringLiteral("reports/sales-summary"), kit_test::Answer::json(200, salesReport()));
    QVERIFY(signedIn(f, QSize(gridWidth + 32, 1600)));  // the page's padding is 16 on each side
    ReportScreen* page = openReport(f);
    QVERIFY(reportLoaded(f, page));
    // Lets pending layout finish before the geometry of the cards is read.
    kit_test::settle();
    auto* grid = f.find(QStringLiteral("reportCards"));
    QCOMPARE(grid->width(), gridWidth);
    const auto cards = visibleIn<QWidget>(grid, QStringLiteral("reportCard"));
    QCOMPARE(cards.size(), 4);
    // Each cell's width is the grid width minus a 10 px gap between columns, shared out evenly.
    // For example, 700 gives (700 - 20) / 3 ≈ 226.7, and 500 gives (500 - 10) / 2 = 245. The check
    // allows 1 px of rounding.
    const double cell = (gridWidth - (columns - 1) * 10) / double(columns);
    QSet<int> lefts;
    for (QWidget* card : cards) {
        lefts << card->x();
        QVERIFY2(std::abs(card->width() - cell) <= 1, qPrintable(QString::number(card->width())));
    }
    // The number of distinct left edges equals the number of columns, so the cards wrap row by
    // row.
    QCOMPARE(int(lefts.size()), columns);
    QCOMPARE(cards[1]->x() - cards[0]->x() - cards[0]->width(), 10);
    // cards[columns] is the first card of the second row, so this measures the 10 px gap between
    // rows.
    QCOMPARE(cards[columns]->y() - cards[0]->y() - cards[0]->height(), 10);
    // The Orders value arrives as the JSON number 420 and must show as the plain text "420".
    QCOMPARE(visibleIn<QLabel>(grid, QStringLiteral("reportCardValue"))[1]->text(), QStringLiteral("420"));
    // Only the Net sales card has a "hint", so exactly one hint label shows.
    QCOMPARE(visibleIn<QLabel>(grid, QStringLiteral("reportCardHint")).size(), 1);
}

// Checks every line of the table, the text of its cells, their widths, indents, alignment and font
// rules, and the notes below the table.
void ReportsTest::tableShowsItsLines() {
    using namespace report_cases;
    ScreenFixture f;
    f.service.on("GET", QStringLiteral("reports/sales-summary"), kit_test::Answer::json(200, salesReport()));
    QVERIFY(signedIn(f));
    ReportScreen* page = openReport(f);
    QVERIFY(reportLoaded(f, page));
    QCOMPARE(topTitle(page), QStringLiteral("Sales summary"));
    auto* table = f.find(QStringLiteral("reportTable"));
    QVERIFY(table);
    const auto lines = visibleIn<QWidget>(table, QStringLiteral("reportLine"));
    // Every line is expected to have four cells, one for each column, even when the row's cells
    // leave some keys out.
    QCOMPARE(lines.size(), 5);  // the header, three rows, the totals
    auto cellsOf = [](QWidget* line) { return line->findChildren<QLabel*>(QStringLiteral("reportCell")); };
    auto textsOf = [&](QWidget* line) {
        QStringList out;
        for (QLabel* cell : cellsOf(line)) out << cell->text();
        return out;
    };
    QCOMPARE(textsOf(lines[0]), (QStringList{"Category", "Qty", "Amount", "Note"}));
    QCOMPARE(textsOf(lines[2]), (QStringList{"Rice 5kg", "80.5", "₦400,000.00", ""}));  // null is empty
    QCOMPARE(textsOf(lines[3]), (QStringList{"", "", "", ""}));                        // a row without cells
    QCOMPARE(textsOf(lines[4]), (QStringList{"Total", "200", "₦1,000,000.00", ""}));

    // Widths, the indent of the first column, and where the text of each column starts.
    const auto rice = cellsOf(lines[2]);
    // The first column is 170 px wide and the other columns are 120 px wide.
    QCOMPARE(rice[0]->width(), 170);
    QCOMPARE(rice[1]->width(), 120);
    // The Rice row has indent 2 and gets a 24 px left margin. The "Groceries" heading row has no
    // indent and gets 0.
    QCOMPARE(rice[0]->contentsMargins().left(), 24);  // indent 2
    QCOMPARE(cellsOf(lines[1])[0]->contentsMargins().left(), 0);
    QCOMPARE(rice[1]->contentsMargins().left(), 8);
    // The first cell starts 12 px into its line.
    QCOMPARE(rice[0]->x(), 12);
    // A numeric first column stays on the left; other numeric columns go right.
    QVERIFY(rice[0]->alignment() & Qt::AlignLeft);
    QVERIFY(rice[1]->alignment() & Qt::AlignRight);
    QVERIFY(rice[3]->alignment() & Qt::AlignLeft);
    // Bold: the header, "heading", "subtotal" and the totals; the plain row is not.
    auto bold = [](QLabel* cell) { return cell->styleSheet().contains(QStringLiteral("font-weight: 700")); };
    QVERIFY(bold(cellsOf(lines[0])[0]));
    QVERIFY(bold(cellsOf(lines[1])[0]));
    QVERIFY(!bold(rice[0]));
    QVERIFY(bold(cellsOf(lines[3])[0]));
    QVERIFY(bold(cellsOf(lines[4])[0]));
    // Header cells use 12px text and row cells use 13px.
    QVERIFY(cellsOf(lines[0])[0]->styleSheet().contains(QStringLiteral("font-size: 12px")));
    QVERIFY(rice[0]->styleSheet().contains(QStringLiteral("font-size: 13px")));
    // The empty message appears only when there are no rows.
    QVERIFY(!f.find(QStringLiteral("reportEmpty")));

    QStringList notes;
    for (QLabel* note : visibleIn<QLabel>(page, QStringLiteral("reportNote"))) notes << note->text();
    QCOMPARE(notes, (QStringList{"Amounts include tax.", "Voided sales are left out."}));
}

// A null "rows" is treated as no rows, not as a failure, unlike the string "rows" in failedLoads.
// A chart that is not an object is simply left out.
void ReportsTest::noRowsShowTheEmptyMessage() {
    using namespace report_cases;
    auto answer = salesReport();
    answer["rows"] = nullptr;
    answer["chart"] = "none";
    ScreenFixture f;
    f.service.on("GET", QStringLiteral("reports/sales-summary"), kit_test::Answer::json(200, answer));
    QVERIFY(signedIn(f));
    ReportScreen* page = openReport(f);
    QVERIFY(reportLoaded(f, page));
    QVERIFY(!f.find(QStringLiteral("reportTable")));
    QVERIFY(!f.find(QStringLiteral("reportChartCard")));  // no chart object: no chart card
    QCOMPARE(f.find<QLabel>(QStringLiteral("reportEmpty"))->text(), QStringLiteral("No sales in this period."));
}

// Exercises reports::ChartData::fromJson on its own. Without a "type", line is false. The string
// dataset is dropped, leaving two. A null value reads as 0. The number label 7 becomes "7". A null
// data array becomes empty.
void ReportsTest::chartValuesAreNumbersOrNull() {
    const boost::json::object chart{
        {"labels", boost::json::array{"a", "b", "c"}},
        {"datasets", boost::json::array{{{"label", "Sales"}, {"data", boost::json::array{5, nullptr, 2.5}}},
                                        {{"label", 7}, {"data", nullptr}},
                                        "skipped"}}};
    const auto read = reports::ChartData::fromJson(chart);
    QVERIFY(!read.line);
    QCOMPARE(read.labels, (QStringList{"a", "b", "c"}));
    QCOMPARE(read.datasets.size(), 2);
    QCOMPARE(read.datasets[0].data, (QList<double>{5, 0, 2.5}));
    QCOMPARE(read.datasets[1].label, QStringLiteral("7"));
    QVERIFY(read.datasets[1].data.isEmpty());

    // The widget passes the parsed values through to its chart series unchanged.
    ReportChart widget(read);
    QCOMPARE(widget.chart()->series()[0].values, (QList<double>{5, 0, 2.5}));

    // A string, a bool or an array among the values throws kit::RecordError instead of being read
    // as a number.
    for (const boost::json::value& wrong : {boost::json::value("5"), boost::json::value(true), boost::json::value(boost::json::array{})}) {
        boost::json::object bad = chart;
        bad["datasets"] = boost::json::array{{{"label", "Sales"}, {"data", boost::json::array{1, wrong}}}};
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, reports::ChartData::fromJson(bad));
    }
}

void ReportsTest::chartFollowsItsRules() {
    // Builds ChartData directly, bypassing the JSON. Only the type "line" sets line; any other
    // type means bars.
    auto chartOf = [](const char* type, int labels, QList<QList<double>> data) {
        reports::ChartData chart;
        chart.line = QLatin1StringView(type) == u"line";
        for (int i = 0; i < labels; ++i) chart.labels << QStringLiteral("Label %1").arg(i);
        for (const auto& d : data) chart.datasets << reports::ChartData::Dataset{QStringLiteral("S"), d};
        return chart;
    };
    // A line needs two labels; anything else is bars.
    QVERIFY(qobject_cast<kit::ui::BarChart*>(ReportChart(chartOf("line", 1, {{3}})).chart()));
    QVERIFY(qobject_cast<kit::ui::LineChart*>(ReportChart(chartOf("line", 2, {{3, 4}})).chart()));
    QVERIFY(qobject_cast<kit::ui::BarChart*>(ReportChart(chartOf("bar", 2, {{3, 4}})).chart()));
    // With no labels, or with no datasets, no chart is made. The empty widget still keeps the full
    // kHeight, so the layout does not jump.
    QVERIFY(!ReportChart(chartOf("line", 0, {{3}})).chart());
    QVERIFY(!ReportChart(chartOf("bar", 3, {})).chart());
    QCOMPARE(ReportChart(chartOf("bar", 3, {})).minimumHeight(), ReportChart::kHeight);  // empty, as tall

    // The three cases fit "the largest value, but at least 1, times 1.1": 0.4 gives 1.1, 200 gives
    // 220, and no values gives 1.1.
    QCOMPARE(ReportChart::axisTop(chartOf("bar", 2, {{0.4, 0.1}})), 1.1);
    QVERIFY(qFuzzyCompare(ReportChart::axisTop(chartOf("bar", 2, {{200, 3}, {50}})), 220.0));
    QCOMPARE(ReportChart::axisTop(chartOf("bar", 2, {{}})), 1.1);
    // barWidth takes the label count and the series count. 10 labels with 2 series give 8, which
    // is the width the two-series chart below actually uses.
    QCOMPARE(ReportChart::barWidth(10, 2), 8.0);
    QCOMPARE(ReportChart::barWidth(30, 3), 4.0);
    ReportChart twoSeries(chartOf("bar", 10, {{1}, {2}}));
    QCOMPARE(qobject_cast<kit::ui::BarChart*>(twoSeries.chart())->barWidth(), 8.0);

    struct StepCase {
        int labels;
        QList<int> shown;
    };
    // The three cases fit counting back from the last label by a step. With 12 labels the step is
    // 2, showing 11, 9, …, 1. With 6 labels every label shows. With 13 labels the step is 3,
    // showing 12, 9, …, 0.
    for (const StepCase& c : {StepCase{12, {1, 3, 5, 7, 9, 11}}, StepCase{6, {0, 1, 2, 3, 4, 5}}, StepCase{13, {0, 3, 6, 9, 12}}}) {
        QList<double> values(c.labels, 1.0);
        ReportChart widget(chartOf("line", c.labels, {values}));
        QList<int> shown;
        for (int x = 0; x < c.labels; ++x)
            if (widget.chart()->showsLabel(x)) shown << x;
        QCOMPARE(shown, c.shown);
    }
    reports::ChartData named = chartOf("bar", 2, {{1, 2}});
    named.labels = QStringList{"September", "Autumn"};
    ReportChart widget(named);
    // Long labels are cut to their first six characters, so "September" shows as "Septem".
    // "Autumn" is already six characters and stays whole.
    QCOMPARE(widget.chart()->shownLabel(0), QStringLiteral("Septem"));
    QCOMPARE(widget.chart()->shownLabel(1), QStringLiteral("Autumn"));

    // Colours by position modulo 5; the legend from two series on.
    QCOMPARE(ReportChart::seriesColor(5), ReportChart::seriesColor(0));
    QCOMPARE(ReportChart::seriesColor(1), QColor(0x16, 0xA3, 0x4A));
    // The one-series chart has no legend; a legend appears only with two or more series.
    QVERIFY(!widget.chart()->hasLegend());
    QVERIFY(ReportChart(chartOf("bar", 2, {{1}, {2}})).chart()->hasLegend());
    ReportChart lineChart(chartOf("line", 2, {{3, 4}}));
    auto* line = qobject_cast<kit::ui::LineChart*>(lineChart.chart());
    QCOMPARE(line->lineWidth(), 2.5);
    // The line is 2.5 px wide, and the area under it uses a fixed colour at 12 percent opacity.
    QCOMPARE(line->areaFill(), ui::withOpacity(QColor(0x25, 0x63, 0xEB), 0.12));
}

void ReportsTest::failedLoads() {
    using namespace report_cases;
    ScreenFixture f;
    // The dropped connection must show the offline error once the screen is no longer busy.
    f.service.on("GET", QStringLiteral("reports/sales-summary"), kit_test::Answer::drop());
    QVERIFY(signedIn(f));
    ReportScreen* page = openReport(f);
    QVERIFY(f.waitFor([&] { return !page->busy() && page->findChild<ErrorView*>(); }));
    QCOMPARE(page->findChild<ErrorView*>()->title(), QStringLiteral("You're offline"));
    QCOMPARE(topTitle(page), QStringLiteral("Sales summary"));  // the screen's own title until an answer

    auto answer = salesReport();
    // The retry's answer carries a different title, so the test can see the top bar take its title
    // from the answer.
    answer["title"] = "Sales summary (March)";
    f.service.clear("GET", QStringLiteral("reports/sales-summary"));
    f.service.on("GET", QStringLiteral("reports/sales-summary"), kit_test::Answer::json(200, answer));
    QVERIFY(f.tap(page->findChild<ErrorView*>()->retryButton()));
    QVERIFY(reportLoaded(f, page));
    QCOMPARE(topTitle(page), QStringLiteral("Sales summary (March)"));

    // A later failure keeps the report and shows no message.
    f.service.clear("GET", QStringLiteral("reports/sales-summary"));
    // A 500 after a shown report must end the pull without an ErrorView. It must also keep the
    // answered title and the table.
    f.service.on("GET", QStringLiteral("reports/sales-summary"), kit_test::Answer::json(500, boost::json::object{}));
    page->refreshControl()->refreshAction()->trigger();
    QVERIFY(f.waitFor([&] { return !page->refreshControl()->isRefreshing(); }));
    QVERIFY(!page->busy());
    QVERIFY(visibleIn<ErrorView>(page).isEmpty());
    QCOMPARE(topTitle(page), QStringLiteral("Sales summary (March)"));
    QVERIFY(f.find(QStringLiteral("reportTable")));

    // An answer of the wrong kind is a failure with its reason, never a crash.
    ScreenFixture g;
    auto wrong = salesReport();
    // A string where the rows array should be makes the load fail. The failure reason names the
    // "rows" key.
    wrong["rows"] = "Groceries";
    g.service.on("GET", QStringLiteral("reports/sales-summary"), kit_test::Answer::json(200, wrong));
    QVERIFY(signedIn(g));
    ReportScreen* other = openReport(g);
    QVERIFY(g.waitFor([&] { return !other->busy() && other->findChild<ErrorView*>(); }));
    QCOMPARE(other->findChild<ErrorView*>()->title(), QStringLiteral("Something went wrong"));
    QVERIFY(other->findChild<ErrorView*>()->message().contains(QStringLiteral("rows")));
}

void ReportsTest::snapshots() {
    using namespace report_cases;
    // Takes one snapshot per theme, each from a fresh fixture, so the theme is applied before any
    // widget is built.
    for (bool dark : {false, true}) {
        dashboard_test::applyTheme(dark);
        ScreenFixture f;
        f.service.on("GET", QStringLiteral("reports/sales-summary"), kit_test::Answer::json(200, salesReport()));
        QVERIFY(signedIn(f, QSize(760, 1500)));
        ReportScreen* page = openReport(f);
        QVERIFY(reportLoaded(f, page));
        QVERIFY(kit_test::findByName(page, QStringLiteral("Sales summary")));
        const QString name = dark ? QStringLiteral("report-sales-summary-dark") : QStringLiteral("report-sales-summary-light");
        QVERIFY(!kit_test::snapshot(f.host.get(), QSize(760, 1500), name).isEmpty());
    }
    // Switches back to the light theme that initTestCase set.
    dashboard_test::applyTheme(false);
}

MOXA_TEST(ReportsTest);
#include "tst_reports.moc"
