// The sales page: what it shows of the catalogue, adding products by tap, long press and typed
// code, and the keyboard-wedge scan handler.
#include "app/features/pos/outbox_screen.h"
#include "app/widgets/error_view.h"
#include "kit/ui/keyed_list_view.h"
#include "pos_sales_fixture.h"
#include "scanner_keys.h"
#include "test_registry.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

using kit_test::Answer;
using pos_sales_test::JsonObject;
using pos_sales_test::SalesTill;

// Each test builds its own SalesTill inside the slot, so no cart, catalogue or window carries from
// one test to the next; each _data slot feeds rows to the slot of the same name without the
// suffix.
class PosSalesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void loadingThenFailureThenTryAgain();
    void gridFilter_data();
    void gridFilter();
    void tileStockAndBadge_data();
    void tileStockAndBadge();
    void tapAddsWithFeedback();
    void tapRefusedShowsTheSentence();
    void serialProductOpensThePicker();
    void longPressPicksTheUnit();
    void submitCode_data();
    void submitCode();
    void scanHandler_data();
    void scanHandler();
    void scanHandlerLeavesTextFieldsAndCoveredPages();
};

namespace {

// Takes keys without being a text input, and notes those that reach it (Tab too).
class SalesKeyTarget : public QWidget {
public:
    // Strong focus and a small visible place on the page let the widget take and hold the keyboard
    // with setFocus, which the tests check before sending keys.
    explicit SalesKeyTarget(QWidget* parent) : QWidget(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(0, 0, 4, 4);
        show();
    }
    // The key codes of every key press that got through, in order; the scan tests read it to tell
    // whether the page's scan handler swallowed Enter or Tab.
    QList<int> keys;

protected:
    // The override is on event rather than keyPressEvent because QWidget::event handles Tab itself
    // as a focus move and never passes it to keyPressEvent, so Tab would go unrecorded there.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::KeyPress) keys << static_cast<QKeyEvent*>(event)->key();
        return QWidget::event(event);
    }
};

// Rice (101) with a 13-digit barcode, the water (104) with a 6-character one.
constexpr auto kRiceCode = "6001000000007";
// Indexes 0 and 3 of the catalogue's products must exist; "WAT-50" is exactly six characters, so
// with "WAT-5" the scan rows test the shortest code the handler accepts.
void withScanCodes(JsonObject& json) {
    auto& products = json["products"].as_array();
    products[0].as_object()["barcode"] = kRiceCode;
    products[3].as_object()["barcode"] = "WAT-50";
}

// Adds up the quantity over every cart line of the product, so a product on two lines counts once
// in total; 0 when it has no line.
double quantityOf(SalesTill& till, qint64 productId) {
    double q = 0;
    for (const auto& line : till.cart().lines)
        if (line->productId == productId) q += line->quantity;
    return q;
}

}  // namespace

// Runs once before all tests; without the icon font the whole run stops here.
void PosSalesTest::initTestCase() { QVERIFY(pos_sales_test::loadSalesIconFont()); }

// The default catalogue answer is replaced by a 500 that is held, so the page can be seen in its
// loading state before any answer comes.
void PosSalesTest::loadingThenFailureThenTryAgain() {
    SalesTill till;
    till.service.clear("GET", u"pos/catalog"_qs);
    auto hold = kit_test::Hold::make();
    till.service.on("GET", u"pos/catalog"_qs, Answer::json(500, JsonObject{{"message", "Down."}}).heldBy(hold));
    QVERIFY(till.open());
    // Loading without a catalogue: the spinner alone.
    QVERIFY(hold->waitForRequest());
    QVERIFY(till.find(u"posLoading"_qs));
    QVERIFY(!till.find(u"topBarTitle"_qs));
    // Lets the held 500 reach the page.
    hold->release();

    // First opening without the service: the controller's sentence with "Try again".
    QVERIFY(till.waitFor([&] { return till.find(u"posError"_qs) != nullptr; }));
    QCOMPARE(till.textOf(u"topBarTitle"_qs), u"Sales"_qs);
    auto* error = qobject_cast<ErrorView*>(till.find(u"posError"_qs));
    QVERIFY(error);
    // The page shows the controller's own sentence for a first opening, not the service's "Down."
    // message.
    QCOMPARE(error->message(), u"Make Sales needs internet the first time it is opened on this computer."_qs);

    // The good answer is put in place before the retry, so the click's request gets the catalogue.
    till.service.clear("GET", u"pos/catalog"_qs);
    till.service.on("GET", u"pos/catalog"_qs, Answer::json(200, pos_sales_test::salesCatalogJson()));
    error->retryButton()->click();
    // The search field appears only once the catalogue is loaded, so it marks the success.
    QVERIFY(till.waitFor([&] { return till.find(u"posSearch"_qs) != nullptr; }));
    QCOMPARE(till.textOf(u"branchName"_qs), u"Main"_qs);
    QVERIFY(!till.find(u"posError"_qs));
}

// The columns are: whether the catalogue is emptied, the typed search, the chip pressed, the tiles
// expected in grid order, and the empty label's text ("" when the label is absent). "SUG" finding
// "Sugar" shows the search ignores case; "e" within category 1 leaves only "Rice 5kg" because
// "Sugar" has no e.
void PosSalesTest::gridFilter_data() {
    QTest::addColumn<bool>("noProducts");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("tiles");
    QTest::addColumn<QString>("empty");
    const QString all = u"category:all"_qs;
    QTest::newRow("everything") << false << "" << all << QStringList{"Rice 5kg", "Sugar", "Phone X", "Water"} << "";
    QTest::newRow("a category") << false << "" << "category:1" << QStringList{"Rice 5kg", "Sugar"} << "";
    QTest::newRow("search by name") << false << "SUG" << all << QStringList{"Sugar"} << "";
    QTest::newRow("search within a category") << false << "e" << "category:1" << QStringList{"Rice 5kg"} << "";
    QTest::newRow("nothing matches") << false << "zzz" << all << QStringList{} << "Nothing matches \"zzz\".";
    QTest::newRow("no products") << true << "" << all << QStringList{} << "No products for sale yet.";
}

void PosSalesTest::gridFilter() {
    QFETCH(bool, noProducts);
    QFETCH(QString, search);
    QFETCH(QString, category);
    QFETCH(QStringList, tiles);
    QFETCH(QString, empty);
    // The edit runs inside the fixture's constructor, before the catalogue answer is set.
    SalesTill till([&](JsonObject& json) {
        if (noProducts) json["products"] = boost::json::array{};
    });
    QVERIFY(till.openLoaded());
    if (!noProducts) {
        // "All" first, then the top categories; "All" is chosen.
        QVERIFY(till.findAs<QAbstractButton>(u"category:all"_qs)->isChecked());
        QVERIFY(till.find(u"category:1"_qs) && till.find(u"category:2"_qs));
    }
    // The chip is pressed before the text is typed, so the rows check that search and category
    // narrow together.
    QVERIFY(till.press(category));
    till.findAs<QLineEdit>(u"posSearch"_qs)->setText(search);
    QCoreApplication::processEvents();
    QCOMPARE(till.screen->searchText(), search);
    QCOMPARE(till.tileNames(), tiles);
    auto* emptyText = till.findAs<QLabel>(u"gridEmpty"_qs);
    // A missing label is compared as an empty string, matching the rows that expect tiles.
    QCOMPARE(emptyText ? emptyText->text() : QString(), empty);
    // Choosing the chosen chip keeps it; "All" clears the category.
    QVERIFY(till.press(category));
    QVERIFY(till.findAs<QAbstractButton>(category)->isChecked());
    if (!noProducts) {
        QVERIFY(till.press(u"category:all"_qs));
        // "All" is held as no category at all rather than as a category value.
        QCOMPARE(till.screen->category(), std::nullopt);
    }
}

void PosSalesTest::tileStockAndBadge_data() {
    QTest::addColumn<qint64>("product");
    QTest::addColumn<double>("inCart");
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("badge");
    QTest::newRow("some left") << qint64(101) << 2.0 << "3 pcs left" << "2";
    QTest::newRow("all in the cart") << qint64(101) << 5.0 << "Out of stock" << "5";
    QTest::newRow("decimals") << qint64(102) << 0.0 << "10.5 kg left" << "<none>";
    QTest::newRow("no stock keeping") << qint64(104) << 3.0 << "<none>" << "3";
}

void PosSalesTest::tileStockAndBadge() {
    QFETCH(qint64, product);
    QFETCH(double, inCart);
    QFETCH(QString, stock);
    QFETCH(QString, badge);
    SalesTill till;
    QVERIFY(till.openLoaded());
    if (inCart > 0) {
        // The change is treated as accepted when its result converts to false; the quantity is set
        // straight, skipping the tap path and its stock check.
        QVERIFY(!till.pos().change([&](Cart& c) {
            auto line = c.add(*c.catalog->product(product), u"base"_qs);
            c.setQuantity(line, inCart);
        }));
        QCoreApplication::processEvents();
    }
    QCOMPARE(till.tileText(product, "tileStock"), stock);
    QCOMPARE(till.tileText(product, "tileInCart"), badge);
    // The price must be the cart's base unit price formatted by Money, the same formatter the tile
    // is expected to use.
    QCOMPARE(till.tileText(product, "tilePrice"), Money()(till.cart().priceOf(*till.cart().catalog->product(product), u"base"_qs)));
}

// Two taps on water merge into one line of 2, and each tap gives one "selection" haptic and no
// toast.
void PosSalesTest::tapAddsWithFeedback() {
    SalesTill till;
    QVERIFY(till.openLoaded());
    QVERIFY(till.tapProduct(104));
    QVERIFY(till.tapProduct(104));
    QCOMPARE(till.cart().lines.size(), std::size_t(1));
    QCOMPARE(quantityOf(till, 104), 2.0);
    QCOMPARE(till.feedback->events, QStringList({u"selection"_qs, u"selection"_qs}));
    QCOMPARE(till.toast(), QString());
}

void PosSalesTest::tapRefusedShowsTheSentence() {
    SalesTill till;
    QVERIFY(till.openLoaded());
    // Five rice fills the cart to the whole stock (see the "all in the cart" row), so the next tap
    // must be refused.
    QVERIFY(!till.pos().change([](Cart& c) { c.setQuantity(c.add(*c.catalog->product(101), u"base"_qs), 5); }));
    QCoreApplication::processEvents();
    QVERIFY(till.tapProduct(101));
    QCOMPARE(quantityOf(till, 101), 5.0);
    QVERIFY(!till.toast().isEmpty());
    // A refused tap gives the toast but no haptic.
    QVERIFY(till.feedback->events.isEmpty());
}

// Product 103 takes serials: a tap opens a picker instead of adding. Picking S2 adds one line
// holding that serial, and the tile's stock drops by one.
void PosSalesTest::serialProductOpensThePicker() {
    SalesTill till;
    QVERIFY(till.openLoaded());
    QVERIFY(till.tapProduct(103));
    // Lets the picker's entrance finish before it is looked for.
    till.settle();
    QVERIFY(till.topModal());
    QVERIFY(till.press(u"serial:S2"_qs));
    QVERIFY(till.press(u"serialsAdd"_qs));
    till.settle();
    QVERIFY(!till.topModal());
    QCOMPARE(till.cart().lines.size(), std::size_t(1));
    QCOMPARE(till.cart().lines.front()->serials, QStringList{u"S2"_qs});
    QCOMPARE(till.tileText(103, "tileStock"), u"2 pcs left"_qs);
}

// plentyOfRice is needed so that a carton of 6 fits in the stock.
void PosSalesTest::longPressPicksTheUnit() {
    SalesTill till(pos_sales_test::plentyOfRice);
    QVERIFY(till.openLoaded());
    QWidget* grid = till.screen->grid()->viewport();
    // Finds the tile by its accessible row text, the product name followed by ", ", and returns
    // the centre of that cell in grid coordinates.
    const auto middleOf = [&](qint64 product) {
        const int place = kit_test::rowStartingWith(till.window.get(), u"productGrid"_qs, till.state().catalog->product(product)->name + u", "_qs);
        return till.screen->grid()->visualRect(till.screen->grid()->model()->index(place, 0)).center();
    };
    const QPoint rice = middleOf(101);
    QTest::mousePress(grid, Qt::LeftButton, {}, rice);
    // The button is held for 600 ms before release, which the page takes as a long press and
    // answers with the unit picker.
    till.settle(600);
    QVERIFY(till.topModal());
    QTest::mouseRelease(grid, Qt::LeftButton, {}, rice);
    QCoreApplication::processEvents();
    QVERIFY(till.cart().isEmpty());  // the long press is not also a tap
    // Choosing the carton adds one line in the "ctn" unit, not the base unit.
    QVERIFY(till.press(u"unit:ctn"_qs));
    till.settle();
    QCOMPARE(till.cart().lines.size(), std::size_t(1));
    QCOMPARE(till.cart().lines.front()->unit.key, u"ctn"_qs);
    // A product without other units has no long press.
    const QPoint water = middleOf(104);
    QTest::mousePress(grid, Qt::LeftButton, {}, water);
    till.settle(600);
    QVERIFY(!till.topModal());
    QTest::mouseRelease(grid, Qt::LeftButton, {}, water);
    QCoreApplication::processEvents();
    QCOMPARE(quantityOf(till, 104), 1.0);
    // From the keyboard: the context menu (its key, or Shift+F10) on the tile that has the keyboard.
    till.screen->grid()->setFocus();
    till.screen->grid()->setCurrentRow(kit_test::rowStartingWith(till.window.get(), u"productGrid"_qs, u"Rice 5kg, "_qs));
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint());
    QCoreApplication::sendEvent(till.screen->grid(), &menuKey);
    till.settle();
    QVERIFY(till.find(u"unit:ctn"_qs));
}

// "  ctn-6001 " is trimmed and matches a carton barcode, adding rice in "ctn". "suga" matches one
// product by name and adds it. "e" matches three and only gives a toast, and the serial product's
// code opens the picker instead of adding.
void PosSalesTest::submitCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<qint64>("product");  // 0: nothing added
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("picker");
    QTest::newRow("barcode") << "6001" << qint64(101) << "base" << "" << false;
    QTest::newRow("unit barcode, trimmed") << "  ctn-6001 " << qint64(101) << "ctn" << "" << false;
    QTest::newRow("one match by name") << "suga" << qint64(102) << "base" << "" << false;
    QTest::newRow("no match") << " zzz " << qint64(0) << "" << "No product with code zzz." << false;
    QTest::newRow("three matches") << "e" << qint64(0) << "" << "3 products match. Tap the one you want." << false;
    QTest::newRow("serial product by its code") << "PHX" << qint64(0) << "" << "" << true;
}

void PosSalesTest::submitCode() {
    QFETCH(QString, code);
    QFETCH(qint64, product);
    QFETCH(QString, unit);
    QFETCH(QString, toast);
    QFETCH(bool, picker);
    SalesTill till(pos_sales_test::plentyOfRice);
    QVERIFY(till.openLoaded());
    auto* field = till.findAs<QLineEdit>(u"posSearch"_qs);
    QVERIFY(field->hasFocus());  // the field has the keyboard when the page opens
    field->setText(code);
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(till.toast(), toast);
    QCOMPARE(bool(till.topModal()), picker);
    // The code counts as found when it added a line or opened the serial picker.
    const bool found = product != 0 || picker;
    if (product != 0) {
        QCOMPARE(till.cart().lines.size(), std::size_t(1));
        QCOMPARE(till.cart().lines.front()->productId, product);
        QCOMPARE(till.cart().lines.front()->unit.key, unit);
    } else {
        QVERIFY(till.cart().isEmpty());
    }
    // Found, or matching nothing: the field is emptied at once (also with the picker open) and has
    // the keyboard again; several matches stay listed for a tap.
    const bool emptied = found || toast.startsWith(u"No product");
    // For example, "e" stays in the field and in the page's search, so the three matches remain in
    // the grid; "zzz" is cleared.
    QCOMPARE(field->text(), emptied ? QString() : code);
    QCOMPARE(till.screen->searchText(), emptied ? QString() : code);
    // Focus is not checked while the picker is open, as the modal is over the page.
    if (!picker) QVERIFY(field->hasFocus());
}

// The rows set the limits. Key gaps of 30 ms still make one code and 31 ms counts as typing, and
// the same 30 ms limit holds for the gap before Enter or Tab. Five characters are too few and six
// are enough. "77" followed by a 31 ms pause is dropped, while after 5 ms it joins the code into
// one unknown code. "Rice 5" is handled as a scan but finds nothing, because a scan looks up codes
// only, not names as the search field does.
void PosSalesTest::scanHandler_data() {
    QTest::addColumn<QString>("before");  // typed before a pause
    QTest::addColumn<int>("pause");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("gap");       // between the code's keys
    QTest::addColumn<int>("endGap");    // before Enter or Tab
    QTest::addColumn<QString>("end");   // "enter" or "tab"
    QTest::addColumn<bool>("handled");
    QTest::addColumn<qint64>("added");
    QTest::addColumn<QString>("toast");
    const QString rice = QString::fromLatin1(kRiceCode);
    QTest::newRow("fast keys") << "" << 0 << rice << 10 << 10 << "enter" << true << qint64(101) << "";
    QTest::newRow("30 ms apart is one code") << "" << 0 << rice << 30 << 30 << "enter" << true << qint64(101) << "";
    QTest::newRow("31 ms apart is typing") << "" << 0 << rice << 31 << 10 << "enter" << false << qint64(0) << "";
    QTest::newRow("a pause drops what came before") << "77" << 31 << rice << 5 << 5 << "enter" << true << qint64(101) << "";
    QTest::newRow("without the pause the codes join") << "77" << 5 << rice << 5 << 5 << "enter" << true << qint64(0)
                                                      << "No product with code 77" + rice + ".";
    QTest::newRow("slow Enter") << "" << 0 << rice << 10 << 31 << "enter" << false << qint64(0) << "";
    QTest::newRow("slow keys") << "" << 0 << rice << 120 << 10 << "enter" << false << qint64(0) << "";
    QTest::newRow("Tab ends a code too") << "" << 0 << rice << 10 << 10 << "tab" << true << qint64(101) << "";
    QTest::newRow("slow Tab") << "" << 0 << rice << 10 << 31 << "tab" << false << qint64(0) << "";
    QTest::newRow("five characters") << "" << 0 << "WAT-5" << 10 << 10 << "enter" << false << qint64(0) << "";
    QTest::newRow("six characters") << "" << 0 << "WAT-50" << 10 << 10 << "enter" << true << qint64(104) << "";
    QTest::newRow("a part of a name is no code") << "" << 0 << "Rice 5" << 10 << 10 << "enter" << true << qint64(0)
                                                 << "No product with code Rice 5.";
}

void PosSalesTest::scanHandler() {
    QFETCH(QString, before);
    QFETCH(int, pause);
    QFETCH(QString, code);
    QFETCH(int, gap);
    QFETCH(int, endGap);
    QFETCH(QString, end);
    QFETCH(bool, handled);
    QFETCH(qint64, added);
    QFETCH(QString, toast);
    SalesTill till(withScanCodes);
    QVERIFY(till.openLoaded());
    // The target is a plain child of the sales page with the keyboard, so the keys reach the
    // page's scan handling rather than a text field's.
    auto* target = new SalesKeyTarget(till.screen);
    target->setFocus();
    QVERIFY(target->hasFocus());
    // The gaps are the keys' own times, as a keyboard stamps them.
    kit_test::ScannerKeys keys(target);
    for (const QChar c : before) keys.character(c, 5);
    // Only the code's first key gets the pause, and only when something was typed before it; every
    // other key gets the gap.
    for (int i = 0; i < code.size(); ++i) keys.character(code.at(i), i == 0 && !before.isEmpty() ? pause : gap);
    if (end == u"tab") keys.tab(endGap);
    else keys.enter(endGap);
    QCoreApplication::processEvents();
    // A handled scan swallows its Enter or Tab, so the end key reaches the target only when the
    // keys were not taken as a scan.
    QCOMPARE(target->keys.contains(end == u"tab" ? Qt::Key_Tab : Qt::Key_Return), !handled);
    // The buffer is empty afterwards in every row, whether the keys made a scan or not.
    QCOMPARE(till.screen->scanBuffer(), QString());
    QCOMPARE(till.toast(), toast);
    if (added) {
        QCOMPARE(till.cart().lines.size(), std::size_t(1));
        QCOMPARE(till.cart().lines.front()->productId, added);
    } else {
        QVERIFY(till.cart().isEmpty());
    }
}

// Keys as fast as a scanner must still go to a text field when it has focus, and to nothing of the
// sales page while a modal or another page covers it.
void PosSalesTest::scanHandlerLeavesTextFieldsAndCoveredPages() {
    SalesTill till;
    QVERIFY(till.openLoaded());
    // In the search field the keys are the field's: its own Enter submits.
    auto* field = till.findAs<QLineEdit>(u"posSearch"_qs);
    QVERIFY(field->hasFocus());
    for (const char c : {'6', '0', '0', '1'}) {
        // The test clock moves 5 ms between keys, well inside the 30 ms scan gap, so only the
        // focus decides what happens.
        till.clock.advance(5);
        QTest::keyClick(field, c);
    }
    QCOMPARE(till.screen->scanBuffer(), QString());
    QCOMPARE(field->text(), u"6001"_qs);
    // The field's own Enter submits "6001" as a typed code and adds one rice.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(quantityOf(till, 101), 1.0);

    // With the menu laid over the page nothing is buffered or submitted.
    QVERIFY(till.press(u"menuButton"_qs));
    till.settle();
    QVERIFY(till.topModal());
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    for (const char c : {'6', '0', '0', '1'}) {
        till.clock.advance(5);
        QTest::keyClick(focused, c);
    }
    QCOMPARE(till.screen->scanBuffer(), QString());
    // Escape closes the menu so the next part starts from the bare page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    till.settle();
    QVERIFY(!till.topModal());

    // With another page pushed over it, neither.
    QVERIFY(till.press(u"syncChip"_qs));
    till.settle();
    QVERIFY(qobject_cast<OutboxScreen*>(till.areaTop()));
    // A fresh key target on the outbox page receives the keys, and its Return arrives unswallowed;
    // the rice count stays at 1, so the covered page did not act on the keys.
    auto* target = new SalesKeyTarget(till.areaTop());
    target->setFocus();
    for (const char c : {'6', '0', '0', '1'}) {
        till.clock.advance(5);
        QTest::keyClick(target, c);
    }
    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(till.screen->scanBuffer(), QString());
    QVERIFY(target->keys.contains(Qt::Key_Return));
    QCOMPARE(quantityOf(till, 101), 1.0);
}

MOXA_TEST(PosSalesTest);
#include "tst_pos_sales.moc"
