// Pictures of the sales page, light and dark, wide and narrow, written to the test output folder
// for a person to look at.
#include "pos_sales_fixture.h"
#include "test_registry.h"

using kit_test::Answer;
using pos_sales_test::JsonObject;
using pos_sales_test::SalesTill;

// Each data row builds its own till, theme and window size, so the four rows do not share state.
class PosSalesSnapshotsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pictures_data();
    void pictures();
};

void PosSalesSnapshotsTest::initTestCase() { QVERIFY(pos_sales_test::loadSalesIconFont()); }
// Puts the light theme back so the last row's dark theme does not outlast this test.
void PosSalesSnapshotsTest::cleanupTestCase() { pos_sales_test::applySalesTheme(false); }

void PosSalesSnapshotsTest::pictures_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    QTest::newRow("light wide") << false << 1200;
    QTest::newRow("dark wide") << true << 1200;
    QTest::newRow("light narrow") << false << 820;
    QTest::newRow("dark narrow") << true << 820;
}

void PosSalesSnapshotsTest::pictures() {
    QFETCH(bool, dark);
    QFETCH(int, width);
    pos_sales_test::applySalesTheme(dark);
    // Only the width against PosScreen::kWideFrom picks "wide" or "narrow". For example, a dark
    // row at or above it is named pos_sales_wide_dark.
    const QString name = u"pos_sales_"_qs + (width >= PosScreen::kWideFrom ? u"wide"_qs : u"narrow"_qs) + (dark ? u"_dark"_qs : u"_light"_qs);
    const QSize size(width, 760);

    // No shift, one refused sale and a few products in the cart: every banner and badge shows.
    SalesTill till([](JsonObject& json) {
        json["register"] = nullptr;
        auto& products = json["products"].as_array();
        // A copy of the original products is taken first, so the loop reads a fixed list while it
        // appends to the live array.
        const boost::json::array base = products;
        for (int i = 0; i < 10; ++i) {
            for (const auto& p : base) {
                auto copy = p.as_object();
                // With original id 101, i = 0 gives 1101 and i = 9 gives 10101, so the ten copies
                // of each product get ten different ids.
                copy["id"] = copy["id"].as_int64() + 1000 * (i + 1);
                // The copies are named with suffixes " 2" to " 11", after the original name.
                copy["name"] = kit::json::fromQString(QString::fromUtf8(copy["name"].as_string().c_str()) + u' ' + QString::number(i + 2));
                copy.erase("barcode");
                copy.erase("units");
                // The SKU comes from the new id, so id 1101 gets "X1101".
                copy["sku"] = kit::json::fromQString(QStringLiteral("X%1").arg(copy["id"].as_int64()));
                products.push_back(copy);
            }
        }
    });
    kit_test::await(till.store->writeOutbox({pos_sales_test::queuedSale(u"r1"_qs, 3)}));
    QVERIFY(till.openLoaded(size));
    // Product 101 is added twice, so its line in the cart shows a quantity of two.
    QVERIFY(!till.pos().change([](Cart& c) {
        c.add(*c.catalog->product(101), u"base"_qs);
        c.add(*c.catalog->product(101), u"base"_qs);
        c.add(*c.catalog->product(102), u"base"_qs);
        c.add(*c.catalog->product(104), u"base"_qs);
    }));
    // The window settles before each picture, so it is taken from the finished layout.
    till.settle();
    QVERIFY(!kit_test::snapshot(till.window.get(), size, name).isEmpty());
    // The narrow layout opens its cart sheet for a second picture, and the wide layout opens its
    // menu instead.
    if (width < PosScreen::kWideFrom) {
        QVERIFY(till.press(u"viewCart"_qs));
        till.settle();
        QVERIFY(!kit_test::snapshot(till.window.get(), size, name + u"_sheet"_qs).isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
        QVERIFY(till.press(u"menuButton"_qs));
        till.settle();
        QVERIFY(!kit_test::snapshot(till.window.get(), size, name + u"_menu"_qs).isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
}

MOXA_TEST(PosSalesSnapshotsTest);
#include "tst_pos_sales_snapshots.moc"
