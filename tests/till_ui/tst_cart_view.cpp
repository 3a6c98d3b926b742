// The cart panel: what it shows of the cart, and its edits through the till controller.
#include "app/features/pos/cart_view.h"
#include "app/widgets/pos_fields.h"
#include "kit/ui/chip.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/segmented_choice.h"
#include "kit/ui/tap_card.h"
#include "list_rows.h"
#include "test_registry.h"
#include "till_ui_fixture.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

using kit_test::Answer;
using till_ui_test::JsonObject;
using till_ui_test::TillUi;

// Drives the cart panel on a loaded till, checking the texts it shows and the edits it makes to
// the cart through the till controller.
class CartViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void emptyCart();
    void noCartTakesNoSpace();
    void quantityButtonsAndStockProblem();
    void editKeepsTheScrollPosition();
    void quantityDialog_data();
    void quantityDialog();
    void saleDiscountWithinAndAboveTheLimit_data();
    void saleDiscountWithinAndAboveTheLimit();
    void lineMenuDiscountAndRemove();
    void cashierRights_data();
    void cashierRights();
    void priceAndUnit();
    void serialLine();
    void productGoneFromTheCatalogue();
    void totalsRows_data();
    void totalsRows();
    void customerGroupAndWholesale();
    void chooseCustomer();
    void changesApplyInPlace_data();
    void changesApplyInPlace();
    void focusAndScrollStay();
    void focusOfALineThatGoes();
    void aLongCartMakesRowsOnlyForWhatShows();
    void aThemeChangeRestyles();
};

namespace {

// The text of a label inside a named part of the panel.
QString partText(TillUi& till, const QString& part, const char* label) {
    // Missing parts and labels come back as marker strings rather than null, so a failed QCOMPARE
    // shows which part was absent.
    QWidget* w = till.find(part);
    if (!w) return QStringLiteral("<no %1>").arg(part);
    // With no label name, a part that is itself a QLabel gives its own text. Other parts, such as
    // a price TapCard, fall through to their first child label.
    if (!label) {
        if (auto* own = qobject_cast<QLabel*>(w)) return own->text();
    }
    // A named label is matched by object name among the part's children. Without a name, the first
    // QLabel child found is used.
    auto* l = label ? w->findChild<QLabel*>(QLatin1StringView(label)) : w->findChild<QLabel*>();
    return l ? l->text() : QStringLiteral("<no label>");
}

// Lines are addressed by uuid, because rows and controls are named "line:", "qty:", "more:" and so
// on followed by the uuid. An index past the end throws from at().
QString lineId(TillUi& till, int index = 0) { return till.cart().lines.at(std::size_t(index))->uuid; }

// Returns null when no cart line has that uuid, for example after the line was removed.
std::shared_ptr<CartLine> lineOfId(TillUi& till, const QString& id) {
    for (const auto& line : till.cart().lines)
        if (line->uuid == id) return line;
    return nullptr;
}

// The panel, on a page of the shell's area, with the till loaded and the cart as given.
struct PanelSetup {
    // Counts calls of the charge callback given to CartView, so tests can tell a Charge press from
    // other presses.
    int charged = 0;
    CartView* view = nullptr;

    // The fill runs through the controller's change(), as every edit in these tests does. The
    // tests treat a false result as success. The panel is then placed at a fixed 400 px width with
    // a stretch on its left, so it sits at the right edge of the page.
    void open(TillUi& till, const std::function<void(Cart&)>& fill = {}) {
        QVERIFY(till.open());
        if (fill) QVERIFY(!till.pos().change(fill));
        auto* page = new QWidget;
        auto* layout = new QHBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        // The callback only increments charged, so pressing Charge has no other effect in these
        // tests.
        view = new CartView(*till.container, [this] { ++charged; }, page);
        view->setFixedWidth(400);
        layout->addWidget(view);
        till.show(page);
    }
};

// A catalogue with that many more products (ids from 200, 10 each, no stock kept).
std::function<void(JsonObject&)> withItems(int count) {
    // For example, withItems(3) appends ids 200, 201 and 202, named "Item 0" to "Item 2" with SKUs
    // "IT0" to "IT2", each priced 10 and with no stock field.
    return [count](JsonObject& json) {
        auto& products = json["products"].as_array();
        for (int i = 0; i < count; ++i)
            products.push_back(JsonObject{{"id", 200 + i}, {"name", "Item " + std::to_string(i)}, {"sku", "IT" + std::to_string(i)}, {"price", 10}});
    };
}

// The lines as they show, top to bottom: "<name> x<quantity>".
QStringList shownLines(TillUi& till) {
    // Only visible rows named "line:<uuid>" count. They are sorted by their y position in the
    // scroll area, because the order findChildren returns need not match the order on screen.
    auto* list = till.findAs<QScrollArea>(u"cartLines"_qs);
    QList<QWidget*> rows;
    for (QWidget* w : list->findChildren<QWidget*>())
        if (w->objectName().startsWith(u"line:") && w->isVisible()) rows << w;
    std::sort(rows.begin(), rows.end(), [list](QWidget* a, QWidget* b) {
        return a->mapTo(list, QPoint(0, 0)).y() < b->mapTo(list, QPoint(0, 0)).y();
    });
    QStringList shown;
    for (QWidget* row : rows) {
        // mid(5) drops the five characters of "line:" and leaves the uuid, which names that line's
        // quantity control.
        const QString id = row->objectName().mid(5);
        // A row of two rice bags gives "Rice 5kg x2".
        shown << row->findChild<kit::ui::ElidedLabel*>(u"lineName"_qs)->text() + u" x"_qs + till.textOf(u"qty:"_qs + id);
    }
    return shown;
}

// Empty when no widget has focus, so comparisons fail with a readable value instead of crashing.
QString focusName() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

Cart& addRice(Cart& c, int bags = 1) {
    // Repeated adds of the same product and unit grow one line rather than making new ones: four
    // bags give a single line of quantity 4.
    for (int i = 0; i < bags; ++i) c.add(*c.catalog->product(101), u"base"_qs);
    return c;
}

}  // namespace

void CartViewTest::initTestCase() {
    QVERIFY(till_ui_test::loadIconFont());
    // Starts every test from the light theme. aThemeChangeRestyles switches to dark and restores
    // light itself.
    till_ui_test::applyTheme(false);
}

// With an empty cart, the panel shows a walk-in customer, a zero subtotal and no discount or tax
// rows. Discount and Charge are disabled, while the wholesale chip stays usable.
void CartViewTest::emptyCart() {
    TillUi till;
    PanelSetup panel;
    panel.open(till);
    QVERIFY(panel.view->isVisible());
    QCOMPARE(till.textOf(u"customerChip"_qs), u"Walk-in customer"_qs);
    QVERIFY(!till.find(u"removeCustomer"_qs));
    QCOMPARE(till.textOf(u"cartEmpty"_qs), u"Tap or scan products to add them."_qs);
    QCOMPARE(partText(till, u"subtotal"_qs, "label"), u"Subtotal"_qs);
    QCOMPARE(partText(till, u"subtotal"_qs, "value"), u"₦0.00"_qs);
    QVERIFY(!till.find(u"discount"_qs));
    QVERIFY(!till.find(u"tax"_qs));
    auto* saleDiscount = till.findAs<QPushButton>(u"saleDiscount"_qs);
    QCOMPARE(saleDiscount->text(), u"Add discount"_qs);
    QVERIFY(!saleDiscount->isEnabled());
    auto* charge = till.findAs<QPushButton>(u"charge"_qs);
    QCOMPARE(charge->text(), u"Charge"_qs);
    QVERIFY(!charge->isEnabled());
    auto* wholesale = till.findAs<kit::ui::Chip>(u"wholesale"_qs);
    QVERIFY(wholesale->isEnabled());
    QVERIFY(!wholesale->isChecked());
    QCOMPARE(wholesale->toolTip(), u"Sell at wholesale prices"_qs);
}

void CartViewTest::noCartTakesNoSpace() {
    TillUi till;
    till.start();  // no session, no till: the till state has no cart
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    auto* view = new CartView(*till.container, [] {}, page);
    layout->addWidget(view);
    till.show(page);
    // With no cart in the till state, the panel hides itself, so the layout gives it no space.
    QVERIFY(!view->isVisible());
}

void CartViewTest::quantityButtonsAndStockProblem() {
    TillUi till;
    PanelSetup panel;
    // Four bags at 100 each: the line amount and the Charge text both read 400.
    panel.open(till, [](Cart& c) { addRice(c, 4); });
    const QString id = lineId(till);
    QCOMPARE(till.textOf(u"qty:"_qs + id), u"4"_qs);
    QCOMPARE(partText(till, u"line:"_qs + id, "lineAmount"), u"₦400.00"_qs);
    QCOMPARE(till.textOf(u"charge"_qs), u"Charge ₦400.00"_qs);

    // From the keyboard: the focus stays on the button through the panel's new build.
    QWidget* more = till.find(u"more:"_qs + id);
    // The focus is set by code and Space is sent to the button, which is how the keyboard
    // activates it. The button named "more:<uuid>" must still hold focus after the panel rebuilds.
    more->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(more, Qt::Key_Space);
    QCOMPARE(till.cart().lines.front()->quantity, 5.0);
    QCOMPARE(till.textOf(u"qty:"_qs + id), u"5"_qs);
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), u"more:"_qs + id);
    // Stock 5: one more is refused with the cart's sentence, and the cart stays.
    QVERIFY(till.press(u"more:"_qs + id));
    QCOMPARE(till.cart().lines.front()->quantity, 5.0);
    QCOMPARE(till.toast(), u"Only 5 pcs of Rice 5kg in stock."_qs);

    QVERIFY(till.press(u"less:"_qs + id));
    QCOMPARE(till.cart().lines.front()->quantity, 4.0);
    // Quantity presses never call the charge callback. Only the Charge button does, once per
    // press.
    QCOMPARE(panel.charged, 0);
    QVERIFY(till.press(u"charge"_qs));
    QCOMPARE(panel.charged, 1);
}

void CartViewTest::editKeepsTheScrollPosition() {
    // Twelve extra products at 10 each make the list longer than the panel, so it can scroll.
    TillUi till([](JsonObject& json) {
        auto& products = json["products"].as_array();
        for (int i = 0; i < 12; ++i)
            products.push_back(JsonObject{{"id", 200 + i}, {"name", "Item " + std::to_string(i)}, {"sku", "IT" + std::to_string(i)}, {"price", 10}});
    });
    PanelSetup panel;
    panel.open(till, [](Cart& c) {
        for (int i = 0; i < 12; ++i) c.add(*c.catalog->product(200 + i), u"base"_qs);
    });
    auto* lines = till.findAs<QScrollArea>(u"cartLines"_qs);
    QVERIFY(lines && lines->verticalScrollBar()->maximum() > 0);
    // The list is scrolled to its end before the last line (index 11) grows from 1 to 2. The value
    // must be the same afterwards.
    lines->verticalScrollBar()->setValue(lines->verticalScrollBar()->maximum());
    const int bottom = lines->verticalScrollBar()->value();
    QVERIFY(till.press(u"more:"_qs + lineId(till, 11)));
    QCOMPARE(till.cart().lines.back()->quantity, 2.0);
    // The scroll area is looked up again in case the edit replaced it.
    lines = till.findAs<QScrollArea>(u"cartLines"_qs);
    QCOMPARE(lines->verticalScrollBar()->value(), bottom);
}

void CartViewTest::quantityDialog_data() {
    QTest::addColumn<qint64>("product");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("quantity");  // afterwards; 0: the line is gone
    QTest::addColumn<QString>("toast");
    // The field drops the point, so "2.5" becomes 25. That is above the stock of 5, so the line
    // ends at 5 with the cart's stock sentence as a toast.
    QTest::newRow("whole units: the point is not taken") << qint64(101) << u"2.5"_qs << u"Quantity (Bag)"_qs << 5.0
                                                         << u"Only 5 pcs of Rice 5kg in stock."_qs;
    QTest::newRow("whole units") << qint64(101) << u"3"_qs << u"Quantity (Bag)"_qs << 3.0 << QString();
    // Kilo quantities keep three decimals: 2.4567 is stored as 2.457.
    QTest::newRow("decimals") << qint64(102) << u"2.4567"_qs << u"Quantity (Kilo)"_qs << 2.457 << QString();
    QTest::newRow("0 removes the line") << qint64(102) << u"0"_qs << u"Quantity (Kilo)"_qs << 0.0 << QString();
}

void CartViewTest::quantityDialog() {
    QFETCH(qint64, product);
    QFETCH(QString, typed);
    QFETCH(QString, title);
    QFETCH(double, quantity);
    QFETCH(QString, toast);
    TillUi till;
    PanelSetup panel;
    panel.open(till, [product](Cart& c) { c.add(*c.catalog->product(product), u"base"_qs); });
    // Pressing the quantity opens a number dialog titled with the unit and prefilled with the
    // current quantity of 1.
    QVERIFY(till.press(u"qty:"_qs + lineId(till)));
    till.settle();
    QCOMPARE(till.textOf(u"questionTitle"_qs), title);
    auto* field = till.findAs<QLineEdit>(u"numberField"_qs);
    QCOMPARE(field->text(), u"1"_qs);
    field->clear();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    // Lets the Return key's effect reach the cart before the checks.
    QCoreApplication::processEvents();
    // A quantity of 0 in the row means the line must be gone, not kept at zero.
    if (quantity == 0) QVERIFY(till.cart().lines.empty());
    else QCOMPARE(till.cart().lines.front()->quantity, quantity);
    QCOMPARE(till.toast(), toast);
}

void CartViewTest::saleDiscountWithinAndAboveTheLimit_data() {
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("note");
    // Two bags make a 200 subtotal: 5% gives −10 and 12.5% gives −25. Only 12.5% is above the
    // cashier's 10% limit.
    QTest::newRow("within the 10% limit") << u"5"_qs << u"Discount (5%)"_qs << u"-₦10.00"_qs << false;
    QTest::newRow("above it") << u"12.5"_qs << u"Discount (12.5%)"_qs << u"-₦25.00"_qs << true;
}

void CartViewTest::saleDiscountWithinAndAboveTheLimit() {
    QFETCH(QString, percent);
    QFETCH(QString, label);
    QFETCH(QString, value);
    QFETCH(bool, note);
    TillUi till;
    PanelSetup panel;
    panel.open(till, [](Cart& c) { addRice(c, 2); });
    QVERIFY(till.press(u"saleDiscount"_qs));
    till.settle();
    QCOMPARE(till.textOf(u"questionTitle"_qs), u"Discount on the whole sale"_qs);
    QTest::keyClicks(till.findAs<QLineEdit>(u"discountField"_qs), percent);
    QVERIFY(till.press(u"discountApply"_qs));
    till.settle();
    // The dialog stores the sale discount as a percent.
    QCOMPARE(till.cart().saleDiscountType, std::optional(u"percent"_qs));
    QCOMPARE(partText(till, u"discount"_qs, "label"), label);
    QCOMPARE(partText(till, u"discount"_qs, "value"), value);
    QCOMPARE(till.textOf(u"saleDiscount"_qs), u"Sale discount"_qs);
    // needsApproval and the visible note follow each other: both appear only above the cashier's
    // limit.
    QCOMPARE(till.cart().needsApproval(), note);
    QCOMPARE(till.find(u"approvalNote"_qs) != nullptr, note);
    if (note) QCOMPARE(till.textOf(u"approvalNote"_qs), u"Above your 10% limit: a manager will approve it at payment."_qs);

    // Opened again on the present discount; "Remove" takes it away.
    QVERIFY(till.press(u"saleDiscount"_qs));
    till.settle();
    QCOMPARE(till.findAs<QLineEdit>(u"discountField"_qs)->text(), percent);
    QVERIFY(till.press(u"discountRemove"_qs));
    till.settle();
    QVERIFY(!till.find(u"discount"_qs));
    // Removing the discount sets its value to 0, and the button goes back to "Add discount".
    QCOMPARE(till.cart().saleDiscountValue, 0.0);
    QCOMPARE(till.textOf(u"saleDiscount"_qs), u"Add discount"_qs);
}

void CartViewTest::lineMenuDiscountAndRemove() {
    TillUi till;
    PanelSetup panel;
    panel.open(till, [](Cart& c) {
        addRice(c, 2);
        c.add(*c.catalog->product(102), u"base"_qs);
    });
    const QString rice = lineId(till, 0);
    // The line menu offers discount and remove for a line.
    QVERIFY(till.press(u"lineMenu:"_qs + rice));
    till.settle();
    QVERIFY(till.find(u"menu:discount"_qs));
    QVERIFY(till.press(u"menu:discount"_qs));
    till.settle();
    QCOMPARE(till.textOf(u"questionTitle"_qs), u"Discount on Rice 5kg"_qs);
    // Choice index 1 makes the discount a fixed amount. The default choice is a percent, as the
    // sugar line below shows with "Discount 10%".
    till.findAs<kit::ui::SegmentedChoice>(u"discountType"_qs)->setCurrentIndex(1);
    QTest::keyClicks(till.findAs<QLineEdit>(u"discountField"_qs), u"50"_qs);
    QVERIFY(till.press(u"discountApply"_qs));
    till.settle();
    QCOMPARE(partText(till, u"line:"_qs + rice, "lineDiscount"), u"Discount ₦50.00"_qs);
    // Two bags at 100 less the 50 discount: 2 × 100 − 50 = 150.
    QCOMPARE(partText(till, u"line:"_qs + rice, "lineAmount"), u"₦150.00"_qs);

    const QString sugar = lineId(till, 1);
    QVERIFY(till.press(u"lineMenu:"_qs + sugar));
    till.settle();
    QVERIFY(till.press(u"menu:discount"_qs));
    till.settle();
    QTest::keyClicks(till.findAs<QLineEdit>(u"discountField"_qs), u"10"_qs);
    QVERIFY(till.press(u"discountApply"_qs));
    till.settle();
    QCOMPARE(partText(till, u"line:"_qs + sugar, "lineDiscount"), u"Discount 10%"_qs);

    // After rice is removed, sugar is the only line left and rice's row is gone.
    QVERIFY(till.press(u"lineMenu:"_qs + rice));
    till.settle();
    QVERIFY(till.press(u"menu:remove"_qs));
    till.settle();
    QCOMPARE(till.cart().lines.size(), size_t(1));
    QCOMPARE(till.cart().lines.front()->uuid, sugar);
    QVERIFY(!till.find(u"line:"_qs + rice));

    // A menu closed outside changes nothing.
    QVERIFY(till.press(u"lineMenu:"_qs + sugar));
    till.settle();
    // A click near the window's corner closes the menu without a choice. No modal remains and the
    // cart keeps its one line.
    kit_test::clickAt(till.window.get(), {5, 5});
    till.settle();
    QVERIFY(!till.topModal());
    QCOMPARE(till.cart().lines.size(), size_t(1));
}

// Each row turns on at most one of the two rights.
void CartViewTest::cashierRights_data() {
    QTest::addColumn<bool>("canDiscount");
    QTest::addColumn<bool>("canChangePrice");
    QTest::newRow("no rights") << false << false;
    QTest::newRow("discounts only") << true << false;
    QTest::newRow("prices only") << false << true;
}

void CartViewTest::cashierRights() {
    QFETCH(bool, canDiscount);
    QFETCH(bool, canChangePrice);
    // Both rights come from the cashier object of the catalogue answer.
    TillUi till([&](JsonObject& json) {
        auto& cashier = json["cashier"].as_object();
        cashier["can_discount"] = canDiscount;
        cashier["can_change_price"] = canChangePrice;
    });
    PanelSetup panel;
    panel.open(till, [](Cart& c) { addRice(c); });
    const QString id = lineId(till);
    QCOMPARE(till.findAs<QPushButton>(u"saleDiscount"_qs)->isEnabled(), canDiscount);
    // The price part is a tappable TapCard only when the cashier may change prices.
    QCOMPARE(qobject_cast<kit::ui::TapCard*>(till.find(u"price:"_qs + id)) != nullptr, canChangePrice);
    // The press on the price part is made in every row, but only with the price right does it open
    // a number dialog.
    QVERIFY(till.press(u"price:"_qs + id));
    till.settle();
    QCOMPARE(till.find(u"numberField"_qs) != nullptr, canChangePrice);
    if (canChangePrice) {
        // The dialog is cancelled so that it does not cover the line menu pressed next.
        QVERIFY(till.press(u"numberCancel"_qs));
        till.settle();
    }
    QVERIFY(till.press(u"lineMenu:"_qs + id));
    till.settle();
    QCOMPARE(till.find(u"menu:discount"_qs) != nullptr, canDiscount);
    // Remove is offered whatever the rights are. Discount is offered only with the discount right.
    QVERIFY(till.find(u"menu:remove"_qs));
}

void CartViewTest::priceAndUnit() {
    // The first product's stock is set to 8, which the carton step below runs into.
    TillUi till([](JsonObject& json) { json["products"].as_array()[0].as_object()["stock"] = 8; });
    PanelSetup panel;
    panel.open(till, [](Cart& c) { addRice(c); });
    const QString id = lineId(till);
    QCOMPARE(partText(till, u"price:"_qs + id, nullptr), u"₦100.00 / Bag"_qs);
    QVERIFY(till.press(u"price:"_qs + id));
    till.settle();
    QCOMPARE(till.textOf(u"questionTitle"_qs), u"Price per Bag"_qs);
    // The price dialog's field carries the currency as a prefix and starts at the current price
    // without decimals.
    auto* field = qobject_cast<AffixField*>(till.find(u"numberField"_qs));
    QCOMPARE(field->prefix(), u"₦"_qs);
    QCOMPARE(field->text(), u"100"_qs);
    field->clear();
    QTest::keyClicks(field, u"95.5"_qs);
    QVERIFY(till.press(u"numberConfirm"_qs));
    till.settle();
    QVERIFY(till.cart().lines.front()->priceEdited);
    QCOMPARE(partText(till, u"price:"_qs + id, nullptr), u"₦95.50 / Bag"_qs);
    auto* priceLabel = till.find(u"price:"_qs + id)->findChild<QLabel*>();
    // An edited price is tinted with CartView::kAmber. Hex names are compared without regard to
    // case.
    QVERIFY(priceLabel->styleSheet().contains(CartView::kAmber.name(), Qt::CaseInsensitive));

    QVERIFY(till.press(u"changeUnit:"_qs + id));
    till.settle();
    // Switching to cartons changes the price shown to 550 per carton, and the line keeps its
    // quantity of 1.
    QVERIFY(till.press(u"unit:ctn"_qs));
    till.settle();
    QCOMPARE(till.cart().lines.front()->unit.key, u"ctn"_qs);
    QCOMPARE(partText(till, u"price:"_qs + id, nullptr), u"₦550.00 / Carton"_qs);
    // Stock 8 bags: two cartons of six do not fit, the cart's sentence shows.
    QVERIFY(till.press(u"more:"_qs + id));
    QCOMPARE(till.cart().lines.front()->quantity, 1.0);
    QCOMPARE(till.toast(), u"Only 8 pcs of Rice 5kg in stock."_qs);
}

void CartViewTest::serialLine() {
    TillUi till;
    PanelSetup panel;
    // A serial product is added with two serials. Its line lists them, its quantity controls are
    // disabled, and it offers no unit change.
    panel.open(till, [](Cart& c) { c.addSerials(*c.catalog->product(103), {u"S1"_qs, u"S3"_qs}); });
    const QString id = lineId(till);
    QCOMPARE(partText(till, u"line:"_qs + id, "serials"), u"S/N: S1, S3"_qs);
    QVERIFY(!till.findAs<QAbstractButton>(u"less:"_qs + id)->isEnabled());
    QVERIFY(!till.findAs<QAbstractButton>(u"qty:"_qs + id)->isEnabled());
    QVERIFY(!till.findAs<QAbstractButton>(u"more:"_qs + id)->isEnabled());
    QVERIFY(!till.find(u"changeUnit:"_qs + id));
}

void CartViewTest::productGoneFromTheCatalogue() {
    TillUi till;
    PanelSetup panel;
    panel.open(till, [](Cart& c) { addRice(c); });
    QVERIFY(till.find(u"changeUnit:"_qs + lineId(till)));
    // The line's product has gone from the catalogue under the cart.
    QVERIFY(!till.pos().change([](Cart& c) {
        std::erase_if(c.catalog->products, [](const auto& p) { return p->id == 101; });
        c.catalog->buildIndexes();
    }));
    // Without its product, the line loses its unit change but keeps its row.
    QVERIFY(!till.find(u"changeUnit:"_qs + lineId(till)));
    QVERIFY(till.find(u"line:"_qs + lineId(till)));
}

void CartViewTest::totalsRows_data() {
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<QString>("taxLabel");
    QTest::newRow("prices include tax") << true << u"Tax (included)"_qs;
    QTest::newRow("tax on top") << false << u"Tax"_qs;
}

void CartViewTest::totalsRows() {
    QFETCH(bool, inclusive);
    QFETCH(QString, taxLabel);
    TillUi till([&](JsonObject& json) {
        json["business"].as_object()["prices_include_tax"] = inclusive;
        // A limit of 20% keeps the 12.5% sale discount below from needing approval.
        json["cashier"].as_object()["max_discount"] = 20;
    });
    PanelSetup panel;
    // 1,000 of phone and 20 waters at 7.5 % tax; 250 off the sale of 2,000.
    panel.open(till, [](Cart& c) {
        c.addSerials(*c.catalog->product(103), {u"S1"_qs});
        for (int i = 0; i < 20; ++i) c.add(*c.catalog->product(104), u"base"_qs);
        c.setSaleDiscount(u"amount"_qs, 250);
    });
    // Tax and total differ between the two rows, so they are compared with the cart's own totals
    // formatted in naira rather than with fixed texts.
    const CartTotals totals = till.cart().totals();
    QCOMPARE(totals.subtotal, 2000.0);
    QCOMPARE(partText(till, u"subtotal"_qs, "value"), u"₦2,000.00"_qs);
    QCOMPARE(partText(till, u"discount"_qs, "label"), u"Discount (12.5%)"_qs);
    QCOMPARE(partText(till, u"discount"_qs, "value"), u"-₦250.00"_qs);
    QCOMPARE(partText(till, u"tax"_qs, "label"), taxLabel);
    QVERIFY(!till.find(u"approvalNote"_qs));
    const Money money(u"₦"_qs);
    QCOMPARE(partText(till, u"tax"_qs, "value"), money(totals.tax));
    QCOMPARE(till.findAs<QWidget>(u"total"_qs)->accessibleName(), money(totals.total));
    QCOMPARE(till.textOf(u"charge"_qs), u"Charge "_qs + money(totals.total));
}

void CartViewTest::customerGroupAndWholesale() {
    TillUi till;
    PanelSetup panel;
    panel.open(till, [](Cart& c) { addRice(c); });
    QVERIFY(!till.find(u"groupPrices"_qs));
    // Customer 7 belongs to a price group, so a group-prices line appears under the customer chip.
    QVERIFY(!till.pos().change([](Cart& c) { c.setCustomer(c.catalog->customerById(7)); }));
    QCOMPARE(till.textOf(u"customerChip"_qs), u"Ada Obi"_qs);
    QCOMPARE(till.textOf(u"groupPrices"_qs), u"Friends prices"_qs);
    // A customer without a group has no such line.
    QVERIFY(!till.pos().change([](Cart& c) { c.setCustomer(c.catalog->customerById(8)); }));
    QVERIFY(!till.find(u"groupPrices"_qs));
    // Removing the customer returns the chip to walk-in and clears the cart's customer.
    QVERIFY(till.press(u"removeCustomer"_qs));
    QVERIFY(!till.cart().customer);
    QCOMPARE(till.textOf(u"customerChip"_qs), u"Walk-in customer"_qs);

    // The wholesale chip toggles the cart's price level. Rice is 80 per bag at wholesale and 100
    // at retail.
    QVERIFY(till.press(u"wholesale"_qs));
    QCOMPARE(till.cart().priceLevel, u"wholesale"_qs);
    QVERIFY(till.findAs<kit::ui::Chip>(u"wholesale"_qs)->isChecked());
    QCOMPARE(partText(till, u"price:"_qs + lineId(till), nullptr), u"₦80.00 / Bag"_qs);
    QVERIFY(till.press(u"wholesale"_qs));
    QCOMPARE(till.cart().priceLevel, u"retail"_qs);
    QCOMPARE(partText(till, u"price:"_qs + lineId(till), nullptr), u"₦100.00 / Bag"_qs);
}

void CartViewTest::chooseCustomer() {
    TillUi till;
    PanelSetup panel;
    panel.open(till, [](Cart& c) { addRice(c); });
    QVERIFY(till.press(u"customerChip"_qs));
    till.settle();
    // The customer picker opens as a sheet on top of the shell's area, not as a dialog.
    QVERIFY(qobject_cast<kit::Sheet*>(till.shellArea->top()));
    // The row is picked by the text it starts with in the "customers" list.
    QVERIFY(kit_test::pressRow(till.window.get(), u"customers"_qs, u"Ada Obi, "_qs));
    till.settle();
    QCOMPARE(till.cart().customer, till.state().catalog->customerById(7));
    QCOMPARE(till.textOf(u"customerChip"_qs), u"Ada Obi"_qs);
    // Dismissed: nothing changes.
    QVERIFY(till.press(u"customerChip"_qs));
    till.settle();
    // The click is expected to close the sheet without a choice, so the customer stays number 7.
    kit_test::clickAt(till.window.get(), {5, 60});
    till.settle();
    QCOMPARE(till.cart().customer, till.state().catalog->customerById(7));
}

// A change to one line sets that line's texts and the totals on the rows already there: every other
// line keeps its row, a removed line's row goes and the next moves up, an added line gets a row at
// the end.
void CartViewTest::changesApplyInPlace_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("part");  // the changed line's part and its text afterwards
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("amount");
    // The amounts follow from the fixture prices: sugar 3 × 10 = 30, rice 2 × 95.5 = 191, water 50
    // less 10% = 45, and the added phone costs 1,000.
    QTest::newRow("quantity") << u"quantity"_qs << u"qty"_qs << u"3"_qs << u"₦30.00"_qs;
    QTest::newRow("price") << u"price"_qs << u"price"_qs << u"₦95.50 / Bag"_qs << u"₦191.00"_qs;
    QTest::newRow("discount") << u"discount"_qs << u"lineDiscount"_qs << u"Discount 10%"_qs << u"₦45.00"_qs;
    QTest::newRow("removed") << u"removed"_qs << QString() << QString() << QString();
    QTest::newRow("added") << u"added"_qs << u"serials"_qs << u"S/N: S2"_qs << u"₦1,000.00"_qs;
}

void CartViewTest::changesApplyInPlace() {
    QFETCH(QString, change);
    QFETCH(QString, part);
    QFETCH(QString, text);
    QFETCH(QString, amount);
    TillUi till;
    PanelSetup panel;
    panel.open(till, [](Cart& c) {
        addRice(c, 2);
        c.add(*c.catalog->product(102), u"base"_qs);
        c.add(*c.catalog->product(104), u"base"_qs);
    });
    // The ids are read before the change. Lines are indexed 0 rice, 1 sugar, 2 water, the same
    // indexes the change below uses.
    const QString rice = lineId(till, 0), sugar = lineId(till, 1), water = lineId(till, 2);
    QCOMPARE(shownLines(till), (QStringList{u"Rice 5kg x2"_qs, u"Sugar x1"_qs, u"Water x1"_qs}));
    // The keyboard on the water's "One more".
    till.find(u"more:"_qs + water)->setFocus(Qt::OtherFocusReason);

    QVERIFY(!till.pos().change([&](Cart& c) {
        // Each row makes exactly one edit through the controller, so only the changed line's texts
        // and the totals should differ.
        if (change == u"quantity") c.setQuantity(c.lines[1], 3);
        else if (change == u"price") c.setPrice(c.lines[0], 95.5);
        else if (change == u"discount") c.setLineDiscount(c.lines[2], u"percent"_qs, 10);
        else if (change == u"removed") c.remove(c.lines[1]);
        else c.addSerials(*c.catalog->product(103), {u"S2"_qs});
    }));
    // Picks the line whose texts to check: rice for price, water for discount, the new fourth line
    // for added, and sugar otherwise.
    const QString changed = change == u"price" ? rice : change == u"discount" ? water : change == u"added" ? lineId(till, 3) : sugar;
    QStringList lines{u"Rice 5kg x2"_qs, u"Sugar x"_qs + (change == u"quantity" ? u"3"_qs : u"1"_qs), u"Water x1"_qs};
    if (change == u"removed") lines.removeAt(1);
    if (change == u"added") lines << u"Phone X x1"_qs;
    QCOMPARE(shownLines(till), lines);
    if (change == u"removed") {
        QVERIFY(!till.find(u"line:"_qs + sugar));
    } else {
        const QString shown = part == u"qty"     ? till.textOf(u"qty:"_qs + changed)
                              : part == u"price" ? partText(till, u"price:"_qs + changed, nullptr)
                                                 : partText(till, u"line:"_qs + changed, qPrintable(part));
        QCOMPARE(shown, text);
        QCOMPARE(partText(till, u"line:"_qs + changed, "lineAmount"), amount);
    }
    // Whatever the edit, the focus must stay on water's "One more", even when sugar's row above it
    // goes.
    QCOMPARE(focusName(), u"more:"_qs + water);
    const Money money(u"₦"_qs);
    const CartTotals totals = till.cart().totals();
    // The subtotal, the accessible total and the Charge text must all match the cart's recomputed
    // totals.
    QCOMPARE(partText(till, u"subtotal"_qs, "value"), money(totals.subtotal));
    QCOMPARE(till.findAs<QWidget>(u"total"_qs)->accessibleName(), money(totals.total));
    QCOMPARE(till.textOf(u"charge"_qs), u"Charge "_qs + money(totals.total));
}

// The keyboard and the scroll position stay through a change made with them and through lines
// coming and going above the view: the line in view stays in its place.
void CartViewTest::focusAndScrollStay() {
    // Thirty lines at 10 each give the list room to scroll well past one screen.
    TillUi till(withItems(30));
    PanelSetup panel;
    panel.open(till, [](Cart& c) {
        for (int i = 0; i < 30; ++i) c.add(*c.catalog->product(200 + i), u"base"_qs);
    });
    auto* lines = till.findAs<QScrollArea>(u"cartLines"_qs);
    QVERIFY(lines && lines->verticalScrollBar()->maximum() > 0);
    // Scrolls halfway so that there are lines both above and below the view.
    lines->verticalScrollBar()->setValue(lines->verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    const int scrolled = lines->verticalScrollBar()->value();
    // A line in the middle of the view.
    QString middle;
    // Rows are made only for lines in view, so find() may return null. The first row whose top
    // lies below a third of the viewport height is taken as the line in the middle.
    for (const auto& line : till.cart().lines) {
        QWidget* row = till.find(u"line:"_qs + line->uuid);
        if (row && row->mapTo(lines->viewport(), QPoint(0, 0)).y() > lines->viewport()->height() / 3) {
            middle = line->uuid;
            break;
        }
    }
    QVERIFY(!middle.isEmpty());
    const QString more = u"more:"_qs + middle;
    // Measures the button's y position in the viewport. The same value after an edit means the
    // line has not moved on screen.
    const auto placeOfMore = [&] { return till.find(more)->mapTo(lines->viewport(), QPoint(0, 0)).y(); };
    till.find(more)->setFocus(Qt::OtherFocusReason);
    const int at = placeOfMore();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // Space on the focused button raises that line from 1 to 2, while the scroll value and the
    // focus stay as they were.
    QCOMPARE(lineOfId(till, middle)->quantity, 2.0);
    QCOMPARE(lines->verticalScrollBar()->value(), scrolled);
    QCOMPARE(focusName(), more);

    // The first line goes, far above the view: what is in view does not move, the focus stays.
    QVERIFY(!till.pos().change([](Cart& c) { c.remove(c.lines.front()); }));
    QCOMPARE(placeOfMore(), at);
    QCOMPARE(focusName(), more);
    // And a line added at the end changes nothing in view either.
    QVERIFY(!till.pos().change([](Cart& c) { c.add(*c.catalog->product(101), u"base"_qs); }));
    QCOMPARE(placeOfMore(), at);
    QCOMPARE(focusName(), more);
}

// "One less" on a line of one removes it: the keyboard goes to the list of lines, never to a
// control of another line, and Tab then enters the line that took its place.
void CartViewTest::focusOfALineThatGoes() {
    TillUi till;
    PanelSetup panel;
    panel.open(till, [](Cart& c) {
        addRice(c, 2);
        c.add(*c.catalog->product(102), u"base"_qs);
        c.add(*c.catalog->product(104), u"base"_qs);
    });
    const QString sugar = lineId(till, 1), water = lineId(till, 2);
    till.find(u"less:"_qs + sugar)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(shownLines(till), (QStringList{u"Rice 5kg x2"_qs, u"Water x1"_qs}));
    // With the line gone, the focus moves to the list of lines rather than to a button of a
    // neighbouring line.
    QCOMPARE(focusName(), u"cartLines"_qs);
    // A second Space acts on no other line.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(shownLines(till), (QStringList{u"Rice 5kg x2"_qs, u"Water x1"_qs}));
    // Tab from the list enters water's line. Only the end of the focused name is checked, because
    // the name ends with water's uuid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY2(focusName().endsWith(water), qPrintable(focusName()));
}

// 500 lines open with rows for the lines in view only; scrolled to the end, the last line has its
// row and the first has none.
void CartViewTest::aLongCartMakesRowsOnlyForWhatShows() {
    // Five hundred lines at 10 each give a subtotal of 5,000.
    TillUi till(withItems(500));
    PanelSetup panel;
    panel.open(till, [](Cart& c) {
        for (int i = 0; i < 500; ++i) c.add(*c.catalog->product(200 + i), u"base"_qs);
    });
    // Fewer than 20 rows may exist for 500 lines. The message prints the actual count when the
    // check fails.
    QVERIFY2(panel.view->rowsBuilt() < 20, qPrintable(QString::number(panel.view->rowsBuilt())));
    const QString first = lineId(till, 0), last = lineId(till, 499);
    QVERIFY(till.find(u"line:"_qs + first));
    // At the top the first line has a row and the last has none.
    QVERIFY(!till.find(u"line:"_qs + last));
    QCOMPARE(partText(till, u"subtotal"_qs, "value"), u"₦5,000.00"_qs);

    auto* lines = till.findAs<QScrollArea>(u"cartLines"_qs);
    lines->verticalScrollBar()->setValue(lines->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QWidget* end = till.find(u"line:"_qs + last);
    QVERIFY(end);
    // Once scrolled to the end, the last line's row must overlap the viewport while the first
    // line's row is gone. The number of rows built stays under 20.
    QVERIFY(lines->viewport()->rect().intersects(QRect(end->mapTo(lines->viewport(), QPoint(0, 0)), end->size())));
    QVERIFY(!till.find(u"line:"_qs + first));
    QVERIFY2(panel.view->rowsBuilt() < 20, qPrintable(QString::number(panel.view->rowsBuilt())));
    // An edit on a row made after scrolling reaches the right line: the last line becomes 2,
    // giving 2 × 10 = 20.
    QVERIFY(till.press(u"more:"_qs + last));
    QCOMPARE(till.cart().lines.back()->quantity, 2.0);
    QCOMPARE(partText(till, u"line:"_qs + last, "lineAmount"), u"₦20.00"_qs);

    // Back at the top, on rows made again from those kept: Tab goes from one line to the next.
    lines->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    QWidget* menu = till.find(u"lineMenu:"_qs + first);
    QVERIFY(menu);
    menu->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(menu, Qt::Key_Tab);
    // Tab from the first line's menu button lands on the second line's price. The check expects
    // the menu to be the last stop of a row and the price the first stop of the next.
    QCOMPARE(QApplication::focusWidget()->objectName(), u"price:"_qs + lineId(till, 1));
}

// A theme change gives the rows already there the new theme's style.
void CartViewTest::aThemeChangeRestyles() {
    TillUi till;
    PanelSetup panel;
    panel.open(till, [](Cart& c) { addRice(c); });
    const QString id = lineId(till);
    // Checks that a named child of the row carries the colour's hex name in its style sheet,
    // ignoring case.
    const auto styledIn = [&](const char* part, const QColor& colour) {
        auto* w = till.find(u"line:"_qs + id)->findChild<QWidget*>(QLatin1StringView(part));
        return w && w->styleSheet().contains(colour.name(), Qt::CaseInsensitive);
    };
    QVERIFY(styledIn("lineName", ui::currentTheme().scheme.onSurface));
    till_ui_test::applyTheme(true);
    // The guard restores the light theme even when a check below fails and returns early.
    const auto restoreLight = qScopeGuard([] { till_ui_test::applyTheme(false); });
    // Lets the theme change reach the rows that already exist before their styles are read.
    QCoreApplication::processEvents();
    const auto& dark = ui::currentTheme().scheme;
    QVERIFY(styledIn("lineName", dark.onSurface));
    QVERIFY(styledIn("lineAmount", dark.onSurface));
    QVERIFY(till.find(u"qty:"_qs + id)->styleSheet().contains(dark.outlineVariant.name(), Qt::CaseInsensitive));
    // Restyling leaves the row's content alone: the quantity still reads 1.
    QCOMPARE(till.textOf(u"qty:"_qs + id), u"1"_qs);
}

MOXA_TEST(CartViewTest);
#include "tst_cart_view.moc"
