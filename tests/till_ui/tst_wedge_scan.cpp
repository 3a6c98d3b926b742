// A keyboard-wedge barcode scanner at the till: every scan lands once in the cart, wherever the
// focus is on the sales page or the questions opened from it, and never in a field; typing by
// hand is the fields' as before.
#include "app/features/pos/pos_dialogs.h"
#include "app/features/pos/pos_screen.h"
#include "scanner_keys.h"
#include "test_registry.h"
#include "till_ui_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

class WedgeScanTest : public QObject {
    Q_OBJECT
private slots:
    void scanLandsOnceInTheCart_data();
    void scanLandsOnceInTheCart();
    void handTypingStaysTheFields_data();
    void handTypingStaysTheFields();
    void scanOfTheCodeSearchesTheGridNever();
};

namespace {

using till_ui_test::JsonObject;

constexpr auto kSugarCode = "2000000000008";
constexpr int kScannerGapMs = 80;  // the default gap between a scanner's keys

// Sugar (102) gets a 13-digit barcode; rice (101) has "6001" and plenty in stock.
void withSugarBarcode(JsonObject& json) {
    json["products"].as_array()[0].as_object()["stock"] = 100;
    json["products"].as_array()[1].as_object()["barcode"] = kSugarCode;
}

struct ScanTill : till_ui_test::TillUi {
    PosScreen* screen = nullptr;
    ScanTill() : TillUi(withSugarBarcode) {}

    bool openSales() {
        if (!open()) return false;
        screen = new PosScreen(*container);
        if (!showShell(screen, {1200, 760}, false, true)) return false;
        settle();
        return true;
    }
    double quantityOf(qint64 productId) {
        double q = 0;
        for (const auto& line : cart().lines)
            if (line->productId == productId) q += line->quantity;
        return q;
    }
    QString searchText() { return findAs<QLineEdit>(QStringLiteral("posSearch"))->text(); }
    QString note() {
        auto* label = findAs<QLabel>(QStringLiteral("posSearchNote"));
        return label && label->isVisible() ? label->text() : QString();
    }
};

}  // namespace

void WedgeScanTest::scanLandsOnceInTheCart_data() {
    QTest::addColumn<QString>("before");     // what is open or has just happened when the scan comes
    QTest::addColumn<QString>("field");      // the field that has the focus then, and must be left as it was
    QTest::addColumn<bool>("questionStays");
    QTest::newRow("search field focused") << "" << "posSearch" << false;
    QTest::newRow("quantity question open") << "quantity" << "numberField" << true;
    QTest::newRow("clear this sale open") << "clear" << "" << true;
    QTest::newRow("after an unknown code") << "unknown" << "posSearch" << false;
    QTest::newRow("right after a tap while the till is busy") << "busy" << "" << false;
    QTest::newRow("with a toast") << "toast" << "posSearch" << false;
    QTest::newRow("cart sheet of the narrow page") << "sheet" << "" << true;
}

void WedgeScanTest::scanLandsOnceInTheCart() {
    QFETCH(QString, before);
    QFETCH(QString, field);
    QFETCH(bool, questionStays);
    ScanTill till;
    QVERIFY(till.openSales());
    kit_test::ScannerKeys keys(till.screen);
    std::function<void()> between;
    QString fieldBefore;

    if (before == u"quantity" || before == u"clear" || before == u"busy" || before == u"sheet") {
        QVERIFY(till.press(QStringLiteral("product:101")));
        QCOMPARE(till.quantityOf(101), 1.0);
    }
    if (before == u"quantity") {
        const QString uuid = till.cart().lines.front()->uuid;
        QVERIFY(till.press(QStringLiteral("qty:") + uuid));
        till.settle();
        QVERIFY(till.topModal());
    } else if (before == u"clear") {
        till.screen->_menu(QStringLiteral("clear"));
        till.settle();
        QVERIFY(till.topModal());
    } else if (before == u"unknown") {
        keys.scan(QStringLiteral("99999999"));
        QCOMPARE(till.toast(), u"No product with code 99999999."_qs);
        QCOMPARE(till.searchText(), QString());
        QCOMPARE(till.note(), u"No product with code 99999999."_qs);
    } else if (before == u"busy") {
        // The till handles each key long after it came: the keys' own times still make one code.
        till.find(QStringLiteral("product:101"))->setFocus();
        between = [&till] { till.clock.advance(150); };
    } else if (before == u"toast") {
        pos_dialogs::showToast(till.screen, QStringLiteral("Printer is out of paper."), true);
        QCoreApplication::processEvents();
        QVERIFY(!till.toast().isEmpty());
    } else if (before == u"sheet") {
        till.window->resize(800, 760);
        QCoreApplication::processEvents();
        till.settle();
        till.screen->_openCart();
        till.settle();
        QVERIFY(till.topModal());
    }
    if (!field.isEmpty()) {
        auto* edit = till.findAs<QLineEdit>(field);
        QVERIFY(edit);
        QVERIFY(edit->hasFocus());
        fieldBefore = edit->text();
    }
    const double riceBefore = till.quantityOf(101);

    keys.scan(QString::fromLatin1(kSugarCode), kit_test::ScannerKeys::kScannerGapMs, between);
    QCoreApplication::processEvents();

    QCOMPARE(till.quantityOf(102), 1.0);
    QCOMPARE(till.quantityOf(101), riceBefore);
    QCOMPARE(till.screen->scanBuffer(), QString());
    if (!field.isEmpty()) QCOMPARE(till.findAs<QLineEdit>(field)->text(), fieldBefore);
    QCOMPARE(till.topModal() != nullptr, questionStays);
    if (before == u"unknown") QCOMPARE(till.note(), QString());
    // Nothing of the code waits to reach a field later.
    till.clock.advance(1000);
    QCoreApplication::processEvents();
    if (!field.isEmpty()) QCOMPARE(till.findAs<QLineEdit>(field)->text(), fieldBefore);
    QCOMPARE(till.searchText(), QString());
}

void WedgeScanTest::handTypingStaysTheFields_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("gap");
    QTest::addColumn<QString>("search");  // the search field at the end
    QTest::addColumn<double>("rice");     // rice in the cart at the end
    QTest::newRow("a name in the search") << "search" << "Sug" << 200 << "Sug" << 0.0;
    QTest::newRow("digits in the search") << "search" << "6001" << 200 << "6001" << 0.0;
    QTest::newRow("a code typed and Enter adds it") << "search+enter" << "6001" << 200 << "" << 1.0;
    QTest::newRow("two quick keys and Enter are the field's") << "search+enter" << "Ri" << 20 << "" << 1.0;
    QTest::newRow("a quantity typed and Enter saves it") << "quantity" << "4" << 200 << "" << 4.0;
    QTest::newRow("a quick quantity of two keys saves it") << "quantity" << "12" << 20 << "" << 12.0;
}

void WedgeScanTest::handTypingStaysTheFields() {
    QFETCH(QString, where);
    QFETCH(QString, typed);
    QFETCH(int, gap);
    QFETCH(QString, search);
    QFETCH(double, rice);
    ScanTill till;
    QVERIFY(till.openSales());
    kit_test::ScannerKeys keys(till.screen);
    if (where == u"quantity") {
        QVERIFY(till.press(QStringLiteral("product:101")));
        QVERIFY(till.press(QStringLiteral("qty:") + till.cart().lines.front()->uuid));
        till.settle();
        auto* field = till.findAs<QLineEdit>(QStringLiteral("numberField"));
        QVERIFY(field && field->hasFocus());
        field->selectAll();
    }
    keys.type(typed, gap);
    // A digit waits for the scanner's gap before it reaches the field, no longer.
    till.clock.advance(kScannerGapMs);
    QCoreApplication::processEvents();
    if (where == u"quantity") QCOMPARE(till.findAs<QLineEdit>(QStringLiteral("numberField"))->text(), typed);
    if (where != u"search") keys.enter(gap);
    till.settle();
    QCOMPARE(till.searchText(), search);
    QCOMPARE(till.quantityOf(101), rice);
    QVERIFY(!till.topModal());
}

// A scan into the focused search field changes the search never, so the grid is neither searched
// for the code's digits nor made again after it.
void WedgeScanTest::scanOfTheCodeSearchesTheGridNever() {
    ScanTill till;
    QVERIFY(till.openSales());
    kit_test::ScannerKeys keys(till.screen);
    auto* search = till.findAs<QLineEdit>(QStringLiteral("posSearch"));
    QVERIFY(search->hasFocus());
    int changes = 0;
    QObject::connect(search, &QLineEdit::textChanged, search, [&changes] { ++changes; });
    for (int i = 0; i < 3; ++i) keys.scan(QString::fromLatin1(kSugarCode));
    keys.scan(QStringLiteral("6001"));
    QCoreApplication::processEvents();
    QCOMPARE(till.quantityOf(102), 3.0);
    QCOMPARE(till.quantityOf(101), 1.0);
    QCOMPARE(changes, 0);
}

MOXA_TEST(WedgeScanTest);
#include "tst_wedge_scan.moc"
