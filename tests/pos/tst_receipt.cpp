/*
 * Tests how Receipt values are built and printed. Receipt::fromServer reads a sale object into
 * typed fields: absent keys get defaults, numbers may arrive as numbers or plain numeric text, and
 * a field of the wrong JSON kind makes it throw kit::RecordError. Receipt::local builds the same
 * structure from a Cart, an object holding the client reference and due date, and a cashier name,
 * with times coming from a FakeClock. CustomerAccount::rows and the WhatsApp text, link and URI
 * are checked from built receipts. Each slot ending in `_data` fills the rows that QTest feeds to
 * the slot of the same name without that suffix.
 */
#include "app/pos/cart.h"
#include "app/pos/receipt.h"
#include "fake_clock.h"
#include "kit/json/read.h"
#include "pos_fixture.h"
#include "test_registry.h"

#include <QTest>

class ReceiptTest : public QObject {
    Q_OBJECT
private slots:
    void onlyUuid();
    void fullSale();
    void numbers_data();
    void numbers();
    void quantities_data();
    void quantities();
    void wrongKindsFail_data();
    void wrongKindsFail();
    void localPayments_data();
    void localPayments();
    void localHeaderAndLines();
    void accountRows_data();
    void accountRows();
    void whatsappText();
    void whatsappLink_data();
    void whatsappLink();
};

namespace {

// Splices extra members after a fixed uuid of "u-1", adding the comma only when there is something
// to splice, so callers pass bare members without braces; for example, `"total":7` yields
// {"uuid":"u-1","total":7}.
boost::json::object sale(const char* extraJson) {
    auto json = kit::json::parse(QByteArray(R"({"uuid":"u-1")") + (*extraJson ? "," : "") + extraJson + "}").as_object();
    return json;
}

// A cart of `total` in untaxed, untracked water at 50 each, in the sample catalogue.
std::unique_ptr<Cart> waterCart(double quantity) {
    // The callback edits the sample catalogue's JSON before the catalogue is built, and only
    // product 104 is changed, so the cart total is simply quantity × 50; 84 gives the 4,200 that
    // localPayments expects.
    auto catalog = pos_test::catalog([](boost::json::object& json) {
        for (auto& p : json["products"].as_array()) {
            auto& product = p.as_object();
            if (product["id"] == 104) product["tax_type"] = "none";
        }
    });
    auto cart = std::make_unique<Cart>(catalog);
    auto line = cart->add(*catalog->product(104), QStringLiteral("base"));
    cart->setQuantity(line, quantity);
    return cart;
}

}  // namespace

// With nothing but the uuid, the receipt shows the defaults: naira symbol and code, no lines,
// payments or account, and number() is empty because there is neither a receipt_number nor a
// client_reference.
void ReceiptTest::onlyUuid() {
    const Receipt r = Receipt::fromServer(sale(""));
    QCOMPARE(r.businessName, QString());
    QCOMPARE(r.soldAt, QString());
    QCOMPARE(r.currency, QStringLiteral("₦"));
    QCOMPARE(r.currencyCode, QStringLiteral("NGN"));
    QVERIFY(r.items.empty());
    QVERIFY(r.payments.empty());
    QCOMPARE(r.total, 0.0);
    QCOMPARE(r.subtotal, 0.0);
    QVERIFY(!r.account);
    QVERIFY(!r.isLocal);
    QCOMPARE(r.number(), QString());
}

void ReceiptTest::fullSale() {
    // Several values arrive deliberately in loose forms: unit_price as text, a serial as a number,
    // a payment amount as text, a null reference, and an unknown key ("customer_extra") that must
    // be ignored rather than rejected.
    const Receipt r = Receipt::fromServer(sale(R"(
        "receipt_number": "R-0042", "client_reference": "c-9", "sold_at": "14 Mar 2026, 9:30 AM",
        "business": {"name": "Corner Shop", "address": "1 Main St", "phone": "0803", "tax_number": "TIN-1",
                     "footer": "Come again", "currency": "GH₵", "currency_code": "GHS", "logo": "https://x/l.png"},
        "branch": "Main", "cashier": "Tola", "customer": {"name": "Ada", "phone": "+234 803 123"},
        "items": [{"name": "Rice", "quantity": 2, "unit": "Bag", "unit_price": "100", "discount": 5, "total": 195,
                   "serials": ["A1", 7]}],
        "subtotal": 200, "discount": 5, "tax": 0, "total": 195, "prices_include_tax": true,
        "payments": [{"method": "Cash", "amount": 200, "reference": null}, {"method": "Bank transfer", "amount": "0"}],
        "change": 5, "balance_due": 0, "due_date": null, "public_url": "https://r.example.com/42",
        "loyalty": {"earned": 12.9, "balance": 512}, "account": {"previous": 100, "purchase": 195, "paid": 200, "total_owed": 95},
        "powered_by": "Shopwise", "customer_extra": 5)"));
    QCOMPARE(r.number(), QStringLiteral("R-0042"));
    QCOMPARE(r.businessName, QStringLiteral("Corner Shop"));
    QCOMPARE(r.currency, QStringLiteral("GH₵"));
    // printMoney puts the currency code, a space and thousands separators before the amount, while
    // money uses the symbol with any minus sign placed before it.
    QCOMPARE(r.printMoney()(1250), QStringLiteral("GHS 1,250.00"));
    QCOMPARE(r.money()(-20), QStringLiteral("-GH₵20.00"));
    QCOMPARE(r.customerPhone.value(), QStringLiteral("+234 803 123"));
    QCOMPARE(r.items.size(), size_t(1));
    QCOMPARE(r.items[0].quantity, QStringLiteral("2"));
    QCOMPARE(r.items[0].unitPrice, 100.0);
    QCOMPARE(r.items[0].serials, (QStringList{QStringLiteral("A1"), QStringLiteral("7")}));
    QVERIFY(r.pricesIncludeTax);
    QCOMPARE(r.payments.size(), size_t(2));
    QVERIFY(!r.payments[0].reference);
    QCOMPARE(r.payments[1].method, QStringLiteral("Bank transfer"));  // printed as sent
    // A fractional loyalty figure (12.9) is stored as the whole number 12.
    QCOMPARE(r.earned, std::optional<qint64>(12));
    QCOMPARE(r.balance, std::optional<qint64>(512));
    QCOMPARE(r.account->totalOwed, 95.0);
    QCOMPARE(r.poweredBy.value(), QStringLiteral("Shopwise"));
    QCOMPARE(r.logo.value(), QStringLiteral("https://x/l.png"));
}

// These rows show which totals are accepted: a JSON number or plain numeric text is read, while
// text with a thousands separator, booleans, null and arrays all fall back to 0 instead of
// failing, unlike the cases in wrongKindsFail.
void ReceiptTest::numbers_data() {
    QTest::addColumn<QByteArray>("total");
    QTest::addColumn<double>("value");
    QTest::newRow("number") << QByteArray("1250.5") << 1250.5;
    QTest::newRow("integer") << QByteArray("7") << 7.0;
    QTest::newRow("plain numeric text") << QByteArray(R"("1250.50")") << 1250.5;
    QTest::newRow("thousands separator") << QByteArray(R"("1,250.50")") << 0.0;
    QTest::newRow("boolean") << QByteArray("true") << 0.0;
    QTest::newRow("null") << QByteArray("null") << 0.0;
    QTest::newRow("list") << QByteArray("[1]") << 0.0;
}

void ReceiptTest::numbers() {
    QFETCH(QByteArray, total);
    QFETCH(double, value);
    // The raw bytes of the row are appended after "total": so that sale() receives them unquoted,
    // exactly as they would appear on the wire.
    QCOMPARE(Receipt::fromServer(sale(("\"total\":" + total).constData())).total, value);
}

void ReceiptTest::quantities_data() {
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QString>("quantity");
    QTest::newRow("whole number") << QByteArray(R"({"quantity":3})") << QStringLiteral("3");
    QTest::newRow("fraction") << QByteArray(R"({"quantity":2.5})") << QStringLiteral("2.5");
    QTest::newRow("whole double reads back as written") << QByteArray(R"({"quantity":2.0})") << QStringLiteral("2.0");
    QTest::newRow("text stays") << QByteArray(R"({"quantity":"1 dozen"})") << QStringLiteral("1 dozen");
    QTest::newRow("absent") << QByteArray("{}") << QStringLiteral("null");
}

void ReceiptTest::quantities() {
    QFETCH(QByteArray, item);
    QFETCH(QString, quantity);
    QCOMPARE(Receipt::fromServer(sale(("\"items\":[" + item + "]").constData())).items.at(0).quantity, quantity);
}

// These rows separate the kinds of input that throw from those that are tolerated. A missing or
// numeric uuid, a non-object customer or item, and text where a name or loyalty number is expected
// all throw. A null customer or null items, a non-object business, and the text "true" for a flag
// are all read.
void ReceiptTest::wrongKindsFail_data() {
    QTest::addColumn<QByteArray>("json");  // a whole sale object
    QTest::addColumn<bool>("reads");
    QTest::newRow("no uuid") << QByteArray(R"({"total":1})") << false;
    QTest::newRow("uuid number") << QByteArray(R"({"uuid":5})") << false;
    QTest::newRow("customer text") << QByteArray(R"({"uuid":"u","customer":"Ada"})") << false;
    QTest::newRow("customer null is absent") << QByteArray(R"({"uuid":"u","customer":null})") << true;
    QTest::newRow("item not an object") << QByteArray(R"({"uuid":"u","items":[1]})") << false;
    QTest::newRow("item name number") << QByteArray(R"({"uuid":"u","items":[{"name":5}]})") << false;
    QTest::newRow("items null is empty") << QByteArray(R"({"uuid":"u","items":null})") << true;
    QTest::newRow("business text is an empty business") << QByteArray(R"({"uuid":"u","business":"x"})") << true;
    QTest::newRow("business name number") << QByteArray(R"({"uuid":"u","business":{"name":5}})") << false;
    QTest::newRow("loyalty earned text") << QByteArray(R"({"uuid":"u","loyalty":{"earned":"3"}})") << false;
    QTest::newRow("text true is no flag") << QByteArray(R"({"uuid":"u","prices_include_tax":"true"})") << true;
}

void ReceiptTest::wrongKindsFail() {
    QFETCH(QByteArray, json);
    QFETCH(bool, reads);
    // The input is parsed here rather than through sale() because some rows must have no uuid, or
    // a uuid of the wrong kind.
    const auto object = kit::json::parse(json).as_object();
    bool failed = false;
    // The receipt is declared before the try block so it can still be inspected after a successful
    // read.
    Receipt r;
    try {
        r = Receipt::fromServer(object);
    } catch (const kit::RecordError&) {
        failed = true;
    }
    QCOMPARE(!failed, reads);
    // Every readable row leaves pricesIncludeTax false, which confirms that the text "true" is not
    // taken as the flag.
    if (reads) QVERIFY(!r.pricesIncludeTax);
}

// The cart total is 4,200. Paying 5,000 gives 800 change, and paying 3,000 leaves 1,200 due.
// Payments of 0, 1,200 and 3,000 cover the total exactly, and the zero-amount transfer row is
// dropped. Known method keys print as labels, while an unknown key prints as itself.
void ReceiptTest::localPayments_data() {
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<QList<double>>("amounts");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<double>("change");
    QTest::addColumn<double>("balanceDue");
    QTest::newRow("cash over the total") << QStringList{"cash"} << QList<double>{5000} << QStringList{"Cash"} << 800.0 << 0.0;
    QTest::newRow("part paid") << QStringList{"cash"} << QList<double>{3000} << QStringList{"Cash"} << 0.0 << 1200.0;
    QTest::newRow("emptied row left out, labels")
        << QStringList{"transfer", "card", "cash"} << QList<double>{0, 1200, 3000} << QStringList{"POS / Card", "Cash"} << 0.0 << 0.0;
    QTest::newRow("unknown key is its own label") << QStringList{"voucher"} << QList<double>{4200} << QStringList{"voucher"} << 0.0 << 0.0;
}

void ReceiptTest::localPayments() {
    QFETCH(QStringList, methods);
    QFETCH(QList<double>, amounts);
    QFETCH(QStringList, labels);
    QFETCH(double, change);
    QFETCH(double, balanceDue);
    // A fake clock is installed for the duration of this test, so the receipt's sale time does not
    // come from the real clock.
    kit_test::FakeClock clock;
    auto cart = waterCart(84);  // 84 × 50 = 4,200
    for (qsizetype i = 0; i < methods.size(); ++i) {
        auto payment = std::make_shared<Payment>();
        payment->method = methods[i];
        payment->amount = amounts[i];
        cart->payments.push_back(payment);
    }
    // For a local receipt, number() is taken from the client_reference in the object passed in.
    const Receipt r = Receipt::local(*cart, pos_test::object(R"({"client_reference":"OFF-AB12-0007"})"), QStringLiteral("Tola"));
    QCOMPARE(r.total, 4200.0);
    QStringList got;
    for (const auto& p : r.payments) got << p.method;
    QCOMPARE(got, labels);
    QCOMPARE(r.change, change);
    QCOMPARE(r.balanceDue, balanceDue);
    QCOMPARE(r.number(), QStringLiteral("OFF-AB12-0007"));
    QVERIFY(r.isLocal);
}

void ReceiptTest::localHeaderAndLines() {
    // The fake clock's time is what soldAt prints: the day without padding, a short month name,
    // and a 12-hour time with AM or PM.
    kit_test::FakeClock clock(QDateTime(QDate(2026, 3, 5), QTime(14, 7), Qt::LocalTime));
    auto catalog = pos_test::catalog();
    Cart cart(catalog);
    auto rice = cart.add(*catalog->product(101), QStringLiteral("base"));
    cart.setQuantity(rice, 2);
    // The amount discount applies to the whole line, so two bags come to a line total of 190,
    // which is 200 less the 10.
    cart.setLineDiscount(rice, QStringLiteral("amount"), 10);
    cart.addSerials(*catalog->product(103), {QStringLiteral("S2")});
    cart.setCustomer(catalog->customerById(7));
    const Receipt r = Receipt::local(cart, pos_test::object(R"({"client_reference":"OFF-1","due_date":"2026-04-01"})"),
                                     catalog->cashier.name);
    QCOMPARE(r.soldAt, QStringLiteral("5 Mar 2026, 2:07 PM"));
    QCOMPARE(r.businessName, QStringLiteral("Corner Shop"));
    QCOMPARE(r.footer.value(), QStringLiteral("Thank you"));
    QCOMPARE(r.branch.value(), QStringLiteral("Main"));
    QCOMPARE(r.cashier.value(), QStringLiteral("Tola"));
    QCOMPARE(r.customerName.value(), QStringLiteral("Ada Obi"));
    QCOMPARE(r.dueDate.value(), QStringLiteral("2026-04-01"));
    QCOMPARE(r.items.size(), size_t(2));
    QCOMPARE(r.items[0].quantity, QStringLiteral("2"));
    QCOMPARE(r.items[0].unit.value(), QStringLiteral("Bag"));
    QCOMPARE(r.items[0].discount, 10.0);
    QCOMPARE(r.items[0].total, 190.0);
    QCOMPARE(r.items[1].serials, QStringList{QStringLiteral("S2")});
    QCOMPARE(r.subtotal, 1200.0);

    // A back-dated time shows when the cashier may back-date.
    cart.soldAt = QDateTime(QDate(2026, 3, 1), QTime(8, 5), Qt::LocalTime);
    // Once cart.soldAt is set it is printed in place of the clock's time. With an empty object and
    // no cashier, only soldAt is checked here.
    QCOMPARE(Receipt::local(cart, pos_test::object("{}"), QString()).soldAt, QStringLiteral("1 Mar 2026, 8:05 AM"));
}

// The sign of each amount picks its label. A negative previous balance is a credit, and a negative
// total owed is credit remaining; in both cases the amount is shown as positive. Negative zero
// counts as owing and is shown as a zero with no sign.
void ReceiptTest::accountRows_data() {
    QTest::addColumn<double>("previous");
    QTest::addColumn<double>("owed");
    QTest::addColumn<QString>("firstLabel");
    QTest::addColumn<double>("firstAmount");
    QTest::addColumn<QString>("lastLabel");
    QTest::addColumn<double>("lastAmount");
    QTest::newRow("credit both ways") << -500.0 << -200.0 << QStringLiteral("Previous credit") << 500.0
                                      << QStringLiteral("CREDIT REMAINING") << 200.0;
    QTest::newRow("owing") << 300.0 << 450.0 << QStringLiteral("Previous outstanding balance") << 300.0
                           << QStringLiteral("TOTAL AMOUNT OWED") << 450.0;
    QTest::newRow("negative zero is plain zero") << -0.0 << -0.0 << QStringLiteral("Previous outstanding balance") << 0.0
                                                 << QStringLiteral("TOTAL AMOUNT OWED") << 0.0;
}

void ReceiptTest::accountRows() {
    QFETCH(double, previous);
    QFETCH(double, owed);
    QFETCH(QString, firstLabel);
    QFETCH(double, firstAmount);
    QFETCH(QString, lastLabel);
    QFETCH(double, lastAmount);
    // The aggregate's order is previous, purchase, paid and total owed, which produces rows[1]
    // with 700 and rows[2] with 1,000.
    const CustomerAccount account{previous, 700, 1000, owed};
    const auto rows = account.rows();
    QCOMPARE(rows.size(), size_t(4));
    QCOMPARE(rows[0].label, firstLabel);
    QCOMPARE(rows[0].amount, firstAmount);
    QVERIFY(!std::signbit(rows[0].amount));
    QCOMPARE(rows[1], (CustomerAccount::Row{QStringLiteral("Current purchase"), 700, false}));
    QCOMPARE(rows[2], (CustomerAccount::Row{QStringLiteral("Payment received"), 1000, false}));
    QCOMPARE(rows[3].label, lastLabel);
    QCOMPARE(rows[3].amount, lastAmount);
    QVERIFY(rows[3].bold);
    QVERIFY(!std::signbit(rows[3].amount));
}

// The text is built as follows: the business name in bold, a receipt line with the number and
// time, one bullet per item showing quantity and line total, the total in bold, a balance line,
// the public link, and a closing thank-you.
void ReceiptTest::whatsappText() {
    Receipt r = Receipt::fromServer(sale(R"(
        "client_reference": "OFF-AB12-0001", "sold_at": "1 Mar 2026, 8:05 AM", "business": {"name": "Corner Shop"},
        "items": [{"name": "Rice", "quantity": 2, "total": 200}, {"name": "Tea", "quantity": "1", "total": 50.5}],
        "total": 250.5, "balance_due": 50, "public_url": "https://r.example.com/1")"));
    const QString expected = QStringLiteral(
        "*Corner Shop*\nReceipt OFF-AB12-0001 (1 Mar 2026, 8:05 AM)\n\n• Rice × 2: ₦200.00\n• Tea × 1: ₦50.50\n\n"
        "*Total: ₦250.50*\nBalance owed: ₦50.00\n\nView your receipt: https://r.example.com/1\n\nThank you!");
    QCOMPARE(r.whatsappText(), expected);

    r.clientReference.reset();
    r.items.clear();
    r.publicUrl.reset();
    // With an account present, its four lines replace the "Balance owed" line even though
    // balance_due is still 50. These lines keep their signs (-₦500.00), unlike rows(). A cleared
    // reference leaves two spaces after "Receipt", and having no items leaves the blank lines in
    // place.
    r.account = CustomerAccount{-500, 250.5, 100, -349.5};
    const QString withAccount = QStringLiteral(
        "*Corner Shop*\nReceipt  (1 Mar 2026, 8:05 AM)\n\n\n\n*Total: ₦250.50*\n\nPrevious balance: -₦500.00\n"
        "This purchase: ₦250.50\nPaid: ₦100.00\n*Total amount owed: -₦349.50*\n\nThank you!");
    QCOMPARE(r.whatsappText(), withAccount);
}

// Only digits of the phone number are kept in the link path. The "-" row leaves the phone unset,
// which gives a path with no number.
void ReceiptTest::whatsappLink_data() {
    QTest::addColumn<QString>("phone");  // "-": none
    QTest::addColumn<QString>("path");
    QTest::newRow("national form keeps its digits") << QStringLiteral("0803 123 4567") << QStringLiteral("08031234567");
    QTest::newRow("plus and brackets go") << QStringLiteral("+234 (803) 123-4567") << QStringLiteral("2348031234567");
    QTest::newRow("no phone") << QStringLiteral("-") << QString();
}

void ReceiptTest::whatsappLink() {
    QFETCH(QString, phone);
    QFETCH(QString, path);
    // The receipt number and business name contain spaces, a slash, an ampersand, parentheses and
    // an exclamation mark, so that the query exercises each encoding case.
    Receipt r = Receipt::fromServer(sale(R"("receipt_number":"R 1/2","business":{"name":"A&B (Ltd)!"},"total":5)"));
    if (phone != u"-") r.customerPhone = phone;
    const QString link = r.whatsappLink();
    const QString prefix = QStringLiteral("https://wa.me/") + path + QStringLiteral("?text=");
    QVERIFY2(link.startsWith(prefix), qPrintable(link));
    const QString query = link.mid(prefix.size());
    // Unreserved marks stay; blanks, line feeds, "&", "/" and non-ASCII are percent-encoded in upper case.
    QVERIFY2(query.startsWith(QStringLiteral("*A%26B%20(Ltd)!*%0AReceipt%20R%201%2F2%20()%0A%0A%0A%0A*Total%3A%20%E2%82%A65.00*")),
             qPrintable(query));
    // Decoding the query must give back whatsappText exactly, so the encoding loses nothing.
    QCOMPARE(QUrl::fromPercentEncoding(query.toLatin1()), r.whatsappText());
    QVERIFY(r.whatsappUri().isValid());
}

MOXA_TEST(ReceiptTest);
#include "tst_receipt.moc"
