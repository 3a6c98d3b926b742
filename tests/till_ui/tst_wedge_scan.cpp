// A keyboard-wedge barcode scanner at the till and on the counting screen: every scan lands once
// in the cart (or on its line), wherever the focus is on the page or the questions opened from it,
// and nothing of it stays in a field; typing by hand, however quick, is the fields' and shows as
// it is typed.
#include "app/features/inventory/stock_count_screen.h"
#include "app/features/pos/pos_screen.h"
#include "app/widgets/toast.h"
#include "kit/ui/keyed_list_view.h"
#include "list_rows.h"
#include "page_fixture.h"
#include "platform/version_info.h"
#include "scanner_keys.h"
#include "test_registry.h"
#include "till_ui_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

class WedgeScanTest : public QObject {
    Q_OBJECT
private slots:
    void scanOrTyping_data();
    void scanOrTyping();
    void scanLandsOnceInTheCart_data();
    void scanLandsOnceInTheCart();
    void handTypingStaysTheFields_data();
    void handTypingStaysTheFields();
    void scanLeavesTheSearchAsItWas();
    void aScanLeavesTheInputAsItWas_data();
    void aScanLeavesTheInputAsItWas();
    void aFieldThatAsksForACodeTakesTheScan_data();
    void aFieldThatAsksForACodeTakesTheScan();
    void aCodeIsNeverSearchedForByName();
};

namespace {

using till_ui_test::JsonObject;

constexpr auto kSugarCode = "2000000000008";
constexpr auto kRiceCode = "6001000000007";
const QStringList kPhoneSerials{u"358240051111110"_qs, u"358240051111128"_qs, u"358240051111136"_qs};

// Sugar (102) and rice (101) get 13-digit barcodes, rice plenty in stock; the phone (103) has
// serial numbers as a scanner reads them off the box; the phone and the water share "471100" in
// their SKUs.
void withSugarBarcode(JsonObject& json) {
    auto& products = json["products"].as_array();
    products[0].as_object()["stock"] = 100;
    products[0].as_object()["barcode"] = kRiceCode;
    products[1].as_object()["barcode"] = kSugarCode;
    boost::json::array serials;
    for (const QString& serial : kPhoneSerials) serials.emplace_back(serial.toStdString());
    products[2].as_object()["serials"] = serials;
    products[2].as_object()["sku"] = "PHX-471100";
    products[3].as_object()["sku"] = "WAT-471100";
}

// As above, with what a quick typist's keys would name: "Water 1.5L" (104) and "Milk 250g" (105);
// sugar, sold by weight, has plenty.
void withNamesOfNumbers(JsonObject& json) {
    withSugarBarcode(json);
    auto& products = json["products"].as_array();
    products[1].as_object()["stock"] = 1000;
    products[3].as_object()["name"] = "Water 1.5L";
    products.push_back(boost::json::object{{"id", 105}, {"name", "Milk 250g"}, {"sku", "MLK"}, {"category_id", 1},
                                           {"price", 20}, {"unit", "pcs"}, {"stock", 50}});
}

struct ScanTill : till_ui_test::SalesTill {
    explicit ScanTill(void (*edit)(JsonObject&) = withSugarBarcode) : SalesTill(edit) {}

    QString searchText() { return findAs<QLineEdit>(QStringLiteral("posSearch"))->text(); }
    QString note() {
        auto* label = findAs<QLabel>(QStringLiteral("posSearchNote"));
        return label && label->isVisible() ? label->text() : QString();
    }
    // The names of the products the grid lists, in its order.
    QStringList listed() {
        QStringList names;
        for (const QString& row : kit_test::listRows(window.get(), u"productGrid"_qs)) names << row.section(u", "_qs, 0, 0);
        return names;
    }
    // The lines of the cart but the one of that product, as "name quantity".
    QStringList otherLines(qint64 productId) {
        QStringList lines;
        for (const auto& line : cart().lines)
            if (line->productId != productId) lines << line->name + u' ' + QString::number(line->quantity);
        return lines;
    }
};

// A stock take with a line counted by weight and another whose SKU is all digits.
boost::json::object takeOfNumbers() {
    boost::json::array lines{
        {{"id", 21}, {"name", "Sugar"}, {"sku", "SUG"}, {"unit", "g"}, {"expected", 1000}},
        {{"id", 22}, {"name", "Cola crate"}, {"sku", "240024"}, {"unit", "pcs"}, {"expected", 3}},
    };
    return {{"id", 6}, {"reference", "ST-0006"}, {"status", "counting"}, {"branch", "Depot"}, {"items_count", 2},
            {"counted_count", 0}, {"created_at", "2026-03-10T14:05:00Z"}, {"lines", lines}};
}

}  // namespace

// Keys with their own time stamps, through the real pages: a burst is a scan only when it is as
// quick as a scanner, as long as a code and ended by Enter or Tab; it is then looked up as a code
// only, and the field the keys went to is as it was before them. Anything else is typing, and the
// field shows each key as it comes.
void WedgeScanTest::scanOrTyping_data() {
    QTest::addColumn<QString>("where");  // "quantity": sugar's quantity question; "search"; "count": a line's count question
    QTest::addColumn<QString>("before");  // typed by hand into the field first
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<int>>("gaps");  // ms from each key to the next, in turn
    QTest::addColumn<int>("backAt");       // the key before which the stamps step back 5 s (-1: none)
    QTest::addColumn<QString>("end");      // "enter", "tab" or none
    QTest::addColumn<double>("asked");     // sugar's quantity, or the count of the line asked
    QTest::addColumn<QStringList>("others");  // the other lines of the cart, or the other lines counted
    QTest::addColumn<QString>("field");       // the field's text at the end; "<closed>": its question answered
    QTest::addColumn<QString>("toast");
    const QString rice = QString::fromLatin1(kRiceCode);
    const QList<int> scanner{5, 12, 20};
    const QStringList riceAdded{u"Rice 5kg 1"_qs};
    QTest::newRow("250 at 60-80 ms in the quantity question")
        << "quantity" << "" << "250" << QList<int>{60, 70, 80} << -1 << "enter" << 250.0 << QStringList{} << "<closed>" << "";
    QTest::newRow("1.5 at 60 ms in the quantity question, with Water 1.5L for sale")
        << "quantity" << "" << "1.5" << QList<int>{60} << -1 << "enter" << 1.5 << QStringList{} << "<closed>" << "";
    QTest::newRow("an EAN at 5-20 ms in the quantity question")
        << "quantity" << "" << rice << scanner << -1 << "enter" << 1.0 << riceAdded << "1" << "";
    QTest::newRow("the EAN ended by Tab in the search")
        << "search" << "Su" << rice << scanner << -1 << "tab" << 0.0 << riceAdded << "Su" << "";
    QTest::newRow("an unknown 13-digit code at 10 ms in the quantity question")
        << "quantity" << "" << "9999999999994" << QList<int>{10} << -1 << "enter" << 1.0 << QStringList{} << "1"
        << "No product with code 9999999999994.";
    QTest::newRow("ten digits at 50 ms in the search")
        << "search" << "" << "4006381333" << QList<int>{50} << -1 << "" << 0.0 << QStringList{} << "4006381333" << "";
    QTest::newRow("a count typed as another line's SKU at 60 ms")
        << "count" << "" << "240024" << QList<int>{60} << -1 << "enter" << 240024.0 << QStringList{} << "<closed>" << "";
    // Typing, then the field's own Enter looks the whole code up: never the code's tail.
    QTest::newRow("an EAN at 10 ms whose stamps step back after the 6th digit")
        << "search" << "" << rice << QList<int>{10} << 6 << "enter" << 0.0 << riceAdded << "" << "";
}

void WedgeScanTest::scanOrTyping() {
    QFETCH(QString, where);
    QFETCH(QString, before);
    QFETCH(QString, keys);
    QFETCH(QList<int>, gaps);
    QFETCH(int, backAt);
    QFETCH(QString, end);
    QFETCH(double, asked);
    QFETCH(QStringList, others);
    QFETCH(QString, field);
    QFETCH(QString, toast);

    // The page: the sales page, or the counting screen of a stock take.
    std::unique_ptr<ScanTill> till;
    std::unique_ptr<kit_test::PageFixture> ui;
    std::unique_ptr<QTemporaryDir> support;
    StockCountScreen* count = nullptr;
    QWidget* page = nullptr;
    if (where == u"count") {
        ui = std::make_unique<kit_test::PageFixture>(kit_test::meWithPermissions({"stock.take"}, nullptr), QSize{420, 800});
        support = std::make_unique<QTemporaryDir>();
        platform::setAppSupportDirOverride(support->path());
        ui->atTeardown([] { platform::setAppSupportDirOverride(QString()); });
        ui->app.service.on("GET", QStringLiteral("inventory/stock-takes/6"),
                           kit_test::Answer::json(200, boost::json::object{{"stock_take", takeOfNumbers()}}));
        ui->app.service.on("PUT", QStringLiteral("inventory/stock-takes/6/counts"), kit_test::Answer::json(200, boost::json::object{}));
        count = ui->open(new StockCountScreen(ui->container(), 6));
        QVERIFY(ui->waitFor([&] { return count->count().has_value(); }));
        ui->pass(300);
        kit::ui::KeyedListView* lines = count->lines();
        lines->setFocus();
        lines->setCurrentRow(int(*count->lineModel()->placeOf(21)));
        QTest::keyClick(lines, Qt::Key_Return);
        ui->pass(300);
        page = count;
    } else {
        till = std::make_unique<ScanTill>(withNamesOfNumbers);
        QVERIFY(till->openSales());
        if (where == u"quantity") {
            QVERIFY(till->tapProduct(102));
            QVERIFY(till->press(QStringLiteral("qty:") + till->cart().lines.front()->uuid));
            till->settle();
        }
        page = till->screen;
    }
    QPointer<QLineEdit> input = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(input);
    QCOMPARE(input->objectName(), where == u"search" ? u"posSearch"_qs : u"numberField"_qs);
    kit_test::ScannerKeys typist(page);
    typist.type(before);
    QCOMPARE(input->text(), before + (where == u"quantity" ? u"1"_qs : QString()));
    // What the keys replace: the question's number comes selected.
    const QString base = where == u"quantity" ? QString() : before;

    for (qsizetype i = 0; i < keys.size(); ++i) {
        const int gap = i == 0 ? 1000 : i == backAt ? -5000 : gaps[(i - 1) % gaps.size()];
        typist.character(keys.at(i), gap);
        QCoreApplication::processEvents();
        // Each key shows at once, scan or not, and the grid follows the search as it is typed.
        QCOMPARE(input->text(), base + keys.left(i + 1));
        if (where == u"search") {
            QCOMPARE(till->screen->searchText(), base + keys.left(i + 1));
            QStringList matches;
            for (const auto& product : till->state().catalog->search(base + keys.left(i + 1))) matches << product->name;
            QCOMPARE(till->listed(), matches);
        }
    }
    const int endGap = gaps[(keys.size() - 1) % gaps.size()];
    if (end == u"enter") typist.enter(endGap);
    else if (end == u"tab") typist.tab(endGap);
    QCoreApplication::processEvents();

    if (count) {
        ui->pass(300);
        QCOMPARE(ui->toast(), toast);
        QStringList counted;
        double countAsked = -1;
        for (const StockTakeLine& line : count->count()->take().lines) {
            const std::optional<double> c = count->count()->countOf(line);
            if (line.id == 21) countAsked = c.value_or(-1);
            else if (c) counted << line.name + u' ' + QString::number(*c);
        }
        QCOMPARE(countAsked, asked);
        QCOMPARE(counted, others);
    } else {
        till->settle();
        QCOMPARE(till->toast(), toast);
        double sugar = 0;
        for (const auto& line : till->cart().lines)
            if (line->productId == 102) sugar += line->quantity;
        QCOMPARE(sugar, asked);
        QCOMPARE(till->otherLines(102), others);
        QCOMPARE(till->topModal() != nullptr, where == u"quantity" && field != u"<closed>");
    }
    if (field == u"<closed>") {
        QVERIFY(!input || !input->isVisible());
    } else {
        QVERIFY(input);
        QCOMPARE(input->text(), field);
        QVERIFY(input->hasFocus());
    }
}

void WedgeScanTest::scanLandsOnceInTheCart_data() {
    QTest::addColumn<QString>("before");  // what is open or has just happened when the scan comes
    QTest::addColumn<QString>("field");   // the field that has the focus then, and must be left as it was
    QTest::addColumn<QString>("code");    // scanned
    QTest::addColumn<bool>("questionStays");
    QTest::addColumn<QString>("answer");  // the question's button pressed afterwards
    QTest::addColumn<double>("rice");     // in the cart at the end
    QTest::addColumn<double>("sugar");
    const QString sugar = QString::fromLatin1(kSugarCode), rice = QString::fromLatin1(kRiceCode);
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
    QTest::newRow("a code typed and Enter adds it") << "search+enter" << kRiceCode << 200 << "" << 1.0;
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
    QCoreApplication::processEvents();
    // What is typed is in the field at once.
    if (where == u"quantity") QCOMPARE(till.findAs<QLineEdit>(QStringLiteral("numberField"))->text(), typed);
    else QCOMPARE(till.searchText(), typed);
    if (where != u"search") keys.enter(gap);
    till.settle();
    QCOMPARE(till.searchText(), search);
    QCOMPARE(till.quantityOf(101), rice);
    QVERIFY(!till.topModal());
}

// A scan into the focused search field leaves the search as it was: its text, its cursor, the
// products the grid lists and the keyboard in the field, scan after scan.
void WedgeScanTest::scanLeavesTheSearchAsItWas() {
    ScanTill till;
    QVERIFY(till.openSales());
    kit_test::ScannerKeys keys(till.screen);
    auto* search = till.findAs<QLineEdit>(QStringLiteral("posSearch"));
    QVERIFY(search->hasFocus());
    keys.type(u"ug"_qs);
    search->setCursorPosition(0);
    QCoreApplication::processEvents();
    QCOMPARE(till.listed(), QStringList{u"Sugar"_qs});
    for (int i = 0; i < 3; ++i) keys.scan(QString::fromLatin1(kSugarCode));
    keys.scan(QString::fromLatin1(kRiceCode));
    QCoreApplication::processEvents();
    QCOMPARE(till.quantityOf(102), 3.0);
    QCOMPARE(till.quantityOf(101), 1.0);
    QCOMPARE(search->text(), u"ug"_qs);
    QCOMPARE(search->cursorPosition(), 0);
    QCOMPARE(till.searchText(), u"ug"_qs);
    QCOMPARE(till.listed(), QStringList{u"Sugar"_qs});
    QVERIFY(search->hasFocus());
    // Typing goes on where the cursor was.
    keys.type(u"S"_qs);
    QCOMPARE(search->text(), u"Sug"_qs);
}

// Whatever kind of input has the focus, a scan leaves it as it was: what it holds, its cursor and
// its selection. The carton's code starts with letters, which every kind takes in its own way.
void WedgeScanTest::aScanLeavesTheInputAsItWas_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a line edit with a selection") << "line";
    QTest::newRow("a spin box") << "spin";
    QTest::newRow("an editable combo box") << "editableCombo";
    QTest::newRow("a plain combo box") << "combo";
    QTest::newRow("a plain text edit with a selection") << "plain";
    QTest::newRow("a rich text edit") << "rich";
}

void WedgeScanTest::aScanLeavesTheInputAsItWas() {
    QFETCH(QString, kind);
    ScanTill till;
    QVERIFY(till.openSales());
    QWidget* input = nullptr;
    std::function<QString()> state;
    if (kind == u"line") {
        auto* line = new QLineEdit(u"Deliver on Friday"_qs, till.screen);
        line->setSelection(11, -3);  // "on ", the cursor at its start
        input = line;
        state = [line] {
            return line->text() + u'|' + QString::number(line->cursorPosition()) + u'|' + line->selectedText();
        };
    } else if (kind == u"spin") {
        auto* spin = new QSpinBox(till.screen);
        spin->setRange(0, 99999999);
        spin->setValue(12);
        input = spin;
        state = [spin] { return QString::number(spin->value()) + u'|' + spin->text(); };
    } else if (kind == u"editableCombo" || kind == u"combo") {
        auto* combo = new QComboBox(till.screen);
        combo->addItems({u"Bag"_qs, u"Carton"_qs, u"Tin"_qs});
        combo->setEditable(kind == u"editableCombo");
        combo->setCurrentIndex(0);
        input = combo;
        state = [combo] { return QString::number(combo->currentIndex()) + u'|' + combo->currentText(); };
    } else if (kind == u"plain") {
        auto* plain = new QPlainTextEdit(u"Two bags\nfor the shop"_qs, till.screen);
        QTextCursor cursor = plain->textCursor();
        cursor.setPosition(4);
        cursor.setPosition(8, QTextCursor::KeepAnchor);  // "bags"
        plain->setTextCursor(cursor);
        input = plain;
        state = [plain] {
            const QTextCursor c = plain->textCursor();
            return plain->toPlainText() + u'|' + QString::number(c.anchor()) + u'|' + QString::number(c.position());
        };
    } else {
        auto* rich = new QTextEdit(till.screen);
        rich->setHtml(u"<p>Paid <b>in full</b></p>"_qs);
        QTextCursor cursor = rich->textCursor();
        cursor.setPosition(6);  // inside the bold words
        rich->setTextCursor(cursor);
        input = rich;
        state = [rich] { return rich->toHtml() + u'|' + QString::number(rich->textCursor().position()); };
    }
    input->setGeometry(0, 0, 200, 60);
    input->show();
    input->setFocus();
    QCoreApplication::processEvents();
    QVERIFY(input->hasFocus());
    const QString before = state();

    kit_test::ScannerKeys keys(till.screen);
    // The till is busy between the keys: they came quickly all the same.
    keys.scan(u"CTN-6001"_qs, kit_test::ScannerKeys::kScannerGapMs, [&till] {
        till.clock.advance(150);
        QCoreApplication::processEvents();
    });
    QCoreApplication::processEvents();
    QCOMPARE(till.cart().lines.size(), std::size_t(1));
    QCOMPARE(till.cart().lines.front()->unit.key, u"ctn"_qs);
    QCOMPARE(state(), before);
    QVERIFY(input->hasFocus());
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

// A scan is looked up as a code only: one that only the SKUs of two products hold is no
// product's, says so and lists nothing. Typed into the search with Enter, the same text lists them
// for a tap, over every category.
void WedgeScanTest::aCodeIsNeverSearchedForByName() {
    ScanTill till;
    QVERIFY(till.openSales());
    QVERIFY(till.press(u"category:1"_qs));
    const QStringList food = till.listed();
    auto* search = till.findAs<QLineEdit>(u"posSearch"_qs);
    search->setFocus();
    kit_test::ScannerKeys keys(till.screen);
    keys.scan(u"471100"_qs);
    QCoreApplication::processEvents();
    QCOMPARE(till.toast(), u"No product with code 471100."_qs);
    QCOMPARE(till.note(), u"No product with code 471100."_qs);
    QCOMPARE(till.searchText(), QString());
    QVERIFY(till.findAs<QAbstractButton>(u"category:1"_qs)->isChecked());
    QCOMPARE(till.listed(), food);
    QVERIFY(till.cart().isEmpty());

    keys.type(u"471100"_qs);
    keys.enter(kit_test::ScannerKeys::kTypingGapMs);
    till.settle();  // the message before leaves
    QCOMPARE(till.toast(), u"2 products match. Tap the one you want."_qs);
    QCOMPARE(till.searchText(), u"471100"_qs);
    QVERIFY(till.findAs<QAbstractButton>(u"category:all"_qs)->isChecked());
    QCOMPARE(till.listed(), (QStringList{u"Phone X"_qs, u"Water"_qs}));
    QVERIFY(till.cart().isEmpty());
    // The next scan starts afresh: what was typed is not the start of it.
    keys.scan(QString::fromLatin1(kSugarCode));
    QCoreApplication::processEvents();
    QCOMPARE(till.quantityOf(102), 1.0);
    QCOMPARE(till.searchText(), u"471100"_qs);
}

MOXA_TEST(WedgeScanTest);
#include "tst_wedge_scan.moc"
