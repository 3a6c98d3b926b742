// A keyboard-wedge barcode scanner at the till: every scan lands once in the cart, wherever the
// focus is on the sales page or the questions opened from it, and never in a field; typing by
// hand is the fields' as before.
#include "app/features/pos/pos_screen.h"
#include "app/widgets/toast.h"
#include "kit/ui/keyed_list_view.h"
#include "list_rows.h"
#include "scanner_keys.h"
#include "test_registry.h"
#include "till_ui_fixture.h"

#include <QCheckBox>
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
    void aFieldThatAsksForACodeTakesTheScan_data();
    void aFieldThatAsksForACodeTakesTheScan();
    void aCodeSeveralProductsMatchListsThem();
};

namespace {

using till_ui_test::JsonObject;

constexpr auto kSugarCode = "2000000000008";
constexpr int kScannerGapMs = 80;  // the default gap between a scanner's keys
const QStringList kPhoneSerials{u"358240051111110"_qs, u"358240051111128"_qs, u"358240051111136"_qs};

// Sugar (102) gets a 13-digit barcode; rice (101) has "6001" and plenty in stock; the phone (103)
// has serial numbers as a scanner reads them off the box; the phone and the water share "4711" in
// their SKUs.
void withSugarBarcode(JsonObject& json) {
    auto& products = json["products"].as_array();
    products[0].as_object()["stock"] = 100;
    products[1].as_object()["barcode"] = kSugarCode;
    boost::json::array serials;
    for (const QString& serial : kPhoneSerials) serials.emplace_back(serial.toStdString());
    products[2].as_object()["serials"] = serials;
    products[2].as_object()["sku"] = "PHX-4711";
    products[3].as_object()["sku"] = "WAT-4711";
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
    QTest::addColumn<QString>("before");  // what is open or has just happened when the scan comes
    QTest::addColumn<QString>("field");   // the field that has the focus then, and must be left as it was
    QTest::addColumn<QString>("code");    // scanned
    QTest::addColumn<bool>("questionStays");
    QTest::addColumn<QString>("answer");  // the question's button pressed afterwards
    QTest::addColumn<double>("rice");     // in the cart at the end
    QTest::addColumn<double>("sugar");
    const QString sugar = QString::fromLatin1(kSugarCode), rice = u"6001"_qs;
    QTest::newRow("search field focused") << "" << "posSearch" << sugar << false << "" << 0.0 << 1.0;
    QTest::newRow("quantity question open") << "quantity" << "numberField" << sugar << true << "" << 1.0 << 1.0;
    QTest::newRow("quantity question open, the same product, then Save") << "quantity" << "numberField" << rice << true << "numberConfirm" << 2.0 << 0.0;
    QTest::newRow("quantity question open, 3 typed, the same product, then Save")
        << "quantity 3" << "numberField" << rice << true << "numberConfirm" << 4.0 << 0.0;
    QTest::newRow("clear this sale open, then Keep") << "clear" << "" << sugar << true << "clearKeep" << 1.0 << 1.0;
    QTest::newRow("clear this sale open, then Clear: into the new sale") << "clear" << "" << sugar << true << "clearConfirm" << 0.0 << 1.0;
    QTest::newRow("after an unknown code") << "unknown" << "posSearch" << sugar << false << "" << 0.0 << 1.0;
    QTest::newRow("right after a tap while the till is busy") << "busy" << "" << sugar << false << "" << 1.0 << 1.0;
    QTest::newRow("with a toast") << "toast" << "posSearch" << sugar << false << "" << 0.0 << 1.0;
    QTest::newRow("cart sheet of the narrow page") << "sheet" << "" << sugar << true << "" << 1.0 << 1.0;
}

void WedgeScanTest::scanLandsOnceInTheCart() {
    QFETCH(QString, before);
    QFETCH(QString, field);
    QFETCH(QString, code);
    QFETCH(bool, questionStays);
    QFETCH(QString, answer);
    QFETCH(double, rice);
    QFETCH(double, sugar);
    ScanTill till;
    QVERIFY(till.openSales());
    kit_test::ScannerKeys keys(till.screen);
    std::function<void()> between;
    QString fieldBefore;

    if (before.startsWith(u"quantity") || before == u"clear" || before == u"busy" || before == u"sheet") {
        QVERIFY(till.tapProduct(101));
        QCOMPARE(till.quantityOf(101), 1.0);
    }
    if (before.startsWith(u"quantity")) {
        const QString uuid = till.cart().lines.front()->uuid;
        QVERIFY(till.press(QStringLiteral("qty:") + uuid));
        till.settle();
        QVERIFY(till.topModal());
        if (before.endsWith(u" 3")) till.findAs<QLineEdit>(field)->setText(u"3"_qs);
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
        QVERIFY(till.screen->grid()->hasFocus());
        between = [&till] { till.clock.advance(150); };
    } else if (before == u"toast") {
        toast::show(till.screen, QStringLiteral("Printer is out of paper."), true);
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

    keys.scan(code, kit_test::ScannerKeys::kScannerGapMs, between);
    QCoreApplication::processEvents();

    QCOMPARE(till.screen->scanBuffer(), QString());
    if (!field.isEmpty()) QCOMPARE(till.findAs<QLineEdit>(field)->text(), fieldBefore);
    QCOMPARE(till.topModal() != nullptr, questionStays);
    if (before == u"unknown") QCOMPARE(till.note(), QString());
    if (!answer.isEmpty()) {
        QVERIFY(till.press(answer));
        till.settle();
        QVERIFY(!till.topModal());
    }
    QCOMPARE(till.quantityOf(101), rice);
    QCOMPARE(till.quantityOf(102), sugar);
    // Nothing of the code waits to reach a field later.
    till.clock.advance(1000);
    QCoreApplication::processEvents();
    if (!field.isEmpty() && answer.isEmpty()) QCOMPARE(till.findAs<QLineEdit>(field)->text(), fieldBefore);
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
        QVERIFY(till.tapProduct(101));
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

// The serial picker asks for serial numbers: a scan while it is open is its search's input (the
// serial scanned is ticked when it is in stock, else the list shows what matches it), never a
// product for the cart.
void WedgeScanTest::aFieldThatAsksForACodeTakesTheScan_data() {
    QTest::addColumn<QString>("focus");  // what has the focus in the picker when the scan comes
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("search");  // the picker's search afterwards
    QTest::addColumn<QStringList>("chosen");
    QTest::newRow("a serial in stock is ticked") << "serialSearch" << kPhoneSerials[1] << "" << QStringList{kPhoneSerials[1]};
    QTest::newRow("the focus on a tick row") << "serial:" + kPhoneSerials[0] << kPhoneSerials[2] << "" << QStringList{kPhoneSerials[2]};
    QTest::newRow("a serial not in stock is searched for") << "serialSearch" << u"358240059999999"_qs << "358240059999999" << QStringList{};
    QTest::newRow("over what was typed before") << "typed 3582" << kPhoneSerials[0] << "" << QStringList{kPhoneSerials[0]};
}

void WedgeScanTest::aFieldThatAsksForACodeTakesTheScan() {
    QFETCH(QString, focus);
    QFETCH(QString, code);
    QFETCH(QString, search);
    QFETCH(QStringList, chosen);
    ScanTill till;
    QVERIFY(till.openSales());
    kit_test::ScannerKeys keys(till.screen);
    QVERIFY(till.tapProduct(103));
    till.settle();
    auto* field = till.findAs<QLineEdit>(u"serialSearch"_qs);
    QVERIFY(field && field->hasFocus());
    if (focus.startsWith(u"typed ")) field->setText(focus.mid(6));
    else if (focus != u"serialSearch") till.find(focus)->setFocus();

    keys.scan(code);
    QCoreApplication::processEvents();
    QVERIFY(till.topModal());
    QCOMPARE(field->text(), search);
    QCOMPARE(till.toast(), QString());
    QVERIFY(till.cart().isEmpty());
    QStringList ticked;
    for (const QString& serial : kPhoneSerials)
        if (auto* box = till.window->findChild<QCheckBox*>(u"serial:"_qs + serial); box && box->isChecked()) ticked << serial;
    QCOMPARE(ticked, chosen);
    if (chosen.isEmpty()) {
        QVERIFY(!till.find(u"serial:"_qs + kPhoneSerials[0]));  // the list shows what matches the code
        return;
    }
    QVERIFY(till.press(u"serialsAdd"_qs));
    till.settle();
    QCOMPARE(till.cart().lines.size(), std::size_t(1));
    QCOMPARE(till.cart().lines.front()->serials, chosen);
}

// A scanned code that several products match lists them in the grid for a tap, over every
// category, with the code in the search.
void WedgeScanTest::aCodeSeveralProductsMatchListsThem() {
    ScanTill till;
    QVERIFY(till.openSales());
    QVERIFY(till.press(u"category:1"_qs));
    kit_test::ScannerKeys keys(till.screen);
    keys.scan(u"4711"_qs);
    QCoreApplication::processEvents();
    QCOMPARE(till.toast(), u"2 products match. Tap the one you want."_qs);
    QCOMPARE(till.searchText(), u"4711"_qs);
    QVERIFY(till.findAs<QAbstractButton>(u"category:all"_qs)->isChecked());
    QStringList names;
    for (const QString& row : kit_test::listRows(till.window.get(), u"productGrid"_qs)) names << row.section(u", "_qs, 0, 0);
    QCOMPARE(names, (QStringList{u"Phone X"_qs, u"Water"_qs}));
    QVERIFY(till.cart().isEmpty());
    // The next scan starts afresh: the code searched for is not the start of it.
    keys.scan(QString::fromLatin1(kSugarCode));
    QCoreApplication::processEvents();
    QCOMPARE(till.quantityOf(102), 1.0);
}

MOXA_TEST(WedgeScanTest);
#include "tst_wedge_scan.moc"
