// The stock list: what it asks the service for, its filters and summary, the tools the session
// allows, scanning a code to open its stock line, and the confirmation toast of actions.
#include "app/features/inventory/adjustments_screen.h"
#include "app/features/inventory/inventory_screen.h"
#include "app/features/inventory/stock_detail_screen.h"
#include "app/screens/scanner_screen.h"
#include "app/widgets/error_view.h"
#include "inventory_ui_fixture.h"
#include "kit/container/errors.h"
#include "kit/ui/chip.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/search_field.h"
#include "kit/ui/tap_card.h"
#include "list_rows.h"
#include "refusals.h"
#include "test_registry.h"

#include <QAction>
#include <QLineEdit>
#include <QToolButton>

using inventory_ui_test::InventoryUi;
using inventory_ui_test::meWith;
using inventory_ui_test::stockLine;

namespace {

// The stock resource of these tests; page 1 carries the summary and, unless told not to, the
// categories.
struct StockService {
    // Read on every request, so changing it mid-test changes the next first page's answer.
    bool withCategories = true;
    // When set, page 1 says has_more, so the list can ask for page 2 (Sugar).
    bool twoPages = false;

    kit_test::Answer answer(const kit_test::Request& request) const {
        // A missing "page" reads as 0, which gets the later-page answer.
        const int page = request.queryValue(QStringLiteral("page")).toInt();
        boost::json::array items;
        if (page == 1) {
            auto cola = stockLine(1, "Cola 50cl", 2.5, "low");
            // Cola is sent in kg with a category and a low level; Bread has a null unit; Rice is
            // at 0 and out.
            cola["unit"] = "kg";
            cola["category"] = "Drinks";
            auto bread = stockLine(2, "Bread", 3);
            bread["unit"] = nullptr;
            items = {cola, bread, stockLine(3, "Rice", 0, "out")};
        } else {
            items = {stockLine(4, "Sugar", 12)};
        }
        boost::json::object body{{"items", items}, {"has_more", twoPages && page == 1}};
        if (page == 1) {
            // cost is null, so the screen falls back to the retail value; the low count is 4 and
            // the out count is 2.
            body["summary"] = {{"cost", nullptr}, {"retail", 125000.0}, {"low", 4}, {"out", 2}};
            if (withCategories) body["categories"] = boost::json::array{{{"id", 1}, {"name", "Drinks"}}, {{"id", 2}, {"name", "Bakery"}}};
        }
        return kit_test::Answer::json(200, body);
    }
};

struct StockPage {
    // The fixture outlives the page: each StockPage lives inside one test alongside its
    // InventoryUi.
    InventoryUi& ui;
    InventoryScreen* screen;

    // Every GET to the stock route so far, oldest first.
    QList<kit_test::Request> stockRequests() const { return ui.app.service.requests("GET", QStringLiteral("inventory/stock")); }
    kit_test::Request lastStockRequest() const { return stockRequests().last(); }

    // The first chip whose text equals text, else null. The tests call click on the result
    // directly.
    kit::ui::Chip* chip(const QString& text) const {
        for (auto* chip : screen->findChildren<kit::ui::Chip*>()) {
            if (chip->text() == text) return chip;
        }
        return nullptr;
    }
    // A null objectName matches every TapCard, which is how the summary tiles are found by text
    // alone.
    kit::ui::TapCard* card(const QString& objectName, const QString& contains) const {
        for (auto* card : screen->findChildren<kit::ui::TapCard*>(objectName)) {
            if (card->contentText().contains(contains)) return card;
        }
        return nullptr;
    }
    QStringList tools() const {
        QStringList labels;
        for (auto* card : screen->findChildren<kit::ui::TapCard*>(QStringLiteral("toolCard"))) {
            // Only cards visible within the screen count, so tools a role lacks are left out.
            if (card->isVisibleTo(screen)) labels << card->contentText();
        }
        return labels;
    }
};

StockPage openStock(InventoryUi& ui, StockService& service) {
    // The handler captures service by reference and asks it anew on each request, so service must
    // outlive the ui's requests.
    ui.app.service.on("GET", QStringLiteral("inventory/stock"), [&service](const kit_test::Request& r) { return service.answer(r); });
    auto* screen = ui.show(new InventoryScreen(ui.container()));
    return {ui, screen};
}

// A key sent with an empty value still counts as present; only an absent key reads as null.
bool hasQueryKey(const kit_test::Request& request, const QString& key) { return !request.queryValue(key).isNull(); }

}  // namespace

class InventoryScreenTest : public QObject {
    Q_OBJECT
private slots:
    void firstPageShowsLinesAndSummary() {
        InventoryUi ui;
        StockService service;
        StockPage page = openStock(ui, service);
        QVERIFY(ui.waitFor([&] { return page.screen->list() && page.screen->list()->rowCount() == 3; }));
        QCoreApplication::processEvents();
        const kit_test::Request first = page.lastStockRequest();
        // The first load asks for page 1 alone, with no search, level or category.
        QCOMPARE(first.query, (QList<std::pair<QString, QString>>{{"page", "1"}}));
        // The branch header comes from the session, whose active branch is 2 in meWith's default.
        QCOMPARE(first.header("X-Branch-Id"), QByteArray("2"));

        // Quantity and unit, trimmed when there is no unit; the level's words and colour.
        QCOMPARE(kit_test::listRows(page.screen, QStringLiteral("Stock")),
                 (QStringList{"Cola 50cl, Drinks · ₦1,500.00, 2.5 kg, Low stock", "Bread, ₦1,500.00, 3, In stock",
                              "Rice, ₦1,500.00, 0 pcs, Out of stock"}));
        // The two end pieces of a row's look, each of which must carry the same level colour.
        const auto levelColours = [&](int row) {
            const paged_list::RowLook look = page.screen->list()->lookOf(row);
            return QStringList{look.end.value(0).color.name(), look.end.value(1).color.name()};
        };
        // Rows 0, 1 and 2 are low, in and out, and each level has its own colour.
        QCOMPARE(levelColours(0), (QStringList{"#ea580c", "#ea580c"}));
        QCOMPARE(levelColours(1), (QStringList{"#16a34a", "#16a34a"}));
        QCOMPARE(levelColours(2), (QStringList{"#dc2626", "#dc2626"}));

        // No cost in the summary: the value at retail, compact.
        QVERIFY(ui.find(QStringLiteral("Stock at retail")));
        QStringList summary;
        for (auto* label : page.screen->findChildren<QLabel*>(QStringLiteral("summaryValue"))) summary << label->text();
        // Retail 125000 shows compact as "₦125k", followed by the low count 4 and the out count 2.
        QCOMPARE(summary, (QStringList{"₦125k", "4", "2"}));
        QVERIFY(page.chip(QStringLiteral("All"))->isChecked());
        QVERIFY(page.chip(QStringLiteral("Category"))->isVisible());
    }

    // The business's currency changes: the lines listed show their prices in it, where they are,
    // without the list loading again.
    void aNewCurrencyShowsInTheLinesListed() {
        InventoryUi ui;
        StockService service;
        StockPage page = openStock(ui, service);
        QVERIFY(ui.waitFor([&] { return page.screen->list() && page.screen->list()->rowCount() == 3; }));
        const auto facts = [&] {
            QStringList texts;
            for (int row = 0; row < page.screen->list()->rowCount(); ++row) texts << page.screen->list()->lookOf(row).texts.value(1).text;
            return texts;
        };
        QCOMPARE(facts(), (QStringList{"Drinks · ₦1,500.00", "₦1,500.00", "₦1,500.00"}));
        // The next "me" answers the same permissions in dollars, and a refresh applies it.
        ui.app.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, meWith({"stock.view"}, "$")));
        kit_test::await(ui.app.auth().refresh());
        QVERIFY(ui.waitFor([&] { return facts().first() == QStringLiteral("Drinks · $1,500.00"); }));
        QCOMPARE(facts(), (QStringList{"Drinks · $1,500.00", "$1,500.00", "$1,500.00"}));
        // A reader hears the new prices too.
        QCOMPARE(kit_test::listRows(page.screen, QStringLiteral("Stock")).value(1), QStringLiteral("Bread, $1,500.00, 3, In stock"));
        // Prices change in place: the single request of the first load is still the only one.
        QCOMPARE(page.stockRequests().size(), 1);
    }

    void searchIsDebounced() {
        InventoryUi ui;
        StockService service;
        StockPage page = openStock(ui, service);
        QVERIFY(ui.waitForRequests("inventory/stock", 1));
        kit::ui::SearchField* search = page.screen->searchField();
        QVERIFY(search);

        // Two changes less than 400 ms apart: one request, with the later text.
        QTest::keyClick(search, Qt::Key_C);
        ui.pass(300);
        QTest::keyClick(search, Qt::Key_O);
        ui.pass(399);
        QCOMPARE(ui.count("inventory/stock"), 1);
        ui.pass(1);
        QVERIFY(ui.waitForRequests("inventory/stock", 2));
        QCOMPARE(page.lastStockRequest().queryValue(QStringLiteral("search")), QStringLiteral("co"));
        QCOMPARE(page.lastStockRequest().queryValue(QStringLiteral("page")), QStringLiteral("1"));

        // Blanks alone send no search.
        search->selectAll();
        // Three blanks replace "co", and the request that follows drops the search key instead of
        // sending blanks.
        QTest::keyClicks(search, QStringLiteral("   "));
        ui.pass(400);
        QVERIFY(ui.waitForRequests("inventory/stock", 3));
        QVERIFY(!hasQueryKey(page.lastStockRequest(), QStringLiteral("search")));

        // Text around blanks is trimmed; the clear button asks at once.
        QTest::keyClicks(search, QStringLiteral("rice "));
        ui.pass(400);
        QVERIFY(ui.waitForRequests("inventory/stock", 4));
        QCOMPARE(page.lastStockRequest().queryValue(QStringLiteral("search")), QStringLiteral("rice"));
        QVERIFY(search->clearAction()->isVisible());
        // The clear action asks at once, without waiting out the delay.
        search->clearAction()->trigger();
        QVERIFY(ui.waitForRequests("inventory/stock", 5));
        QVERIFY(!hasQueryKey(page.lastStockRequest(), QStringLiteral("search")));
        QVERIFY(search->text().isEmpty());
    }

    // A search typed just before Back: its delay ends while the page slides out, and the list
    // keeps its rows and asks for nothing.
    void aSearchEndingAfterBackSendsNothing() {
        // Counts the actions that were turned away; one refused "reload" is expected here.
        kit_test::Refusals refusals;
        InventoryUi ui;
        StockService service;
        ui.app.service.on("GET", QStringLiteral("inventory/stock"), [&service](const kit_test::Request& r) { return service.answer(r); });
        auto* screen = ui.open(new InventoryScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return screen->list() && screen->list()->rowCount() == 3; }));
        QTest::keyClicks(screen->searchField(), QStringLiteral("rice"));
        ui.pass(300);
        // Starts the page sliding out. 300 ms after typing plus 150 ms more puts the 400 ms
        // delay's end inside the slide.
        QVERIFY(ui.host->pop());
        ui.pass(150);
        // The delay ended, yet no second stock request went out and the rows stayed.
        QCOMPARE(ui.count("inventory/stock"), 1);
        QCOMPARE(kit_test::listRows(screen, QStringLiteral("Stock")).size(), 3);
        QCOMPARE(refusals.count(QStringLiteral("reload")), 1);
    }

    void levelFromChipsAndSummary() {
        InventoryUi ui;
        StockService service;
        StockPage page = openStock(ui, service);
        QVERIFY(ui.waitFor([&] { return page.screen->summary().has_value(); }));

        page.chip(QStringLiteral("Low"))->click();
        QVERIFY(ui.waitForRequests("inventory/stock", 2));
        QCOMPARE(page.lastStockRequest().queryValue(QStringLiteral("level")), QStringLiteral("low"));
        QVERIFY(page.chip(QStringLiteral("Low"))->isChecked());

        // The summary's "Out" tile sets the level to out and selects its chip.
        QVERIFY(ui.waitFor([&] { return page.card(QString(), QStringLiteral("Out")) != nullptr; }));
        page.card(QString(), QStringLiteral("Out"))->click();
        QVERIFY(ui.waitForRequests("inventory/stock", 3));
        QCOMPARE(page.lastStockRequest().queryValue(QStringLiteral("level")), QStringLiteral("out"));
        QCOMPARE(page.screen->level(), QStringLiteral("out"));
        QVERIFY(page.chip(QStringLiteral("Out of stock"))->isChecked());
        QVERIFY(!page.chip(QStringLiteral("Low"))->isChecked());

        // Tapping the chosen chip asks again; "All" sends no level.
        page.chip(QStringLiteral("Out of stock"))->click();
        QVERIFY(ui.waitForRequests("inventory/stock", 4));
        page.chip(QStringLiteral("All"))->click();
        QVERIFY(ui.waitForRequests("inventory/stock", 5));
        QVERIFY(!hasQueryKey(page.lastStockRequest(), QStringLiteral("level")));
    }

    // A first page answered after a later one's: its totals are as old as its rows, and go with them.
    void aLateFirstPageKeepsItsSummary() {
        InventoryUi ui;
        // A hold that keeps the "low" answer back until it is released.
        auto low = kit_test::Hold::make();
        ui.app.service.on("GET", QStringLiteral("inventory/stock"), [&low](const kit_test::Request& r) {
            const QString level = r.queryValue(QStringLiteral("level"));
            // Each level answers its own low total: 9 for low, 3 for out and 4 otherwise, so the
            // totals show which answer the summary came from.
            const qint64 lows = level == u"low" ? 9 : level == u"out" ? 3 : 4;
            boost::json::object body{{"items", boost::json::array{stockLine(1, "Cola 50cl", 2)}},
                                     {"has_more", false},
                                     {"summary", {{"retail", 100.0}, {"low", lows}, {"out", 1}}}};
            auto answer = kit_test::Answer::json(200, body);
            if (level == u"low") answer.heldBy(low);
            return answer;
        });
        auto* screen = ui.show(new InventoryScreen(ui.container()));
        StockPage page{ui, screen};
        QVERIFY(ui.waitFor([&] { return screen->summary() && screen->summary()->low == 4; }));

        page.chip(QStringLiteral("Low"))->click();
        // The low request reached the service and is held; the out request is sent while it waits.
        QVERIFY(low->waitForRequest());
        page.chip(QStringLiteral("Out of stock"))->click();
        // The later out answer comes first and sets the low total to 3.
        QVERIFY(ui.waitFor([&] { return screen->summary()->low == 3; }));
        // The held low answer (low total 9) now arrives late. The level stays out and the summary
        // stays 3, in both the model and the label.
        low->release();
        QVERIFY(ui.app.waitForAnswers());
        QCOMPARE(screen->level(), QStringLiteral("out"));
        QCOMPARE(screen->summary()->low, 3);
        QStringList shown;
        for (auto* label : screen->findChildren<QLabel*>(QStringLiteral("summaryValue"))) shown << label->text();
        QCOMPARE(shown.value(1), QStringLiteral("3"));
    }

    void categoryFromTheSheet() {
        InventoryUi ui;
        StockService service;
        StockPage page = openStock(ui, service);
        // The categories come with page 1; two are expected before the chip can offer them.
        QVERIFY(ui.waitFor([&] { return page.screen->categories().size() == 2; }));

        page.chip(QStringLiteral("Category"))->click();
        ui.pass(300);
        QVERIFY(ui.find(QStringLiteral("All categories")));
        QVERIFY(ui.press(QStringLiteral("Bakery")));
        QVERIFY(ui.waitForRequests("inventory/stock", 2));
        // Bakery is category id 2.
        QCOMPARE(page.lastStockRequest().queryValue(QStringLiteral("category_id")), QStringLiteral("2"));
        ui.pass(300);
        // The chip now bears the chosen category's name.
        QVERIFY(page.chip(QStringLiteral("Bakery")));

        // Closing the sheet without a pick changes nothing.
        page.chip(QStringLiteral("Bakery"))->click();
        ui.pass(300);
        QVERIFY(QApplication::focusWidget());
        // Escape closes the sheet with no pick: the category stays 2 and no request is sent.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ui.pass(300);
        QCOMPARE(page.screen->categoryId(), std::optional<qint64>(2));
        QCOMPARE(ui.count("inventory/stock"), 2);

        // A page 1 without categories hides the chip; the filter still goes to the service.
        service.withCategories = false;
        page.chip(QStringLiteral("Low"))->click();
        QVERIFY(ui.waitForRequests("inventory/stock", 3));
        QVERIFY(ui.waitFor([&] { return page.screen->categories().isEmpty(); }));
        QVERIFY(!page.screen->findChild<kit::ui::Chip*>(QStringLiteral("categoryChip"))->isVisible());
        QCOMPARE(page.lastStockRequest().queryValue(QStringLiteral("category_id")), QStringLiteral("2"));

        // "All categories" clears it.
        service.withCategories = true;
        // Brings the categories back (request 4). Choosing "All categories" in the sheet then
        // sends a request with no category_id (request 5), and the chip reads "Category" again.
        page.chip(QStringLiteral("All"))->click();
        QVERIFY(ui.waitFor([&] { return page.screen->categories().size() == 2; }));
        page.chip(QStringLiteral("Bakery"))->click();
        ui.pass(300);
        QVERIFY(ui.press(QStringLiteral("All categories")));
        QVERIFY(ui.waitForRequests("inventory/stock", 5));
        QVERIFY(!hasQueryKey(page.lastStockRequest(), QStringLiteral("category_id")));
        QVERIFY(page.chip(QStringLiteral("Category")));
    }

    void toolsFollowThePermissions_data() {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<bool>("scan");
        QTest::addColumn<bool>("list");
        QTest::newRow("stock levels only") << QStringList{"stock.view"} << QStringList{} << true << true;
        QTest::newRow("every tool") << QStringList{"stock.view", "stock.adjust", "stock.transfer.approve", "stock.take", "products.create"}
                                    << QStringList{"Adjustments", "Transfers", "Stock take", "New product"} << true << true;
        // Both approval permissions open their tools: stock.adjust.approve shows Adjustments and
        // stock.transfer shows Transfers.
        QTest::newRow("approvers") << QStringList{"stock.view", "stock.adjust.approve", "stock.transfer"}
                                   << QStringList{"Adjustments", "Transfers"} << true << true;
        // Without stock.view, the list is absent while scanning and stock take remain.
        QTest::newRow("products without stock levels") << QStringList{"products.view", "stock.take"} << QStringList{"Stock take"} << true
                                                       << false;
        QTest::newRow("nothing of the tools") << QStringList{"products.update"} << QStringList{} << false << false;
    }
    void toolsFollowThePermissions() {
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, tools);
        QFETCH(bool, scan);
        QFETCH(bool, list);
        // Starts from no permissions, then sets exactly the row's list.
        auto me = meWith({});
        boost::json::array granted;
        for (const QString& p : permissions) granted.emplace_back(p.toStdString());
        me["permissions"] = granted;
        InventoryUi ui(me);
        StockService service;
        StockPage page = openStock(ui, service);
        // Waits for the first page only when a list is expected, since no request is made
        // otherwise.
        if (list) QVERIFY(ui.waitForRequests("inventory/stock", 1));
        QCoreApplication::processEvents();

        QCOMPARE(page.tools(), tools);
        QCOMPARE(page.screen->scanButton()->isVisible(), scan);
        QCOMPARE(page.screen->list() != nullptr, list);
        QWidget* sentence = ui.find(QStringLiteral("Stock levels are not part of your role. Use the tools above."));
        QCOMPARE(sentence != nullptr, !list);
        if (!list) {
            // Once the answers settle, no stock request has gone out for a role without a list.
            QVERIFY(ui.app.waitForAnswers());
            QCOMPARE(ui.count("inventory/stock"), 0);
        }
    }

    void toolsAndLinesOpenTheirPagesAndReloadOnReturn() {
        InventoryUi ui(meWith({"stock.view", "stock.adjust"}));
        StockService service;
        ui.app.service.on("GET", QStringLiteral("inventory/stock/2"),
                          kit_test::Answer::json(200, boost::json::object{{"item", stockLine(2, "Bread", 3)}}));
        StockPage page = openStock(ui, service);
        QVERIFY(ui.waitFor([&] { return page.screen->list() && page.screen->list()->rowCount() == 3; }));

        // A row opens the detail of its line, and the detail asks for it by id.
        QVERIFY(kit_test::pressRow(page.screen, QStringLiteral("Stock"), QStringLiteral("Bread")));
        ui.pass(300);
        auto* detail = qobject_cast<StockDetailScreen*>(ui.top());
        QVERIFY(detail);
        QCOMPARE(detail->id(), 2);
        QVERIFY(ui.waitForRequests("inventory/stock/2", 1));
        QVERIFY(ui.press(QStringLiteral("Back")));
        // Back returns to the list, which reloads from page 1.
        QVERIFY(ui.waitForRequests("inventory/stock", 2));
        QCOMPARE(page.lastStockRequest().queryValue(QStringLiteral("page")), QStringLiteral("1"));
        ui.pass(300);

        page.card(QStringLiteral("toolCard"), QStringLiteral("Adjustments"))->click();
        ui.pass(300);
        QVERIFY(qobject_cast<AdjustmentsScreen*>(ui.top()));
        // Closing a tool's page reloads the list as well, making the third request.
        ui.host->closePage(ui.top());
        QVERIFY(ui.waitForRequests("inventory/stock", 3));
    }

    void branchChangeStartsTheListAgain() {
        InventoryUi ui;
        // Later "me" answers name branch 1, the branch switched to below, so the refresh at the
        // end keeps the same branch.
        ui.app.service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, meWith({"stock.view"}, "₦", 1)));
        StockService service;
        StockPage page = openStock(ui, service);
        QVERIFY(ui.waitForRequests("inventory/stock", 1));
        QCOMPARE(page.lastStockRequest().header("X-Branch-Id"), QByteArray("2"));

        // Switching the branch starts the list again from page 1, under the new branch's header.
        kit_test::await(ui.app.auth().switchBranch(1));
        QVERIFY(ui.waitForRequests("inventory/stock", 2));
        QCOMPARE(page.lastStockRequest().header("X-Branch-Id"), QByteArray("1"));
        QCOMPARE(page.lastStockRequest().queryValue(QStringLiteral("page")), QStringLiteral("1"));
        QVERIFY(ui.waitFor([&] { return page.screen->list()->rowCount() == 3; }));

        // A refresh of the same session keeps the list as it is.
        kit_test::await(ui.app.auth().refresh());
        QVERIFY(ui.app.waitForAnswers());
        // A refresh with no branch change sends no stock request.
        QCOMPARE(ui.count("inventory/stock"), 2);
    }

    void scanToFindOpensTheExactMatch() {
        InventoryUi ui;
        StockService service;
        ui.app.service.on("GET", QStringLiteral("inventory/lookup"), [](const kit_test::Request& r) {
            // Only "6001" is an exact match, and it answers two results; any other code gets
            // partial matches only.
            if (r.queryValue(QStringLiteral("q")) == QStringLiteral("6001"))
                return kit_test::Answer::json(
                    200, boost::json::object{{"exact", true},
                                             {"results", boost::json::array{{{"id", 5}, {"name", "Cola 50cl"}}, {{"id", 6}, {"name", "Cola 1L"}}}}});
            // Partial matches only.
            return kit_test::Answer::json(200, boost::json::object{{"exact", false}, {"results", boost::json::array{{{"id", 9}, {"name", "Colander"}}}}});
        });
        ui.app.service.on("GET", QStringLiteral("inventory/stock/5"),
                          kit_test::Answer::json(200, boost::json::object{{"item", stockLine(5, "Cola 50cl", 8)}}));
        openStock(ui, service);
        QVERIFY(ui.waitForRequests("inventory/stock", 1));

        QVERIFY(ui.press(QStringLiteral("Scan to find")));
        ui.pass(300);
        auto* scanner = qobject_cast<ScannerScreen*>(ui.top());
        QVERIFY(scanner);
        inventory_ui_test::scanCode(scanner, QStringLiteral("COLA"));
        QVERIFY(ui.waitFor([&] { return !scanner->resultText().isEmpty(); }));
        // A partial match opens nothing: the scanner stays on top with its sentence.
        QCOMPARE(scanner->resultText(), QStringLiteral("No product with the code COLA."));
        QCOMPARE(ui.top(), scanner);
        const kit_test::Request lookup = ui.app.service.last();
        QCOMPARE(lookup.query, (QList<std::pair<QString, QString>>{{"q", "COLA"}}));

        // Blanks around the code are trimmed; only "6001" gets the exact answer, and its first
        // result, id 5, opens.
        inventory_ui_test::scanCode(scanner, QStringLiteral(" 6001 "));
        QVERIFY(ui.waitForRequests("inventory/stock/5", 1));
        ui.pass(300);
        auto* detail = qobject_cast<StockDetailScreen*>(ui.top());
        QVERIFY(detail);
        QCOMPARE(detail->id(), 5);
        // The detail is on top and the host holds two pages.
        QCOMPARE(ui.host->depth(), 2);

        ui.host->closePage(detail);
        QVERIFY(ui.waitForRequests("inventory/stock", 2));
    }

    void failedFirstPageHidesTheHeader() {
        InventoryUi ui;
        // "summary" is a string where an object is read, so the first page fails.
        ui.app.service.on("GET", QStringLiteral("inventory/stock"),
                          kit_test::Answer::json(200, boost::json::object{{"items", boost::json::array{}}, {"summary", "none"}}));
        auto* screen = ui.show(new InventoryScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return screen->list() && screen->list()->errorView(); }));
        QCoreApplication::processEvents();
        QCOMPARE(screen->list()->errorView()->title(), QStringLiteral("Something went wrong"));
        // With the first page failed, the search field is hidden and there is no summary.
        QVERIFY(!screen->searchField()->isVisible());
        QVERIFY(!screen->summary());
    }

    void pictures() {
        for (const bool dark : {false, true}) {
            InventoryUi ui(meWith({"stock.view", "stock.adjust", "stock.transfer", "stock.take", "products.create"}));
            inventory_ui_test::applyTheme(dark);
            StockService service;
            // Page 1 says has_more, so the snapshot shows a list with more to come.
            service.twoPages = true;
            StockPage page = openStock(ui, service);
            QVERIFY(ui.waitFor([&] { return page.screen->list() && page.screen->list()->rowCount() == 3; }));
            ui.pass(100);
            QVERIFY(ui.find(QStringLiteral("Stock at retail")));
            QVERIFY(!kit_test::snapshot(ui.window.get(), {420, 760}, dark ? "inventory_stock_dark" : "inventory_stock_light").isEmpty());
            // The theme returns to light after each shot, so the tools-only shot below is taken
            // light.
            inventory_ui_test::applyTheme(false);
        }
        // products.view without stock.view: only the tools and the sentence are shown.
        InventoryUi ui(meWith({"products.view", "stock.take", "stock.transfer"}));
        StockService service;
        openStock(ui, service);
        ui.pass(100);
        QVERIFY(ui.find(QStringLiteral("Stock levels are not part of your role. Use the tools above.")));
        QVERIFY(!kit_test::snapshot(ui.window.get(), {420, 760}, "inventory_stock_tools_only").isEmpty());
    }
};

MOXA_TEST(InventoryScreenTest);
#include "tst_inventory_screen.moc"
