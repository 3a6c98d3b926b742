// The product picker: the search sheet's typing, results and picks, and scanning.
#include "app/core/api_client.h"
#include "app/core/providers.h"
#include "app/features/inventory/product_picker.h"
#include "app/screens/scanner_screen.h"
#include "inventory_ui_fixture.h"
#include "kit/async/spawn.h"
#include "kit/ui/search_field.h"
#include "list_rows.h"
#include "test_registry.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>

using inventory_ui_test::InventoryUi;
using product_picker::PickedProduct;

namespace {

using Query = QList<std::pair<QString, QString>>;

// The lookups of these tests, by the text asked for.
kit_test::Answer lookupAnswer(const kit_test::Request& request) {
    // Answers each lookup by its "q" value: "6001" is exact and carries a Box unit of factor 12,
    // "7001" is exact with no rows, any text containing "err" fails with 500, "first" and "second"
    // list one product each, "zz" finds nothing, and any other text lists Cola then Cocoa as not
    // exact.
    const QString q = request.queryValue(QStringLiteral("q"));
    const boost::json::object cola{{"id", 5}, {"name", "Cola 50cl"}, {"sku", "COL"}, {"barcode", "6001"}, {"available", 14}, {"unit", "pcs"}};
    const boost::json::object cocoa{{"id", 6}, {"name", "Cocoa"}, {"available", 2.5}};
    // Both rows come back under one exact answer, so a pick of either row takes the Box unit and
    // factor 12. The scanner test relies on this too: scanning "6001" picks Cola.
    if (q == u"6001")
        return kit_test::Answer::json(
            200, boost::json::object{{"exact", true}, {"unit", {{"name", "Box"}, {"factor", 12}}}, {"results", boost::json::array{cola, cocoa}}});
    // The answer is exact but has no rows, so the scanner test expects a "no product" report here,
    // just as for "zz".
    if (q == u"7001") return kit_test::Answer::json(200, boost::json::object{{"exact", true}, {"results", boost::json::array{}}});
    // Checked before the named texts. In errorStaysWhenTheHintReturns, "co" then "err" makes
    // "coerr", which lands here.
    if (q.contains(u"err")) return kit_test::Answer::json(500, boost::json::object{{"message", "Lookup failed."}});
    if (q == u"first")
        return kit_test::Answer::json(200, boost::json::object{{"results", boost::json::array{{{"id", 1}, {"name", "First"}}}}});
    if (q == u"second") return kit_test::Answer::json(200, boost::json::object{{"results", boost::json::array{{{"id", 2}, {"name", "Second"}}}}});
    // The answer is not exact and has no rows. The sheet shows "No products found." and the
    // scanner reports the code.
    if (q == u"zz") return kit_test::Answer::json(200, boost::json::object{{"exact", false}, {"results", boost::json::array{}}});
    // The fallback for "co", "cola", "c" and the like: Cola at row 0 (id 5), then Cocoa at row 1
    // (id 6).
    return kit_test::Answer::json(200, boost::json::object{{"exact", false}, {"results", boost::json::array{cola, cocoa}}});
}

// Holds the result of one pick, shared by the test and the picking coroutine. done turns true only
// after pickProduct has finished; picked stays empty when the sheet is closed without a pick.
struct PickOutcome {
    std::optional<PickedProduct> picked;
    bool done = false;
};

// The outcome is held through a shared_ptr, so it lives as long as either the Picker or this
// coroutine still holds it.
QCoro::Task<> pickInto(const QWidget* page, kit::Container* container, std::shared_ptr<PickOutcome> outcome) {
    auto task = product_picker::pickProduct(page, *container);
    outcome->picked = co_await std::move(task);
    outcome->done = true;
}

// Opens the picker sheet over a fresh page and gives the tests its field, rows, lookup count and
// scanner.
struct Picker {
    InventoryUi& ui;
    std::shared_ptr<PickOutcome> outcome = std::make_shared<PickOutcome>();
    // Released by anOvertakenSearchNeverWins and closingWhileSearchingAnswersNone only after later
    // steps, so the "first" answer arrives late.
    std::shared_ptr<kit_test::Hold> first = kit_test::Hold::make();  // holds the lookup of "first"

    explicit Picker(InventoryUi& fixture) : ui(fixture) {
        // The lambda holds its own copy of the hold pointer. Only the "first" lookup waits on it;
        // every other text is answered at once.
        ui.app.service.on("GET", QStringLiteral("inventory/lookup"), [hold = first](const kit_test::Request& r) {
            auto answer = lookupAnswer(r);
            if (r.queryValue(QStringLiteral("q")) == u"first") answer.heldBy(hold);
            return answer;
        });
        // The pick runs detached, and 300 ms of the test clock pass so the sheet is up before any
        // test looks for its field.
        QWidget* page = ui.show(new QWidget);
        kit::spawn(pickInto(page, &ui.container(), outcome));
        ui.pass(300);
    }
    // Found by the text "Name, SKU or barcode". The result is null if nothing matches or the
    // widget found is not a SearchField.
    kit::ui::SearchField* field() const { return qobject_cast<kit::ui::SearchField*>(ui.find(QStringLiteral("Name, SKU or barcode"))); }
    int lookups() const { return ui.count("inventory/lookup"); }
    // The query pairs of the newest request, compared against detailed() in order.
    Query lastQuery() const { return ui.app.service.last().query; }
    // The products found, as a reader hears them; none while the list does not show.
    QStringList rows() const {
        // Checked first so that no rows are read while the results list is absent.
        if (!kit_test::listNamed(ui.window.get(), QStringLiteral("pickerResults"))) return {};
        return kit_test::listRows(ui.window.get(), QStringLiteral("pickerResults"));
    }
    QAbstractItemView* list() const { return kit_test::listNamed(ui.window.get(), QStringLiteral("pickerResults")); }
    // A click on the row at place.
    void pressRow(int place) const {
        // Clicks the centre of the row's visual rect. The list must be showing, or view is null.
        QAbstractItemView* view = list();
        kit_test::clickAt(view->viewport(), view->visualRect(view->model()->index(place, 0)).center());
    }
    bool shows(const QString& text) const {
        QWidget* w = ui.find(text);
        return w && w->isVisible();
    }
    void type(const QString& text) const { QTest::keyClicks(field(), text); }
    // Presses "Scan" and answers the scanner page it pushed.
    ScannerScreen* openScanner() const {
        // Null if there is no "Scan" to press, or if the top screen 300 ms later is not a
        // ScannerScreen.
        if (!ui.press(QStringLiteral("Scan"))) return nullptr;
        ui.pass(300);
        return qobject_cast<ScannerScreen*>(ui.top());
    }
};

// Every lookup sends the trimmed text with with_serials and with_batches set to "1", in this
// order, since QList comparison is ordered.
Query detailed(const QString& q) {
    return {{"q", q}, {"with_serials", "1"}, {"with_batches", "1"}};
}

}  // namespace

class ProductPickerTest : public QObject {
    Q_OBJECT
private slots:
    // One letter never looks up, even after 1000 ms. With two letters, nothing goes at 349 ms and
    // the lookup goes at 350 ms.
    void typingWaitsForTwoLettersAndAPause() {
        InventoryUi ui;
        Picker picker(ui);
        QVERIFY(picker.field());
        QCOMPARE(QApplication::focusWidget(), picker.field());
        QVERIFY(picker.shows(QStringLiteral("Type at least 2 letters, or scan.")));

        picker.type(QStringLiteral("c"));
        ui.pass(1000);
        QCOMPARE(picker.lookups(), 0);
        picker.type(QStringLiteral("o"));
        ui.pass(349);
        QCOMPARE(picker.lookups(), 0);
        ui.pass(1);
        QVERIFY(ui.waitFor([&] { return picker.rows().size() == 2; }));
        QCOMPARE(picker.lookups(), 1);
        QCOMPARE(picker.lastQuery(), detailed("co"));
        QCOMPARE(picker.rows(), (QStringList{"Cola 50cl, COL · 6001, 14 pcs", "Cocoa, 2.5"}));

        // Every keystroke within the pause starts it again; only the last text goes.
        picker.type(QStringLiteral("l"));
        // "l" and then "a " 200 ms later restart the 350 ms pause. The text "cola " goes trimmed
        // as "cola".
        ui.pass(200);
        picker.type(QStringLiteral("a "));
        ui.pass(349);
        QCOMPARE(picker.lookups(), 1);
        ui.pass(1);
        QVERIFY(ui.waitFor([&] { return picker.lookups() == 2; }));
        QCOMPARE(picker.lastQuery(), detailed("cola"));
    }

    // Return skips the pause. Text that is only spaces sends nothing at all, while " c " goes at
    // once as "c" even though it is under two letters.
    void submittingSearchesAtOnce() {
        InventoryUi ui;
        Picker picker(ui);
        picker.type(QStringLiteral("  "));
        QTest::keyClick(picker.field(), Qt::Key_Return);
        kit_test::settle();
        // Nothing is in flight either, so a request was not merely still unanswered.
        QCOMPARE(ui.app.api->underWay(), 0);
        QCOMPARE(picker.lookups(), 0);

        picker.field()->clear();
        picker.type(QStringLiteral(" c "));
        QTest::keyClick(picker.field(), Qt::Key_Return);
        QVERIFY(ui.waitFor([&] { return picker.lookups() == 1; }));
        QCOMPARE(picker.lastQuery(), detailed("c"));

        picker.field()->clear();
        picker.type(QStringLiteral("zz"));
        QTest::keyClick(picker.field(), Qt::Key_Return);
        QVERIFY(ui.waitFor([&] { return picker.shows(QStringLiteral("No products found.")); }));
    }

    void errorStaysWhenTheHintReturns() {
        InventoryUi ui;
        Picker picker(ui);
        picker.type(QStringLiteral("co"));
        ui.pass(350);
        QVERIFY(ui.waitFor([&] { return picker.rows().size() == 2; }));
        picker.type(QStringLiteral("err"));
        ui.pass(350);
        QVERIFY(ui.waitFor([&] { return picker.shows(QStringLiteral("Lookup failed.")); }));
        QCOMPARE(picker.lastQuery(), detailed("coerr"));
        // The failed search keeps the last results on screen.
        QCOMPARE(picker.rows().size(), 2);

        // Four backspaces turn "coerr" into "c". Below two letters the hint comes back and the
        // rows clear, but the error stays.
        for (int i = 0; i < 4; ++i) QTest::keyClick(picker.field(), Qt::Key_Backspace);
        QCOMPARE(picker.field()->text(), QStringLiteral("c"));
        QVERIFY(picker.shows(QStringLiteral("Type at least 2 letters, or scan.")));
        QVERIFY(picker.shows(QStringLiteral("Lookup failed.")));
        QVERIFY(picker.rows().isEmpty());

        // The next search clears it.
        picker.type(QStringLiteral("o"));
        ui.pass(350);
        QVERIFY(ui.waitFor([&] { return picker.rows().size() == 2; }));
        QVERIFY(!picker.shows(QStringLiteral("Lookup failed.")));
    }

    // In an exact answer every row takes the code's unit, so row 1 (Cocoa) still gets Box and
    // factor 12. A pick from an answer that is not exact has factor 1 and no unit name.
    void pickCarriesTheUnitOfAnExactLookup_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("unitName");
        QTest::newRow("exact: every row takes the code's unit") << "6001" << 1 << 12.0 << "Box";
        QTest::newRow("not exact") << "cola" << 0 << 1.0 << "";
    }
    void pickCarriesTheUnitOfAnExactLookup() {
        QFETCH(QString, text);
        QFETCH(int, row);
        QFETCH(double, factor);
        QFETCH(QString, unitName);
        InventoryUi ui;
        Picker picker(ui);
        picker.type(text);
        ui.pass(350);
        QVERIFY(ui.waitFor([&] { return picker.rows().size() == 2; }));
        picker.pressRow(row);
        QVERIFY(ui.waitFor([&] { return picker.outcome->done; }));
        QVERIFY(picker.outcome->picked);
        // Both lookups list Cola (id 5) before Cocoa (id 6).
        QCOMPARE(picker.outcome->picked->product.id, row == 0 ? 5 : 6);
        QCOMPARE(picker.outcome->picked->factor, factor);
        QCOMPARE(picker.outcome->picked->unitName.value_or(QString()), unitName);
        // Without a unit, unitName is empty as an optional, not an empty string.
        QCOMPARE(picker.outcome->picked->unitName.has_value(), !unitName.isEmpty());
    }

    // "first" waits on its hold while "second" is answered and shown. Then "first" arrives and
    // must neither replace the rows nor leave "Searching" visible.
    void anOvertakenSearchNeverWins() {
        InventoryUi ui;
        Picker picker(ui);
        picker.type(QStringLiteral("first"));
        QTest::keyClick(picker.field(), Qt::Key_Return);
        QVERIFY(ui.waitFor([&] { return picker.lookups() == 1; }));
        picker.field()->clear();
        picker.type(QStringLiteral("second"));
        QTest::keyClick(picker.field(), Qt::Key_Return);
        QVERIFY(ui.waitFor([&] { return picker.rows() == QStringList{"Second, 0"}; }));
        // The older answer arrives last and changes nothing.
        picker.first->release();
        QVERIFY(ui.app.waitForAnswers());
        QCOMPARE(picker.rows(), QStringList{"Second, 0"});
        QVERIFY(!ui.find(QStringLiteral("Searching")) || !ui.find(QStringLiteral("Searching"))->isVisible());
    }

    // Closing ends the pick with no product while the "first" lookup is still held. Its late
    // answer must not reopen anything: once deferred deletions have run, the host is back to one
    // screen.
    void closingWhileSearchingAnswersNone() {
        InventoryUi ui;
        Picker picker(ui);
        picker.type(QStringLiteral("first"));
        QTest::keyClick(picker.field(), Qt::Key_Return);
        QVERIFY(ui.waitFor([&] { return picker.lookups() == 1; }));
        QVERIFY(ui.press(QStringLiteral("Close")));
        QVERIFY(ui.waitFor([&] { return picker.outcome->done; }));
        QVERIFY(!picker.outcome->picked);
        ui.pass(300);
        picker.first->release();
        QVERIFY(ui.app.waitForAnswers());
        ui.flushDeletes();
        QCOMPARE(ui.host->depth(), 1);
    }

    // "zz" (not exact) and "7001" (exact but empty) are both reported on the scanner, which stays
    // on top with the pick still pending. Scanning "6001" then picks Cola with the Box unit and
    // closes both the scanner and the sheet.
    void scanningPicksTheExactMatch() {
        InventoryUi ui;
        Picker picker(ui);
        ScannerScreen* scanner = picker.openScanner();
        QVERIFY(scanner);

        // No exact match, and an exact answer without rows: reported, the scanner stays.
        for (const QString& code : {QStringLiteral("zz"), QStringLiteral("7001")}) {
            inventory_ui_test::scanCode(scanner, code);
            QVERIFY(ui.waitFor([&] { return scanner->resultText() == QStringLiteral("No product with the code ") + code + u'.'; }));
            QCOMPARE(picker.lastQuery(), detailed(code));
            QCOMPARE(ui.top(), scanner);
        }
        QVERIFY(!picker.outcome->done);

        inventory_ui_test::scanCode(scanner, QStringLiteral("6001"));
        QVERIFY(ui.waitFor([&] { return picker.outcome->done; }));
        QVERIFY(picker.outcome->picked);
        QCOMPARE(picker.outcome->picked->product.name, QStringLiteral("Cola 50cl"));
        QCOMPARE(picker.outcome->picked->factor, 12.0);
        QCOMPARE(picker.outcome->picked->unitName, std::optional<QString>(QStringLiteral("Box")));
        ui.pass(300);
        ui.flushDeletes();
        QCOMPARE(ui.host->depth(), 1);
    }

    // Leaving the scanner with "Done" returns to the sheet and its field without ending the pick.
    void scannerLeftWithoutAMatchKeepsTheSheet() {
        InventoryUi ui;
        Picker picker(ui);
        ScannerScreen* scanner = picker.openScanner();
        QVERIFY(scanner);
        QVERIFY(ui.press(QStringLiteral("Done")));
        ui.pass(300);
        QVERIFY(!picker.outcome->done);
        QVERIFY(picker.field() && picker.field()->isVisible());
    }

    // A new answer keeps the row of each product it still lists, with the keyboard on it; only
    // products it no longer lists lose their rows.
    void aNewAnswerKeepsTheRowsItStillLists() {
        InventoryUi ui;
        Picker picker(ui);
        picker.type(QStringLiteral("co"));
        ui.pass(350);
        QVERIFY(ui.waitFor([&] { return picker.rows().size() == 2; }));
        QAbstractItemView* list = picker.list();
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(list->model()->index(0, 0));
        QVERIFY(list->currentIndex().data().toString().startsWith(QStringLiteral("Cola 50cl")));
        // Emitted on the field rather than typed into it, so the keyboard stays on the list while
        // the same search runs again.
        emit picker.field()->returnPressed();  // the same search again, from the row
        QVERIFY(ui.waitFor([&] { return picker.lookups() == 2; }));
        QVERIFY(ui.app.waitForAnswers());
        QCOMPARE(picker.rows().size(), 2);
        QVERIFY(list->hasFocus());
        QVERIFY(list->currentIndex().data().toString().startsWith(QStringLiteral("Cola 50cl")));
        // Enter picks the row the keyboard is on.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(ui.waitFor([&] { return picker.outcome->done; }));
        QVERIFY(picker.outcome->picked);
        QCOMPARE(picker.outcome->picked->product.name, QStringLiteral("Cocoa"));
    }

    void picture() {
        InventoryUi ui;
        Picker picker(ui);
        picker.type(QStringLiteral("co"));
        ui.pass(350);
        QVERIFY(ui.waitFor([&] { return picker.rows().size() == 2; }));
        QVERIFY(picker.rows().first().startsWith(QStringLiteral("Cola 50cl")));
        // Takes a 420×760 snapshot named "product_picker" once Cola leads the rows. The test
        // checks only that the snapshot is not empty.
        QVERIFY(!kit_test::snapshot(ui.window.get(), {420, 760}, "product_picker").isEmpty());
    }
};

MOXA_TEST(ProductPickerTest);
#include "tst_product_picker.moc"
