// A keyboard-wedge barcode scanner used on the counting screen itself, outside "Scan to count":
// each scan counts its line once and never goes into "Find an item" or a question's field.
#include "app/features/inventory/stock_count_lines.h"
#include "app/features/inventory/stock_count_screen.h"
#include "kit/ui/tap_card.h"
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
    QTest::addColumn<QString>("focus");  // where the focus is when the scans come
    QTest::addColumn<bool>("question");  // a row's question stays open over the page
    QTest::newRow("in Find an item") << "search" << false;
    QTest::newRow("on a row") << "row" << false;
    QTest::newRow("in a row's count question") << "question" << true;
}

void CountScanTest::scanCountsTheLine() {
    QFETCH(QString, focus);
    QFETCH(bool, question);
    kit_test::PageFixture ui(kit_test::meWithPermissions({"stock.take"}, nullptr), {420, 800});
    QTemporaryDir support;
    platform::setAppSupportDirOverride(support.path());
    ui.atTeardown([] { platform::setAppSupportDirOverride(QString()); });
    ui.app.service.on("GET", QStringLiteral("inventory/stock-takes/5"),
                      kit_test::Answer::json(200, boost::json::object{{"stock_take", scanTake()}}));
    ui.app.service.on("PUT", QStringLiteral("inventory/stock-takes/5/counts"), kit_test::Answer::json(200, boost::json::object{}));
    auto* page = ui.open(new StockCountScreen(ui.container(), 5));
    QVERIFY(ui.waitFor([&] { return page->count().has_value(); }));
    ui.pass(300);
    auto* search = page->findChild<QLineEdit*>();
    QVERIFY(search);
    QString fieldBefore;
    QLineEdit* field = search;
    if (focus == u"search") {
        search->setFocus();
    } else {
        auto rows = page->findChildren<CountLineRow*>();
        QVERIFY(!rows.isEmpty());
        CountLineRow* rice = nullptr;
        for (auto* row : rows)
            if (row->lineId() == 12) rice = row;
        QVERIFY(rice && rice->card());
        rice->card()->setFocus();
        if (focus == u"question") {
            QTest::mouseClick(rice->card(), Qt::LeftButton);
            ui.pass(300);
            field = ui.host->findChild<QLineEdit*>(QStringLiteral("numberField"));
            QVERIFY(field && field->hasFocus());
        } else {
            field = nullptr;
            QVERIFY(rice->card()->hasFocus());
        }
    }
    if (field) fieldBefore = field->text();

    kit_test::ScannerKeys keys(page);
    keys.scan(QStringLiteral("5000112637922"));
    QVERIFY(ui.waitForToast(u"Cola 50cl: 1 pcs"_qs));
    keys.scan(QStringLiteral("5000112637939"));
    QVERIFY(ui.waitForToast(u"Cola 50cl: 13 pcs (+12)"_qs));
    keys.scan(QStringLiteral("7777777"));
    QVERIFY(ui.waitForToast(u"7777777 is not in this stock take."_qs));
    ui.pass(1000);

    const StockTakeLine& cola = page->count()->take().lines[0];
    QCOMPARE(page->count()->countOf(cola), std::optional<double>(13));
    QCOMPARE(search->text(), QString());
    QCOMPARE(page->query(), QString());
    if (field) QCOMPARE(field->text(), fieldBefore);
    QCOMPARE(ui.host->findChild<QLineEdit*>(QStringLiteral("numberField")) != nullptr, question);
}

MOXA_TEST(CountScanTest);
#include "tst_count_scan.moc"
