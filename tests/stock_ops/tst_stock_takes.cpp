// The stock takes list and the counting page: what they show, what they send, and their failures.
#include "app/app_closing.h"
#include "app/features/inventory/stock_takes_screen.h"
#include "app/inventory/inventory_common.h"
#include "app/inventory/pending_counts.h"
#include "accessible_tree.h"
#include "app/widgets/error_view.h"
#include "kit/ui/chip.h"
#include "kit/ui/keyed_list_view.h"
#include "kit/ui/tap_card.h"
#include "file_size_limit.h"
#include "list_rows.h"
#include "scanner_keys.h"
#include "stock_ops_fixture.h"
#include "test_registry.h"

#include <QDir>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

using stock_ops_test::StockOpsUi;

namespace {

// Three lines, each with its own way of counting. Cola has its own barcode plus a pack barcode
// worth 12 units. Rice allows decimals and is already counted at its expected 4. Phone X is
// counted by serial, expecting SN-A and SN-B. counted_count 1 of items_count 3 drives the "1 of 3
// counted" summaries. status lets a test build a completed or cancelled take.
boost::json::object countingTake(const char* status = "counting") {
    boost::json::array lines{
        {{"id", 11}, {"name", "Cola 50cl"}, {"barcode", "6001"}, {"sku", "COL"}, {"unit", "pcs"}, {"expected", 10},
         {"unit_barcodes", boost::json::array{{{"barcode", "6012"}, {"factor", 12}}}}},
        {{"id", 12}, {"name", "Rice 5kg"}, {"sku", "RICE"}, {"unit", "bag"}, {"allow_decimals", true}, {"expected", 4}, {"counted", 4}},
        {{"id", 13}, {"name", "Phone X"}, {"barcode", "PHX"}, {"track_serials", true}, {"expected", 2},
         {"expected_serials", boost::json::array{"SN-A", "SN-B"}}},
    };
    return {{"id", 5},           {"reference", "ST-0005"}, {"status", status},   {"branch", "Depot"},
            {"category", "Drinks"}, {"items_count", 3},      {"counted_count", 1}, {"created_at", "2026-03-10T14:05:00Z"},
            {"lines", lines}};
}

// Answers about a single take, whether to the GET, the POST, complete or cancel, carry it under
// "stock_take".
boost::json::object answerOf(boost::json::object take) { return {{"stock_take", std::move(take)}}; }

const QString kTakeRoute = QStringLiteral("inventory/stock-takes/5");
const QString kCountsRoute = QStringLiteral("inventory/stock-takes/5/counts");

// Scripts the take's GET and a PUT that always succeeds before the page is built, so its first
// load is answered. Returns nullptr if no count arrives, and callers check that.
StockCountScreen* openCount(StockOpsUi& ui, boost::json::object take = countingTake()) {
    ui.app.service.on("GET", kTakeRoute, kit_test::Answer::json(200, answerOf(std::move(take))));
    ui.app.service.on("PUT", kCountsRoute, kit_test::Answer::json(200, boost::json::object{}));
    auto* page = ui.open(new StockCountScreen(ui.container(), 5));
    if (!ui.waitFor([&] { return page->count().has_value(); })) return nullptr;
    QCoreApplication::processEvents();
    return page;
}

// The rows in view, top to bottom, as the list paints them.
QList<CountLine> rowsShown(StockCountScreen* page) {
    // processEvents lets model and view changes apply first. A hidden list gives no rows. Only
    // rows whose rectangle meets the viewport are returned, so with thousands of lines this is the
    // painted slice, not the whole model.
    QCoreApplication::processEvents();
    QList<CountLine> rows;
    kit::ui::KeyedListView* view = page->lines();
    if (!view->isVisibleTo(page)) return rows;
    const CountLineModel* model = page->lineModel();
    for (int i = 0; i < model->rowCount(); ++i)
        if (view->visualRect(model->index(i, 0)).intersects(view->viewport()->rect())) rows << model->row(i);
    return rows;
}

// Clicks the row of the line with this name.
bool pressLine(StockOpsUi& ui, StockCountScreen* page, const QString& name) {
    const CountLineModel* model = page->lineModel();
    for (const CountLine& row : rowsShown(page)) {
        if (row.name != name) continue;
        // placeOf gives the row's current place in the model. The id comes from a shown row, so it
        // is expected to be there.
        const QRect box = page->lines()->visualRect(model->index(int(*model->placeOf(row.id)), 0));
        // Clicks the row's centre in the viewport. The pass afterwards lets the sheet or dialog it
        // opens finish its animation.
        QTest::mouseClick(page->lines()->viewport(), Qt::LeftButton, {}, box.center());
        ui.pass(300);
        return true;
    }
    return false;
}

// "name: count [variance]" of every line shown.
QStringList linesShown(StockCountScreen* page) {
    QStringList rows;
    for (const CountLine& row : rowsShown(page))
        rows << (row.name + QStringLiteral(": ") + row.count + (row.variance.isEmpty() ? QString() : u' ' + row.variance));
    return rows;
}

// What every line shown expects.
QStringList expectedShown(StockCountScreen* page) {
    QStringList expected;
    for (const CountLine& row : rowsShown(page)) expected << row.expected;
    return expected;
}

// A stock take of "Everything": n lines counted by quantity, "Line 1" to "Line n", none counted.
boost::json::object largeTake(int n) {
    // Ids run from 1001 to 1000+n and barcodes from B1 to Bn. With no counted field, every line
    // starts uncounted.
    boost::json::array lines;
    for (int i = 1; i <= n; ++i) {
        const std::string name = "Line " + std::to_string(i);
        lines.push_back({{"id", 1000 + i}, {"name", name}, {"barcode", "B" + std::to_string(i)}, {"unit", "pcs"}, {"expected", 5}});
    }
    auto take = countingTake();
    // Without a category the take counts everything.
    take.erase("category");
    take["lines"] = std::move(lines);
    return take;
}

// Types a count for the row into its number dialog and saves it.
void typeCount(StockOpsUi& ui, const QString& value) {
    auto* field = qobject_cast<QLineEdit*>(ui.find(QStringLiteral("numberField")));
    QVERIFY(field);
    // selectAll first, so the typed value replaces a count already in the field; Rice, for
    // example, opens showing "4".
    field->selectAll();
    QTest::keyClicks(field, value);
    QVERIFY(ui.press(QStringLiteral("Save count")));
}

// The counts file kept in the till folder, or empty.
QByteArray keptFile(const StockOpsUi& ui) {
    // Damaged files set aside carry "-unreadable-" in their names and are left out, so an empty
    // result means no live kept file. A file that cannot be opened yields a non-empty marker
    // instead of empty.
    const QDir till(ui.tillFolder());
    QStringList names = till.entryList({QStringLiteral("pending-counts-*.json")}, QDir::Files);
    names.removeIf([](const QString& name) { return name.contains(u"-unreadable-"); });
    if (names.isEmpty()) return {};
    QFile file(till.filePath(names.first()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Whose counts the signed-in user's are: this service, business 3, the active branch, user 7.
KeptOwner ownerOf(StockOpsUi& ui) { return KeptOwner::of(ui.app.api->serverUrl(), *ui.app.session()); }

// The owner's keys as a kept file begins with them, without the closing brace.
QByteArray ownerKeys(const KeptOwner& owner) {
    boost::json::object keys;
    // The owner's keys go in first, as a kept file starts with them.
    owner.writeInto(keys);
    QByteArray text = kit::json::write(keys);
    // chop(1) drops the last character, which must be the object's closing brace. A test can then
    // append ",\"stock_take_id\":5,..." and close the object itself.
    text.chop(1);
    return text;
}

// From now on each PUT of the counts waits until the hold lets it go, and then succeeds.
std::shared_ptr<kit_test::Hold> holdSaves(StockOpsUi& ui) {
    // Earlier PUT answers are cleared, so the held one is the only answer.
    ui.app.service.clear("PUT", kCountsRoute);
    auto hold = kit_test::Hold::make();
    // heldBy makes each PUT wait for release() or releaseNext() on the hold before it gets its
    // 200.
    ui.app.service.on("PUT", kCountsRoute, kit_test::Answer::json(200, boost::json::object{}).heldBy(hold));
    return hold;
}

// From now on each PUT of the counts is refused with "Database busy.".
void refuseSaves(StockOpsUi& ui) {
    ui.app.service.clear("PUT", kCountsRoute);
    // The page builds its messages from this text, for example "Not saved yet: Database busy.".
    ui.app.service.on("PUT", kCountsRoute, kit_test::Answer::json(500, boost::json::object{{"message", "Database busy."}}));
}

ScannerScreen* openScanner(StockOpsUi& ui) {
    // The press result is not checked. When the page refuses to open the scanner, the top page is
    // not a ScannerScreen and nullptr is returned, which one test relies on.
    ui.press(QStringLiteral("Scan to count"));
    return dynamic_cast<ScannerScreen*>(ui.top());
}

// The text of the shown label with this object name (rows being replaced are hidden first).
QString labelOf(QWidget* page, const char* name) {
    QCoreApplication::processEvents();
    for (auto* label : page->findChildren<QLabel*>(QString::fromLatin1(name))) {
        if (label->isVisibleTo(page->window())) return label->text();
    }
    return QStringLiteral("<none>");
}

}  // namespace

class StockTakesTest : public QObject {
    Q_OBJECT
private slots:
    void listShowsEachStockTake() {
        StockOpsUi ui;
        // A second take, completed, with no category (so it is titled "Everything") and no
        // creation time (so its subtitle has no date).
        auto done = countingTake("completed");
        done["id"] = 6;
        done["reference"] = "ST-0006";
        done.erase("category");
        done.erase("created_at");
        const boost::json::object page{{"items", boost::json::array{countingTake(), done}},
                                       {"has_more", false},
                                       {"categories", boost::json::array{{{"id", 4}, {"name", "Drinks"}}}}};
        ui.app.service.on("GET", QStringLiteral("inventory/stock-takes"), kit_test::Answer::json(200, page));
        auto* list = ui.open(new StockTakesScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return list->list()->state().items.size() == 2; }));
        QCoreApplication::processEvents();
        // The first load asks for page 1.
        QCOMPARE(ui.app.service.last().queryValue(QStringLiteral("page")), QStringLiteral("1"));
        // The expected date goes through the same helper the list uses, so the comparison does not
        // hang on date formatting.
        const QString at = inventory_common::shortDate(QDateTime(QDate(2026, 3, 10), QTime(14, 5), Qt::UTC));
        // A reader calls each count by its title; its facts and status show under and beside it.
        QCOMPARE(kit_test::listRows(list, QStringLiteral("Stock takes")), (QStringList{"ST-0005 · Drinks", "ST-0006 · Everything"}));
        const auto shown = [list](int row) {
            const paged_list::RowLook look = list->list()->lookOf(row);
            return QStringList{look.texts.value(0).text, look.texts.value(1).text, look.status};
        };
        // The subtitle is branch, counted_count of items_count, then the creation date. The status
        // shows beside it as the raw status string.
        QCOMPARE(shown(0), (QStringList{"ST-0005 · Drinks", "Depot · 1 of 3 counted · " + at, "counting"}));
        QCOMPARE(shown(1), (QStringList{"ST-0006 · Everything", "Depot · 1 of 3 counted", "completed"}));
        QCOMPARE(list->categories().size(), 1);
        ui.snapshot(QStringLiteral("stock_takes_list"));

        // Opening a row counts it; the list loads again from page 1 once the count closes.
        ui.app.service.on("GET", kTakeRoute, kit_test::Answer::json(200, answerOf(countingTake())));
        // Pressing the row opens the count page for that take's id.
        QVERIFY(kit_test::pressRow(list, QStringLiteral("Stock takes"), QStringLiteral("ST-0005 · Drinks")));
        auto* count = dynamic_cast<StockCountScreen*>(ui.top());
        QVERIFY(count);
        QCOMPARE(count->id(), 5);
        // Requests so far are counted before the pop, so the wait needs one more list load.
        const int before = ui.count("GET", QStringLiteral("inventory/stock-takes"));
        ui.host->pop();
        QVERIFY(ui.waitForCount("GET", QStringLiteral("inventory/stock-takes"), before + 1));
    }

    // Counts kept on this computer of stock takes nobody opened again are said above the list, a
    // line per stock take (its reference from the kept file, also when the list does not show it):
    // the user's own, and apart, those that wait for another user of the branch; those of another
    // branch, business or service are not this list's. Opening one sends it, and its line goes.
    void keptCountsAreSaidOnTheList() {
        StockOpsUi ui;
        auto store = ui.container().read(pending_counts::storeProvider);
        const KeptOwner mine = ownerOf(ui);
        // Keeps a count of 7 for each given line id through the store, and awaits it so the file
        // exists before the list opens.
        const auto keep = [&](const KeptOwner& on, qint64 take, const QString& reference, QList<qint64> lines, const QString& by) {
            PendingCounts::Change change;
            change.reference = reference;
            for (qint64 id : lines) change.keep.append({.id = id, .count = {{"counted", 7}}, .countedAt = kit::now(), .countedBy = by});
            kit_test::await(store->update(on, take, change));
        };
        // Builds a copy of this user's owner with one field changed, giving counts that belong to
        // another user, branch, business or service.
        const auto with = [&](auto change) {
            KeptOwner owner = mine;
            change(owner);
            return owner;
        };
        // Six takes are kept: two of this user (5 with two lines, 9 with one), one of another user
        // of this branch, and one each of another branch, business and service. Only the first
        // three may appear.
        keep(mine, 5, QStringLiteral("ST-0005"), {11, 12}, QStringLiteral("Ada"));
        keep(mine, 9, QStringLiteral("ST-0009"), {11}, QStringLiteral("Ada"));
        keep(with([](KeptOwner& o) { o.userId = 8; }), 8, QStringLiteral("ST-0008"), {11}, QStringLiteral("Bola"));
        keep(with([](KeptOwner& o) { o.branchId = 1; }), 6, QStringLiteral("ST-0006"), {11}, QStringLiteral("Ada"));
        keep(with([](KeptOwner& o) { o.businessId = 9; }), 4, QStringLiteral("ST-0004"), {11}, QStringLiteral("Ada"));
        keep(with([](KeptOwner& o) { o.server = kept_owner::normalServer(QStringLiteral("https://another.example")); }), 7,
             QStringLiteral("ST-0007"), {11}, QStringLiteral("Ada"));
        ui.app.service.on("GET", QStringLiteral("inventory/stock-takes"),
                          kit_test::Answer::json(200, {{"items", boost::json::array{countingTake()}}, {"has_more", false}}));
        auto* list = ui.open(new StockTakesScreen(ui.container()));
        QVERIFY(ui.waitFor([&] {
            // ST-0009 is not in the service's list, which holds take 5 only, yet its line shows
            // with the reference from its kept file. The user's own lines come first and the other
            // user's line last.
            return stock_ops_test::textsNamed(list, QStringLiteral("keptFileText")) ==
                   QStringList{"2 counts of ST-0005 are kept on this computer.", "1 count of ST-0009 is kept on this computer.",
                               "1 count of ST-0008 kept on this computer waits for Bola."};
        }));
        QVERIFY(list->keptBox()->isVisible());
        // Another user's counts are not this user's to open.
        ui.press(QStringLiteral("1 count of ST-0008 kept on this computer waits for Bola."));
        QVERIFY(!dynamic_cast<StockCountScreen*>(ui.top()));
        QCOMPARE(ui.count("GET", QStringLiteral("inventory/stock-takes/8")), 0);

        auto nine = countingTake();
        nine["id"] = 9;
        nine["reference"] = "ST-0009";
        // Take 9 now answers, and accepts its counts, so opening it can send the kept count.
        ui.app.service.on("GET", QStringLiteral("inventory/stock-takes/9"), kit_test::Answer::json(200, answerOf(nine)));
        ui.app.service.on("PUT", QStringLiteral("inventory/stock-takes/9/counts"), kit_test::Answer::json(200, boost::json::object{}));
        QVERIFY(ui.press(QStringLiteral("1 count of ST-0009 is kept on this computer.")));
        auto* count = dynamic_cast<StockCountScreen*>(ui.top());
        QVERIFY(count && count->id() == 9);
        // Opening take 9 sends its single kept count, and its page says so.
        QVERIFY(ui.waitFor([&] { return labelOf(count, "keptCounts") == u"1 count kept on this computer was sent."; }));
        ui.host->pop();
        // Back on the list, the ST-0009 line has gone and the rest keep their order.
        QVERIFY(ui.waitFor([&] {
            return stock_ops_test::textsNamed(list, QStringLiteral("keptFileText")) ==
                   QStringList{"2 counts of ST-0005 are kept on this computer.", "1 count of ST-0008 kept on this computer waits for Bola."};
        }));
    }

    void emptyListSaysHowToStart() {
        StockOpsUi ui;
        ui.app.service.on("GET", QStringLiteral("inventory/stock-takes"),
                          kit_test::Answer::json(200, boost::json::object{{"items", boost::json::array{}}}));
        auto* list = ui.open(new StockTakesScreen(ui.container()));
        // The answer has no has_more and no page number of its own, so the check waits for loading
        // to end on page 1.
        QVERIFY(ui.waitFor([&] { return !list->list()->state().loading && list->list()->state().page == 1; }));
        QCoreApplication::processEvents();
        QCOMPARE(list->list()->emptyLabel()->text(), QStringLiteral("No stock takes yet. Start one to count your shelves with the camera."));
        QVERIFY(list->list()->emptyLabel()->isVisible());
    }

    void startSendsTheChoice_data() {
        // A non-empty body is the exact JSON the POST must carry. The branch id is 2, from the
        // active branch, and the category id is 4, from the list's categories, or null for
        // "Everything". With no branches, the branch id is null and the heading names no branch.
        QTest::addColumn<QString>("choice");  // empty: the sheet is dismissed
        QTest::addColumn<bool>("withBranches");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("everything") << "Everything" << true << "Count what at Depot?" << QByteArray("{\"branch_id\":2,\"category_id\":null}");
        QTest::newRow("a category") << "Drinks" << true << "Count what at Depot?" << QByteArray("{\"branch_id\":2,\"category_id\":4}");
        QTest::newRow("no branch") << "Everything" << false << "Count what at this branch?"
                                   << QByteArray("{\"branch_id\":null,\"category_id\":null}");
        QTest::newRow("dismissed") << "" << true << "Count what at Depot?" << QByteArray();
    }
    void startSendsTheChoice() {
        QFETCH(QString, choice);
        QFETCH(bool, withBranches);
        QFETCH(QString, heading);
        QFETCH(QByteArray, body);
        auto me = stock_ops_test::meHolding({"stock.take"});
        // An empty branches array leaves no active branch, which changes both the heading and the
        // branch id.
        if (!withBranches) me["branches"] = boost::json::array{};
        StockOpsUi ui(me);
        const boost::json::object page{{"items", boost::json::array{}}, {"categories", boost::json::array{{{"id", 4}, {"name", "Drinks"}}}}};
        ui.app.service.on("GET", QStringLiteral("inventory/stock-takes"), kit_test::Answer::json(200, page));
        ui.app.service.on("POST", QStringLiteral("inventory/stock-takes"), kit_test::Answer::json(201, answerOf(countingTake())));
        ui.app.service.on("GET", kTakeRoute, kit_test::Answer::json(200, answerOf(countingTake())));
        auto* list = ui.open(new StockTakesScreen(ui.container()));
        // Waits for the categories, so the sheet offers "Drinks" when it opens.
        QVERIFY(ui.waitFor([&] { return list->categories().size() == 1; }));

        QVERIFY(ui.press(QStringLiteral("Start a count")));
        QCOMPARE(labelOf(ui.window.get(), "sheetHeading"), heading);
        if (choice.isEmpty()) {
            // Escape on the focused widget dismisses the sheet. Nothing is posted, the button is
            // enabled again and the list stays on top.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            ui.pass(400);
            QCOMPARE(ui.count("POST", QStringLiteral("inventory/stock-takes")), 0);
            QVERIFY(list->startButton()->isEnabled());
            QCOMPARE(ui.top(), list);
            return;
        }
        QVERIFY(ui.press(choice));
        QVERIFY(ui.waitFor([&] { return dynamic_cast<StockCountScreen*>(ui.top()) != nullptr; }));
        // value(0) gives an empty body if no POST was recorded, so a missing request fails here
        // too.
        QCOMPARE(ui.app.service.requests("POST", QStringLiteral("inventory/stock-takes")).value(0).body, body);
        // Busy until the new count is closed; then the list loads again.
        QVERIFY(!list->startButton()->isEnabled());
        QCOMPARE(list->startButton()->text(), QStringLiteral("Starting…"));
        const int before = ui.count("GET", QStringLiteral("inventory/stock-takes"));
        ui.host->pop();
        // After the pop the button is enabled and relabelled, and the list has loaded again at
        // least once.
        QVERIFY(ui.waitFor([&] { return list->startButton()->isEnabled(); }));
        QCOMPARE(list->startButton()->text(), QStringLiteral("Start a count"));
        QVERIFY(ui.count("GET", QStringLiteral("inventory/stock-takes")) > before);
    }

    void refusedStartShowsTheMessage() {
        StockOpsUi ui;
        // The list answers an empty object, so there are no items; the test only needs the start
        // button.
        ui.app.service.on("GET", QStringLiteral("inventory/stock-takes"), kit_test::Answer::json(200, boost::json::object{}));
        ui.app.service.on("POST", QStringLiteral("inventory/stock-takes"),
                          kit_test::Answer::json(422, boost::json::object{{"message", "A count is already running here."}}));
        auto* list = ui.open(new StockTakesScreen(ui.container()));
        QVERIFY(ui.press(QStringLiteral("Start a count")));
        QVERIFY(ui.press(QStringLiteral("Everything")));
        QVERIFY(ui.waitForCount("POST", QStringLiteral("inventory/stock-takes"), 1));
        // A 422 refusal shows the service's message as a toast. No count page opens, and the
        // button can be pressed again.
        QCOMPARE(ui.toast(), QStringLiteral("A count is already running here."));
        QCOMPARE(ui.top(), list);
        QVERIFY(list->startButton()->isEnabled());
    }
};

class StockCountTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheCountAndFilters() {
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        QCOMPARE(labelOf(ui.window.get(), "topBarTitle"), QStringLiteral("ST-0005"));
        QCOMPARE(labelOf(page, "countedSummary"), QStringLiteral("1 of 3 counted"));
        // The bar's value is the counted share times 1000, rounded: 1 of 3 gives 333, and 2 of 3
        // gives 667 in a later test.
        QCOMPARE(page->findChild<QProgressBar*>(QStringLiteral("countProgress"))->value(), 333);
        QCOMPARE(labelOf(page, "varianceSummary"), QStringLiteral("0 with a difference"));
        // Rice is counted at its expected 4, so it shows "matches". The uncounted lines show "—".
        QCOMPARE(linesShown(page), (QStringList{"Cola 50cl: —", "Rice 5kg: 4 matches", "Phone X: —"}));
        // Phone X has no unit, so the unit part is empty and two spaces stand before "· by
        // serial".
        QCOMPARE(expectedShown(page), (QStringList{"Expected 10 pcs", "Expected 4 bag", "Expected 2  · by serial"}));
        QVERIFY(ui.find(QStringLiteral("More")));

        QVERIFY(ui.press(QStringLiteral("Not counted")));
        QCOMPARE(linesShown(page), (QStringList{"Cola 50cl: —", "Phone X: —"}));
        auto* search = ui.find(QStringLiteral("Find an item"));
        // Spaces around the text and upper case still find "Phone X", so the search trims and
        // ignores case.
        QTest::keyClicks(search, QStringLiteral("  PHONE "));
        QCOMPARE(linesShown(page), QStringList{"Phone X: —"});
        ui.snapshot(QStringLiteral("stock_count_filtered"));
    }

    void scansWithinTwoSecondsGoInOneSave() {
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        auto* scanner = openScanner(ui);
        QVERIFY(scanner);
        // Traced: 6001 counts one Cola. The pack barcode 6012 adds 12, giving 13, shown with +12.
        // Lower-case "rice" matches the sku RICE and adds one to the 4 already counted, giving 5.
        // "sn-b" finds serial SN-B, 1 of 2.
        const QList<std::pair<QString, QString>> scans{
            {QStringLiteral("6001"), QStringLiteral("Cola 50cl: 1 pcs")},
            {QStringLiteral("6012"), QStringLiteral("Cola 50cl: 13 pcs (+12)")},
            {QStringLiteral("rice"), QStringLiteral("Rice 5kg: 5 bag")},
            {QStringLiteral("sn-b"), QStringLiteral("Phone X: SN-B found (1 of 2)")},
        };
        for (const auto& [code, text] : scans) {
            stock_ops_test::typeScan(scanner, code);
            QVERIFY(ui.waitFor([&] { return !scanner->isHandling(); }));
            QCOMPARE(scanner->resultText(), text);
            QVERIFY(!scanner->resultIsError());
            // Scans come 500 ms apart, each inside the 2-second wait the test name speaks of, so
            // no save goes between them.
            ui.pass(500);
        }
        // 500 after the last scan plus 1400 makes 1900 ms, just under two seconds, so nothing is
        // sent yet. The next 200 passes the two seconds and one PUT goes.
        ui.pass(1400);
        QCOMPARE(ui.count("PUT", kCountsRoute), 0);
        ui.pass(200);
        QVERIFY(ui.waitForCount("PUT", kCountsRoute, 1));
        // All four scans go in one body. Counts are written as doubles (13.0), and the serial line
        // sends its serial list instead of a number.
        QCOMPARE(ui.app.service.last().body,
                 QByteArray("{\"counts\":{\"11\":{\"counted\":13.0},\"12\":{\"counted\":5.0},\"13\":{\"serials\":[\"SN-B\"]}}}"));
        // Waits until the save has answered and no line is left dirty.
        QVERIFY(ui.waitFor([&] { return page->count()->dirty().isEmpty() && !page->saving(); }));
        // Closing the scanner saves, but nothing is left to send.
        QVERIFY(ui.press(QStringLiteral("Done")));
        ui.pass(2500);
        QCOMPARE(ui.count("PUT", kCountsRoute), 1);
        // The variance is the count minus expected: 13−10 = +3, 5−4 = +1, and for Phone X 1 serial
        // of 2 = −1.
        QCOMPARE(linesShown(page), (QStringList{"Cola 50cl: 13 +3", "Rice 5kg: 5 +1", "Phone X: 1 -1"}));
        QCOMPARE(labelOf(page, "varianceSummary"), QStringLiteral("3 with a difference"));
    }

    void refusedScansChangeNothing_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // An unknown code is echoed as typed. The product barcode of a serial line is refused. A
        // serial the service already has counted is refused again.
        QTest::newRow("unknown code, as typed") << "zz-9" << "zz-9 is not in this stock take.";
        QTest::newRow("barcode of a serial line") << "PHX" << "Phone X is counted by serial number. Scan each unit's serial.";
        QTest::newRow("serial twice") << "SN-A" << "SN-A was already counted.";
    }
    void refusedScansChangeNothing() {
        QFETCH(QString, code);
        QFETCH(QString, message);
        StockOpsUi ui;
        auto take = countingTake();
        // Index 2 is Phone X; SN-A is marked counted on the service, for the "serial twice" row.
        take["lines"].as_array()[2].as_object()["counted_serials"] = boost::json::array{"SN-A"};
        auto* page = openCount(ui, take);
        QVERIFY(page);
        auto* scanner = openScanner(ui);
        stock_ops_test::typeScan(scanner, code);
        QVERIFY(ui.waitFor([&] { return !scanner->isHandling() && !scanner->resultText().isEmpty(); }));
        QCOMPARE(scanner->resultText(), message);
        QVERIFY(scanner->resultIsError());
        // A refused scan leaves nothing dirty, and past the two-second wait no PUT is sent.
        QVERIFY(page->count()->dirty().isEmpty());
        ui.pass(2500);
        QCOMPARE(ui.count("PUT", kCountsRoute), 0);
    }

    void typedCountsAndTickedSerials() {
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        QVERIFY(pressLine(ui, page, QStringLiteral("Cola 50cl")));
        auto* field = qobject_cast<QLineEdit*>(ui.find(QStringLiteral("numberField")));
        QVERIFY(field);
        // Cola is uncounted, so the field opens empty and 7 is typed straight in, giving 7 against
        // 10, −3.
        QTest::keyClicks(field, QStringLiteral("7"));
        QVERIFY(ui.press(QStringLiteral("Save count")));
        QCOMPARE(linesShown(page).value(0), QStringLiteral("Cola 50cl: 7 -3"));

        QVERIFY(pressLine(ui, page, QStringLiteral("Phone X")));
        QCOMPARE(labelOf(ui.window.get(), "sheetHeading"), QStringLiteral("Phone X: tick the units on the shelf"));
        QVERIFY(ui.press(QStringLiteral("SN-B")));
        // The save button counts the ticked units in its label, so ticking SN-B makes it "Save (1
        // found)".
        QVERIFY(ui.press(QStringLiteral("Save (1 found)")));
        QCOMPARE(linesShown(page).value(2), QStringLiteral("Phone X: 1 -1"));

        ui.pass(2000);
        QVERIFY(ui.waitForCount("PUT", kCountsRoute, 1));
        // One PUT carries both changes. Rice is left out because its count did not change.
        QCOMPARE(ui.app.service.last().body, QByteArray("{\"counts\":{\"11\":{\"counted\":7.0},\"13\":{\"serials\":[\"SN-B\"]}}}"));
    }

    void untickingEveryRecordedSerial_data() {
        QTest::addColumn<bool>("serviceCounted");
        QTest::addColumn<QString>("shown");
        // With a service count, unticking every serial shows a count of 0 against 2. Without one,
        // the line goes back to uncounted.
        QTest::newRow("service had a count") << true << "Phone X: 0 -2";
        QTest::newRow("service had none") << false << "Phone X: —";
    }
    void untickingEveryRecordedSerial() {
        QFETCH(bool, serviceCounted);
        QFETCH(QString, shown);
        StockOpsUi ui;
        auto take = countingTake();
        auto& line = take["lines"].as_array()[2].as_object();
        // SN-A is already recorded on the service, so the sheet opens with it ticked; pressing it
        // unticks it.
        line["counted_serials"] = boost::json::array{"SN-A"};
        if (serviceCounted) line["counted"] = 1;
        auto* page = openCount(ui, take);
        QVERIFY(page);
        QVERIFY(pressLine(ui, page, QStringLiteral("Phone X")));
        QVERIFY(ui.press(QStringLiteral("SN-A")));
        QVERIFY(ui.press(QStringLiteral("Save (0 found)")));
        QCOMPARE(linesShown(page).value(2), shown);
    }

    void lineChangedDuringASaveGoesAgain() {
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        // Each PUT from here on waits on the hold.
        auto hold = holdSaves(ui);
        auto* scanner = openScanner(ui);
        stock_ops_test::typeScan(scanner, QStringLiteral("6001"));
        ui.pass(2000);
        QVERIFY(hold->waitForRequest());
        // The timer's PUT (count 1) is held, so the page is saving when the second scan raises the
        // count to 2.
        QVERIFY(page->saving());
        stock_ops_test::typeScan(scanner, QStringLiteral("6001"));
        hold->release();
        QVERIFY(ui.waitFor([&] { return !page->saving(); }));
        // The line changed after the held save took its values, so it stays dirty once that save
        // ends.
        QVERIFY(page->count()->dirty().contains(11));
        ui.pass(2000);
        QVERIFY(ui.waitForCount("PUT", kCountsRoute, 2));
        // The second PUT carries the newest count, 2.0.
        QCOMPARE(ui.app.service.last().body, QByteArray("{\"counts\":{\"11\":{\"counted\":2.0}}}"));
    }

    void failedSaveKeepsLinesAndStopsCompletion() {
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        refuseSaves(ui);
        auto* scanner = openScanner(ui);
        stock_ops_test::typeScan(scanner, QStringLiteral("6001"));
        // Closing the scanner saves at once, without waiting for the timer.
        QVERIFY(ui.press(QStringLiteral("Done")));
        QVERIFY(ui.waitForCount("PUT", kCountsRoute, 1));
        QCOMPARE(ui.toast(), QStringLiteral("Not saved yet: Database busy."));
        QVERIFY(page->count()->dirty().contains(11));
        // The timer of the scan tries once more; then the message leaves the bottom bar.
        ui.pass(2000);
        QVERIFY(ui.waitForCount("PUT", kCountsRoute, 2));
        QVERIFY(ui.waitFor([&] { return !page->saving(); }));  // its refusal has arrived
        // A failed save says so once it has kept the count on this computer.
        auto store = ui.container().read(pending_counts::storeProvider);
        QVERIFY(ui.waitFor([&] { return !store->changing(); }));
        kit_test::settle();
        // Lets the earlier messages leave the screen, so the next toast read is the one raised by
        // completing.
        ui.pass(4500);
        ui.pass(300);

        QVERIFY(ui.press(QStringLiteral("Complete")));
        QCOMPARE(labelOf(ui.window.get(), "questionTitle"), QStringLiteral("Complete this stock take?"));
        // Confirming saves the dirty line first. That third PUT is refused, so completion is never
        // posted and the line stays dirty.
        QVERIFY(ui.press(QStringLiteral("Complete")));
        QVERIFY(ui.waitForCount("PUT", kCountsRoute, 3));
        QCOMPARE(ui.toast(), QStringLiteral("Not saved yet: Database busy."));
        QCOMPARE(ui.count("POST", QStringLiteral("inventory/stock-takes/5/complete")), 0);
        QVERIFY(page->count()->dirty().contains(11));
    }

    // While the last save before completing runs, nothing can be counted: the completion would
    // drop a count typed then without a word.
    void nothingIsCountedWhileCompleting() {
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        QVERIFY(pressLine(ui, page, QStringLiteral("Cola 50cl")));
        QTest::keyClicks(qobject_cast<QLineEdit*>(ui.find(QStringLiteral("numberField"))), QStringLiteral("7"));
        // The count of 7 is typed and saved in the dialog, but no time passes, so its PUT has not
        // gone yet.
        QVERIFY(ui.press(QStringLiteral("Save count")));
        // The hold is set before any PUT, so the save that completing sends first is the held one.
        auto hold = holdSaves(ui);
        ui.app.service.on("POST", QStringLiteral("inventory/stock-takes/5/complete"),
                          kit_test::Answer::json(200, boost::json::object{{"stock_take", countingTake("completed")}}));
        QVERIFY(ui.press(QStringLiteral("Complete")));
        QVERIFY(ui.press(QStringLiteral("Complete")));
        QVERIFY(hold->waitForRequest());

        // While that save is held, pressing a line opens no number dialog and the scanner does not
        // open; the count page stays on top.
        QVERIFY(pressLine(ui, page, QStringLiteral("Rice 5kg")));
        QVERIFY(!ui.find(QStringLiteral("numberField")));
        QVERIFY(!openScanner(ui));
        QCOMPARE(ui.top(), page);

        hold->release();
        // Once the save is released, completion is posted. Only the one PUT, with the count typed
        // before completing, was sent.
        QVERIFY(ui.waitForCount("POST", QStringLiteral("inventory/stock-takes/5/complete"), 1));
        QVERIFY(ui.waitFor([&] { return !page->count()->take().counting(); }));
        QCOMPARE(ui.count("PUT", kCountsRoute), 1);
        QCOMPARE(ui.requests("PUT", kCountsRoute).last().body, QByteArray("{\"counts\":{\"11\":{\"counted\":7.0}}}"));
    }

    void completingShowsTheResult_data() {
        QTest::addColumn<QStringList>("scans");
        QTest::addColumn<QString>("message");
        const QString start = QStringLiteral("Stock at Depot is set to your counts. ");
        const QString end = QStringLiteral("This cannot be undone.");
        // Traced: no scans leaves Cola and Phone X uncounted (Rice already counts 4). Scanning
        // 6001 counts Cola, leaving one, with singular wording. Adding SN-A counts Phone X, so the
        // message drops the uncounted sentence.
        QTest::newRow("two uncounted") << QStringList{}
                                       << start + "2 items are not counted and will keep their current stock. " + end;
        QTest::newRow("one uncounted") << QStringList{"6001"} << start + "1 item is not counted and will keep their current stock. " + end;
        QTest::newRow("all counted") << QStringList{"6001", "SN-A"} << start + end;
    }
    void completingShowsTheResult() {
        QFETCH(QStringList, scans);
        QFETCH(QString, message);
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        if (!scans.isEmpty()) {
            auto* scanner = openScanner(ui);
            for (const QString& code : scans) stock_ops_test::typeScan(scanner, code);
            // Closing the scanner saves at once.
            QVERIFY(ui.press(QStringLiteral("Done")));
            QVERIFY(ui.waitForCount("PUT", kCountsRoute, 1));
            QVERIFY(ui.waitFor([&] { return !page->saving(); }));
        }
        auto done = countingTake("completed");
        // The shortage is negative and the surplus positive. The summary shows both without a
        // sign, as "short" and "over" amounts.
        done["shortage_value"] = -1500;
        done["surplus_value"] = 250;
        ui.app.service.on("POST", QStringLiteral("inventory/stock-takes/5/complete"),
                          kit_test::Answer::json(200, boost::json::object{{"stock_take", done}, {"message", "Stock updated."}}));
        QVERIFY(ui.press(QStringLiteral("Complete")));
        QCOMPARE(labelOf(ui.window.get(), "questionMessage"), message);
        QVERIFY(ui.press(QStringLiteral("Complete")));
        QVERIFY(ui.waitForCount("POST", QStringLiteral("inventory/stock-takes/5/complete"), 1));
        // Completion sends no body; the counts went before in the PUT.
        QVERIFY(ui.app.service.last().body.isEmpty());
        QCOMPARE(ui.toast(), QStringLiteral("Stock updated."));
        QVERIFY(ui.waitFor([&] { return !page->count()->take().counting(); }));
        QCoreApplication::processEvents();
        QCOMPARE(labelOf(page, "varianceSummary"), QStringLiteral("0 with a difference · short ₦1,500.00 · over ₦250.00"));
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("countActions"))->isVisibleTo(page));
        QVERIFY(!ui.find(QStringLiteral("More")));
        // Whether or not the row could be pressed, no dialog may open on a completed take.
        QVERIFY(!pressLine(ui, page, QStringLiteral("Cola 50cl")) || ui.top() == page);
        QCOMPARE(ui.top(), page);
        if (scans.isEmpty()) ui.snapshot(QStringLiteral("stock_count_completed"));
    }

    void cancelFromTheMenu() {
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        ui.app.service.on("POST", QStringLiteral("inventory/stock-takes/5/cancel"),
                          kit_test::Answer::json(200, answerOf(countingTake("cancelled"))));
        QVERIFY(ui.press(QStringLiteral("More")));
        QVERIFY(ui.press(QStringLiteral("Cancel stock take")));
        QCOMPARE(labelOf(ui.window.get(), "questionTitle"), QStringLiteral("Cancel this stock take?"));
        // The confirming button has the same label as the menu entry, so pressing that label again
        // confirms.
        QCOMPARE(labelOf(ui.window.get(), "questionMessage"), QStringLiteral("Your counts are discarded and no stock changes."));
        QVERIFY(ui.press(QStringLiteral("Cancel stock take")));
        QVERIFY(ui.waitForCount("POST", QStringLiteral("inventory/stock-takes/5/cancel"), 1));
        QCOMPARE(ui.toast(), QStringLiteral("Done."));
        QVERIFY(ui.waitFor([&] { return page->count()->take().status == u"cancelled"; }));
    }

    void leavingSavesAtOnce() {
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        QVERIFY(pressLine(ui, page, QStringLiteral("Rice 5kg")));
        auto* field = qobject_cast<QLineEdit*>(ui.find(QStringLiteral("numberField")));
        QVERIFY(field);
        // Rice is already counted, so its field opens with 4.
        QCOMPARE(field->text(), QStringLiteral("4"));
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("3.5"));
        // Return in the field saves the count, as the "Save count" button would.
        QTest::keyClick(field, Qt::Key_Return);
        ui.pass(300);
        // The save waits for its timer until the page is left.
        QVERIFY(page->autosavePending());
        ui.host->pop();
        // No time passes: the pop itself sends the line.
        QVERIFY(ui.waitForCount("PUT", kCountsRoute, 1));
        // Rice allows decimals, so 3.5 is sent as typed.
        QCOMPARE(ui.app.service.last().body, QByteArray("{\"counts\":{\"12\":{\"counted\":3.5}}}"));
    }

    void finishedOrEmptyTakesAreReadOnly() {
        StockOpsUi ui;
        auto* page = openCount(ui, countingTake("completed"));
        QVERIFY(page);
        // A completed take hides its actions and menu, and pressing a line opens nothing.
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("countActions"))->isVisibleTo(page));
        QVERIFY(!ui.find(QStringLiteral("More")));
        QVERIFY(pressLine(ui, page, QStringLiteral("Cola 50cl")));
        QCOMPARE(ui.top(), page);

        auto empty = countingTake();
        empty["lines"] = boost::json::array{};
        // A second count page opens on top for an empty take. "0 of 0" and a bar of 0 show that no
        // lines still gives a defined share.
        auto* second = openCount(ui, empty);
        QVERIFY(second);
        QCOMPARE(labelOf(second, "countedSummary"), QStringLiteral("0 of 0 counted"));
        QCOMPARE(second->findChild<QProgressBar*>(QStringLiteral("countProgress"))->value(), 0);
    }

    void failedLoadOffersTryAgain() {
        StockOpsUi ui;
        // drop() fails the first load, which the page reports as being offline.
        ui.app.service.on("GET", kTakeRoute, kit_test::Answer::drop());
        auto* page = ui.open(new StockCountScreen(ui.container(), 5));
        QVERIFY(ui.waitFor([&] { return page->error() != nullptr; }));
        QCoreApplication::processEvents();
        auto* error = page->findChild<ErrorView*>();
        QVERIFY(error && error->isVisibleTo(page));
        QCOMPARE(error->title(), QStringLiteral("You're offline"));
        // Before any load the title is the generic "Stock take"; after a good load it becomes the
        // reference.
        QCOMPARE(labelOf(ui.window.get(), "topBarTitle"), QStringLiteral("Stock take"));
        ui.snapshot(QStringLiteral("stock_count_offline"));

        ui.app.service.clear("GET", kTakeRoute);
        ui.app.service.on("GET", kTakeRoute, kit_test::Answer::json(200, answerOf(countingTake())));
        QVERIFY(ui.press(QStringLiteral("Try again")));
        QVERIFY(ui.waitFor([&] { return page->count().has_value(); }));
        QCOMPARE(labelOf(ui.window.get(), "topBarTitle"), QStringLiteral("ST-0005"));
    }

    // Two quick presses of "Try again" load once: a second load would come back after the first
    // and put the service's count back over what was counted meanwhile.
    void tryAgainTwiceLoadsOnce() {
        StockOpsUi ui;
        ui.app.service.on("GET", kTakeRoute, kit_test::Answer::drop());
        ui.app.service.on("PUT", kCountsRoute, kit_test::Answer::json(200, boost::json::object{}));
        auto* page = ui.open(new StockCountScreen(ui.container(), 5));
        QVERIFY(ui.waitFor([&] { return page->error() != nullptr; }));
        QCoreApplication::processEvents();
        ui.app.service.clear("GET", kTakeRoute);
        auto hold = kit_test::Hold::make();
        // A barcode as long as a scanner's, for the scan below.
        boost::json::object take = countingTake();
        take["lines"].as_array()[0].as_object()["barcode"] = "6001000000007";
        // The second load is held, so both clicks on "Try again" happen while it is still on its
        // way.
        ui.app.service.on("GET", kTakeRoute, kit_test::Answer::json(200, answerOf(std::move(take))).heldBy(hold));
        auto* error = page->findChild<ErrorView*>();
        QVERIFY(error);
        const int failed = ui.count("GET", kTakeRoute);
        error->retryButton()->click();
        error->retryButton()->click();
        QVERIFY(hold->waitForRequest());
        // Only the first held answer is let through. If the second click had sent a load too, it
        // would still be waiting.
        QVERIFY(hold->releaseNext());
        QVERIFY(ui.waitFor([&] { return page->count().has_value(); }));
        ui.pass(300);
        kit_test::ScannerKeys(page).scan(QStringLiteral("6001000000007"));
        // The scan made on the page itself counts one Cola, shown in a toast.
        QVERIFY(ui.waitForToast(u"Cola 50cl: 1 pcs"_qs));
        hold->release();
        QVERIFY(ui.settleAnswers());
        // The two clicks made a single load, and the count of 1 survives because no later answer
        // overwrote it.
        QCOMPARE(ui.count("GET", kTakeRoute), failed + 1);
        QCOMPARE(page->count()->countOf(page->count()->take().lines[0]), std::optional<double>(1));
    }

    // A change shows in the row of its line, in what a screen reader hears of it, and in the summary.
    void aChangeShowsInItsRow_data() {
        // how picks the change: a typed count, a scanned pack barcode, or ticked serials. shown
        // and heard are the row as painted and as its accessible name. counted and differences are
        // the two summary labels.
        QTest::addColumn<QString>("how");  // "typed", "scanned" or "ticked"
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("heard");
        QTest::addColumn<QString>("counted");
        QTest::addColumn<QString>("differences");
        // Typed 7 against 10 gives −3. The pack scan gives 12 against 10, +2. Both serials give 2
        // of 2, "matches". Each makes 2 of 3 counted.
        QTest::newRow("typed count") << "typed" << 0 << "Cola 50cl: 7 -3" << "Cola 50cl, 7, -3, Expected 10 pcs" << "2 of 3 counted"
                                     << "1 with a difference";
        QTest::newRow("scanned pack") << "scanned" << 0 << "Cola 50cl: 12 +2" << "Cola 50cl, 12, +2, Expected 10 pcs" << "2 of 3 counted"
                                      << "1 with a difference";
        QTest::newRow("ticked serials") << "ticked" << 2 << "Phone X: 2 matches" << "Phone X, 2, matches, Expected 2  · by serial"
                                        << "2 of 3 counted" << "0 with a difference";
    }
    void aChangeShowsInItsRow() {
        QFETCH(QString, how);
        QFETCH(int, row);
        QFETCH(QString, shown);
        QFETCH(QString, heard);
        QFETCH(QString, counted);
        QFETCH(QString, differences);
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        // All three rows are in view, so the accessible children match the painted rows.
        QCOMPARE(rowsShown(page).size(), 3);
        if (how == u"typed") {
            QVERIFY(pressLine(ui, page, QStringLiteral("Cola 50cl")));
            typeCount(ui, QStringLiteral("7"));
        } else if (how == u"scanned") {
            auto* scanner = openScanner(ui);
            stock_ops_test::typeScan(scanner, QStringLiteral("6012"));
            // Closing the scanner applies the scan to the page before the checks.
            QVERIFY(ui.press(QStringLiteral("Done")));
        } else {
            QVERIFY(pressLine(ui, page, QStringLiteral("Phone X")));
            QVERIFY(ui.press(QStringLiteral("SN-A")));
            QVERIFY(ui.press(QStringLiteral("SN-B")));
            QVERIFY(ui.press(QStringLiteral("Save (2 found)")));
        }
        QCOMPARE(linesShown(page).value(row), shown);
        QCOMPARE(labelOf(page, "countedSummary"), counted);
        QCOMPARE(labelOf(page, "varianceSummary"), differences);
        // 2 of 3 counted gives round(666.7) = 667.
        QCOMPARE(page->findChild<QProgressBar*>(QStringLiteral("countProgress"))->value(), 667);
        QAccessibleInterface* list = kit_test::findAccessible(ui.window.get(), QAccessible::List, QStringLiteral("Items"));
        // The list is found by its accessible name, and row indexes its children.
        QVERIFY(list && list->child(row));
        QCOMPARE(list->child(row)->text(QAccessible::Name), heard);
    }

    // Under "Not counted" a line that gets counted leaves the list, and under "Differences" one that
    // gets a difference joins it, in its place.
    void aFilterFollowsTheCounts() {
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        QVERIFY(ui.press(QStringLiteral("Not counted")));
        QCOMPARE(linesShown(page), (QStringList{"Cola 50cl: —", "Phone X: —"}));
        QVERIFY(pressLine(ui, page, QStringLiteral("Cola 50cl")));
        typeCount(ui, QStringLiteral("10"));
        QCOMPARE(linesShown(page), QStringList{"Phone X: —"});
        QVERIFY(ui.press(QStringLiteral("Differences")));
        QCOMPARE(linesShown(page), QStringList());
        QVERIFY(ui.press(QStringLiteral("All")));
        QVERIFY(pressLine(ui, page, QStringLiteral("Rice 5kg")));
        typeCount(ui, QStringLiteral("3.5"));
        QVERIFY(ui.press(QStringLiteral("Differences")));
        QCOMPARE(linesShown(page), QStringList{"Rice 5kg: 3.5 -0.5"});
    }

    // A stock take of "Everything" in a large shop: a screen reader finds every line in the list,
    // and the keyboard reaches any of them (also once the stock take is completed, when rows only
    // show); a count typed far down keeps the keyboard and the scroll where they were.
    void everyLineIsReachedByKeysAndReader_data() {
        QTest::addColumn<QString>("status");
        QTest::newRow("counting") << "counting";
        QTest::newRow("completed") << "completed";
    }
    void everyLineIsReachedByKeysAndReader() {
        QFETCH(QString, status);
        StockOpsUi ui;
        auto take = largeTake(3000);
        // The status is set from the row, so the same 3000 lines are checked while counting and
        // after completion.
        take["status"] = kit::json::fromQString(status);
        auto* page = openCount(ui, take);
        QVERIFY(page);
        QCOMPARE(labelOf(page, "countedSummary"), QStringLiteral("0 of 3000 counted"));
        QCOMPARE(linesShown(page).value(0), QStringLiteral("Line 1: —"));

        QAccessibleInterface* list = kit_test::findAccessible(ui.window.get(), QAccessible::List, QStringLiteral("Items"));
        QVERIFY(list && list->tableInterface());
        QCOMPARE(list->childCount(), 3000);
        QCOMPARE(list->tableInterface()->rowCount(), 3000);
        QCOMPARE(list->child(1999)->text(QAccessible::Name), QStringLiteral("Line 2000, not counted, Expected 5 pcs"));

        // Line 2,000 by keys: Tab from the chips into the list, Home, pages down, then rows up.
        auto* view = page->lines();
        // Gives an empty name when the view has no current row.
        const auto current = [view, page] { return view->currentRow() < 0 ? QString() : page->lineModel()->row(view->currentRow()).name; };
        QList<QAbstractButton*> chips;
        for (auto* chip : page->findChildren<kit::ui::Chip*>()) chips << chip;
        QVERIFY(!chips.isEmpty());
        // The last chip gets focus, so one Tab moves into the list.
        chips.last()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), view);
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(current(), QStringLiteral("Line 1"));
        for (int i = 0; i < 3000 && view->currentRow() < 1999; ++i) QTest::keyClick(view, Qt::Key_PageDown);
        for (int i = 0; i < 3000 && view->currentRow() > 1999; ++i) QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(current(), QStringLiteral("Line 2000"));
        QAccessibleInterface* focused = kit_test::reportedFocus(ui.window.get());
        // The focus reported to assistive tools is a table cell at row 1999 with the line's full
        // name.
        QVERIFY(focused && focused->tableCellInterface());
        QCOMPARE(focused->text(QAccessible::Name), QStringLiteral("Line 2000, not counted, Expected 5 pcs"));
        QCOMPARE(focused->tableCellInterface()->rowIndex(), 1999);
        QVERIFY(linesShown(page).contains(QStringLiteral("Line 2000: —")));

        // The scroll position is recorded before the dialog opens, to compare after it closes.
        const int scrolled = view->verticalScrollBar()->value();
        // Space acts on the current row. While counting it opens the number dialog; after
        // completion nothing opens, and End still reaches the last line.
        QTest::keyClick(view, Qt::Key_Space);
        ui.pass(300);
        if (status != u"counting") {
            QVERIFY(!ui.find(QStringLiteral("numberField")));
            QTest::keyClick(view, Qt::Key_End);
            QCOMPARE(current(), QStringLiteral("Line 3000"));
            return;
        }
        // 4 against an expected 5 gives −1. Focus, current row and scroll position are the same
        // after the dialog closes.
        typeCount(ui, QStringLiteral("4"));
        QCOMPARE(QApplication::focusWidget(), view);
        QCOMPARE(current(), QStringLiteral("Line 2000"));
        QCOMPARE(view->verticalScrollBar()->value(), scrolled);
        QVERIFY(linesShown(page).contains(QStringLiteral("Line 2000: 4 -1")));
        QCOMPARE(labelOf(page, "countedSummary"), QStringLiteral("1 of 3000 counted"));

        // The search finds any line.
        auto* search = ui.find(QStringLiteral("Find an item"));
        QTest::keyClicks(search, QStringLiteral("line 2999"));
        QCOMPARE(linesShown(page), QStringList{"Line 2999: —"});
    }

    // A theme change paints the rows in the new theme's colours.
    void aThemeChangeRestylesTheRows() {
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        // Inside the first card, left of its texts: only the card's fill is painted there.
        const QRect card = CountLinePainting::cardIn(page->lines()->visualRect(page->lineModel()->index(0, 0)));
        // Half the card padding in from the left edge at mid height lies left of the texts, on the
        // card's fill.
        const QPoint inside = card.topLeft() + QPoint(CountLinePainting::kPadding / 2, card.height() / 2);
        // Grabs the viewport afresh on each call, so it shows what is painted now.
        const auto fillShown = [&] { return page->lines()->viewport()->grab().toImage().pixelColor(inside); };
        const QColor light = ui::cardColor();
        QCOMPARE(fillShown(), light);
        // The dark theme is set for the whole application and is undone at the end, so later tests
        // start light.
        StockOpsUi::setDark(true);
        QVERIFY(ui::cardColor() != light);
        QCOMPARE(fillShown(), ui::cardColor());
        StockOpsUi::setDark(false);
    }

    // While a PUT of the counts is on its way, later changes wait for it and go together in the
    // next one, with the newest counts; the service never gets two at once.
    void savesTakeTurns() {
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        auto hold = holdSaves(ui);
        auto* scanner = openScanner(ui);
        stock_ops_test::typeScan(scanner, QStringLiteral("6001"));
        // The first scan's PUT (count 1) goes and is held.
        ui.pass(2000);
        QVERIFY(hold->waitForRequest());
        // Two scans of 6001 and 6012 follow while it is held, and Done asks to save too. Still
        // only one PUT is on its way.
        stock_ops_test::typeScan(scanner, QStringLiteral("6001"));
        ui.pass(2000);
        stock_ops_test::typeScan(scanner, QStringLiteral("6012"));
        ui.pass(2000);
        QVERIFY(ui.press(QStringLiteral("Done")));  // closing the scanner saves too
        ui.pass(2000);
        QCOMPARE(ui.count("PUT", kCountsRoute), 1);
        QVERIFY(page->saving());
        hold->release();
        // After release, the next PUT carries the newest count: 1 + 1 + 12 = 14.
        QVERIFY(ui.waitForCount("PUT", kCountsRoute, 2));
        QVERIFY(ui.waitFor([&] { return !page->saving() && page->count()->dirty().isEmpty(); }));
        ui.pass(2000);
        QVERIFY(ui.settleAnswers());
        // Only two PUTs in all, as the later changes went together.
        QCOMPARE(ui.count("PUT", kCountsRoute), 2);
        QCOMPARE(ui.requests("PUT", kCountsRoute).value(0).body, QByteArray("{\"counts\":{\"11\":{\"counted\":1.0}}}"));
        QCOMPARE(ui.requests("PUT", kCountsRoute).value(1).body, QByteArray("{\"counts\":{\"11\":{\"counted\":14.0}}}"));
    }

    // "Complete" waits for the save on its way: the completion goes after it, and no second PUT
    // is needed for what that save carried.
    void completeWaitsForTheSaveOnItsWay() {
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        auto hold = holdSaves(ui);
        ui.app.service.on("POST", QStringLiteral("inventory/stock-takes/5/complete"),
                          kit_test::Answer::json(200, answerOf(countingTake("completed"))));
        QVERIFY(pressLine(ui, page, QStringLiteral("Cola 50cl")));
        typeCount(ui, QStringLiteral("7"));
        // The typed count's timer sends the PUT, which is held.
        ui.pass(2000);
        QVERIFY(hold->waitForRequest());
        QVERIFY(ui.press(QStringLiteral("Complete")));
        QVERIFY(ui.press(QStringLiteral("Complete")));
        ui.pass(300);
        // Completion waits for the held save: after 300 ms no completion is posted and no second
        // PUT has gone.
        QCOMPARE(ui.count("POST", QStringLiteral("inventory/stock-takes/5/complete")), 0);
        QCOMPARE(ui.count("PUT", kCountsRoute), 1);
        hold->release();
        QVERIFY(ui.waitForCount("POST", QStringLiteral("inventory/stock-takes/5/complete"), 1));
        QVERIFY(ui.waitFor([&] { return !page->count()->take().counting(); }));
        // The held save carried the 7, so completion needs no further PUT.
        QCOMPARE(ui.count("PUT", kCountsRoute), 1);
    }

    // One press, one action: a second press while the first one's work runs does nothing.
    void aSecondPressDoesNothing_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("scan to count") << "Scan to count";
        QTest::newRow("start a count") << "Start a count";
        QTest::newRow("a stock take's row") << "ST-0005 · Drinks";
        // "reader:" marks the same row pressed through its accessibility interface instead of the
        // keyboard.
        QTest::newRow("a stock take's row, by a reader") << "reader: ST-0005 · Drinks";
    }
    void aSecondPressDoesNothing() {
        QFETCH(QString, control);
        StockOpsUi ui;
        QWidget* page = nullptr;
        // "Scan to count" is on the count page; the other controls are on the list.
        if (control == u"Scan to count") {
            page = openCount(ui);
        } else {
            ui.app.service.on("GET", QStringLiteral("inventory/stock-takes"),
                              kit_test::Answer::json(200, {{"items", boost::json::array{countingTake()}}, {"has_more", false}}));
            ui.app.service.on("GET", kTakeRoute, kit_test::Answer::json(200, answerOf(countingTake())));
            auto* list = ui.open(new StockTakesScreen(ui.container()));
            QVERIFY(ui.waitFor([&] { return list->list()->state().items.size() == 1; }));
            page = list;
        }
        QVERIFY(page);
        QCoreApplication::processEvents();
        // Both presses come before anything else runs, as a quick double Enter or a screen reader's
        // second press would.
        std::function<void()> press;
        if (control.endsWith(u"ST-0005 · Drinks")) {
            auto* rows = qobject_cast<kit::ui::KeyedListView*>(kit_test::listNamed(page, QStringLiteral("Stock takes")));
            QVERIFY(rows);
            // Row 0 is made current, so Return acts on it.
            rows->setCurrentRow(0);
            QAccessibleInterface* row = QAccessible::queryAccessibleInterface(rows)->child(0);
            QVERIFY(row && row->text(QAccessible::Name) == u"ST-0005 · Drinks");
            if (control.startsWith(u"reader")) {
                press = [row] { kit_test::activate(row); };
            } else {
                press = [rows] { QTest::keyClick(rows, Qt::Key_Return); };
            }
        } else {
            QAbstractButton* button = nullptr;
            // The button is found by its text or accessible name; if several match, the last one
            // is used.
            for (auto* b : page->findChildren<QAbstractButton*>())
                if (b->text() == control || b->accessibleName() == control) button = b;
            QVERIFY(button);
            press = [button] { button->click(); };
        }
        // Counts scanner pages, count pages and sheet headings under the window. Each control
        // opens exactly one of these: the scanner, a count page, or the start sheet.
        const auto opened = [&] {
            int found = 0;
            for (QWidget* w : ui.window->findChildren<QWidget*>())
                if (qobject_cast<ScannerScreen*>(w) || qobject_cast<StockCountScreen*>(w) || w->objectName() == u"sheetHeading") ++found;
            return found;
        };
        const int before = opened();
        // Both presses run back to back with no events between them.
        press();
        press();
        ui.pass(300);
        QCOMPARE(opened() - before, 1);
    }

    // A save that fails when the page is left is said on the page shown then, and the counts are
    // kept on this computer.
    void aFailedSaveAfterLeavingIsSaidAndKept() {
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        refuseSaves(ui);
        QVERIFY(pressLine(ui, page, QStringLiteral("Cola 50cl")));
        typeCount(ui, QStringLiteral("7"));
        // Leaving sends the count at once, and the refusal is said on the page shown afterwards,
        // the list or host below.
        ui.host->pop();
        QVERIFY(ui.waitForCount("PUT", kCountsRoute, 1));
        QCOMPARE(ui.toast(), QStringLiteral("Counts of ST-0005 not saved yet: Database busy. They are kept on this computer and "
                                            "sent when you open the stock take again."));
        QVERIFY(ui.waitFor([&] { return !keptFile(ui).isEmpty(); }));
        // On failure the file's text is printed.
        QVERIFY2(keptFile(ui).contains("\"counts\":{\"11\":{\"counted\":7.0}}"), keptFile(ui).constData());
    }

    // Counts kept on this computer go when the stock take is opened again, and the page says how.
    void keptCountsGoWhenTheStockTakeOpens_data() {
        QTest::addColumn<QString>("status");
        // An empty kept is written through the store as a count of 7 for Cola. A non-empty one is
        // written as raw file text, with %OWNER% replaced by this owner's keys.
        QTest::addColumn<QByteArray>("kept");  // the file's text; empty: written through the store
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("puts");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("colaOnService");  // -1: not counted there
        // Sent: one PUT with 7, so Cola shows 7 against 10.
        QTest::newRow("sent") << "counting" << QByteArray() << "1 count kept on this computer was sent." << 1 << "Cola 50cl: 7 -3" << -1;
        QTest::newRow("the stock take was finished meanwhile")
            << "completed" << QByteArray() << "Counts kept on this computer were not sent: this stock take is no longer being counted." << 0
            << "Cola 50cl: —" << -1;
        // Cut-off JSON cannot be read; nothing is sent, and the file is set aside.
        QTest::newRow("damaged") << "counting" << QByteArray("{\"counts\": {\"11\"") << "Counts kept on this computer could not be read." << 0
                                 << "Cola 50cl: —" << -1;
        // Counted at 2:05 PM, and taken in by an opening when the service had no count; someone
        // counted 9 there since.
        QTest::newRow("counted on the service since: its count stays")
            << "counting"
            << QByteArray("%OWNER%,\"stock_take_id\":5,\"reference\":\"ST-0005\",\"counts\":{\"11\":{\"counted\":7.0}},"
                          "\"lines\":{\"11\":{\"revision\":3,\"run\":\"run-0\",\"counted_at\":\"2026-03-10T14:05:00.000\","
                          "\"counted_by\":\"Ada\",\"service_had\":{\"counted\":null},\"service_had_after_count\":true}}}")
            << "Not used, as the service has a newer count: Cola 50cl (7 pcs, counted by Ada, 10 Mar, 2:05 PM)." << 0 << "Cola 50cl: 9 -1" << 9;
    }
    void keptCountsGoWhenTheStockTakeOpens() {
        QFETCH(QString, status);
        QFETCH(QByteArray, kept);
        QFETCH(QString, said);
        QFETCH(int, puts);
        QFETCH(QString, shown);
        QFETCH(int, colaOnService);
        StockOpsUi ui;
        auto store = ui.container().read(pending_counts::storeProvider);
        const KeptOwner owner = ownerOf(ui);
        // Replacing is a no-op for an empty kept, so that row still goes through the store.
        kept.replace("%OWNER%", ownerKeys(owner));
        if (kept.isEmpty()) {
            // This Change is a separate variable from the QByteArray kept. The checks after this
            // block read the byte array, which stays empty for this row.
            PendingCounts::Change kept;
            kept.keep.append({.id = 11, .count = {{"counted", 7}}, .countedAt = kit::now(), .countedBy = QStringLiteral("Ada")});
            kit_test::await(store->update(owner, 5, kept));
        } else {
            // The file is written straight to the store's path for this owner and take, so the
            // till folder is made first.
            QDir().mkpath(ui.tillFolder());
            QFile file(store->pathOf(owner, 5));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kept);
        }
        auto take = countingTake(status.toUtf8().constData());
        // Gives Cola a count on the service; −1 leaves it uncounted there.
        if (colaOnService >= 0) take["lines"].as_array()[0].as_object()["counted"] = colaOnService;
        auto* page = openCount(ui, take);
        QVERIFY(page);
        // startsWith, as the page may say more after the expected sentence.
        QVERIFY(ui.waitFor([&] { return labelOf(page, "keptCounts").startsWith(said); }));
        QCOMPARE(linesShown(page).value(0), shown);
        QVERIFY(ui.settleAnswers());
        QCOMPARE(ui.count("PUT", kCountsRoute), puts);
        if (puts) QCOMPARE(ui.requests("PUT", kCountsRoute).value(0).body, QByteArray("{\"counts\":{\"11\":{\"counted\":7.0}}}"));
        // In every row the live kept file ends up gone: it is sent, dropped, set aside, or passed
        // over for the service's newer count.
        QVERIFY(ui.waitFor([&] { return keptFile(ui).isEmpty(); }));
        // Only the damaged row has file text and no count on the service.
        if (!kept.isEmpty() && colaOnService < 0) {
            // The damaged file is kept aside, never overwritten.
            QCOMPARE(QDir(ui.tillFolder()).entryList({QStringLiteral("pending-counts-*-unreadable-*.json")}).size(), 1);
        }
    }

    // Closing the window while counts wait: they are kept at once, before anything is sent; then
    // "Saving…" covers the window, the counts go, and the window closes; when they get no answer,
    // they stay kept once the wait has passed. When they can be neither sent nor kept (a full
    // disk), the cover names what is lost before the window closes, and the program's exit code
    // says so.
    void closingTheWindowSendsTheCounts_data() {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("full");
        QTest::newRow("answered") << true << false;
        QTest::newRow("no answer") << false << false;
        QTest::newRow("no answer, and nothing can be kept") << false << true;
    }
    void closingTheWindowSendsTheCounts() {
        QFETCH(bool, answered);
        QFETCH(bool, full);
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        ui.app.service.clear("PUT", kCountsRoute);
        ui.app.service.on("PUT", kCountsRoute,
                          answered ? kit_test::Answer::json(200, boost::json::object{}) : kit_test::Answer::hang());
        QVERIFY(pressLine(ui, page, QStringLiteral("Cola 50cl")));
        typeCount(ui, QStringLiteral("7"));
        // The count waits for its timer and nothing is kept yet, so whatever is kept comes from
        // the close itself.
        QVERIFY(page->autosavePending());
        QVERIFY(keptFile(ui).isEmpty());
        app_closing::reset();
        // The closing state is reset again when the test ends, whatever the outcome, so later
        // tests can close windows.
        const auto reopen = qScopeGuard([] { app_closing::reset(); });  // later tests close nothing
        std::optional<kit_test::FileSizeLimit> disk;
        // A size limit of 0 makes file writes fail while it exists, so nothing can be kept.
        if (full) disk.emplace(0);
        // False: the close is put off while the counts are dealt with.
        QVERIFY(!app_closing::requestClose(ui.window.get()));
        // On disk before any request.
        QCOMPARE(keptFile(ui).contains("\"counts\":{\"11\":{\"counted\":7.0}}"), !full);
        QCOMPARE(ui.count("PUT", kCountsRoute), 0);
        QVERIFY(app_closing::cover() && app_closing::cover()->isVisible());
        QCOMPARE(app_closing::cover()->findChild<QLabel*>(QStringLiteral("closingSaving"))->text(), QStringLiteral("Saving…"));
        // A second close request is also put off and starts no second PUT.
        QVERIFY(!app_closing::requestClose(ui.window.get()));  // a second close waits for the same
        QVERIFY(ui.waitForCount("PUT", kCountsRoute, 1));
        // A hanging PUT gets no answer, so the test lets the send wait run out.
        if (!answered) ui.pass(app_closing::kSendWithinMs);
        if (full) {
            auto* lost = app_closing::cover()->findChild<QLabel*>(QStringLiteral("closingLost"));
            QVERIFY(ui.waitFor([&] { return lost->isVisible(); }));
            // The message names the take's reference and the line left unsaved. The window stays
            // open until "Close now" is pressed, and the exit code is already set.
            QCOMPARE(lost->text(), QStringLiteral("Lost when the program closes, as it could be neither sent nor kept on this computer: "
                                                  "the counts of ST-0005 (Cola 50cl)."));
            QVERIFY(ui.window->isVisible());
            QCOMPARE(app_closing::exitCode(), app_closing::kLostExitCode);
            QVERIFY(ui.press(QStringLiteral("Close now")));
            // The limit is lifted only after the close is confirmed, so nothing could be kept
            // before.
            disk.reset();
        }
        QVERIFY(ui.waitFor([&] { return !ui.window->isVisible(); }));
        // With nothing left to wait for, a close request now goes through at once.
        QVERIFY(app_closing::requestClose(ui.window.get()));
        // The file is gone once the counts are sent, and was never written under the limit. With
        // no answer it stays kept.
        QCOMPARE(keptFile(ui).isEmpty(), answered || full);
        QCOMPARE(app_closing::exitCode(), full ? app_closing::kLostExitCode : 0);
    }

    // Counts that cannot be kept on this computer (a full disk) are said on the page, naming them,
    // until they are kept; a save that fails after the page was left says they are not kept either.
    void countsThatCannotBeKeptAreSaid() {
        StockOpsUi ui;
        auto* page = openCount(ui);
        QVERIFY(page);
        refuseSaves(ui);
        {
            // The limit lasts to the end of this block, so every attempt inside it to keep the
            // counts fails.
            kit_test::FileSizeLimit full(0);
            QVERIFY(pressLine(ui, page, QStringLiteral("Cola 50cl")));
            typeCount(ui, QStringLiteral("7"));
            // Waits the time the page allows before it tries to keep changed counts.
            ui.pass(CountSaves::kKeepWithinMs);
            QVERIFY(ui.waitFor([&] { return labelOf(page, "countsNotKept").startsWith(u"The counts of Cola 50cl could not be kept on this computer: "); }));
            ui.host->pop();
            QVERIFY(ui.waitForCount("PUT", kCountsRoute, 1));
            const QString said = ui.toast();
            // Leaving sends the counts; the refusal's message adds that they could not be kept,
            // and never says that they are kept.
            QVERIFY2(said.startsWith(QStringLiteral("Counts of ST-0005 not saved yet: Database busy. The counts of Cola 50cl could not be "
                                                    "kept on this computer: ")),
                     qPrintable(said));
            QVERIFY2(!said.contains(QStringLiteral("They are kept on this computer")), qPrintable(said));
        }
        // The limit is gone, yet nothing was written later, so the file stays absent.
        QVERIFY(keptFile(ui).isEmpty());
    }

    // A kept count of a line the service has another count of, which came last unknown (the kept one
    // was based on the page's load): the page asks, and sends it only when the user says so; left,
    // it stays kept and the page says it is not sent.
    void aKeptCountThatMayBeOlderIsAsked_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("puts");
        QTest::addColumn<QString>("shown");
        // Sending puts the kept 7 over the service's 9. Cancel leaves 9 shown and the count kept.
        QTest::newRow("sent") << "Send kept counts" << "1 count kept on this computer was sent." << 1 << "Cola 50cl: 7 -3";
        QTest::newRow("left kept") << "Cancel" << "1 kept count is not sent: the service has another count of it." << 0 << "Cola 50cl: 9 -1";
    }
    void aKeptCountThatMayBeOlderIsAsked() {
        QFETCH(QString, answer);
        QFETCH(QString, said);
        QFETCH(int, puts);
        QFETCH(QString, shown);
        StockOpsUi ui;
        auto store = ui.container().read(pending_counts::storeProvider);
        const KeptOwner owner = ownerOf(ui);
        QDir().mkpath(ui.tillFolder());
        QFile file(store->pathOf(owner, 5));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file has no service_had_after_count flag, so whether the service's count came after
        // the kept one cannot be known.
        file.write(ownerKeys(owner) +
                   ",\"stock_take_id\":5,\"reference\":\"ST-0005\",\"counts\":{\"11\":{\"counted\":7.0}},"
                   "\"lines\":{\"11\":{\"revision\":1,\"run\":\"run-0\",\"counted_at\":\"2026-03-10T14:05:00.000\","
                   "\"counted_by\":\"Ada\",\"service_had\":{\"counted\":null}}}}");
        file.close();
        auto take = countingTake();
        // The service now has 9 for Cola, which differs from the kept 7 and from the null the kept
        // count was based on.
        take["lines"].as_array()[0].as_object()["counted"] = 9;
        auto* page = openCount(ui, take);
        QVERIFY(page);
        QVERIFY(ui.waitFor([&] { return ui.find(QStringLiteral("Send kept counts")) != nullptr; }));
        const QStringList texts = kit_test::visibleTexts(ui.window.get());
        QVERIFY2(texts.contains(QStringLiteral("The service has other counts of these items than the ones kept on this computer, and it "
                                               "cannot be told which came last: Cola 50cl (kept 7 pcs, counted by Ada, 10 Mar, 2:05 PM, "
                                               "the service has 9 pcs). Send the kept counts in their place?")),
                 qPrintable(texts.join(u'|')));
        // Nothing is sent before the user answers.
        QCOMPARE(ui.count("PUT", kCountsRoute), 0);
        QVERIFY(ui.press(answer));
        QVERIFY(ui.waitFor([&] { return labelOf(page, "keptCounts") == said; }));
        QVERIFY(ui.settleAnswers());
        QCOMPARE(ui.count("PUT", kCountsRoute), puts);
        if (puts) QCOMPARE(ui.requests("PUT", kCountsRoute).value(0).body, QByteArray("{\"counts\":{\"11\":{\"counted\":7.0}}}"));
        QCOMPARE(linesShown(page).value(0), shown);
        // The kept file is removed only when it was sent.
        QVERIFY(ui.waitFor([&] { return keptFile(ui).isEmpty() == (puts == 1); }));
    }

    void snapshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void snapshots() {
        QFETCH(bool, dark);
        StockOpsUi ui(stock_ops_test::meHolding({"stock.take"}), dark);
        auto take = countingTake();
        // Cola counted 12 against 10 gives a +2 difference in the snapshot.
        take["lines"].as_array()[0].as_object()["counted"] = 12;
        auto* page = openCount(ui, take);
        QVERIFY(page);
        QVERIFY(!expectedShown(page).isEmpty());
        ui.snapshot(dark ? QStringLiteral("stock_count_dark") : QStringLiteral("stock_count_light"));
    }
};

MOXA_TEST(StockTakesTest);
MOXA_TEST(StockCountTest);
#include "tst_stock_takes.moc"
