/*
 * Exercises the point-of-sale Cart against the fixture's sample catalogue: adding and merging
 * lines, the stock rule, quantity rounding, serial-number lines, unit and price changes, discounts
 * and manager approval, payments of each method, the ordered problems that block a sale, the sale
 * body and the held-cart form read back with fromHeld. A broken rule surfaces as a CartProblem
 * exception whose sentence the tests compare. Several tests also check that the partial change
 * made before the throw stays in the cart. Golden tests compare written JSON byte for byte with
 * stored files, with a fake clock holding the time still. Each slot builds its own Cart, so no
 * test depends on another's state.
 */
#include "app/pos/cart.h"
#include "fake_clock.h"
#include "kit/json/read.h"
#include "pos_fixture.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QTest>

using pos_test::object;

// Qt Test runs each private slot as a test function, and a slot with a _data twin runs once per
// row that twin adds.
class CartTest : public QObject {
    Q_OBJECT
private slots:
    void newCart();
    void addingMergesOnlyTheSameUnit();
    void stockRuleOnAdd();
    void setQuantityRounds_data();
    void setQuantityRounds();
    void setQuantityLowersToTheStock_data();
    void setQuantityLowersToTheStock();
    void lowersCountingTheOtherLines();
    void nothingLeftRemovesTheLine();
    void serialNumberLines();
    void changeUnit();
    void setPrice();
    void discountsNeedTheRightAndClearTheApproval();
    void customerChangeReprices();
    void paymentFigures();
    void storeCredit_data();
    void storeCredit();
    void problemSentencesInOrder();
    void approvalPercent_data();
    void approvalPercent();
    void pointsPayments();
    void pointsWhenLoyaltyIsOff();
    void otherPayments();
    void quickCash_data();
    void quickCash();
    void goldenSaleBody();
    void saleBodyDetails();
    void soldAtIsNowWithoutTheBackdateRight();
    void goldenHeldCartAndRoundTrip();
    void fromHeldRules();
    void fromHeldFailures_data();
    void fromHeldFailures();
};

namespace {

// Runs a cart change and returns the message of the CartProblem it throws, or an empty QString
// when it throws none. Other exceptions are not caught, and a test that expects no problem
// compares against QString().
QString problemOf(const std::function<void()>& change) {
    try {
        change();
    } catch (const CartProblem& p) {
        return p.message();
    }
    return QString();
}

// Builds the fixture catalogue with one value replaced, parsed from json. The path names either a
// product field by array index (not by id), a business or cashier field, or a top-level key. For
// example, "product:0:stock" with "null" clears the stock of the first product, rice (id 101), so
// rice adds meet no stock rule.
std::shared_ptr<Catalog> catalogWith(const char* path, const char* json) {
    return pos_test::catalog([&](boost::json::object& answer) {
        // path: "product:<index>:<key>" or a top-level key
        const QString p = QString::fromLatin1(path);
        const auto v = kit::json::parse(json);
        if (p.startsWith(u"product:")) {
            const auto parts = p.split(u':');
            answer["products"].as_array()[size_t(parts[1].toInt())].as_object()[parts[2].toStdString()] = v;
        } else if (p.startsWith(u"business:")) {
            // mid(9) drops the nine characters of "business:" to leave the field name; mid(8)
            // below does the same for "cashier:".
            answer["business"].as_object()[p.mid(9).toStdString()] = v;
        } else if (p.startsWith(u"cashier:")) {
            answer["cashier"].as_object()[p.mid(8).toStdString()] = v;
        } else {
            answer[p.toStdString()] = v;
        }
    });
}

// Adds product 103 with the single serial S1 and sets its price, so a one-line cart totals that
// price; tests use it to get a round total such as 1000.
std::shared_ptr<CartLine> phoneLine(Cart& cart, double price) {
    auto line = cart.addSerials(*cart.catalog->product(103), {u"S1"_qs});
    cart.setPrice(line, price);
    return line;
}

// Writes the sale payload as JSON text, so a test can search it for a key and value exactly as
// written.
QString bodyText(const Cart& cart, bool offline, std::optional<QString> reference = std::nullopt) {
    return QString::fromUtf8(kit::json::write(cart.payload(offline, reference)));
}

}  // namespace

// A new cart has a random version-4 UUID: the pattern checks the version digit 4 and a variant
// digit of 8, 9, a or b. Each cart gets a fresh one. It starts at the retail level with no
// customer, discount, approval, due date or sale time and a zero total, and problem(true) reports
// the empty cart.
void CartTest::newCart() {
    Cart cart(pos_test::catalog());
    static const QRegularExpression v4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QVERIFY2(v4.match(cart.uuid).hasMatch(), qPrintable(cart.uuid));
    QVERIFY(Cart(cart.catalog).uuid != cart.uuid);
    QVERIFY(cart.isEmpty());
    QCOMPARE(cart.priceLevel, u"retail"_qs);
    QVERIFY(!cart.customer && !cart.saleDiscountType && !cart.discountApproval && !cart.dueDate && !cart.soldAt);
    QCOMPARE(cart.totals().total, 0.0);
    QCOMPARE(cart.problem(true), std::optional(u"The cart is empty."_qs));
}

// Adding the same product in the same unit raises the existing line by one and returns it, while a
// new unit opens a new line at that unit's price (550 for a carton of 6). An unknown unit key
// falls back to the base unit, and an edited price does not stop the merge. inCart counts in base
// units: 4 pieces plus one carton of 6 gives 10. Two addSerials calls make two lines, bringing the
// count to four.
void CartTest::addingMergesOnlyTheSameUnit() {
    Cart cart(catalogWith("product:0:stock", "null"));
    const auto& rice = *cart.catalog->product(101);
    auto first = cart.add(rice, u"base"_qs);
    QCOMPARE(cart.add(rice, u"base"_qs), first);
    QCOMPARE(first->quantity, 2.0);
    auto carton = cart.add(rice, u"ctn"_qs);
    QVERIFY(carton != first);
    QCOMPARE(carton->price, 550.0);
    QCOMPARE(carton->unit.factor, 6.0);
    QCOMPARE(cart.add(rice, u"unknown"_qs), first);  // an unknown unit is the base unit
    QCOMPARE(first->quantity, 3.0);
    first->priceEdited = true;
    first->price = 1;
    QCOMPARE(cart.add(rice, u"base"_qs), first);  // whatever its price
    QCOMPARE(cart.lines.size(), size_t(2));
    QCOMPARE(cart.inCart(rice), 4.0 + 6.0);

    const auto& phone = *cart.catalog->product(103);
    auto a = cart.addSerials(phone, {u"S1"_qs});
    auto b = cart.addSerials(phone, {u"S2"_qs});
    QVERIFY(a != b);
    QCOMPARE(cart.lines.size(), size_t(4));
}

// Rice has 5 pieces in stock. One carton needs 6, so it is refused before any line is made and the
// cart stays empty. Five base adds merge into one line of 5, and the sixth is refused, leaving
// that line at 5. With allow_negative_stock the same carton add goes through.
void CartTest::stockRuleOnAdd() {
    Cart cart(pos_test::catalog());
    const auto& rice = *cart.catalog->product(101);
    QCOMPARE(problemOf([&] { cart.add(rice, u"ctn"_qs); }), u"Only 5 pcs of Rice 5kg in stock."_qs);
    QVERIFY(cart.isEmpty());
    for (int i = 0; i < 5; ++i) cart.add(rice, u"base"_qs);
    QCOMPARE(problemOf([&] { cart.add(rice, u"base"_qs); }), u"Only 5 pcs of Rice 5kg in stock."_qs);
    QCOMPARE(cart.lines[0]->quantity, 5.0);

    Cart unlimited(catalogWith("business:allow_negative_stock", "true"));
    unlimited.add(*unlimited.catalog->product(101), u"ctn"_qs);
    QCOMPARE(unlimited.lines.size(), size_t(1));
}

// Each row pairs a product with the quantity asked and the quantity setQuantity stores. A product
// that allows decimals rounds to three places, and a whole-number product rounds to an integer
// with halves going away from zero. The last row expects 0.5 for 0.5005, so rounding works on the
// double as stored, with nothing added first.
void CartTest::setQuantityRounds_data() {
    QTest::addColumn<qint64>("product");
    QTest::addColumn<double>("asked");
    QTest::addColumn<double>("quantity");
    QTest::newRow("decimals to 3 places") << qint64(102) << 2.4567 << 2.457;
    QTest::newRow("whole product") << qint64(101) << 2.4567 << 2.0;
    QTest::newRow("whole half away from zero") << qint64(101) << 2.5 << 3.0;
    QTest::newRow("decimals without the nudge") << qint64(102) << 0.5005 << 0.5;
}

void CartTest::setQuantityRounds() {
    QFETCH(qint64, product);
    QFETCH(double, asked);
    QFETCH(double, quantity);
    Cart cart(pos_test::catalog());
    auto line = cart.add(*cart.catalog->product(product), u"base"_qs);
    cart.setQuantity(line, asked);
    QCOMPARE(line->quantity, quantity);
}

// Each row sets a stock, asks for more than it allows and expects the line lowered to what fits,
// with the CartProblem's sentence. A decimal product is cut down to thousandths rather than
// rounded: stock 2.3456 gives 2.345, not 2.346, which would exceed it. The sentence shows the
// stock rounded to three places. A whole product drops to the whole number below a fractional
// stock, 4 for 4.99. The last row fits and expects no sentence.
void CartTest::setQuantityLowersToTheStock_data() {
    QTest::addColumn<qint64>("product");
    QTest::addColumn<QByteArray>("stock");
    QTest::addColumn<double>("asked");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("whole product to the stock") << qint64(101) << QByteArray("5") << 8.0 << 5.0
                                                << u"Only 5 pcs of Rice 5kg in stock."_qs;
    QTest::newRow("decimal product keeps its decimals") << qint64(102) << QByteArray("10.5") << 10.6 << 10.5
                                                        << u"Only 10.5 kg of Sugar in stock."_qs;
    QTest::newRow("decimal product down to thousandths") << qint64(102) << QByteArray("2.3456") << 3.0 << 2.345
                                                         << u"Only 2.346 kg of Sugar in stock."_qs;
    QTest::newRow("whole product with a fractional stock") << qint64(101) << QByteArray("4.99") << 6.0 << 4.0
                                                           << u"Only 4.99 pcs of Rice 5kg in stock."_qs;
    QTest::newRow("fits") << qint64(102) << QByteArray("10.5") << 10.5 << 10.5 << QString();
}

void CartTest::setQuantityLowersToTheStock() {
    QFETCH(qint64, product);
    QFETCH(QByteArray, stock);
    QFETCH(double, asked);
    QFETCH(double, quantity);
    QFETCH(QString, sentence);
    Cart cart(pos_test::catalog());
    auto p = cart.catalog->product(product);
    // The row's stock text is parsed into a double and written onto the catalogue's product, so
    // the add and setQuantity below see it.
    p->stock = kit::json::parse(stock).to_number<double>();
    auto line = cart.add(*p, u"base"_qs);
    QCOMPARE(problemOf([&] { cart.setQuantity(line, asked); }), sentence);
    QCOMPARE(line->quantity, quantity);  // the partial change stays
    QCOMPARE(cart.lines.size(), size_t(1));
}

// The stock rule counts every line of the product in base units. With 20 in stock and 2 cartons
// (12 pieces) in the cart, asking for 10 pieces leaves 8. Asking then for 3 cartons (18 pieces)
// beside those 8 would need 26, so the cartons stay at 2, the most whole cartons that fit in the
// remaining 12.
void CartTest::lowersCountingTheOtherLines() {
    Cart cart(catalogWith("product:0:stock", "20"));
    const auto& rice = *cart.catalog->product(101);
    auto cartons = cart.add(rice, u"ctn"_qs);
    cart.setQuantity(cartons, 2);  // 12 pieces
    auto pieces = cart.add(rice, u"base"_qs);
    QCOMPARE(problemOf([&] { cart.setQuantity(pieces, 10); }), u"Only 20 pcs of Rice 5kg in stock."_qs);
    QCOMPARE(pieces->quantity, 8.0);
    QCOMPARE(problemOf([&] { cart.setQuantity(cartons, 3); }), u"Only 20 pcs of Rice 5kg in stock."_qs);
    QCOMPARE(cartons->quantity, 2.0);  // 12 of the 20 fit beside the 8 pieces
}

// When a line's product has no stock left, setQuantity throws and also removes the line rather
// than keeping it at zero. A negative quantity removes the line with no problem thrown.
void CartTest::nothingLeftRemovesTheLine() {
    Cart cart(pos_test::catalog());
    auto rice = cart.catalog->product(101);
    auto line = cart.add(*rice, u"base"_qs);
    rice->stock = 0;  // sold elsewhere meanwhile
    QCOMPARE(problemOf([&] { cart.setQuantity(line, 2); }), u"Only 0 pcs of Rice 5kg in stock."_qs);
    QVERIFY(cart.isEmpty());

    auto again = cart.add(*cart.catalog->product(102), u"base"_qs);
    cart.setQuantity(again, -1);
    QVERIFY(cart.isEmpty());
}

// A serial-number product cannot be added by unit, and addSerials needs at least one serial. The
// line it makes is whole-number, in the base unit, priced from the catalogue, with one unit per
// serial. setQuantity cannot raise it above its serial count (5 stays 3), can lower it (3 to 2),
// and 0 removes it. With only S2 back in the cart, availableSerials lists the other catalogue
// serials in catalogue order.
void CartTest::serialNumberLines() {
    Cart cart(pos_test::catalog());
    const auto& phone = *cart.catalog->product(103);
    QCOMPARE(problemOf([&] { cart.add(phone, u"base"_qs); }), u"Choose the serial numbers for Phone X."_qs);
    QCOMPARE(problemOf([&] { cart.addSerials(phone, {}); }), u"Choose at least one serial number."_qs);
    auto line = cart.addSerials(phone, {u"S1"_qs, u"S3"_qs, u"S2"_qs});
    QCOMPARE(line->quantity, 3.0);
    QVERIFY(line->unit.isBase());
    QVERIFY(!line->allowDecimals);
    QCOMPARE(line->price, 1000.0);
    // All three catalogue serials sit in the line, so none are left to offer.
    QVERIFY(cart.availableSerials(phone).isEmpty());
    cart.setQuantity(line, 5);
    QCOMPARE(line->quantity, 3.0);
    cart.setQuantity(line, 2);
    QCOMPARE(line->quantity, 2.0);
    cart.setQuantity(line, 0);
    QVERIFY(cart.isEmpty());
    cart.addSerials(phone, {u"S2"_qs});
    QCOMPARE(cart.availableSerials(phone), (QStringList{u"S1"_qs, u"S3"_qs}));
}

// changeUnit keeps the quantity, moves the line to the new unit's price and clears priceEdited. It
// checks stock first: 4 pieces as cartons would be 24 of 20 in stock, so it throws and leaves the
// unit and the edited price as they were. 3 cartons are 18 and pass. A line whose product id is
// not in the catalogue keeps its unit and does not throw.
void CartTest::changeUnit() {
    Cart cart(catalogWith("product:0:stock", "20"));
    const auto& rice = *cart.catalog->product(101);
    auto line = cart.add(rice, u"base"_qs);
    cart.setQuantity(line, 4);
    cart.setPrice(line, 1);
    QCOMPARE(problemOf([&] { cart.changeUnit(line, u"ctn"_qs); }), u"Only 20 pcs of Rice 5kg in stock."_qs);
    QVERIFY(line->unit.isBase());
    QCOMPARE(line->price, 1.0);
    cart.setQuantity(line, 3);
    cart.changeUnit(line, u"ctn"_qs);
    QCOMPARE(line->unit.key, u"ctn"_qs);
    QCOMPARE(line->quantity, 3.0);
    QCOMPARE(line->price, 550.0);
    QVERIFY(!line->priceEdited);

    auto water = cart.add(*cart.catalog->product(104), u"base"_qs);
    water->productId = 999;  // no longer in the catalogue
    cart.changeUnit(water, u"ctn"_qs);
    QVERIFY(water->unit.isBase());
}

// Without the can_change_price right, setPrice throws and the price stays at the catalogue's 50.
// With it, a negative price clamps to 0 and prices round to cents (12.345 becomes 12.35), the line
// is marked edited, and the approval token survives, unlike with the discount setters. A later
// change to the wholesale level keeps the edited price.
void CartTest::setPrice() {
    Cart refused(catalogWith("cashier:can_change_price", "false"));
    auto line = refused.add(*refused.catalog->product(104), u"base"_qs);
    QCOMPARE(problemOf([&] { refused.setPrice(line, 10); }), u"You can't change prices."_qs);
    QCOMPARE(line->price, 50.0);

    Cart cart(pos_test::catalog());
    auto water = cart.add(*cart.catalog->product(104), u"base"_qs);
    cart.discountApproval = u"token"_qs;
    cart.setPrice(water, -5);
    QCOMPARE(water->price, 0.0);
    cart.setPrice(water, 12.345);
    QCOMPARE(water->price, 12.35);
    QVERIFY(water->priceEdited);
    QCOMPARE(cart.discountApproval, std::optional(u"token"_qs));
    cart.setPriceLevel(u"wholesale"_qs);
    QCOMPARE(water->price, 12.35);
}

// Both discount setters need the can_discount right and throw before changing anything. Any
// discount change drops the manager approval, so the new discount must be approved again. A value
// of 0 or below clears the discount type and sets the value to 0.
void CartTest::discountsNeedTheRightAndClearTheApproval() {
    Cart refused(catalogWith("cashier:can_discount", "false"));
    auto line = refused.add(*refused.catalog->product(104), u"base"_qs);
    QCOMPARE(problemOf([&] { refused.setLineDiscount(line, u"percent"_qs, 5); }), u"You can't give discounts."_qs);
    QCOMPARE(problemOf([&] { refused.setSaleDiscount(u"amount"_qs, 5); }), u"You can't give discounts."_qs);
    QVERIFY(!line->discountType && !refused.saleDiscountType);

    Cart cart(pos_test::catalog());
    auto water = cart.add(*cart.catalog->product(104), u"base"_qs);
    cart.discountApproval = u"token"_qs;
    cart.setSaleDiscount(u"percent"_qs, 5);
    QCOMPARE(cart.saleDiscountType, std::optional(u"percent"_qs));
    QCOMPARE(cart.saleDiscountValue, 5.0);
    QVERIFY(!cart.discountApproval);
    cart.discountApproval = u"token"_qs;
    cart.setSaleDiscount(u"percent"_qs, 0);
    QVERIFY(!cart.saleDiscountType);
    QCOMPARE(cart.saleDiscountValue, 0.0);
    QVERIFY(!cart.discountApproval);
    cart.discountApproval = u"token"_qs;
    cart.setLineDiscount(water, u"amount"_qs, 3);
    QCOMPARE(water->discountType, std::optional(u"amount"_qs));
    QVERIFY(!cart.discountApproval);
    cart.setLineDiscount(water, u"amount"_qs, -1);
    QVERIFY(!water->discountType);
    QCOMPARE(water->discountValue, 0.0);
}

// Setting a customer reprices lines that were not edited: the first customer's special price on
// water is 40 against 50 retail. Clearing the customer restores 50, leaves the edited 7 alone and
// empties the payments, here a single points row.
void CartTest::customerChangeReprices() {
    Cart cart(pos_test::catalog());
    const auto ada = cart.catalog->customers[0];
    auto special = cart.add(*cart.catalog->product(104), u"base"_qs);
    auto edited = cart.add(*cart.catalog->product(102), u"base"_qs);
    cart.setPrice(edited, 7);
    cart.setCustomer(ada);
    QCOMPARE(special->price, 40.0);
    cart.addPayment(u"points"_qs);
    QCOMPARE(cart.payments.size(), size_t(1));
    cart.setCustomer(nullptr);
    QCOMPARE(special->price, 50.0);
    QCOMPARE(edited->price, 7.0);
    QVERIFY(cart.payments.empty());
}

// addPayment prefills the unpaid rest, 1000 here. remaining is the total less what is paid (1000 −
// 1500 = −500). Cash overpaid by 500 gives 500 change, while a card overpaid by the same gives 0
// and a problem. Later, 10 left unpaid passes once a customer is chosen and a due date set, and
// the due date then appears in the sale body.
void CartTest::paymentFigures() {
    Cart cart(pos_test::catalog());
    phoneLine(cart, 1000);
    auto cash = cart.addPayment(u"cash"_qs);
    QCOMPARE(cash->amount, 1000.0);
    cash->amount = 1500;
    QCOMPARE(cart.paid(), 1500.0);
    QCOMPARE(cart.remaining(), -500.0);
    QCOMPARE(cart.change(), 500.0);
    QCOMPARE(cart.problem(true), std::nullopt);

    cart.payments.clear();
    auto card = cart.addPayment(u"card"_qs);
    card->amount = 1500;
    QCOMPARE(cart.remaining(), -500.0);
    QCOMPARE(cart.change(), 0.0);
    QCOMPARE(cart.problem(true), std::optional(u"Only cash can be more than the total (for change)."_qs));

    // Sold on credit: 990 paid, 10 left for a customer who may owe.
    cart.payments.clear();
    cart.addPayment(u"cash"_qs)->amount = 990;
    cart.setCustomer(cart.catalog->customers[1]);  // Bola, no credit to spend
    cart.dueDate = QDate(2026, 4, 1);
    QCOMPARE(cart.remaining(), 10.0);
    QCOMPARE(cart.problem(true), std::nullopt);
    QVERIFY(bodyText(cart, false).contains(u"\"due_date\":\"2026-04-01\""_qs));
}

// The phone line makes a total of 1000, and the first customer holds 300 of store credit.
// storeCreditUse is the smaller of that credit and what cash leaves unpaid. 700 paid uses 300 and
// leaves 0; 100 paid uses all 300 and leaves 600; 900 paid uses only 100. 1000 or more uses none,
// and 1200 leaves −200. The second customer's credit of −50 counts as 0.
void CartTest::storeCredit_data() {
    QTest::addColumn<int>("customer");  // index in the catalogue; -1: none
    QTest::addColumn<double>("paid");
    QTest::addColumn<double>("use");
    QTest::addColumn<double>("remaining");
    QTest::newRow("credit covers the rest") << 0 << 700.0 << 300.0 << 0.0;
    QTest::newRow("credit covers part") << 0 << 100.0 << 300.0 << 600.0;
    QTest::newRow("credit larger than the rest") << 0 << 900.0 << 100.0 << 0.0;
    QTest::newRow("nothing unpaid") << 0 << 1000.0 << 0.0 << 0.0;
    QTest::newRow("overpaid") << 0 << 1200.0 << 0.0 << -200.0;
    QTest::newRow("credit below zero counts as none") << 1 << 900.0 << 0.0 << 100.0;
    QTest::newRow("no customer") << -1 << 900.0 << 0.0 << 100.0;
}

void CartTest::storeCredit() {
    QFETCH(int, customer);
    QFETCH(double, paid);
    QFETCH(double, use);
    QFETCH(double, remaining);
    Cart cart(pos_test::catalog());
    phoneLine(cart, 1000);
    if (customer >= 0) cart.setCustomer(cart.catalog->customers[size_t(customer)]);
    // The row's amount is set on the cash row after addPayment, replacing the rest it prefilled.
    cart.addPayment(u"cash"_qs)->amount = paid;
    QCOMPARE(cart.storeCreditUse(), use);
    QCOMPARE(cart.remaining(), remaining);
    // remaining already takes the store credit off, and the body's store_credit must carry the
    // same figure as storeCreditUse.
    const auto body = cart.payload(false);
    QCOMPARE(body.at("store_credit").as_double(), use);
}

// problem reports only the first rule broken, so each step mends one fault to reveal the next. The
// order is: empty cart, no open register, unapproved discount, points while offline, no customer
// for points, too few points held, below the minimum redemption, no credit right, no customer for
// credit, and a non-cash payment above the total. The argument to problem is whether the till is
// online, and here only the points rule changes with it.
void CartTest::problemSentencesInOrder() {
    // The register is read as null so the register rule shows; assigning register_ later opens it.
    Cart cart(catalogWith("register", "null"));
    QCOMPARE(cart.problem(true), std::optional(u"The cart is empty."_qs));
    phoneLine(cart, 1000);
    QCOMPARE(cart.problem(true), std::optional(u"Open your cash register shift first."_qs));
    cart.catalog->register_ = OpenRegister{3};
    // Half off leaves a total of 500 and exceeds the fixture cashier's discount limit, so approval
    // is needed.
    cart.setSaleDiscount(u"percent"_qs, 50);
    QCOMPARE(cart.problem(true), std::optional(u"This discount needs a manager to approve it."_qs));
    cart.discountApproval = u"token"_qs;

    const auto ada = cart.catalog->customers[0];
    cart.setCustomer(ada);
    auto points = cart.addPayment(u"points"_qs);
    QCOMPARE(points->points, 200);  // the rest after her 300 of store credit
    // setPoints does not check the customer's balance: 600 points are taken at a point value of 1,
    // and problem reports the shortfall instead.
    cart.setPoints(points, 600);
    QCOMPARE(points->amount, 600.0);
    QCOMPARE(cart.problem(false), std::optional(u"Paying with points needs an internet connection."_qs));
    cart.customer = nullptr;
    QCOMPARE(cart.problem(true), std::optional(u"Choose the customer whose points pay."_qs));
    cart.customer = ada;
    QCOMPARE(cart.problem(true), std::optional(u"Ada Obi has only 500 points."_qs));
    // 50 is below the catalogue's minimum redemption of 100 points.
    cart.setPoints(points, 50);
    QCOMPARE(cart.problem(true), std::optional(u"Use at least 100 points at a time."_qs));
    cart.setPoints(points, 100);
    QCOMPARE(cart.problem(true), std::nullopt);  // 100 rest, sold on credit
    // The same cart, with 100 left unpaid, now needs the credit right.
    cart.catalog->cashier.canCredit = false;
    QCOMPARE(cart.problem(true), std::optional(u"You can't sell on credit. Take the full amount."_qs));
    // Clearing the customer also drops the points row and the store credit, so the whole 500 is
    // unpaid and a new card row takes all of it.
    cart.setCustomer(nullptr);
    QCOMPARE(cart.problem(true), std::optional(u"Take the full amount, or choose a customer to sell on credit."_qs));
    auto card = cart.addPayment(u"card"_qs);
    QCOMPARE(card->amount, 500.0);
    QCOMPARE(cart.problem(true), std::nullopt);
    card->amount = 600;
    QCOMPARE(cart.problem(true), std::optional(u"Only cash can be more than the total (for change)."_qs));
    card->amount = 500.004;  // within the tolerance
    QCOMPARE(cart.problem(true), std::nullopt);
}

// discountPercent is the discount over the subtotal as a percent, rounded half up to two places: 1
// on 800 is 0.125%, shown as 0.13. needsApproval compares that rounded figure with maxDiscount
// plus 0.005. So a limit of 0.12 is exceeded but 0.13 is not, 10% of 1000 sits exactly at a limit
// of 10, and 100.1 gives 10.01 and is over. With a subtotal of 0 the percent is 0, and no approval
// is asked.
void CartTest::approvalPercent_data() {
    QTest::addColumn<double>("subtotal");
    QTest::addColumn<double>("discount");
    QTest::addColumn<double>("limit");
    QTest::addColumn<double>("percent");
    QTest::addColumn<bool>("needed");
    QTest::newRow("half-way percent rounds up: 0.125 -> 0.13") << 800.0 << 1.0 << 0.12 << 0.13 << true;
    QTest::newRow("at the rounded limit") << 800.0 << 1.0 << 0.13 << 0.13 << false;
    QTest::newRow("exactly the limit") << 1000.0 << 100.0 << 10.0 << 10.0 << false;
    QTest::newRow("a hundredth over") << 1000.0 << 100.1 << 10.0 << 10.01 << true;
    QTest::newRow("no discount") << 1000.0 << 0.0 << 0.0 << 0.0 << false;
    QTest::newRow("nothing to discount") << 0.0 << 5.0 << 0.0 << 0.0 << false;
}

void CartTest::approvalPercent() {
    QFETCH(double, subtotal);
    QFETCH(double, discount);
    QFETCH(double, limit);
    QFETCH(double, percent);
    QFETCH(bool, needed);
    Cart cart(pos_test::catalog());
    cart.catalog->cashier.maxDiscount = limit;
    // An amount-type sale discount on a single line priced at the subtotal, so the percent depends
    // only on the row's two numbers.
    phoneLine(cart, subtotal);
    cart.setSaleDiscount(u"amount"_qs, discount);
    QCOMPARE(cart.discountPercent(), percent);
    QCOMPARE(cart.needsApproval(), needed);
    // The percent a manager is asked to approve is the one the rule compares.
    QCOMPARE(cart.needsApproval(), cart.totals().discount > 0 && cart.discountPercent() > limit + 0.005);
    // Any approval token lifts the requirement, whatever the percent.
    cart.discountApproval = u"token"_qs;
    QVERIFY(!cart.needsApproval());
}

// canUsePoints needs a customer who has points and an online till. With a point value of 10, a new
// points row covers what the 300 of store credit leaves: 700 needs 70 points. Adding points again
// returns the same row. setPoints clamps negatives to 0 and sets the amount to points times value,
// 25 points to 250, which the sale body writes as the points payment's amount.
void CartTest::pointsPayments() {
    Cart cart(pos_test::catalog());
    phoneLine(cart, 1000);
    QVERIFY(!cart.canUsePoints(true));  // no customer
    cart.setCustomer(cart.catalog->customers[1]);
    QVERIFY(!cart.canUsePoints(true));  // Bola has no points
    cart.setCustomer(cart.catalog->customers[0]);
    QVERIFY(cart.canUsePoints(true));
    QVERIFY(!cart.canUsePoints(false));

    cart.catalog->business.loyalty.pointValue = 10;
    auto points = cart.addPayment(u"points"_qs);
    // 700 left after her 300 of store credit: 70 points of 10.
    QCOMPARE(points->points, 70);
    QCOMPARE(points->amount, 700.0);
    QCOMPARE(cart.addPayment(u"points"_qs), points);
    QCOMPARE(cart.pointsUsed(), 70);
    cart.setPoints(points, -4);
    QCOMPARE(points->points, 0);
    QCOMPARE(points->amount, 0.0);
    cart.setPoints(points, 25);
    QCOMPARE(points->amount, 250.0);
    QVERIFY(bodyText(cart, false).contains(u"{\"method\":\"points\",\"amount\":250.0,"_qs));
}

// With loyalty on, 50 points offline fail the online rule first. Turning loyalty off makes
// canUsePoints false and makes problem skip the points rules, both the online one and the minimum,
// though the row stays. A new points row is then refused with a CartProblem, and nothing is added.
// A point value of 0 is refused the same way.
void CartTest::pointsWhenLoyaltyIsOff() {
    Cart cart(pos_test::catalog());
    phoneLine(cart, 1000);
    cart.setCustomer(cart.catalog->customers[0]);
    auto points = cart.addPayment(u"points"_qs);
    cart.setPoints(points, 50);  // below the minimum, and the till is offline
    // 650 in cash, 50 in points and the 300 of store credit pay the 1000 in full, so only the
    // points rules are left to fail.
    cart.addPayment(u"cash"_qs)->amount = 650;
    QCOMPARE(cart.problem(false), std::optional(u"Paying with points needs an internet connection."_qs));

    cart.catalog->business.loyalty.enabled = false;
    QVERIFY(!cart.canUsePoints(true));
    QCOMPARE(cart.problem(false), std::nullopt);  // the points rules do not apply
    cart.payments.clear();
    QCOMPARE(problemOf([&] { cart.addPayment(u"points"_qs); }), u"This business does not take loyalty points."_qs);
    QVERIFY(cart.payments.empty());

    cart.catalog->business.loyalty.enabled = true;
    cart.catalog->business.loyalty.pointValue = 0;  // points worth nothing cannot pay
    QVERIFY(!cart.canUsePoints(true));
    QCOMPARE(problemOf([&] { cart.addPayment(u"points"_qs); }), u"This business does not take loyalty points."_qs);
}

// startPayment discards the card row and leaves a single cash row for the whole total, with no
// money account. addPayment fills what is still unpaid and sets the money account from the
// catalogue's accounts for the method: 600 by transfer to account 12. A zero row of the same
// method is reused and refilled. A cash row added when nothing is left is still a new zero row,
// with account 11. Card has no accounts, so its row has none.
void CartTest::otherPayments() {
    Cart cart(pos_test::catalog());
    phoneLine(cart, 1000);
    cart.addPayment(u"card"_qs)->amount = 1;
    cart.startPayment();
    QCOMPARE(cart.payments.size(), size_t(1));
    QCOMPARE(cart.payments[0]->method, u"cash"_qs);
    QCOMPARE(cart.payments[0]->amount, 1000.0);
    QVERIFY(!cart.payments[0]->moneyAccountId);
    cart.payments[0]->amount = 400;

    auto transfer = cart.addPayment(u"transfer"_qs);
    QCOMPARE(transfer->amount, 600.0);
    QCOMPARE(transfer->moneyAccountId, std::optional<qint64>(12));
    transfer->amount = 0;
    QCOMPARE(cart.addPayment(u"transfer"_qs), transfer);  // a zero row of the method takes the rest
    QCOMPARE(transfer->amount, 600.0);
    auto cash = cart.addPayment(u"cash"_qs);
    QCOMPARE(cash->amount, 0.0);  // nothing left; a new row all the same
    QCOMPARE(cash->moneyAccountId, std::optional<qint64>(11));
    auto card = cart.addPayment(u"card"_qs);
    QVERIFY(!card->moneyAccountId);
    QCOMPARE(cart.payments.size(), size_t(4));
}

// quickCash offers the exact total first and then larger round amounts, at most five in all. 1200
// adds 1500, 2000, 5000 and 10000, and 480.5 stops at 5000 once five are listed. 12345 steps by
// 500 and then by 1000. 10000 offers nothing beyond itself, 4000 offers 5000 and 10000, and an
// empty cart offers only 0.
void CartTest::quickCash_data() {
    QTest::addColumn<double>("total");
    QTest::addColumn<QList<double>>("amounts");
    QTest::newRow("1200") << 1200.0 << QList<double>{1200, 1500, 2000, 5000, 10000};
    QTest::newRow("zero") << 0.0 << QList<double>{0};
    QTest::newRow("10000") << 10000.0 << QList<double>{10000};
    QTest::newRow("stops at five") << 480.5 << QList<double>{480.5, 500, 1000, 2000, 5000};
    QTest::newRow("12345") << 12345.0 << QList<double>{12345, 12500, 13000, 14000, 15000};
    QTest::newRow("4000") << 4000.0 << QList<double>{4000, 5000, 10000};
}

void CartTest::quickCash() {
    QFETCH(double, total);
    QFETCH(QList<double>, amounts);
    Cart cart(pos_test::catalog());
    // Only a positive total gets a line; the zero row checks an empty cart.
    if (total > 0) phoneLine(cart, total);
    const auto found = cart.quickCash();
    // The result is copied into a QList so QCOMPARE can compare it with the row.
    QCOMPARE(QList<double>(found.begin(), found.end()), amounts);
}

namespace {

// Ada's cart: a discounted line, a special price, a serial-number line with an edited price, a
// sale discount, two payments (one with a blank reference), a zero card row, notes with blanks.
std::shared_ptr<Cart> sampleCart() {
    // Setting the customer before adding lines gives water its customer special price of 40. The
    // two rice adds merge into one line of 2 at 100, then 5% off.
    auto cart = std::make_shared<Cart>(pos_test::catalog());
    const Catalog& cat = *cart->catalog;
    // A fixed uuid, so the golden JSON files can hold it.
    cart->uuid = u"6f1c2a4e-8b3d-4f5a-9c7e-0d1b2a3c4d5e"_qs;
    cart->setCustomer(cat.customers[0]);
    auto rice = cart->add(*cat.product(101), u"base"_qs);
    cart->add(*cat.product(101), u"base"_qs);
    cart->setLineDiscount(rice, u"percent"_qs, 5);
    cart->add(*cat.product(104), u"base"_qs);
    // lines[1] is the water line: 3 at 40 makes 120.
    cart->setQuantity(cart->lines[1], 3);
    auto phone = cart->addSerials(*cat.product(103), {u"S2"_qs});
    cart->setPrice(phone, 990);
    cart->setSaleDiscount(u"amount"_qs, 10);
    // The approval token is set after the last discount change, because setSaleDiscount clears it.
    cart->discountApproval = u"appr-1"_qs;
    cart->notes = u"  Deliver to gate 2  "_qs;
    cart->dueDate = QDate(2026, 4, 1);
    // A sale time with milliseconds and a UTC offset of 3600 seconds, so the golden body pins down
    // how it is written.
    cart->soldAt = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 45), Qt::OffsetFromUTC, 3600);
    auto cash = cart->addPayment(u"cash"_qs);
    cash->amount = 200;
    // Blank and padded references and notes, so the golden files pin down how the written body
    // treats them.
    cash->reference = u"   "_qs;
    auto transfer = cart->addPayment(u"transfer"_qs);
    transfer->amount = 100;
    transfer->reference = u" TRX-1 "_qs;
    // A zero card row, kept so the golden files pin down how an empty payment is written.
    cart->addPayment(u"card"_qs)->amount = 0;
    return cart;
}

}  // namespace

// The subtotal of 1310 is rice 2 × 100, water 3 × 40 and the phone at 990. The discount of 20 is
// 5% of the 200 of rice plus the 10 off the sale. 1310 − 20 + 8.93 tax gives 1298.93. After 300 of
// store credit and 300 paid by cash and transfer, 698.93 remains. The offline body with a client
// reference must match sale_body.json byte for byte, so any change to key order or number format
// fails here.
void CartTest::goldenSaleBody() {
    // Holds the clock still while payloads are built, so any time the body takes from it cannot
    // vary.
    kit_test::FakeClock clock;
    auto cart = sampleCart();
    const CartTotals t = cart->totals();
    QCOMPARE(t.subtotal, 1310.0);
    QCOMPARE(t.discount, 20.0);
    QCOMPARE(t.tax, 8.93);
    QCOMPARE(t.total, 1298.93);
    QCOMPARE(cart->storeCreditUse(), 300.0);
    QCOMPARE(cart->remaining(), 698.93);
    QCOMPARE(kit::json::write(cart->payload(true, u"OFF-AB2C-0007"_qs)), pos_test::readData(u"sale_body.json"_qs));
    // Online: no client reference, even when one is given.
    const auto online = cart->payload(false, u"OFF-AB2C-0007"_qs);
    QVERIFY(online.at("client_reference").is_null());
    QCOMPARE(online.at("offline").as_bool(), false);
}

// A note of blanks only is written as null. The due date is dropped because the cash row covers
// the full 1000. With no register, customer, reference or sale discount, those keys are present as
// null rather than missing; object::at would throw on a missing key. An item quantity is written
// as a double even when it is a whole 1.
void CartTest::saleBodyDetails() {
    kit_test::FakeClock clock;
    Cart cart(catalogWith("register", "null"));
    phoneLine(cart, 1000);
    cart.notes = u" \t "_qs;
    cart.dueDate = QDate(2026, 4, 1);
    cart.addPayment(u"cash"_qs);
    const auto body = cart.payload(true);
    QVERIFY(body.at("notes").is_null());
    QVERIFY(body.at("due_date").is_null());  // nothing remains to pay
    QVERIFY(body.at("cash_register_id").is_null());
    QVERIFY(body.at("customer_id").is_null());
    QVERIFY(body.at("client_reference").is_null());
    QVERIFY(body.at("sale_discount_type").is_null());
    QVERIFY(body.at("items").as_array()[0].as_object().at("quantity").is_double());
    QCOMPARE(body.at("payments").as_array().size(), size_t(1));
    QCOMPARE(body.at("store_credit").as_double(), 0.0);
}

void CartTest::soldAtIsNowWithoutTheBackdateRight() {
    kit_test::FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 15, 250), Qt::OffsetFromUTC, -5 * 3600));
    auto cart = sampleCart();
    cart->catalog->cashier.canBackdate = false;
    QCOMPARE(kit::json::toQString(cart->payload(false).at("sold_at").as_string()), u"2026-03-14T14:30:15.250Z"_qs);
    cart->catalog->cashier.canBackdate = true;
    cart->soldAt.reset();
    QCOMPARE(kit::json::toQString(cart->payload(false).at("sold_at").as_string()),
             clock.now().toUTC().toString(Qt::ISODateWithMs));
}

// toHeldJson must match held_cart.json. Reading it back with fromHeld gives a new uuid, the same
// customer, the same held JSON and the same total. None of the payment-time state comes back:
// payments, due date, sale time and approval are not carried.
void CartTest::goldenHeldCartAndRoundTrip() {
    auto cart = sampleCart();
    const QByteArray held = kit::json::write(cart->toHeldJson());
    QCOMPARE(held, pos_test::readData(u"held_cart.json"_qs));

    auto back = Cart::fromHeld(cart->catalog, cart->toHeldJson());
    QVERIFY(back->uuid != cart->uuid);
    QCOMPARE(back->customer, cart->customer);
    QCOMPARE(kit::json::write(back->toHeldJson()), held);
    QCOMPARE(back->totals().total, cart->totals().total);
    QVERIFY(back->payments.empty() && !back->dueDate && !back->soldAt && !back->discountApproval);
}

// fromHeld rebuilds lines from the current catalogue and drops what it cannot place instead of
// failing. It drops unknown variant 999, serials not in the catalogue or not text (S9, 7), a line
// left with no serials, a serial product with no serials, and an entry that is not an object. Of
// eight entries, four lines remain. Stock is not checked, a missing quantity means 1, an unknown
// unit falls back to base, and unedited prices come from the catalogue for the held level and
// customer.
void CartTest::fromHeldRules() {
    auto catalog = pos_test::catalog();
    auto cart = Cart::fromHeld(catalog, object(R"({
        "customer": {"id": 7},
        "price_level": "wholesale",
        "lines": [
            {"variant_id": 101, "unit": "ctn", "quantity": 9},
            {"variant_id": 104},
            {"variant_id": 999, "quantity": 1},
            {"variant_id": 103, "serials": ["S9", "S2", 7]},
            {"variant_id": 103, "serials": ["gone"]},
            {"variant_id": 103},
            {"variant_id": 102, "unit": 5, "price_edited": true, "unit_price": 3.5, "discount_type": "amount",
             "discount_value": 1},
            "not an object"
        ]})"));
    // The held customer object with id 7 resolves to the first catalogue customer.
    QCOMPARE(cart->customer, catalog->customers[0]);
    QVERIFY(cart->wholesale());
    QCOMPARE(cart->lines.size(), size_t(4));
    const auto& cartons = *cart->lines[0];
    QCOMPARE(cartons.unit.key, u"ctn"_qs);
    QCOMPARE(cartons.quantity, 9.0);  // no stock rule while reading
    QCOMPARE(cartons.price, 480.0);   // wholesale 80 x 6
    QCOMPARE(cart->lines[1]->quantity, 1.0);
    QCOMPARE(cart->lines[1]->price, 40.0);  // her special price
    // S9 is not a catalogue serial and 7 is not text, so only S2 is kept.
    QCOMPARE(cart->lines[2]->serials, QStringList{u"S2"_qs});
    QCOMPARE(cart->lines[2]->quantity, 1.0);
    const auto& sugar = *cart->lines[3];
    QVERIFY(sugar.unit.isBase());  // unit 5 is unknown
    QVERIFY(sugar.priceEdited);
    QCOMPARE(sugar.price, 3.5);
    QCOMPARE(sugar.discountType, std::optional(u"amount"_qs));
    QCOMPARE(sugar.discountValue, 1.0);

    // With customer_id present but unknown, no customer is set, even though the customer object
    // names a known one.
    auto bare = Cart::fromHeld(catalog, object(R"({"customer_id": 12345, "customer": {"id": 7}})"));
    QVERIFY(!bare->customer);
    QVERIFY(bare->isEmpty());
    // With no price_level, the cart is at retail.
    QCOMPARE(bare->priceLevel, u"retail"_qs);
}

// Unlike unknown ids and stray entries, a value of the wrong JSON type fails the whole read with
// kit::RecordError. That covers text where a number belongs, a number where text belongs, a list
// or object in the wrong place, and price_edited without a numeric unit_price.
void CartTest::fromHeldFailures_data() {
    QTest::addColumn<QByteArray>("held");
    QTest::newRow("line without variant") << QByteArray(R"({"lines":[{"quantity":1}]})");
    QTest::newRow("variant as text") << QByteArray(R"({"lines":[{"variant_id":"101"}]})");
    QTest::newRow("edited without a price") << QByteArray(R"({"lines":[{"variant_id":104,"price_edited":true}]})");
    QTest::newRow("edited price as text")
        << QByteArray(R"({"lines":[{"variant_id":104,"price_edited":true,"unit_price":"5"}]})");
    QTest::newRow("quantity as text") << QByteArray(R"({"lines":[{"variant_id":104,"quantity":"2"}]})");
    QTest::newRow("price level as number") << QByteArray(R"({"price_level":1})");
    QTest::newRow("discount value as text") << QByteArray(R"({"sale_discount_value":"5"})");
    QTest::newRow("notes as list") << QByteArray(R"({"notes":[]})");
    QTest::newRow("lines as object") << QByteArray(R"({"lines":{}})");
}

void CartTest::fromHeldFailures() {
    QFETCH(QByteArray, held);
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, Cart::fromHeld(pos_test::catalog(), kit::json::parse(held).as_object()));
}

MOXA_TEST(CartTest);
#include "tst_cart.moc"
