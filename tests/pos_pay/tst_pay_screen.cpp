// The payment page: its rows and methods, the paid / change / balance figures, the due date and
// back-dating, the approval and offline notes, and completing the sale online, offline and refused.
#include "accessible_tree.h"
#include "app/features/pos/pay_screen.h"
#include "app/features/pos/receipt_screen.h"
#include "app/screens/page_frame.h"
#include "app/widgets/pos_fields.h"
#include "file_size_limit.h"
#include "kit/ui/growing_text_input.h"
#include "pos_pay_fixture.h"
#include "test_registry.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolButton>

using kit_test::Answer;
using pos_pay_test::JsonObject;
using pos_pay_test::PayTill;

// Each private slot below is one Qt Test case. A slot with a matching "_data" slot runs once for
// each row that slot adds, and reads the row's columns with QFETCH.
class PayScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void figures_data();
    void figures();
    void itemCount_data();
    void itemCount();
    void addButtonsFillAnEmptyRowAndOfferPoints();
    void aButtonPressedFromTheKeyboardKeepsTheFocus();
    void typedAmountsStayAsTyped();
    void pointsRowShowsItsMoney();
    void quickCashAmounts();
    void paidIntoOnlyWithTwoAccounts();
    void removingEveryPayment();
    void dueDate();
    void backDating();
    void noteGoesIntoTheCart();
    void approvalBeforeCompletion();
    void completion_data();
    void completion();
    void refusedCompletionKeepsTheCart();
    void offlineNoteAndNoPoints();
    void busyWhileSaving();
    void failuresAtCompletionKeepTheCart_data();
    void failuresAtCompletionKeepTheCart();
    void theCartIsFrozenWhileTheSaleSaves();
    void leavingWhileSavingStillShowsTheReceipt();
    void snapshots_data();
    void snapshots();
};

namespace {

// Rice at 600 a bag, so two bags make 1200.
void ricePrice600(JsonObject& json) { json["products"].as_array()[0].as_object()["price"] = 600; }

// A till with two bags of rice in the cart and the page open over the shell.
struct PayPage {
    // The default edit prices rice at 600, so the two bags that open() adds make a total of 1200
    // for every case that does not pass its own edit.
    explicit PayPage(const std::function<void(JsonObject&)>& edit = ricePrice600) : till(edit) {}
    // The steps run in order: load the till, fill the cart, start the payment, show the shell,
    // then push the page. It returns false if the till does not load or if the page does not end
    // up on top of the host.
    bool open(double bags = 2) {
        if (!till.open()) return false;
        till.add(101, bags);
        // The payment starts before the page is built, so the page finds its first row ready.
        // Right after open() that row shows 1200 for two bags, as the add-button case reads.
        till.change([](Cart& c) { c.startPayment(); });
        till.show();
        page = new PayScreen(*till.container);
        till.openFullScreen(page);
        // Pushing is asynchronous, so openFullScreen() settles first. Only a page that really
        // reached the top of the host counts as open.
        return till.host->top() == page;
    }
    PayTill till;
    QPointer<PayScreen> page;
};

// Payments written "cash:1000,card:200"; each replaces the cart's payments in order.
void setPayments(PayTill& till, const QString& spec) {
    // The whole rewrite runs inside one cart change, so the page redraws once and a refusal fails
    // the test.
    till.change([&](Cart& c) {
        // Existing payments are dropped first, so an empty spec leaves the cart with none. The
        // paid-into case uses that to start from a bare list.
        c.payments.clear();
        for (const QString& part : spec.split(u',', Qt::SkipEmptyParts)) {
            auto p = std::make_shared<Payment>();
            p->method = part.section(u':', 0, 0);
            p->amount = part.section(u':', 1, 1).toDouble();
            c.payments.push_back(p);
        }
    });
}

bool hasColour(QWidget* w, const QColor& colour) {
    // QColor::name(HexRgb) gives "#rrggbb" in lower case, so the check only matches style sheets
    // that write the colour in upper-case hex. A null widget gives false.
    return w && w->styleSheet().contains(colour.name(QColor::HexRgb).toUpper());
}

// Maps a tone column of figures_data to the colour the page uses. "green" and "amber" come from
// PayScreen, and any other word, "error" in the table, falls back to the current theme's error
// colour.
QColor toneColour(const QString& tone) {
    if (tone == u"green") return PayScreen::kGreen;
    if (tone == u"amber") return PayScreen::kAmber;
    return ui::currentTheme().scheme.error;
}

}  // namespace

// The icon font has to be loaded before any page draws its icons. The light theme is the starting
// point that snapshots() restores when it finishes.
void PayScreenTest::initTestCase() {
    QVERIFY(kit_test::loadAppIconFont());
    pos_pay_test::applyPayTheme(false);
}

// Every row pays against the 1200 total of two bags at 600. Columns marked empty mean the row or
// line must not be visible at all.
void PayScreenTest::figures_data() {
    QTest::addColumn<QString>("payments");
    QTest::addColumn<bool>("customer");
    QTest::addColumn<bool>("canCredit");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("storeCredit");  // empty: no such row
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("tone");
    QTest::addColumn<QString>("error");  // empty: no error line
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("dueDate");

    // 1200 paid against 1200: nothing owed and nothing to give back, so the balance reads "Paid in
    // full" in green.
    QTest::newRow("cash of exactly the total") << u"cash:1200"_qs << false << true << u"₦1,200.00"_qs << QString() << u"Balance"_qs
                                               << u"Paid in full"_qs << u"green"_qs << QString() << true << false;
    // 1500 cash against 1200 gives 1500 - 1200 = 300 change. The label switches from "Balance" to
    // "Change to give".
    QTest::newRow("cash above the total gives change") << u"cash:1500"_qs << false << true << u"₦1,500.00"_qs << QString()
                                                       << u"Change to give"_qs << u"₦300.00"_qs << u"green"_qs << QString() << true
                                                       << false;
    // The same 1500 on card shows paid in full, but it is refused because only cash may exceed the
    // total. Completion is disabled.
    QTest::newRow("card above the total") << u"card:1500"_qs << false << true << u"₦1,500.00"_qs << QString() << u"Balance"_qs
                                          << u"Paid in full"_qs << u"green"_qs
                                          << u"Only cash can be more than the total (for change)."_qs << false << false;
    // 1000 against 1200 leaves 200 unpaid. With no customer there is no credit, so the row turns
    // error-coloured and completion is off.
    QTest::newRow("less paid without a customer")
        << u"cash:1000"_qs << false << true << u"₦1,000.00"_qs << QString() << u"Still to pay"_qs << u"₦200.00"_qs << u"error"_qs
        << u"Take the full amount, or choose a customer to sell on credit."_qs << false << false;
    // 500 in cash plus 300 of the customer's store credit leaves 1200 - 500 - 300 = 400 owed,
    // shown in amber. Selling on credit brings in the due-date control.
    QTest::newRow("less paid on credit, store credit used first")
        << u"cash:500"_qs << true << true << u"₦500.00"_qs << u"₦300.00"_qs << u"On credit (owed)"_qs << u"₦400.00"_qs
        << u"amber"_qs << QString() << true << true;
    // The figures match the row above, but the cashier's can_credit is false, so the 400 stays
    // "Still to pay" and completion is off.
    QTest::newRow("a customer but no right to sell on credit")
        << u"cash:500"_qs << true << false << u"₦500.00"_qs << u"₦300.00"_qs << u"Still to pay"_qs << u"₦400.00"_qs << u"error"_qs
        << u"You can't sell on credit. Take the full amount."_qs << false << false;
    QTest::newRow("cash and transfer together") << u"cash:700,transfer:500"_qs << false << true << u"₦1,200.00"_qs << QString()
                                                << u"Balance"_qs << u"Paid in full"_qs << u"green"_qs << QString() << true << false;
}

void PayScreenTest::figures() {
    QFETCH(QString, payments);
    QFETCH(bool, customer);
    QFETCH(bool, canCredit);
    QFETCH(QString, paid);
    QFETCH(QString, storeCredit);
    QFETCH(QString, label);
    QFETCH(QString, value);
    QFETCH(QString, tone);
    QFETCH(QString, error);
    QFETCH(bool, enabled);
    QFETCH(bool, dueDate);
    // The right to sell on credit comes from the cashier object in the catalogue JSON, so each row
    // builds its own till.
    PayPage p([canCredit](JsonObject& json) {
        ricePrice600(json);
        json["cashier"].as_object()["can_credit"] = canCredit;
    });
    QVERIFY(p.open());
    PayTill& till = p.till;
    if (customer) till.change([](Cart& c) { c.setCustomer(c.catalog->customerById(7)); });
    setPayments(till, payments);
    // One turn of the event loop lets the page show the payments that setPayments wrote before the
    // labels are read.
    QCoreApplication::processEvents();

    QCOMPARE(till.textOf(u"paidValue"_qs), paid);
    QCOMPARE(till.shows(u"storeCreditValue"_qs), !storeCredit.isEmpty());
    if (!storeCredit.isEmpty()) QCOMPARE(till.textOf(u"storeCreditValue"_qs), storeCredit);
    QCOMPARE(till.textOf(u"balanceLabel"_qs), label);
    QCOMPARE(till.textOf(u"balanceValue"_qs), value);
    // Both the label and the value carry the row's tone colour in their style sheets.
    QVERIFY(hasColour(till.find(u"balanceLabel"_qs), toneColour(tone)));
    QVERIFY(hasColour(till.find(u"balanceValue"_qs), toneColour(tone)));
    QCOMPARE(till.shows(u"payError"_qs), !error.isEmpty());
    if (!error.isEmpty()) QCOMPARE(till.textOf(u"payError"_qs), error);
    QCOMPARE(till.findAs<QPushButton>(u"completeSale"_qs)->isEnabled(), enabled);
    QCOMPARE(till.shows(u"dueDate"_qs), dueDate);
    // The total's accessible name stays at the cart total whatever the payments are.
    QCOMPARE(till.find(u"totalToPay"_qs)->accessibleName(), u"₦1,200.00"_qs);
}

void PayScreenTest::itemCount_data() {
    QTest::addColumn<QList<qint64>>("products");
    QTest::addColumn<bool>("customer");
    QTest::addColumn<QString>("text");
    QTest::newRow("one line of three bags") << QList<qint64>{101} << false << u"1 item"_qs;
    QTest::newRow("two lines") << QList<qint64>{101, 102} << false << u"2 items"_qs;
    // With a customer set, the customer's name follows the count after a middle dot.
    QTest::newRow("with a customer") << QList<qint64>{101, 102} << true << u"2 items · Ada Obi"_qs;
}

void PayScreenTest::itemCount() {
    QFETCH(QList<qint64>, products);
    QFETCH(bool, customer);
    QFETCH(QString, text);
    PayTill till;
    QVERIFY(till.open());
    // Product 101 goes in as 3 bags and every other product as 1. The page counts lines, not
    // quantities, so three bags read "1 item".
    for (qint64 id : products) till.add(id, id == 101 ? 3 : 1);
    if (customer) till.change([](Cart& c) { c.setCustomer(c.catalog->customerById(7)); });
    till.change([](Cart& c) { c.startPayment(); });
    till.show();
    till.openFullScreen(new PayScreen(*till.container));
    QCOMPARE(till.textOf(u"itemCount"_qs), text);
}

void PayScreenTest::addButtonsFillAnEmptyRowAndOfferPoints() {
    PayPage p;
    QVERIFY(p.open());
    PayTill& till = p.till;
    // The points button only exists once the cart has a customer.
    QVERIFY(!till.find(u"add:points"_qs));  // no customer, no points
    auto* amount = till.findAs<QLineEdit>(u"paymentAmount:0"_qs);
    QVERIFY(amount);
    QCOMPARE(amount->text(), u"1200"_qs);
    amount->selectAll();
    // Clearing the field writes 0 into the first payment at once, without any other step.
    QTest::keyClick(amount, Qt::Key_Delete);  // the cash row now holds 0
    QCOMPARE(till.cart().payments[0]->amount, 0.0);
    // Pressing "+ Cash" while a cash row holds 0 fills that row with the whole total rather than
    // adding a second cash row. The count stays at 1 and the amount goes back to 1200.
    QVERIFY(till.press(u"add:cash"_qs));
    QCOMPARE(till.cart().payments.size(), std::size_t(1));
    QCOMPARE(till.textOf(u"paymentAmount:0"_qs), u"1200"_qs);

    QVERIFY(till.press(u"add:card"_qs));
    QCOMPARE(till.cart().payments.size(), std::size_t(2));
    QCOMPARE(till.textOf(u"paymentMethod:1"_qs), u"POS / Card"_qs);
    // The new card row gets what is still unpaid, which is 0 here, and an amount of 0 shows as an
    // empty field.
    QCOMPARE(till.textOf(u"paymentAmount:1"_qs), QString());  // nothing left to pay: 0 shows empty
    // Only the card row offers a reference field. The cash row above it has none.
    QVERIFY(till.shows(u"paymentReference:1"_qs));
    QVERIFY(!till.shows(u"paymentReference:0"_qs));

    till.change([](Cart& c) { c.setCustomer(c.catalog->customerById(7)); });
    // Once a customer is set, the points button appears with that customer's points balance in
    // brackets.
    QCOMPARE(till.textOf(u"add:points"_qs), u"+ Points (500)"_qs);
    QCOMPARE(till.textOf(u"add:cash"_qs), u"+ Cash"_qs);
    QCOMPARE(till.textOf(u"add:transfer"_qs), u"+ Bank transfer"_qs);
    QCOMPARE(till.textOf(u"add:card"_qs), u"+ POS / Card"_qs);
}

// The cashier adds payments from the keyboard: the button pressed keeps the focus while the page
// shows the new payment, so the keyboard goes on from there.
void PayScreenTest::aButtonPressedFromTheKeyboardKeepsTheFocus() {
    PayPage p;
    QVERIFY(p.open());
    PayTill& till = p.till;
    auto* card = till.findAs<QPushButton>(u"add:card"_qs);
    QVERIFY(card);
    // The focus reason is Tab, as if the cashier had reached the button from the keyboard.
    card->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card, Qt::Key_Space);
    QCOMPARE(till.cart().payments.size(), std::size_t(2));
    QVERIFY(QApplication::focusWidget());
    // The page rebuilt its rows for the new card payment, yet the focus is still on the button
    // that was pressed.
    QCOMPARE(QApplication::focusWidget()->objectName(), u"add:card"_qs);
    // The next button is one Tab back: the bank transfer.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    // Shift+Backtab moves one step back in the tab order to the transfer button. That only works
    // because the focus survived the redraw.
    QCOMPARE(QApplication::focusWidget()->objectName(), u"add:transfer"_qs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(till.cart().payments.size(), std::size_t(3));
    QCOMPARE(till.cart().payments[2]->method, u"transfer"_qs);
}

void PayScreenTest::typedAmountsStayAsTyped() {
    PayPage p;
    QVERIFY(p.open());
    PayTill& till = p.till;
    auto* amount = till.findAs<QLineEdit>(u"paymentAmount:0"_qs);
    // Cash amounts are AffixField inputs that show the currency sign as a prefix.
    QCOMPARE(qobject_cast<AffixField*>(amount)->prefix(), u"₦"_qs);
    amount->selectAll();
    QTest::keyClicks(amount, u"1500."_qs);
    // The row is drawn again on every key, but the text stays as typed (the point included).
    QCOMPARE(till.findAs<QLineEdit>(u"paymentAmount:0"_qs), amount);
    QCOMPARE(amount->text(), u"1500."_qs);
    // "1500." is read as 1500, and against the 1200 total that gives 300 change.
    QCOMPARE(till.cart().payments[0]->amount, 1500.0);
    QCOMPARE(till.textOf(u"balanceLabel"_qs), u"Change to give"_qs);
    QCOMPARE(till.textOf(u"balanceValue"_qs), u"₦300.00"_qs);
    // The letter and the minus sign are dropped and only the digit 5 gets through, so the field
    // reads "1500.5".
    QTest::keyClicks(amount, u"a-5"_qs);  // only digits and the point get in
    QCOMPARE(amount->text(), u"1500.5"_qs);
}

void PayScreenTest::pointsRowShowsItsMoney() {
    PayPage p([](JsonObject& json) {
        ricePrice600(json);
        // A point is worth 0.5 of the currency in this till.
        json["business"].as_object()["loyalty"].as_object()["point_value"] = 0.5;
    });
    QVERIFY(p.open());
    PayTill& till = p.till;
    till.change([](Cart& c) { c.setCustomer(c.catalog->customerById(7)); });
    // A single cash payment of 0 leaves the whole total free for the points row added next.
    setPayments(till, u"cash:0"_qs);
    QVERIFY(till.press(u"add:points"_qs));
    QCOMPARE(till.textOf(u"paymentMethod:1"_qs), u"Loyalty points"_qs);
    auto* points = qobject_cast<AffixField*>(till.find(u"paymentAmount:1"_qs));
    QVERIFY(points);
    QCOMPARE(points->prefix(), QString());
    points->selectAll();
    // Points fields take whole numbers only. The dot is filtered out, so "12.5" becomes "125".
    QTest::keyClicks(points, u"12.5"_qs);  // no point in a points field
    QCOMPARE(points->text(), u"125"_qs);
    points->selectAll();
    QTest::keyClicks(points, u"12"_qs);
    // The points row stores a count of points, not money.
    QCOMPARE(till.cart().payments[1]->points, qint64(12));
    // 12 points at 0.5 each is 6.00, which the row shows beside the field.
    QCOMPARE(till.textOf(u"pointsValue:1"_qs), u"= ₦6.00"_qs);
}

void PayScreenTest::quickCashAmounts() {
    PayPage p;
    QVERIFY(p.open());
    PayTill& till = p.till;
    const Money money(u"₦"_qs);
    // The quick buttons start at the exact total of 1200 and run up through rounder notes to
    // 10000. The object name holds the plain amount and the label holds the compact money form.
    for (const double amount : {1200.0, 1500.0, 2000.0, 5000.0, 10000.0})
        QCOMPARE(till.textOf(u"quick:0:"_qs + money::formatQuantity(amount)), money.compact(amount));
    // There is no quick button past 10000 for a 1200 total.
    QVERIFY(!till.find(u"quick:0:20000"_qs));
    QVERIFY(till.press(u"quick:0:5000"_qs));
    QCOMPARE(till.textOf(u"paymentAmount:0"_qs), u"5000"_qs);
    QCOMPARE(till.cart().payments[0]->amount, 5000.0);
    // The quick 5000 replaces the first row's amount, so the change is 5000 - 1200 = 3800.
    QCOMPARE(till.textOf(u"balanceValue"_qs), u"₦3,800.00"_qs);
}

void PayScreenTest::paidIntoOnlyWithTwoAccounts() {
    PayPage p([](JsonObject& json) {
        ricePrice600(json);
        // Card payments get a single account with id 21, while the transfer accounts stay as the
        // catalogue defines them.
        json["payment_accounts"].as_object()["card"] = boost::json::array{boost::json::object{{"id", 21}, {"name", "POS 1"}}};
    });
    QVERIFY(p.open());
    PayTill& till = p.till;
    // An empty spec clears the payments, so the card and transfer rows become rows 0 and 1.
    setPayments(till, QString());
    QVERIFY(till.press(u"add:card"_qs));
    QVERIFY(till.press(u"add:transfer"_qs));
    // With only one card account, that account is set on the payment without asking, and no
    // selector is shown.
    QCOMPARE(till.cart().payments[0]->moneyAccountId, std::optional<qint64>(21));
    QVERIFY(!till.shows(u"paidInto:0"_qs));
    auto* into = till.findAs<QComboBox>(u"paidInto:1"_qs);
    QVERIFY(into && into->isVisibleTo(till.window.get()));
    // The transfer method has two accounts here, so the selector appears and starts on the first
    // one.
    QCOMPARE(into->currentText(), u"Bank A"_qs);
    QCOMPARE(into->count(), 2);
    into->setCurrentIndex(1);
    // QComboBox emits activated() only on user interaction, not on setCurrentIndex(), so the test
    // emits it by hand to reach the page's handler.
    emit into->activated(1);
    QCOMPARE(till.cart().payments[1]->moneyAccountId, std::optional<qint64>(13));

    auto* reference = till.findAs<QLineEdit>(u"paymentReference:1"_qs);
    QTest::keyClicks(reference, u" TRX-9"_qs);
    // The reference goes into the cart exactly as typed, leading space included.
    QCOMPARE(till.cart().payments[1]->reference, u" TRX-9"_qs);
}

void PayScreenTest::removingEveryPayment() {
    PayPage p;
    QVERIFY(p.open());
    PayTill& till = p.till;
    // A payment of 150 against a 1200 total keeps the error line visible.
    setPayments(till, u"cash:100,card:50"_qs);
    QVERIFY(till.shows(u"payError"_qs));
    // Removing row 0 shifts the card payment into the first row. The page relabels that row
    // instead of leaving the cash layout behind.
    QVERIFY(till.press(u"removePayment:0"_qs));
    QCOMPARE(till.cart().payments.size(), std::size_t(1));
    QCOMPARE(till.cart().payments[0]->method, u"card"_qs);
    QCOMPARE(till.textOf(u"paymentMethod:0"_qs), u"POS / Card"_qs);  // the first row now shows the card
    QCOMPARE(till.textOf(u"paymentAmount:0"_qs), u"50"_qs);
    QVERIFY(till.press(u"removePayment:0"_qs));
    // Removed rows are deleted later, and until the deferred deletions run, find() could still see
    // them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(till.cart().payments.empty());
    QVERIFY(!till.find(u"paymentAmount:0"_qs));
    // With no payments at all there is no error sentence, but completion is still off and the
    // balance still reads "Still to pay".
    QVERIFY(!till.shows(u"payError"_qs));
    QVERIFY(!till.findAs<QPushButton>(u"completeSale"_qs)->isEnabled());
    QCOMPARE(till.textOf(u"balanceLabel"_qs), u"Still to pay"_qs);
}

void PayScreenTest::dueDate() {
    PayPage p;
    QVERIFY(p.open());
    PayTill& till = p.till;
    till.change([](Cart& c) { c.setCustomer(c.catalog->customerById(7)); });
    // A customer with only 100 paid puts the sale on credit, which brings in the due-date control.
    setPayments(till, u"cash:100"_qs);
    QCOMPARE(till.textOf(u"dueDateText"_qs), u"Not set"_qs);
    QVERIFY(till.press(u"dueDate"_qs));
    till.settle();
    auto* calendar = till.findAs<QCalendarWidget>(u"dateChoice"_qs);
    QVERIFY(calendar);
    const QDate today = till.clock.now().date();
    // The date picker opens a week ahead and only allows days from today up to 365 days away.
    QCOMPARE(calendar->selectedDate(), today.addDays(7));
    QCOMPARE(calendar->minimumDate(), today);
    QCOMPARE(calendar->maximumDate(), today.addDays(365));
    calendar->setSelectedDate(today.addDays(30));
    QVERIFY(till.press(u"dateOk"_qs));
    till.settle();
    QCOMPARE(till.cart().dueDate, std::optional<QDate>(today.addDays(30)));
    // The chosen day shows in day, short month, year form, read from the test clock.
    QCOMPARE(till.textOf(u"dueDateText"_qs), u"13 Apr 2026"_qs);

    // Closing the choice without a day changes nothing.
    QVERIFY(till.press(u"dueDate"_qs));
    till.settle();
    // Cancelling leaves the 30-day due date in place.
    QVERIFY(till.press(u"dateCancel"_qs));
    till.settle();
    QCOMPARE(till.cart().dueDate, std::optional<QDate>(today.addDays(30)));
}

void PayScreenTest::backDating() {
    PayPage p;
    QVERIFY(p.open());
    PayTill& till = p.till;
    const QDateTime now = till.clock.now();  // 14 Mar 2026, 9:30
    // While the sale carries no back-dated moment, there is no "use now" button.
    QCOMPARE(till.textOf(u"saleDateText"_qs), u"Now (tap to back-date this sale)"_qs);
    QVERIFY(!till.find(u"useNow"_qs));

    // A day and a time earlier than now.
    QVERIFY(till.press(u"saleDate"_qs));
    till.settle();
    auto* calendar = till.findAs<QCalendarWidget>(u"dateChoice"_qs);
    QVERIFY(calendar);
    // Back-dating opens on yesterday and allows no day after today.
    QCOMPARE(calendar->selectedDate(), now.date().addDays(-1));
    QCOMPARE(calendar->maximumDate(), now.date());
    QVERIFY(till.press(u"dateOk"_qs));
    till.settle();
    auto* time = till.findAs<QTimeEdit>(u"timeChoice"_qs);
    QVERIFY(time);
    // The time step starts at the clock's current time of day.
    QCOMPARE(time->time(), QTime(9, 30));
    time->setTime(QTime(16, 5));
    QVERIFY(till.press(u"timeOk"_qs));
    till.settle();
    // The chosen day and time are joined into the cart's sold-at moment.
    QCOMPARE(till.cart().soldAt, std::optional<QDateTime>(QDateTime(QDate(2026, 3, 13), QTime(16, 5))));
    QCOMPARE(till.textOf(u"saleDateText"_qs), u"13 Mar 2026, 4:05 PM"_qs);

    // Today at a later hour becomes the moment of the tap.
    const QDateTime tapped = till.clock.now();
    QVERIFY(till.press(u"saleDate"_qs));
    till.settle();
    calendar = till.findAs<QCalendarWidget>(u"dateChoice"_qs);
    // A second back-dating opens on the day already set rather than on yesterday.
    QCOMPARE(calendar->selectedDate(), QDate(2026, 3, 13));  // opens on the day set
    calendar->setSelectedDate(now.date());
    QVERIFY(till.press(u"dateOk"_qs));
    till.settle();
    time = till.findAs<QTimeEdit>(u"timeChoice"_qs);
    // The time step also starts from the time already set.
    QCOMPARE(time->time(), QTime(16, 5));
    time->setTime(QTime(23, 59));
    QVERIFY(till.press(u"timeOk"_qs));
    till.settle();
    // 23:59 today lies after the clock, so the stored moment becomes the clock reading taken just
    // before the tap.
    QCOMPARE(till.cart().soldAt, std::optional<QDateTime>(tapped));

    // Closing the time choice without a time changes nothing.
    QVERIFY(till.press(u"saleDate"_qs));
    till.settle();
    // The date is confirmed here, so only the time step is cancelled.
    QVERIFY(till.press(u"dateOk"_qs));
    till.settle();
    QVERIFY(till.press(u"timeCancel"_qs));
    till.settle();
    QCOMPARE(till.cart().soldAt, std::optional<QDateTime>(tapped));

    // "Use now" clears the sold-at moment, and the label goes back to its default text.
    QVERIFY(till.press(u"useNow"_qs));
    QCOMPARE(till.cart().soldAt, std::optional<QDateTime>());
    QCOMPARE(till.textOf(u"saleDateText"_qs), u"Now (tap to back-date this sale)"_qs);
}

void PayScreenTest::noteGoesIntoTheCart() {
    PayPage p;
    QVERIFY(p.open());
    PayTill& till = p.till;
    auto* note = qobject_cast<kit::ui::GrowingTextInput*>(till.find(u"saleNote"_qs));
    QVERIFY(note);
    // The note accepts at most 500 characters.
    QCOMPARE(note->maxLength(), 500);
    const qint64 revision = till.state().revision;
    QTest::keyClicks(note->editor(), u"Deliver by 5"_qs);
    QCOMPARE(till.cart().notes, u"Deliver by 5"_qs);
    // The note is written straight into the cart instead of going through pos().change, so the
    // state's revision counter does not move.
    QCOMPARE(till.state().revision, revision);  // no change ran for it

    // A screen reader finds the box that takes the typing by its name, and writes into it.
    QAccessibleInterface* box = kit_test::findAccessible(till.window.get(), QAccessible::EditableText, u"Note on the sale (optional)"_qs);
    QVERIFY(box);
    QCOMPARE(box->object(), note->editor());
    QVERIFY(box->editableTextInterface());
    // The insertion point is the length of the existing text, so " pm" lands at the end.
    box->editableTextInterface()->insertText(int(u"Deliver by 5"_qs.size()), u" pm"_qs);
    QCOMPARE(till.cart().notes, u"Deliver by 5 pm"_qs);
}

void PayScreenTest::approvalBeforeCompletion() {
    PayPage p;
    QVERIFY(p.open());
    PayTill& till = p.till;
    // A 20% sale discount is above this cashier's 10% limit.
    till.change([](Cart& c) { c.setSaleDiscount(QStringLiteral("percent"), 20); });
    till.change([](Cart& c) { c.startPayment(); });
    QCOMPARE(till.textOf(u"approvalNoteText"_qs),
             u"The 20% discount is above your 10% limit. A manager signs in to approve it when you complete the sale."_qs);
    QVERIFY(!till.shows(u"payError"_qs));
    // An approval that is still needed does not block completion. It is asked for when the sale is
    // completed.
    QVERIFY(till.findAs<QPushButton>(u"completeSale"_qs)->isEnabled());

    // Cancelled: nothing is sent and the page stays as it was.
    QVERIFY(till.press(u"completeSale"_qs));
    till.settle();
    QVERIFY(till.find(u"approvalCancel"_qs));
    QVERIFY(till.press(u"approvalCancel"_qs));
    till.settle();
    // Cancelling the manager sign-in sends no sale.
    QCOMPARE(till.service.count("POST", u"pos/sales"_qs), 0);
    QCOMPARE(till.host->top(), p.page.data());
    QVERIFY(till.findAs<QPushButton>(u"completeSale"_qs)->isEnabled());

    // Approved: straight on to the sale.
    till.service.on("POST", u"pos/discount-approval"_qs, Answer::json(200, JsonObject{{"token", "appr-1"}}));
    till.service.on("POST", u"pos/sales"_qs, Answer::json(201, JsonObject{{"sale", pos_pay_test::saleJson(u"sale.json"_qs)}}));
    QVERIFY(till.press(u"completeSale"_qs));
    till.settle();
    QTest::keyClicks(till.findAs<QLineEdit>(u"managerLogin"_qs), u"boss@shop.ng"_qs);
    QTest::keyClicks(till.findAs<QLineEdit>(u"managerPassword"_qs), u"pw"_qs);
    QVERIFY(till.press(u"approvalApprove"_qs));
    // waitFor keeps the event loop turning until the after-sale page replaces the payment page.
    QVERIFY(till.waitFor([&] { return qobject_cast<ReceiptScreen*>(till.host->top()) != nullptr; }));
    QCOMPARE(till.service.count("POST", u"pos/sales"_qs), 1);
    // The last request recorded is the sale, and its body carries the approval token as
    // "discount_approval".
    QCOMPARE(till.service.last().jsonObject().at("discount_approval"), boost::json::value("appr-1"));
}

void PayScreenTest::completion_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("needsReview");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("statusStart");
    QTest::addColumn<QByteArray>("unread");  // an answer that cannot be read; empty: the sale's
    // Each row names the answer status, whether the sale is flagged for review, whether it ends up
    // queued offline, and how the status line on the after-sale page begins.
    QTest::newRow("online") << 201 << false << false << u"Receipt R-000123 saved."_qs << QByteArray();
    QTest::newRow("online, flagged") << 201 << true << false << u"Receipt R-000123 saved. It has been flagged"_qs << QByteArray();
    // A 5xx answer counts as no connection. The sale is queued, and its offline number starts with
    // "OFF-".
    QTest::newRow("server error queues it") << 503 << false << true << u"No connection: saved on this computer as OFF-"_qs << QByteArray();
    // The service took it: it stays queued under its UUID, which the service keeps once, and the
    // receipt shows the sale's own reference, as the service knows it (no offline number).
    const QString unread = u"The server's answer could not be read: saved on this computer as "_qs;
    // These rows answer with success codes, but the body holds no readable sale object, so the
    // sale is queued as if offline.
    QTest::newRow("an answer without the sale") << 201 << false << true << unread << QByteArray(R"({"needs_review":false})");
    QTest::newRow("a sale that is not an object") << 201 << false << true << unread << QByteArray(R"({"sale":"R-1"})");
    QTest::newRow("an answer that is not JSON") << 200 << false << true << unread << QByteArray("<html>Saved</html>");
}

void PayScreenTest::completion() {
    QFETCH(int, status);
    QFETCH(bool, needsReview);
    QFETCH(bool, offline);
    QFETCH(QString, statusStart);
    QFETCH(QByteArray, unread);
    PayPage p;
    QVERIFY(p.open());
    PayTill& till = p.till;
    // The cart's uuid is read before completion, because completing replaces the cart with a new
    // sale.
    const QString uuid = till.cart().uuid;
    JsonObject answer{{"sale", pos_pay_test::saleJson(u"sale.json"_qs)}, {"needs_review", needsReview}};
    // For a 5xx status the body becomes a plain message with no sale in it.
    if (status >= 500) answer = JsonObject{{"message", "Down for maintenance."}};
    till.service.on("POST", u"pos/sales"_qs,
                    unread.isEmpty() ? Answer::json(status, answer) : Answer::raw(status, unread, "application/json"));
    QVERIFY(till.press(u"completeSale"_qs));
    QVERIFY(till.waitFor([&] { return qobject_cast<ReceiptScreen*>(till.host->top()) != nullptr; }));
    till.settle();
    auto* receipt = qobject_cast<ReceiptScreen*>(till.host->top());
    QCOMPARE(receipt->result().offline, offline);
    QCOMPARE(receipt->result().needsReview, needsReview);
    QVERIFY2(till.textOf(u"status"_qs).startsWith(statusStart), qPrintable(till.textOf(u"status"_qs)));
    if (!unread.isEmpty())
        QVERIFY2(till.textOf(u"status"_qs).startsWith(statusStart + uuid.left(8) + u'.'), qPrintable(till.textOf(u"status"_qs)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The QPointer goes null once the deferred deletion has destroyed the payment page.
    QVERIFY(!p.page);  // replaced, and gone
    // The after-sale page took the payment page's place on the host instead of stacking above it.
    QCOMPARE(till.host->depth(), 2);
    // Only an offline completion leaves one sale in the outbox, and it carries the completed
    // cart's uuid.
    QCOMPARE(till.state().outbox->size(), std::size_t(offline ? 1 : 0));
    if (offline) QCOMPARE(till.state().outbox->front().uuid, uuid);
    QVERIFY(till.cart().uuid != uuid);  // a new sale

    // "New sale" goes back to the till.
    QVERIFY(till.press(u"newSale"_qs));
    till.settle();
    // "New sale" closes the after-sale page and leaves only the shell.
    QCOMPARE(till.host->depth(), 1);
}

void PayScreenTest::refusedCompletionKeepsTheCart() {
    PayPage p;
    QVERIFY(p.open());
    PayTill& till = p.till;
    const QString uuid = till.cart().uuid;
    // A 422 is a refusal. Its message is shown as it stands, and nothing is queued.
    till.service.on("POST", u"pos/sales"_qs, Answer::json(422, JsonObject{{"message", "Rice 5kg: only 1 left."}}));
    QVERIFY(till.press(u"completeSale"_qs));
    QVERIFY(till.waitFor([&] { return till.shows(u"payError"_qs); }));
    QCOMPARE(till.textOf(u"payError"_qs), u"Rice 5kg: only 1 left."_qs);
    QCOMPARE(till.host->top(), p.page.data());
    QCOMPARE(till.cart().uuid, uuid);
    // The refused sale keeps its one payment row, along with the cart and the page.
    QCOMPARE(till.cart().payments.size(), std::size_t(1));
    QVERIFY(till.state().outbox->empty());
    QVERIFY(till.findAs<QPushButton>(u"completeSale"_qs)->isEnabled());

    // The next change replaces the sentence with its own answer (none).
    QVERIFY(till.press(u"quick:0:1500"_qs));
    // The quick button runs a cart change, and that change replaces the refusal sentence. A valid
    // payment leaves no error at all.
    QVERIFY(!till.shows(u"payError"_qs));
}

void PayScreenTest::offlineNoteAndNoPoints() {
    PayPage p;
    QVERIFY(p.open());
    PayTill& till = p.till;
    QVERIFY(!till.shows(u"offlineNote"_qs));
    // A sale that could not reach the service leaves the till offline.
    till.service.on("POST", u"pos/sales"_qs, Answer::json(500, JsonObject{}));
    QVERIFY(till.press(u"completeSale"_qs));
    QVERIFY(till.waitFor([&] { return qobject_cast<ReceiptScreen*>(till.host->top()) != nullptr; }));
    QVERIFY(!till.state().online);
    QVERIFY(till.press(u"newSale"_qs));
    till.settle();

    till.add(101, 2);
    till.change([](Cart& c) {
        c.setCustomer(c.catalog->customerById(7));
        c.startPayment();
    });
    // A second payment page is built after the till has gone offline, so it reads the offline
    // state when it is created.
    auto* page = new PayScreen(*till.container);
    till.openFullScreen(page);
    QCOMPARE(till.textOf(u"offlineNoteText"_qs),
             u"You're offline. The sale is saved on this computer and uploads by itself when the internet is back."_qs);
    // Points are not offered while offline, even with a customer set.
    QVERIFY(!till.find(u"add:points"_qs));
    QVERIFY(till.findAs<QPushButton>(u"completeSale"_qs)->isEnabled());
    QVERIFY(till.press(u"completeSale"_qs));
    QVERIFY(till.waitFor([&] { return qobject_cast<ReceiptScreen*>(till.host->top()) != nullptr; }));
    // The first queued sale is still in the outbox, and the offline sale adds a second.
    QCOMPARE(till.state().outbox->size(), std::size_t(2));
}

void PayScreenTest::busyWhileSaving() {
    PayPage p;
    QVERIFY(p.open());
    PayTill& till = p.till;
    auto hold = kit_test::Hold::make();
    // The hold keeps the fake answer back until release(), so the test can look at the page while
    // the request is in flight.
    till.service.on("POST", u"pos/sales"_qs, Answer::json(201, JsonObject{{"sale", pos_pay_test::saleJson(u"sale.json"_qs)}}).heldBy(hold));
    auto* complete = till.findAs<QPushButton>(u"completeSale"_qs);
    QVERIFY(till.press(u"completeSale"_qs));
    QVERIFY(till.waitFor([&] { return till.state().busy; }));
    // While busy, the button shows "Saving…" and is disabled.
    QCOMPARE(complete->text(), u"Saving…"_qs);
    QVERIFY(!complete->isEnabled());
    // waitForRequest() returns once the held request has reached the fake service.
    QVERIFY(hold->waitForRequest());
    till.press(u"completeSale"_qs);  // a second press while saving does nothing
    hold->release();
    QVERIFY(till.waitFor([&] { return qobject_cast<ReceiptScreen*>(till.host->top()) != nullptr; }));
    QVERIFY(till.waitForAnswers());
    // Only one sale was sent, because the press made during saving was ignored.
    QCOMPARE(till.service.count("POST", u"pos/sales"_qs), 1);
}

// Completion fails for another reason than a refusal: the page says so, the cart stays, and the
// next press sends the same sale, which the service keeps once. A full disk does not stop the sale
// from going to the service; not taken there, it may still have been (an earlier try of the request).
void PayScreenTest::failuresAtCompletionKeepTheCart_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<QString>("said");
    // The only row pairs a full disk with a 503 and an empty JSON body, and expects the "may not
    // have been recorded" sentence.
    QTest::newRow("a full disk, and the service fails") << 503 << QByteArray("{}") << true
                                                        << u"This sale may not have been recorded: the service did not take it "_qs;
}

void PayScreenTest::failuresAtCompletionKeepTheCart() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, diskFull);
    QFETCH(QString, said);
    PayPage p;
    QVERIFY(p.open());
    PayTill& till = p.till;
    const QString uuid = till.cart().uuid;
    // The lines are copied so the cart can be compared after the failure.
    const auto lines = till.cart().lines;
    till.service.on("POST", u"pos/sales"_qs, Answer::raw(status, body, "application/json"));
    {
        // Room for the offline counter, none for the outbox.
        std::optional<kit_test::FileSizeLimit> full;
        // The size limit lives inside the braces, so it is lifted before the second attempt.
        if (diskFull) full.emplace(200);
        QVERIFY(till.press(u"completeSale"_qs));
        // The wait ends only once the error is showing and the busy flag is down, so the press is
        // finished.
        QVERIFY(till.waitFor([&] { return till.shows(u"payError"_qs) && !till.state().busy; }));
    }
    QVERIFY2(till.textOf(u"payError"_qs).startsWith(said), qPrintable(till.textOf(u"payError"_qs)));
    // The error sentence also carries the system's "File too large" text from the failed write.
    if (diskFull) QVERIFY2(till.textOf(u"payError"_qs).contains(u"File too large"_qs), qPrintable(till.textOf(u"payError"_qs)));
    QCOMPARE(till.host->top(), p.page.data());
    QCOMPARE(till.cart().uuid, uuid);
    QCOMPARE(till.cart().lines, lines);
    QVERIFY(till.state().outbox->empty());
    // The outbox is also read from the store on disk, so nothing was written there either.
    QVERIFY(kit_test::await(till.store->readOutbox()).empty());
    QVERIFY(till.findAs<QPushButton>(u"completeSale"_qs)->isEnabled());

    // The failing answer is removed before the success answer is added, so the next post gets the
    // 201.
    till.service.clear("POST", u"pos/sales"_qs);
    till.service.on("POST", u"pos/sales"_qs, Answer::json(201, JsonObject{{"sale", pos_pay_test::saleJson(u"sale.json"_qs)}}));
    QVERIFY(till.press(u"completeSale"_qs));
    QVERIFY(till.waitFor([&] { return qobject_cast<ReceiptScreen*>(till.host->top()) != nullptr; }));
    const auto posts = till.service.requests("POST", u"pos/sales"_qs);
    // Two presses sent two posts carrying the same uuid. That uuid is the key the service uses to
    // keep the sale once.
    QCOMPARE(posts.size(), 2);  // both presses sent the same sale
    for (const auto& post : posts) QCOMPARE(post.jsonObject().at("uuid"), boost::json::value(uuid.toStdString()));
}

// While the sale saves, nothing on the page can change its cart, going back included, and the
// till refuses a change made elsewhere with a sentence.
void PayScreenTest::theCartIsFrozenWhileTheSaleSaves() {
    PayPage p;
    QVERIFY(p.open());
    PayTill& till = p.till;
    auto hold = kit_test::Hold::make();
    till.service.on("POST", u"pos/sales"_qs,
                    Answer::json(201, JsonObject{{"sale", pos_pay_test::saleJson(u"sale.json"_qs)}}).heldBy(hold));
    // The back button of the page's top bar is usable before saving starts.
    QToolButton* back = p.page->findChild<PageTopBar*>()->backButton();
    QVERIFY(back->isVisible() && back->isEnabled());
    QVERIFY(till.press(u"completeSale"_qs));
    QVERIFY(hold->waitForRequest());
    QVERIFY(till.state().busy);
    QVERIFY(!back->isEnabled());
    // Each of these controls would change the cart, and all of them are disabled while the sale
    // saves.
    for (const char* name : {"add:card", "quick:0:1500", "paymentAmount:0", "removePayment:0", "saleNote"}) {
        QWidget* control = till.find(QString::fromLatin1(name));
        QVERIFY2(control, name);
        QVERIFY2(!control->isEnabled(), name);
    }
    const auto before = till.cart().lines;
    // A change from outside the page goes through the controller and comes back as a refusal
    // sentence, while the lines stay as they were.
    const std::optional<QString> refused = till.pos().change([](Cart& c) { c.add(*c.catalog->product(102), u"base"_qs); });
    QCOMPARE(refused, std::optional<QString>(u"This sale is being completed. Wait for it to finish."_qs));
    QCOMPARE(till.cart().lines, before);
    hold->release();
    QVERIFY(till.waitFor([&] { return qobject_cast<ReceiptScreen*>(till.host->top()) != nullptr; }));
}

// The page is left while the sale saves (by another way than its disabled back button): the
// after-sale page still shows when the answer comes, so the change to give is not missed.
void PayScreenTest::leavingWhileSavingStillShowsTheReceipt() {
    PayPage p;
    QVERIFY(p.open());
    PayTill& till = p.till;
    auto hold = kit_test::Hold::make();
    till.service.on("POST", u"pos/sales"_qs,
                    Answer::json(201, JsonObject{{"sale", pos_pay_test::saleJson(u"sale.json"_qs)}}).heldBy(hold));
    const QString uuid = till.cart().uuid;
    QVERIFY(till.press(u"completeSale"_qs));
    QVERIFY(hold->waitForRequest());
    // The back button is disabled during saving, so the page is closed on the host directly.
    till.host->closePage(p.page);
    till.settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!p.page);
    // Only the shell is left on the host while the answer is still held.
    QCOMPARE(till.host->depth(), 1);
    hold->release();
    QVERIFY(till.waitFor([&] { return qobject_cast<ReceiptScreen*>(till.host->top()) != nullptr; }));
    auto* receipt = qobject_cast<ReceiptScreen*>(till.host->top());
    QVERIFY(!receipt->result().offline);
    // Once the answer arrives, the cart is a new, empty sale, even though the payment page no
    // longer exists.
    QVERIFY(till.cart().uuid != uuid);
    QVERIFY(till.cart().isEmpty());
}

void PayScreenTest::snapshots_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Each row draws the page in one theme. The first snapshot is a cash sale, and the second adds a
// customer, a 20% discount and a partial payment.
void PayScreenTest::snapshots() {
    QFETCH(bool, dark);
    pos_pay_test::applyPayTheme(dark);
    const QString suffix = dark ? u"_dark"_qs : u"_light"_qs;
    {
        PayPage p;
        QVERIFY(p.open());
        PayTill& till = p.till;
        QVERIFY(till.find(u"completeSale"_qs));
        // Without a discount above the limit, the page has no approval note.
        QVERIFY(!till.find(u"approvalNote"_qs));
        QVERIFY(!kit_test::snapshot(till.window.get(), {1000, 900}, u"pay_full"_qs + suffix).isEmpty());
        till.change([](Cart& c) {
            c.setCustomer(c.catalog->customerById(7));
            c.setSaleDiscount(QStringLiteral("percent"), 20);
        });
        // 300 paid in total leaves part of the sale on credit, so the credit figures show in the
        // second snapshot.
        setPayments(till, u"cash:200,transfer:100"_qs);
        QCoreApplication::processEvents();
        QVERIFY(till.find(u"approvalNote"_qs));
        QVERIFY(!kit_test::snapshot(till.window.get(), {1000, 1300}, u"pay_credit_approval"_qs + suffix).isEmpty());
    }
    // The light theme is restored so later cases do not inherit the dark one.
    pos_pay_test::applyPayTheme(false);
}

MOXA_TEST(PayScreenTest);
#include "tst_pay_screen.moc"
