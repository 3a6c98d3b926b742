// The sales history: the query of each period, filter and search, the header's totals, the rows,
// what the user's permissions show, and opening a sale by its receipt number.
#include "app/features/business/sales_screen.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/error_view.h"
#include "app/widgets/stat_card.h"
#include "kit/ui/chip.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/refresh_control.h"
#include "kit/ui/search_field.h"
#include "kit/ui/tap_card.h"
#include "list_rows.h"
#include "sales_returns_fixture.h"
#include "refusals.h"
#include "test_registry.h"

#include <QAbstractItemView>
#include <QToolButton>

using sales_returns_test::SalesReturnsUi;

namespace {

// Opens a SalesScreen with the given initial filter and waits until at least one GET "sales" has
// gone out and the list has stopped loading. Callers therefore start from a settled first page,
// and later counts of "sales" requests start from one.
SalesScreen* openSales(SalesReturnsUi& ui, const QString& filter = QString()) {
    auto* page = ui.open(new SalesScreen(ui.container(), filter));
    ui.waitFor([&] { return ui.count("GET", QStringLiteral("sales")) >= 1 && !page->list()->state().loading; });
    return page;
}

// Sets the answer for later GET "sales" requests. The answer is a page of the given items built by
// pageOf, with a "totals" member added. The tests call it again to change what later requests get.
// The default totals, count 2 and total 14000.5, are what totalsShowOutsideVoidRequests reads back
// as "2" and "₦14,000.50".
void answerSales(SalesReturnsUi& ui, boost::json::array items, boost::json::value totals = {{"count", 2}, {"total", 14000.5}},
                 bool hasMore = false) {
    auto answer = sales_returns_test::pageOf(std::move(items), hasMore);
    answer["totals"] = std::move(totals);
    ui.app.service.on("GET", QStringLiteral("sales"), kit_test::Answer::json(200, answer));
}

// Collects the texts of the Chip children visible within the page, in the order findChildren
// returns them; the comparisons below depend on that order. With checkedOnly set, it keeps only
// checked chips. The period row and the filter row each have one checked chip, so a fresh page
// gives the period chip followed by "All".
QStringList chipTexts(QWidget* page, bool checkedOnly) {
    QStringList texts;
    for (auto* chip : page->findChildren<kit::ui::Chip*>()) {
        if (chip->isVisibleTo(page) && (!checkedOnly || chip->isChecked())) texts << chip->text();
    }
    return texts;
}

// What a reader hears of each row of the sales list.
QStringList saleRows(QWidget* page) { return kit_test::listRows(page, QStringLiteral("Sales")); }

// Looks a StatCard up by its object name. A card that is missing and a card that is not visible
// both come back as "<hidden>", so one comparison covers both cases.
QString statValue(QWidget* page, const char* name) {
    auto* card = page->findChild<StatCard*>(QString::fromLatin1(name));
    return card && card->isVisibleTo(page) ? card->valueText()->text() : QStringLiteral("<hidden>");
}

}  // namespace

// Each slot builds its own SalesReturnsUi, so no service answers, clock or pages carry over
// between tests. Each *_data slot feeds its rows to the slot of the same name through QFETCH.
class SalesScreenTest : public QObject {
    Q_OBJECT
private slots:
    // Each row fixes the clock and names the from and to days the period chip must send. "7 days"
    // counts today, so it starts six days back. "This month" on the first day sends that day
    // twice. "Yesterday" on the first day of a year falls on the last day of the year before.
    void periodsSendTheirDays_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // A mid-month morning, used by the first four rows so their periods lie inside one month.
        const QDateTime mid(QDate(2026, 3, 14), QTime(9, 30));
        QTest::newRow("today") << mid << "Today" << "2026-03-14" << "2026-03-14";
        QTest::newRow("yesterday is one day twice") << mid << "Yesterday" << "2026-03-13" << "2026-03-13";
        QTest::newRow("7 days starts six days back") << mid << "7 days" << "2026-03-08" << "2026-03-14";
        QTest::newRow("this month") << mid << "This month" << "2026-03-01" << "2026-03-14";
        QTest::newRow("month on its first day") << QDateTime(QDate(2026, 4, 1), QTime(0, 10)) << "This month" << "2026-04-01" << "2026-04-01";
        QTest::newRow("yesterday across a year") << QDateTime(QDate(2026, 1, 1), QTime(7, 0)) << "Yesterday" << "2025-12-31" << "2025-12-31";
    }
    void periodsSendTheirDays() {
        QFETCH(QDateTime, now);
        QFETCH(QString, chip);
        QFETCH(QString, from);
        QFETCH(QString, to);
        SalesReturnsUi ui;
        // The clock is set before the page opens, so every period's days are computed from this
        // fixed moment.
        ui.app.clock.setNow(now);
        answerSales(ui, {});
        auto* page = openSales(ui);
        // Pressing the period chip starts a second load; the first one came from opening the page.
        QVERIFY(ui.press(chip));
        QVERIFY(ui.waitFor([&] { return ui.count("GET", QStringLiteral("sales")) >= 2 && !page->list()->state().loading; }));
        const kit_test::Request sent = ui.app.service.last();
        // The query must be exactly page 1 with from and to, in that order. No filter or search
        // entry is sent while "All" is chosen and nothing has been typed.
        QCOMPARE(sent.query, (QList<std::pair<QString, QString>>{{"page", "1"}, {"from", from}, {"to", to}}));
        // The chosen period and the default "All" filter are the only checked chips.
        QCOMPARE(chipTexts(page, true), (QStringList{chip, QStringLiteral("All")}));
    }

    // A search typed just before Back: its delay ends while the page slides out, and the list
    // keeps its rows and asks for nothing.
    void aSearchEndingAfterBackSendsNothing() {
        // Records refusals made while the test runs; the last check expects exactly one named
        // "reload".
        kit_test::Refusals refusals;
        SalesReturnsUi ui;
        answerSales(ui, {sales_returns_test::saleRowJson(1, "INV-000001", 2500)});
        // Opened directly rather than through openSales, so the wait below is on the one row being
        // present.
        auto* page = ui.open(new SalesScreen(ui.container(), QString()));
        QVERIFY(ui.waitFor([&] { return page->list()->rowCount() == 1; }));
        page->searchField()->setFocus();
        QTest::keyClicks(page->searchField(), QStringLiteral("INV"));
        // At 300 ms the search delay has not run out, so it is still pending when Back is taken.
        ui.pass(300);
        // Back starts the page sliding out while the search delay still runs.
        QVERIFY(ui.host->pop());
        // Another 150 ms brings the time since the last key to 450 ms, so the delay ends during
        // the slide-out.
        ui.pass(150);
        QCOMPARE(ui.count("GET", QStringLiteral("sales")), 1);
        // The rows from before the search stay; nothing cleared or replaced them.
        QCOMPARE(saleRows(page).size(), 1);
        QVERIFY(saleRows(page).front().startsWith(QStringLiteral("Chidi Okafor, INV-000001")));
        QCOMPARE(refusals.count(QStringLiteral("reload")), 1);
    }

    void filtersAndSearchShapeTheQuery() {
        SalesReturnsUi ui;
        answerSales(ui, {});
        // The filter key "credit" is shown as the chip "Owing".
        auto* page = openSales(ui, QStringLiteral("credit"));
        // The initial filter is sent and its chip is the chosen one.
        QCOMPARE(ui.app.service.last().queryValue("filter"), QStringLiteral("credit"));
        QCOMPARE(chipTexts(page, true), (QStringList{"Today", "Owing"}));
        QCOMPARE(page->list()->emptyLabel()->text(), QStringLiteral("No sales in this period."));

        // Typing within 450 ms of each other loads once, 450 ms after the last key.
        page->searchField()->setFocus();
        QTest::keyClicks(page->searchField(), QStringLiteral(" ab"));
        ui.pass(300);
        // The second burst, 300 ms after the first, restarts the delay. 449 ms later nothing has
        // been sent yet, and 1 ms more reaches the 450 ms mark.
        QTest::keyClicks(page->searchField(), QStringLiteral("c "));
        ui.pass(449);
        QCOMPARE(ui.count("GET", QStringLiteral("sales")), 1);
        ui.pass(1);
        QVERIFY(ui.waitFor([&] { return ui.count("GET", QStringLiteral("sales")) == 2; }));
        // A further second brings no request, so the two bursts led to exactly one load.
        ui.pass(1000);
        QCOMPARE(ui.count("GET", QStringLiteral("sales")), 2);
        QCOMPARE(ui.app.service.last().queryValue("search"), QStringLiteral("abc"));
        // The search is sent alongside the chosen filter, not in place of it.
        QCOMPARE(ui.app.service.last().queryValue("filter"), QStringLiteral("credit"));

        // Blanks alone send no search, yet count as a search for the empty text.
        page->searchField()->clear();
        QTest::keyClicks(page->searchField(), QStringLiteral("   "));
        ui.pass(450);
        QVERIFY(ui.waitFor([&] { return ui.count("GET", QStringLiteral("sales")) == 3 && !page->list()->state().loading; }));
        QVERIFY(!ui.app.service.last().query.contains({QStringLiteral("search"), QStringLiteral("   ")}));
        QCOMPARE(ui.app.service.last().queryValue("search"), QString());
        // The empty text still counts as a search, so the empty label is the one for a search
        // rather than the one for the period.
        QCOMPARE(page->list()->emptyLabel()->text(), QStringLiteral("No sale matches."));
        QVERIFY(page->list()->emptyLabel()->isVisible());

        // "All" sends no filter; a chip tapped again loads again.
        QVERIFY(ui.press(QStringLiteral("All")));
        QVERIFY(ui.waitFor([&] { return ui.count("GET", QStringLiteral("sales")) == 4; }));
        // With "All" the filter entry is absent, not empty, so queryValue returns a null string.
        QVERIFY(ui.app.service.last().queryValue("filter").isNull());
        // "All" is already checked, yet pressing it loads a fifth time.
        QVERIFY(ui.press(QStringLiteral("All")));
        QVERIFY(ui.waitFor([&] { return ui.count("GET", QStringLiteral("sales")) == 5; }));
    }

    void totalsShowOutsideVoidRequests() {
        SalesReturnsUi ui;
        answerSales(ui, {sales_returns_test::saleRowJson(1, "INV-1", 5000)});
        auto* page = openSales(ui);
        // The total is shown with the naira sign, thousands separators and two decimals; the count
        // is shown as a plain integer.
        QCOMPARE(statValue(page, "salesValueCard"), QStringLiteral("₦14,000.50"));
        QCOMPARE(statValue(page, "receiptsCard"), QStringLiteral("2"));

        // Hidden at once for "void", the totals are still read from its first page.
        answerSales(ui, {}, {{"count", 1}, {"total", 700}});
        QVERIFY(ui.press(QStringLiteral("Void requests")));
        // The receipts card is hidden as soon as the chip is pressed, before any answer arrives.
        QCOMPARE(statValue(page, "receiptsCard"), QStringLiteral("<hidden>"));
        // totals() holds the stored count and total. A first value of 1 shows the void-requests
        // page's totals were read even though they are not shown.
        QVERIFY(ui.waitFor([&] { return page->totals() && page->totals()->first == 1; }));
        QCOMPARE(statValue(page, "receiptsCard"), QStringLiteral("<hidden>"));

        // Another filter shows the last totals at once, then its own.
        auto later = sales_returns_test::pageOf({});
        later["totals"] = {{"count", 3}, {"total", nullptr}};
        auto hold = kit_test::Hold::make();
        ui.app.service.on("GET", QStringLiteral("sales"), kit_test::Answer::json(200, later).heldBy(hold));
        QVERIFY(ui.press(QStringLiteral("Voided")));
        // Lets the press's handling run before the card is read.
        QCoreApplication::processEvents();
        // While the Voided load is pending, the card shows the last stored totals, 700, not the
        // hidden state.
        QCOMPARE(statValue(page, "salesValueCard"), QStringLiteral("₦700.00"));
        // The request has reached the service and the old totals are still on screen.
        QVERIFY(hold->waitForRequest());
        QCOMPARE(statValue(page, "salesValueCard"), QStringLiteral("₦700.00"));
        hold->release();
        QVERIFY(ui.waitFor([&] { return page->totals()->first == 3; }));
        // The cards are drawn anew; a new widget shows one turn later.
        QVERIFY(ui.waitFor([&] { return statValue(page, "salesValueCard") == QStringLiteral("₦0.00"); }));
        QCOMPARE(statValue(page, "receiptsCard"), QStringLiteral("3"));
    }

    // A filter's first page that comes after the next filter's: its totals and rows are dropped
    // together, so the totals above the rows are those of the rows shown.
    void aLateFirstPageKeepsItsTotalsToItself() {
        SalesReturnsUi ui;
        answerSales(ui, {sales_returns_test::saleRowJson(1, "INV-1", 5000)});
        auto* page = openSales(ui);
        auto owing = sales_returns_test::pageOf({sales_returns_test::saleRowJson(2, "INV-2", 800)});
        owing["totals"] = {{"count", 1}, {"total", 800}};
        auto voided = sales_returns_test::pageOf({sales_returns_test::saleRowJson(3, "INV-3", 300)});
        voided["totals"] = {{"count", 7}, {"total", 2100}};
        auto late = kit_test::Hold::make();
        // Answers each request by its filter. The "credit" request is held by late; any other gets
        // the voided page straight away.
        ui.app.service.on("GET", QStringLiteral("sales"), [&](const kit_test::Request& r) {
            if (r.queryValue(QStringLiteral("filter")) == u"credit") return kit_test::Answer::json(200, owing).heldBy(late);
            return kit_test::Answer::json(200, voided);
        });
        QVERIFY(ui.press(QStringLiteral("Owing")));
        QVERIFY(late->waitForRequest());
        // Voided is pressed while Owing's first page is still held, so the Owing answer will
        // arrive second.
        QVERIFY(ui.press(QStringLiteral("Voided")));
        QVERIFY(ui.waitFor([&] { return page->totals() && page->totals()->first == 7; }));
        // Releasing the held Owing page now makes it the late answer; settleAnswers lets it be
        // delivered.
        late->release();
        QVERIFY(ui.settleAnswers());
        // The totals stay those of Voided, count 7 and total 2100; the late page changed nothing.
        QCOMPARE(page->totals(), std::optional(std::pair<qint64, double>(7, 2100)));
        QCOMPARE(statValue(page, "salesValueCard"), QStringLiteral("₦2,100.00"));
        QCOMPARE(statValue(page, "receiptsCard"), QStringLiteral("7"));
        // Runs deferred deletes so widgets of rows that were dropped are not counted by saleRows.
        SalesReturnsUi::flushDeletes();
        QCOMPARE(saleRows(page).size(), 1);
        // The single row is Voided's INV-3, matching the totals above it.
        QCOMPARE(page->list()->state().items.front().receiptNumber, QStringLiteral("INV-3"));
    }

    void laterPagesKeepTheTotals() {
        SalesReturnsUi ui;
        // The first page says more pages follow and carries totals of 9 receipts.
        answerSales(ui, {sales_returns_test::saleRowJson(1, "INV-1", 5000)}, {{"count", 9}, {"total", 90000}}, true);
        auto* page = openSales(ui);
        answerSales(ui, {sales_returns_test::saleRowJson(2, "INV-2", 100)}, {{"count", 1}, {"total", 1}});
        // Emitting nearEnd directly asks for the next page without scrolling.
        emit page->list()->refreshControl()->nearEnd();
        QVERIFY(ui.waitFor([&] { return saleRows(page).size() == 2; }));
        QCOMPARE(ui.app.service.last().queryValue("page"), QStringLiteral("2"));
        // The receipts card still shows 9, the first page's count, after the second page has
        // loaded.
        QCOMPARE(statValue(page, "receiptsCard"), QStringLiteral("9"));
    }

    // Three badly shaped totals: a text where an object belongs, a count with a fraction, and a
    // total given as text.
    void wrongTotalsFailThePage_data() {
        QTest::addColumn<boost::json::value>("totals");
        QTest::newRow("totals a text") << boost::json::value("12");
        QTest::newRow("count with a fraction") << boost::json::value{{"count", 2.5}, {"total", 1}};
        QTest::newRow("total a text") << boost::json::value{{"count", 2}, {"total", "100"}};
    }
    void wrongTotalsFailThePage() {
        QFETCH(boost::json::value, totals);
        SalesReturnsUi ui;
        answerSales(ui, {sales_returns_test::saleRowJson(1, "INV-1", 5000)}, totals);
        auto* page = openSales(ui);
        // Valid rows do not help; bad totals turn the whole page into an error view.
        QVERIFY(ui.waitFor([&] { return page->list()->errorView() != nullptr; }));
        // No totals are stored and the card is hidden.
        QVERIFY(!page->totals());
        QCOMPARE(statValue(page, "receiptsCard"), QStringLiteral("<hidden>"));
    }

    // Each row's changes are laid over one base sale; the row then gives the title, subtitle, note
    // and accent colour expected. A pending void shows "void requested" even with a balance due. A
    // voided sale with no customer, time or cashier is titled "Walk-in sale" and its subtitle is
    // the receipt number alone.
    void rowsTellTheSaleApart_data() {
        QTest::addColumn<boost::json::value>("changes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QColor>("accent");
        // The theme's primary colour stands for a row with no status colour.
        const QColor neutral = ui::currentTheme().scheme.primary;
        QTest::newRow("paid") << boost::json::value(boost::json::object{}) << "Chidi Okafor" << "INV-9 · 14 Mar, 8:05 AM · Bola" << ""
                              << ActivityTile::kPositiveColor;
        QTest::newRow("owing") << boost::json::value{{"balance_due", 1500}} << "Chidi Okafor" << "INV-9 · 14 Mar, 8:05 AM · Bola"
                               << "owes ₦1,500.00" << neutral;
        QTest::newRow("void requested beats owing")
            << boost::json::value{{"balance_due", 1500}, {"void_status", "pending"}} << "Chidi Okafor" << "INV-9 · 14 Mar, 8:05 AM · Bola"
            << "void requested" << neutral;
        QTest::newRow("voided walk-in without time or cashier")
            << boost::json::value{{"status", "voided"}, {"customer", nullptr}, {"sold_at", nullptr}, {"cashier", nullptr}} << "Walk-in sale"
            << "INV-9" << "voided" << ActivityTile::kNegativeColor;
    }
    void rowsTellTheSaleApart() {
        QFETCH(boost::json::value, changes);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, note);
        QFETCH(QColor, accent);
        SalesReturnsUi ui;
        auto row = sales_returns_test::saleRowJson(9, "INV-9", 5000);
        // Overwrites the base row's fields one key at a time, leaving the rest of the sale as it
        // was.
        for (const auto& [key, value] : changes.as_object()) row[key] = value;
        answerSales(ui, {row});
        auto* page = openSales(ui);
        QVERIFY(ui.waitFor([&] { return saleRows(page).size() == 1; }));
        // What a reader hears is the title, subtitle and amount, then the note when there is one,
        // joined by ", ".
        QStringList heard{title, subtitle, QStringLiteral("₦5,000.00")};
        if (!note.isEmpty()) heard << note;
        QCOMPARE(saleRows(page), QStringList{heard.join(QStringLiteral(", "))});
        const paged_list::RowLook look = page->list()->lookOf(0);
        QCOMPARE(look.lead.color, accent);
        // The lead takes the accent colour. The end's first part does too, except that a neutral
        // (primary) accent is drawn in onSurface there.
        QCOMPARE(look.end.front().color, accent == ui::currentTheme().scheme.primary ? ui::currentTheme().scheme.onSurface : accent);
    }

    // The full set of permissions gives the "Sales" title, the find button, all four filters and
    // the cashier in the subtitle. With only "sales.view_own", the title is "My sales", there is
    // no find button, "Void requests" is gone and the cashier is left out.
    void permissionsShapeThePage_data() {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("findButton");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("all of them") << QStringList{"sales.view_all", "sales.return", "sales.void.approve"} << "Sales" << true
                                     << QStringList{"All", "Owing", "Void requests", "Voided"} << "INV-9 · 14 Mar, 8:05 AM · Bola";
        QTest::newRow("own sales only") << QStringList{"sales.view_own"} << "My sales" << false << QStringList{"All", "Owing", "Voided"}
                                        << "INV-9 · 14 Mar, 8:05 AM";
    }
    void permissionsShapeThePage() {
        QFETCH(QStringList, permissions);
        QFETCH(QString, title);
        QFETCH(bool, findButton);
        QFETCH(QStringList, filters);
        QFETCH(QString, subtitle);
        // Starts from permitted({}) and replaces its permissions with the row's list.
        auto me = sales_returns_test::permitted({});
        boost::json::array list;
        for (const QString& p : permissions) list.emplace_back(p.toStdString());
        me["permissions"] = std::move(list);
        SalesReturnsUi ui(me);
        answerSales(ui, {sales_returns_test::saleRowJson(9, "INV-9", 5000)});
        auto* page = openSales(ui);
        QVERIFY(ui.waitFor([&] { return saleRows(page).size() == 1; }));
        QVERIFY(ui.find(title));
        QCOMPARE(ui.find(QStringLiteral("Find a receipt to return")) != nullptr, findButton);
        // mid(4) skips the four period chips, leaving only the filter chips.
        QCOMPARE(chipTexts(page, false).mid(4), filters);
        // The ", " after the subtitle checks that nothing is added after it, such as a cashier.
        QVERIFY(saleRows(page).front().startsWith(QStringLiteral("Chidi Okafor, ") + subtitle + QStringLiteral(", ")));
    }

    void aClosedSaleRestartsTheList() {
        SalesReturnsUi ui;
        answerSales(ui, {sales_returns_test::saleRowJson(9, "INV-9", 5000)});
        // The detail answer for sale 9, which the press below opens.
        ui.app.service.on("GET", QStringLiteral("sales/9"), kit_test::Answer::json(200, {{"sale", sales_returns_test::saleDetailJson(9)}}));
        auto* page = openSales(ui);
        QVERIFY(ui.waitFor([&] { return saleRows(page).size() == 1; }));
        QVERIFY(kit_test::pressRow(page, QStringLiteral("Sales"), QStringLiteral("Chidi Okafor")));
        // 300 ms lets the push transition finish before the top page is read.
        ui.pass(300);
        auto* detail = qobject_cast<SaleDetailScreen*>(ui.top());
        QVERIFY(detail);
        QCOMPARE(detail->saleId(), 9);
        // The list does not reload while the detail page is open.
        QCOMPARE(ui.count("GET", QStringLiteral("sales")), 1);
        kit::Navigator::of(detail)->pop();
        // Closing the detail restarts the list with a second GET.
        QVERIFY(ui.waitFor([&] { return ui.count("GET", QStringLiteral("sales")) == 2; }));
    }

    // A row pressed again while its sale opens (a click, then Return) opens nothing more: one
    // page over the list.
    void aRowPressedTwiceOpensOneSale() {
        SalesReturnsUi ui;
        answerSales(ui, {sales_returns_test::saleRowJson(9, "INV-9", 5000)});
        ui.app.service.on("GET", QStringLiteral("sales/9"), kit_test::Answer::json(200, {{"sale", sales_returns_test::saleDetailJson(9)}}));
        auto* page = openSales(ui);
        QVERIFY(ui.waitFor([&] { return saleRows(page).size() == 1; }));
        QAbstractItemView* rows = kit_test::listNamed(page, QStringLiteral("Sales"));
        QVERIFY(kit_test::pressRow(page, QStringLiteral("Sales"), QStringLiteral("Chidi Okafor")));
        // Return on the list comes while the first press is still opening the sale.
        QTest::keyClick(rows, Qt::Key_Return);
        ui.pass(300);
        int opened = 0;
        // Counts SaleDetailScreen pages across the whole navigator stack, not only the top one.
        for (QWidget* shown : kit::Navigator::of(page)->pages()) opened += qobject_cast<SaleDetailScreen*>(shown) ? 1 : 0;
        QCOMPARE(opened, 1);
    }

    void openByReceipt_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        QTest::newRow("found") << 200 << QString();
        // A 404 gives the app's own message naming the trimmed receipt number; a 403 shows the
        // service's message as it stands.
        QTest::newRow("unknown number") << 404 << "No sale found with receipt number INV-77.";
        QTest::newRow("refused") << 403 << "Not at this branch.";
    }
    void openByReceipt() {
        QFETCH(int, status);
        QFETCH(QString, toast);
        SalesReturnsUi ui;
        // A 200 answer carries sale 41; every other status carries the message body.
        const boost::json::object found{{"sale_id", 41}};
        const boost::json::object refused{{"message", "Not at this branch."}};
        ui.app.service.on("GET", QStringLiteral("returns/find"), kit_test::Answer::json(status, status == 200 ? found : refused));
        ui.app.service.on("GET", QStringLiteral("sales/41"), kit_test::Answer::json(200, {{"sale", sales_returns_test::saleDetailJson()}}));
        // A plain page as the host, so a failed lookup can be shown to leave it on top.
        auto* page = ui.open(new QWidget);
        // The flag is shared so the test can see when the coroutine has finished.
        auto done = std::make_shared<bool>(false);
        // The page, container and flag travel as arguments, not captures. A coroutine keeps its
        // parameters in its frame, while a temporary lambda object ends with the full expression.
        kit::spawn([](QWidget* p, kit::Container& c, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await sales_screen::openSaleByReceipt(p, c, QStringLiteral("  INV-77 "));
            *flag = true;
        }(page, ui.container(), done));
        QVERIFY(ui.waitFor([&] { return ui.count("GET", QStringLiteral("returns/find")) == 1; }));
        // The receipt is sent trimmed of its surrounding blanks.
        QCOMPARE(ui.app.service.requests("GET", QStringLiteral("returns/find")).front().query,
                 (QList<std::pair<QString, QString>>{{"receipt", "INV-77"}}));
        if (status == 200) {
            QVERIFY(ui.waitFor([&] { return qobject_cast<SaleDetailScreen*>(ui.top()) != nullptr; }));
            QCOMPARE(qobject_cast<SaleDetailScreen*>(ui.top())->saleId(), 41);
            // openSaleByReceipt has not returned while the detail page is on top.
            QVERIFY(!*done);
            kit::Navigator::of(ui.top())->pop();
        } else {
            QVERIFY(ui.waitFor([&] { return !ui.toast().isEmpty(); }));
            QCOMPARE(ui.toast(), toast);
            // A failed lookup shows a toast and pushes no page.
            QCOMPARE(ui.top(), page);
        }
        QVERIFY(ui.waitFor([&] { return *done; }));
    }

    void snapshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void snapshots() {
        QFETCH(bool, dark);
        SalesReturnsUi ui;
        SalesReturnsUi::theme(dark);
        auto owing = sales_returns_test::saleRowJson(2, "INV-000102", 8200);
        owing["balance_due"] = 3200;
        auto voided = sales_returns_test::saleRowJson(3, "INV-000103", 1200);
        voided["status"] = "voided";
        voided["customer"] = nullptr;
        auto pending = sales_returns_test::saleRowJson(4, "INV-000104", 45000);
        pending["void_status"] = "pending";
        // Four rows: paid, owing, voided with no customer, and with a void requested.
        answerSales(ui, {sales_returns_test::saleRowJson(1, "INV-000101", 5000), owing, voided, pending});
        auto* page = openSales(ui);
        QVERIFY(ui.waitFor([&] { return saleRows(page).size() == 4; }));
        // 300 ms lets any transition finish before the capture.
        ui.pass(300);
        QVERIFY(saleRows(page).first().startsWith(QStringLiteral("Chidi Okafor, INV-000101")));
        // Captures the window at 420 by 800 under a name for the theme; an empty result fails.
        QVERIFY(!kit_test::snapshot(ui.window.get(), {420, 800}, QStringLiteral("sales_list_") + (dark ? QStringLiteral("dark") : QStringLiteral("light"))).isEmpty());
        SalesReturnsUi::theme(false);
    }
};

MOXA_TEST(SalesScreenTest);
#include "tst_sales_screen.moc"
