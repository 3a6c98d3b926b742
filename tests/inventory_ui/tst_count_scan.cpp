// A keyboard-wedge barcode scanner used on the counting screen itself, outside "Scan to count":
// each scan counts its line once and never goes into "Find an item" or a question's field.
#include "app/features/inventory/stock_count_screen.h"
#include "kit/ui/keyed_list_view.h"
#include "page_fixture.h"
#include "platform/version_info.h"
#include "scanner_keys.h"
#include "test_registry.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

class CountScanTest : public QObject {
    Q_OBJECT
private slots:
    void scanCountsTheLine_data();
    void scanCountsTheLine();
};

namespace {

// Cola has a piece barcode and a case barcode with factor 12, so scanning the case adds 12. Rice
// has no barcode at all.
boost::json::object scanTake() {
    boost::json::array lines{
        {{"id", 11}, {"name", "Cola 50cl"}, {"barcode", "5000112637922"}, {"unit", "pcs"}, {"expected", 10},
         {"unit_barcodes", boost::json::array{{{"barcode", "5000112637939"}, {"factor", 12}}}}},
        {{"id", 12}, {"name", "Rice 5kg"}, {"sku", "RICE"}, {"unit", "bag"}, {"expected", 4}},
    };
    return {{"id", 5}, {"reference", "ST-0005"}, {"status", "counting"}, {"branch", "Depot"}, {"items_count", 2},
            {"counted_count", 0}, {"created_at", "2026-03-10T14:05:00Z"}, {"lines", lines}};
}

}  // namespace

void CountScanTest::scanCountsTheLine_data() {
    QTest::addColumn<QString>("focus");   // where the focus is when the scans come
    QTest::addColumn<qint64>("line");     // the line of the row with the focus or the open question
    QTest::addColumn<QString>("typed");   // typed into the question before the scans, and saved after
    QTest::addColumn<double>("colaCount");  // Cola's count at the end
    // With focus in search, on a row or in Rice's question, Cola ends at 1 + 12 = 13.
    QTest::newRow("in Find an item") << "search" << qint64(0) << QString() << 13.0;
    QTest::newRow("on a row") << "row" << qint64(12) << QString() << 13.0;
    QTest::newRow("in a row's count question") << "question" << qint64(12) << QString() << 13.0;
    // The count typed stands for what was on the shelf; the units scanned meanwhile come on top.
    QTest::newRow("in the same line's count question, saved after") << "question" << qint64(11) << "5" << 18.0;
}

// Scans come while the focus sits in different places, and each must count Cola without touching
// the focused field.
void CountScanTest::scanCountsTheLine() {
    QFETCH(QString, focus);
    QFETCH(qint64, line);
    QFETCH(QString, typed);
    QFETCH(double, colaCount);
    // The count question is expected to stay open at the end only when it was opened and nothing
    // was typed. A typed count is saved, which closes it.
    const bool question = focus == u"question" && typed.isEmpty();
    kit_test::PageFixture ui(kit_test::meWithPermissions({"stock.take"}, nullptr), {420, 800});
    QTemporaryDir support;
    // Points the app support directory at a temporary directory for this row. It is cleared at
    // teardown, before support is removed at the end of the function.
    platform::setAppSupportDirOverride(support.path());
    ui.atTeardown([] { platform::setAppSupportDirOverride(QString()); });
    ui.app.service.on("GET", QStringLiteral("inventory/stock-takes/5"),
                      kit_test::Answer::json(200, boost::json::object{{"stock_take", scanTake()}}));
    // Saving counts answers with an empty object, so a save never fails here.
    ui.app.service.on("PUT", QStringLiteral("inventory/stock-takes/5/counts"), kit_test::Answer::json(200, boost::json::object{}));
    auto* page = ui.open(new StockCountScreen(ui.container(), 5));
    // The screen has a count only once the take is read, so nothing can be focused or scanned
    // before then.
    QVERIFY(ui.waitFor([&] { return page->count().has_value(); }));
    ui.pass(300);
    auto* search = page->findChild<QLineEdit*>();
    QVERIFY(search);
    QString fieldBefore;
    QLineEdit* field = search;
    if (focus == u"search") {
        search->setFocus();
    } else {
        kit::ui::KeyedListView* lines = page->lines();
        // Maps a line id to its row; 12 is Rice and 11 is Cola.
        const std::optional<qsizetype> place = page->lineModel()->placeOf(line);
        QVERIFY(place);
        lines->setFocus();
        lines->setCurrentRow(int(*place));
        if (focus == u"question") {
            // Return on the current row opens that line's count question, whose number field takes
            // the focus.
            QTest::keyClick(lines, Qt::Key_Return);
            ui.pass(300);
            field = ui.host->findChild<QLineEdit*>(QStringLiteral("numberField"));
            QVERIFY(field && field->hasFocus());
            QTest::keyClicks(field, typed);
        } else {
            // No field to watch on a bare row: the list itself must keep the focus.
            field = nullptr;
            QVERIFY(lines->hasFocus());
        }
    }
    // The field's text before scanning, to show afterwards that the scans typed nothing into it.
    if (field) fieldBefore = field->text();

    kit_test::ScannerKeys keys(page);
    keys.scan(QStringLiteral("5000112637922"));
    QVERIFY(ui.waitForToast(u"Cola 50cl: 1 pcs"_qs));
    keys.scan(QStringLiteral("5000112637939"));
    // The case code adds 12 to the piece already counted: 1 + 12 = 13.
    QVERIFY(ui.waitForToast(u"Cola 50cl: 13 pcs (+12)"_qs));
    keys.scan(QStringLiteral("7777777"));
    // A code no line carries is answered with a toast and counts nothing.
    QVERIFY(ui.waitForToast(u"7777777 is not in this stock take."_qs));
    ui.pass(1000);
    if (field) QCOMPARE(field->text(), fieldBefore);
    // Only the typed row saves; the count typed is 5 and the 13 scanned units come on top, giving
    // 18.
    if (!typed.isEmpty()) QVERIFY(ui.press(QStringLiteral("Save count")));
    ui.pass(300);

    // lines[0] is Cola, the first line of scanTake.
    const StockTakeLine& cola = page->count()->take().lines[0];
    QCOMPARE(page->count()->countOf(cola), std::optional<double>(colaCount));
    // Neither the search field nor the screen's query took any scanned digits.
    QCOMPARE(search->text(), QString());
    QCOMPARE(page->query(), QString());
    auto* open = ui.host->findChild<QLineEdit*>(QStringLiteral("numberField"));
    QCOMPARE(open && open->isVisible(), question);
}

MOXA_TEST(CountScanTest);
#include "tst_count_scan.moc"
