/*
 * Checks how the business record readers turn JSON objects into typed fields: which kinds each key
 * accepts, what null and absence give, and when a read fails. Most checks come in pairs: an X_data
 * function names its columns with fixture::ruleColumns and adds rows with good (JSON plus expected
 * value) or bad (JSON whose read must fail), and X hands fixture::checkRule a lambda that reads
 * one record and reduces it to one QVariant. Where one rule is seen on several records, the lambda
 * reads the same object more than once and packs the results into a list or a short code. Later
 * slots read whole JSON fixture files and check each field, and the last reads pages of rows.
 */
#include "../inventory/json_fixture.h"
#include "app/business/models.h"
#include "app/inventory/models.h"
#include "test_registry.h"

#include <QTest>

using fixture::bad;
using fixture::good;
using fixture::variant;

// Declared before any raw string literal: moc 6.4 loses track of classes after one.
class BusinessRecordsTest : public QObject {
    Q_OBJECT
private slots:
    // Each X_data slot fills the rows that QtTest runs X once for; slots without _data, such as
    // the fixture checks, run once.
    void numberRule_data();
    void numberRule();
    void optionalNumberRule_data();
    void optionalNumberRule();
    void integerRule_data();
    void integerRule();
    void optionalIntegerRule_data();
    void optionalIntegerRule();
    void textRules_data();
    void textRules();
    void textFormRule_data();
    void textFormRule();
    void flagRule_data();
    void flagRule();
    void dateRule_data();
    void dateRule();
    void mapRule_data();
    void mapRule();
    void listOfMapsRule_data();
    void listOfMapsRule();
    void textListRule_data();
    void textListRule();
    void accountsRule_data();
    void accountsRule();
    void refundAccounts_data();
    void refundAccounts();
    void droppedKeysAreChecked_data();
    void droppedKeysAreChecked();
    void firstWrongKeyInReadOrder();
    void chip_data();
    void chip();
    void initials_data();
    void initials();
    void customerDetailFixture();
    void saleDetailFixture();
    void returnDocFixture();
    void expenseFixture();
    void pagesOfRows();
};

namespace {
// A sale detail around the given keys: the receipt it cannot do without, then the keys.
QByteArray sale(const QByteArray& keys) {
    // With keys it gives e.g. sale(R"("customer_id":55)") as
    // {"id":1,"receipt":{"uuid":"u-1"},"customer_id":55}; with none no comma is added, so sale("")
    // is {"id":1,"receipt":{"uuid":"u-1"}}.
    return R"({"id":1,"receipt":{"uuid":"u-1"})" + (keys.isEmpty() ? QByteArray() : "," + keys) + "}";
}
}  // namespace

void BusinessRecordsTest::numberRule_data() {
    fixture::ruleColumns();
    // total takes any JSON number as a double, so 20000 compares as 20000.0; null and absence give
    // 0, while text, even text of digits, a flag or a list fails instead of being converted.
    good("integer gives the same double", R"({"id":1,"total":20000})", 20000.0);
    good("fraction", R"({"id":1,"total":12500.25})", 12500.25);
    good("null is 0", R"({"id":1,"total":null})", 0.0);
    good("absent is 0", R"({"id":1})", 0.0);
    bad("text holding digits fails", R"({"id":1,"total":"20000"})");
    bad("flag fails", R"({"id":1,"total":false})");
    bad("list fails", R"({"id":1,"total":[1]})");
}

void BusinessRecordsTest::numberRule() {
    fixture::checkRule([](const auto& o) { return QVariant(SaleRow::fromJson(o).total); });
}

void BusinessRecordsTest::optionalNumberRule_data() {
    fixture::ruleColumns();
    // credit_limit has no default: null and absence both give none, compared here with an empty
    // QVariant, and text fails as it does for total.
    good("number", R"({"id":1,"credit_limit":50000})", 50000.0);
    good("null is none", R"({"id":1,"credit_limit":null})", QVariant());
    good("absent is none", R"({"id":1})", QVariant());
    bad("text fails", R"({"id":1,"credit_limit":"50000"})");
}

void BusinessRecordsTest::optionalNumberRule() {
    fixture::checkRule([](const auto& o) { return variant(CustomerDetail::fromJson(o).creditLimit); });
}

void BusinessRecordsTest::integerRule_data() {
    fixture::ruleColumns();
    // id must be written as a plain integer: 7.0 and 7e0 fail although equal to 7, and with no
    // default both null and absence fail.
    good("integer", R"({"id":7})", qint64(7));
    bad("seven point zero", R"({"id":7.0})");
    bad("exponent", R"({"id":7e0})");
    bad("text", R"({"id":"7"})");
    bad("null", R"({"id":null})");
    bad("absent", R"({})");
}

void BusinessRecordsTest::integerRule() {
    fixture::checkRule([](const auto& o) { return QVariant::fromValue(SaleRow::fromJson(o).id); });
}

void BusinessRecordsTest::optionalIntegerRule_data() {
    // "customer_id" of a sale detail (or none), and "loyalty_points" of a customer row (default 0).
    fixture::ruleColumns();
    // One object feeds both readers: SaleDetail takes customer_id and CustomerRow takes
    // loyalty_points; null gives none for the id but 0 for the points.
    good("integer", sale(R"("customer_id":55,"loyalty_points":3)"), QVariantList{qint64(55), qint64(3)});
    good("null", sale(R"("customer_id":null,"loyalty_points":null)"), QVariantList{QVariant(), qint64(0)});
    good("absent", sale(""), QVariantList{QVariant(), qint64(0)});
    // Each bad row makes one key a fraction or text, so each reader's integer check is hit on its
    // own.
    bad("id written with a fraction", sale(R"("customer_id":55.0)"));
    bad("id as text", sale(R"("customer_id":"55")"));
    bad("points written with a fraction", sale(R"("loyalty_points":3.0)"));
}

void BusinessRecordsTest::optionalIntegerRule() {
    fixture::checkRule([](const auto& o) {
        // The two results go into one list in the order id, points, matching the expected
        // QVariantList.
        return QVariant(QVariantList{variant(SaleDetail::fromJson(o).customerId),
                                     QVariant::fromValue(CustomerRow::fromJson(o).loyaltyPoints)});
    });
}

void BusinessRecordsTest::textRules_data() {
    // "status" (default "") and "customer" (or none) of a sale row, joined as status|customer.
    fixture::ruleColumns();
    good("texts", R"({"id":1,"status":"voided","customer":"Ada"})", u"voided|Ada"_qs);
    good("null", R"({"id":1,"status":null,"customer":null})", u"|<none>"_qs);
    good("absent", R"({"id":1})", u"|<none>"_qs);
    bad("number as status", R"({"id":1,"status":1})");
    bad("object as customer", R"({"id":1,"customer":{"name":"Ada"}})");
}

void BusinessRecordsTest::textRules() {
    fixture::checkRule([](const auto& o) {
        const auto row = SaleRow::fromJson(o);
        return QVariant(row.status + u'|' + row.customer.value_or(u"<none>"_qs));
    });
}

void BusinessRecordsTest::textFormRule_data() {
    // The name of a return line and the label of a refund method.
    fixture::ruleColumns();
    // An empty value leaves both keys out.
    auto both = [](const QByteArray& field) {
        const QByteArray name = field.isEmpty() ? QByteArray() : R"("name":)" + field;
        const QByteArray label = field.isEmpty() ? QByteArray(R"({"key":"cash"})") : R"({"key":"cash","label":)" + field + "}";
        // For example, both("12") gives
        // {"id":1,"lines":[{"name":12}],"receipt":{"uuid":"u"},"refund_methods":[{"key":"cash","label":12}]},
        // and an empty value gives a line {} and a method {"key":"cash"}.
        return R"({"id":1,"lines":[{)" + name + R"(}],"receipt":{"uuid":"u"},"refund_methods":[)" + label + "]}";
    };
    // No row fails: any kind is turned into text, a list as its elements joined by ", ", so
    // [1,"a"] reads "[1, a]", and null and absence both read "null".
    good("text unchanged", both(R"("Cola")"), u"Cola"_qs);
    good("whole number as its digits", both("12"), u"12"_qs);
    good("fraction", both("12.5"), u"12.5"_qs);
    good("flag", both("true"), u"true"_qs);
    good("list", both(R"([1,"a"])"), u"[1, a]"_qs);
    good("null", both("null"), u"null"_qs);
    good("absent", both(QByteArray()), u"null"_qs);
}

void BusinessRecordsTest::textFormRule() {
    fixture::checkRule([](const auto& o) {
        const QString name = ReturnDoc::fromJson(o).lines.value(0).name;
        const QString label = SaleDetail::fromJson(o).refundMethods.value(0).label;
        // Equal texts give one value; differing ones give "name / label", so a row where the two
        // readers part shows both in the failure. value(0) yields a default line or method when a
        // list is empty.
        return QVariant(name == label ? name : name + QStringLiteral(" / ") + label);
    });
}

void BusinessRecordsTest::flagRule_data() {
    // "restock" (default true) and "can_approve" (default false) of a return.
    fixture::ruleColumns();
    // The code is R for restock and A for can_approve, "-" otherwise: restock false with approval
    // set gives "-A", and the defaults, true and false, give "R-".
    good("set", R"({"id":1,"restock":false,"can_approve":true})", u"-A"_qs);
    good("null takes the defaults", R"({"id":1,"restock":null,"can_approve":null})", u"R-"_qs);
    good("absent takes the defaults", R"({"id":1})", u"R-"_qs);
    bad("text", R"({"id":1,"restock":"false"})");
    bad("number", R"({"id":1,"can_approve":1})");
}

void BusinessRecordsTest::flagRule() {
    fixture::checkRule([](const auto& o) {
        const auto doc = ReturnDoc::fromJson(o);
        return QVariant(QString() + QChar(doc.restock ? u'R' : u'-') + QChar(doc.canApprove ? u'A' : u'-'));
    });
}

void BusinessRecordsTest::dateRule_data() {
    fixture::ruleColumns();
    // A time with an offset becomes local time: 09:15 at +01:00 is 08:15 UTC, shown in the local
    // zone; a date alone is local midnight.
    good("offset, shown in local time", R"({"id":1,"sold_at":"2024-02-20T09:15:00+01:00"})",
         QDateTime(QDate(2024, 2, 20), QTime(8, 15), Qt::UTC).toLocalTime());
    good("date alone", R"({"id":1,"sold_at":"2024-02-20"})", QDateTime(QDate(2024, 2, 20), QTime(0, 0), Qt::LocalTime));
    // Unlike the other rules no row fails: text that is no date, a number, a list and null all
    // give none.
    good("no date never fails", R"({"id":1,"sold_at":"yesterday"})", QVariant());
    good("number never fails", R"({"id":1,"sold_at":20240220})", QVariant());
    good("list never fails", R"({"id":1,"sold_at":[]})", QVariant());
    good("null", R"({"id":1,"sold_at":null})", QVariant());
}

void BusinessRecordsTest::dateRule() {
    fixture::checkRule([](const auto& o) { return variant(SaleRow::fromJson(o).soldAt); });
}

void BusinessRecordsTest::mapRule_data() {
    // The four permission flags of a sale detail, as void/approve_void/return/receive_payment.
    fixture::ruleColumns();
    good("all set", sale(R"("can":{"void":true,"approve_void":true,"return":true,"receive_payment":true})"), u"VARP"_qs);
    // Flags that are null or left out read false, so only return being true gives "--R-".
    good("null flags are false", sale(R"("can":{"void":null,"return":true})"), u"--R-"_qs);
    good("absent", sale(""), u"----"_qs);
    // A "can" that is no object reads as every flag false rather than failing, but a non-flag
    // under a flag's key, as "void":"yes", does fail.
    good("a list is no map", sale(R"("can":[true])"), u"----"_qs);
    good("a text is no map", sale(R"("can":"all")"), u"----"_qs);
    bad("text under void fails", sale(R"("can":{"void":"yes"})"));
    // "stats" of a customer is read the same way.
    good("stats no object", R"({"id":1,"receipt":{"uuid":"u"},"stats":5})", u"----"_qs);
}

void BusinessRecordsTest::mapRule() {
    fixture::checkRule([](const auto& o) {
        const auto d = SaleDetail::fromJson(o);
        // Every row is also read as a CustomerDetail; a nonzero order count turns the result into
        // a text no row expects, so the stats row passes only if a "stats" of 5 leaves the order
        // count at 0.
        if (CustomerDetail::fromJson(o).orders != 0) return QVariant(u"stats read from no map"_qs);
        return QVariant(QString() + QChar(d.canVoid ? u'V' : u'-') + QChar(d.canApproveVoid ? u'A' : u'-') +
                        QChar(d.canReturn ? u'R' : u'-') + QChar(d.canReceivePayment ? u'P' : u'-'));
    });
}

void BusinessRecordsTest::listOfMapsRule_data() {
    // The ids of the returns of a sale.
    fixture::ruleColumns();
    // Inside the list, text and null elements are skipped and objects kept in order, while a
    // "returns" that is text or an object fails, as does a return object without id.
    good("text skipped, object kept", sale(R"("returns":["RET-1",{"id":70}])"), QVariantList{qint64(70)});
    good("objects in order", sale(R"("returns":[{"id":2},null,{"id":1}])"), QVariantList{qint64(2), qint64(1)});
    good("null", sale(R"("returns":null)"), QVariantList{});
    good("absent", sale(""), QVariantList{});
    bad("text fails", sale(R"("returns":"none")"));
    bad("object fails", sale(R"("returns":{"id":70})"));
    bad("a return without id fails", sale(R"("returns":[{"reference":"x"}])"));
}

void BusinessRecordsTest::listOfMapsRule() {
    fixture::checkRule([](const auto& o) {
        QVariantList ids;
        for (const auto& r : SaleDetail::fromJson(o).returns) ids << QVariant::fromValue(r.id);
        return QVariant(ids);
    });
}

void BusinessRecordsTest::textListRule_data() {
    fixture::ruleColumns();
    // Each element becomes text, as in the text-form rule: 3 reads "3", 2.5 reads "2.5" and null
    // reads "null"; a single text instead of a list fails.
    good("elements in text form", sale(R"("review_reasons":["Large discount",3,2.5,null])"),
         QStringList{u"Large discount"_qs, u"3"_qs, u"2.5"_qs, u"null"_qs});
    good("null", sale(R"("review_reasons":null)"), QStringList());
    good("absent", sale(""), QStringList());
    bad("text fails", sale(R"("review_reasons":"Large discount")"));
}

void BusinessRecordsTest::textListRule() {
    fixture::checkRule([](const auto& o) { return QVariant(SaleDetail::fromJson(o).reviewReasons); });
}

void BusinessRecordsTest::accountsRule_data() {
    // id:name:type of each account, joined by ";".
    fixture::ruleColumns();
    good("accounts", R"({"a":[{"id":1,"name":"Till","type":"cash"},"x",{"id":2,"name":4455,"type":null},{"id":3}]})",
         u"1:Till:cash;2:4455:<none>;3:null:<none>"_qs);
    good("null", R"({"a":null})", QString());
    good("absent", R"({})", QString());
    // "a" must be a list, and inside it each id must be present and an integer, and each type text
    // or null.
    bad("not a list", R"({"a":{"id":1}})");
    bad("id with a fraction", R"({"a":[{"id":1.0}]})");
    bad("id missing", R"({"a":[{"name":"Till"}]})");
    bad("type as number", R"({"a":[{"id":1,"type":2}]})");
}

void BusinessRecordsTest::accountsRule() {
    fixture::checkRule([](const auto& o) {
        QStringList parts;
        // kit::json::find looks up "a" in the object; an absent or null "a" yields no accounts, so
        // the join is empty.
        for (const auto& a : models::accountsFrom(kit::json::find(o, "a")))
            parts << QString::number(a.id) + u':' + a.name + u':' + a.type.value_or(u"<none>"_qs);
        return QVariant(parts.join(u';'));
    });
}

void BusinessRecordsTest::refundAccounts_data() {
    // method=ids of each entry, in the answer's order.
    fixture::ruleColumns();
    // The answer's method order is kept, transfer before cash, not sorted; a null entry gives a
    // method with no accounts, written "account=".
    good("entries in order", sale(R"("refund_accounts":{"transfer":[{"id":2}],"cash":[{"id":1},{"id":5}],"account":null})"),
         u"transfer=2;cash=1,5;account="_qs);
    good("not a map", sale(R"("refund_accounts":[{"id":1}])"), QString());
    good("absent", sale(""), QString());
    // A "refund_accounts" that is no object gives no methods, but a method whose value is no list
    // fails.
    bad("an entry that is no list", sale(R"("refund_accounts":{"cash":"till"})"));
}

void BusinessRecordsTest::refundAccounts() {
    fixture::checkRule([](const auto& o) {
        QStringList parts;
        // refundAccounts holds (method, accounts) pairs in answer order, read here with a
        // structured binding and in saleDetailFixture by .first and .second.
        for (const auto& [method, accounts] : SaleDetail::fromJson(o).refundAccounts) {
            QStringList ids;
            for (const auto& a : accounts) ids << QString::number(a.id);
            parts << method + u'=' + ids.join(u',');
        }
        return QVariant(parts.join(u';'));
    });
}

// Each row names the reader to run, the JSON to give it and whether the read must throw
// kit::RecordError. A key of the wrong kind fails the whole record, while null needs_review passes
// and last_purchase, a date, never fails, as sold_at never does.
void BusinessRecordsTest::droppedKeysAreChecked_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("fails");
    auto row = [](const char* name, const char* record, const QByteArray& json, bool fails) {
        QTest::newRow(name) << QString::fromLatin1(record) << json << fails;
    };
    row("payment: right kinds", "payment", R"({"id":1,"credit_amount":5,"account":"GTB"})", false);
    row("payment: no id", "payment", R"({"reference":"PAY-1"})", true);
    row("payment: credit_amount text", "payment", R"({"id":1,"credit_amount":"5"})", true);
    row("payment: account number", "payment", R"({"id":1,"account":1})", true);
    row("customer: a payment without id fails it", "customer", R"({"id":1,"payments":[{"amount":5}]})", true);
    row("customer: birthday number", "customer", R"({"id":1,"birthday":19900601})", true);
    row("customer row: last_purchase never fails", "customerRow", R"({"id":1,"last_purchase":5})", false);
    row("sale row: needs_review text", "saleRow", R"({"id":1,"needs_review":"yes"})", true);
    row("sale row: needs_review null", "saleRow", R"({"id":1,"needs_review":null})", false);
    row("sale: customer_phone number", "sale", sale(R"("customer_phone":2348030000000)"), true);
    row("returnable: quantity text", "returnable", R"({"sale_item_id":1,"quantity":"2"})", true);
    row("returnable: no sale_item_id", "returnable", R"({"name":"Cola"})", true);
    row("return: branch number", "return", R"({"id":1,"branch":1})", true);
    row("sale: no receipt", "sale", R"({"id":1})", true);
    row("sale: receipt without uuid", "sale", R"({"id":1,"receipt":{"total":5}})", true);
    // A sale read fails without a receipt, with a receipt lacking uuid, and with a receipt that is
    // no object.
    row("sale: receipt that is no object", "sale", R"({"id":1,"receipt":"INV-1"})", true);
}

void BusinessRecordsTest::droppedKeysAreChecked() {
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    QFETCH(bool, fails);
    const auto o = fixture::object(json);
    // read runs the one reader that record names and drops its result; only whether it throws
    // matters.
    auto read = [&] {
        if (record == u"payment") PaymentRow::fromJson(o);
        if (record == u"customer") CustomerDetail::fromJson(o);
        if (record == u"customerRow") CustomerRow::fromJson(o);
        if (record == u"saleRow") SaleRow::fromJson(o);
        if (record == u"sale") SaleDetail::fromJson(o);
        if (record == u"returnable") ReturnableLine::fromJson(o);
        if (record == u"return") ReturnDoc::fromJson(o);
    };
    if (fails)
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, read());
    else
        read();
}

void BusinessRecordsTest::firstWrongKeyInReadOrder() {
    // Several wrong keys: the first in reading order names the failure.
    const auto o = fixture::object(R"({"status":7,"total":"1","id":"x"})");
    // In the first object id, total and status are all wrong and id comes last in the text, yet
    // the error names "id", so id is read first; with id made valid the error names "total", not
    // "status", so total is read before status.
    try {
        SaleRow::fromJson(o);
        QFAIL("no failure");
    } catch (const kit::RecordError& e) {
        QVERIFY2(QByteArray(e.what()).contains("\"id\""), e.what());
    }
    try {
        SaleRow::fromJson(fixture::object(R"({"status":7,"total":"1","id":1})"));
        QFAIL("no failure");
    } catch (const kit::RecordError& e) {
        QVERIFY2(QByteArray(e.what()).contains("\"total\""), e.what());
    }
}

// Chip order read off the rows: status "voided" gives "rejected" and voided() true, whatever
// void_status and balance say; otherwise void_status "pending" gives "pending"; otherwise a
// balance_due above 0, even 0.01, gives "dispatched"; and 0 or a negative balance gives
// "approved". Words are compared exactly, so "Voided" and "Pending" match nothing.
void BusinessRecordsTest::chip_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<bool>("voided");
    QTest::newRow("voided wins over a pending void and money owed")
        << QByteArray(R"({"id":1,"status":"voided","void_status":"pending","balance_due":50})") << u"rejected"_qs << true;
    QTest::newRow("pending void") << QByteArray(R"({"id":1,"status":"partial","void_status":"pending","balance_due":50})")
                                  << u"pending"_qs << false;
    QTest::newRow("money owed") << QByteArray(R"({"id":1,"status":"partial","void_status":"rejected","balance_due":0.01})")
                                << u"dispatched"_qs << false;
    QTest::newRow("settled") << QByteArray(R"({"id":1,"status":"paid","balance_due":0})") << u"approved"_qs << false;
    QTest::newRow("overpaid") << QByteArray(R"({"id":1,"status":"paid","balance_due":-5})") << u"approved"_qs << false;
    QTest::newRow("status word is exact") << QByteArray(R"({"id":1,"status":"Voided","void_status":"Pending"})")
                                          << u"approved"_qs << false;
}

void BusinessRecordsTest::chip() {
    QFETCH(QByteArray, json);
    QFETCH(QString, chip);
    QFETCH(bool, voided);
    const auto row = SaleRow::fromJson(fixture::object(json));
    QCOMPARE(row.chip(), chip);
    QCOMPARE(row.voided(), voided);
}

void BusinessRecordsTest::initials_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    // Initials are the first letters of the first two words, upper-cased; runs of spaces, a tab
    // and spaces at the ends are passed over, so a three-word name gives two letters and the third
    // word is dropped.
    QTest::newRow("three words, runs of spaces, spaces at the ends") << u"  ada   chioma\t obi  "_qs << u"AC"_qs;
    QTest::newRow("one word") << u"ada"_qs << u"A"_qs;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blanks only") << u" \t\n "_qs << QString();
    // A non-breaking space splits words, é is upper-cased to É, and a letter outside the basic
    // plane, stored as two UTF-16 units, is kept whole; empty or blank names give no initials.
    QTest::newRow("non-breaking space separates") << u"émile\u00a0zola"_qs << u"ÉZ"_qs;
    QTest::newRow("letter outside the basic plane") << u"\U0001D4D0da obi"_qs << u"\U0001D4D0O"_qs;
}

void BusinessRecordsTest::initials() {
    QFETCH(QString, name);
    QFETCH(QString, initials);
    // Only name is set on a default-built row, so initials() depends on nothing else.
    CustomerRow row;
    row.name = name;
    QCOMPARE(row.initials(), initials);
}

void BusinessRecordsTest::customerDetailFixture() {
    // Reads the whole customer fixture; the second entries of its lists expect the fallbacks seen
    // in the rules: soldAt and dueDate none, receiptNumber and statusLabel the text "null", and
    // method none.
    const auto c = CustomerDetail::fromJson(fixture::load(u"customer_detail.json"_qs));
    QCOMPARE(c.id, 55);
    QCOMPARE(c.name, u"Ada Obi"_qs);
    QCOMPARE(c.phone, u"+2348030000000"_qs);
    QCOMPARE(c.email, u"ada@example.test"_qs);
    QCOMPARE(c.address, std::nullopt);
    QCOMPARE(c.customerGroupId, 3);
    QCOMPARE(c.group, u"Wholesale"_qs);
    QCOMPARE(c.creditLimit, 50000.0);
    QCOMPARE(c.notes, u"Prefers delivery"_qs);
    QVERIFY(!c.isActive);
    QCOMPARE(c.loyaltyPoints, 120);
    QCOMPARE(c.balance, 12500.25);
    QCOMPARE(c.storeCredit, 0.0);
    QCOMPARE(c.orders, 14);
    QCOMPARE(c.lifetimeValue, 182500.5);
    QCOMPARE(c.averageBasket, 13035.0);
    QCOMPARE(c.lastPurchase, QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC).toLocalTime());

    QCOMPARE(c.openSales.size(), 2);
    QCOMPARE(c.openSales[0].id, 901);
    QCOMPARE(c.openSales[0].receiptNumber, u"INV-000901"_qs);
    QCOMPARE(c.openSales[0].soldAt, QDateTime(QDate(2024, 2, 20), QTime(8, 15), Qt::UTC).toLocalTime());
    QCOMPARE(c.openSales[0].total, 20000.0);
    QCOMPARE(c.openSales[0].balanceDue, 12500.25);
    QCOMPARE(c.openSales[0].dueDate, u"2024-03-20"_qs);
    QCOMPARE(c.openSales[1].receiptNumber, u"902"_qs);
    QCOMPARE(c.openSales[1].soldAt, std::nullopt);
    QCOMPARE(c.openSales[1].dueDate, std::nullopt);

    QCOMPARE(c.recentSales.size(), 2);
    QCOMPARE(c.recentSales[0].id, 903);
    QCOMPARE(c.recentSales[0].receiptNumber, u"INV-000903"_qs);
    // A date with no time reads as local midnight, as in dateRule's "date alone" row.
    QCOMPARE(c.recentSales[0].soldAt, QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::LocalTime));
    QCOMPARE(c.recentSales[0].total, 5000.0);
    QCOMPARE(c.recentSales[0].statusLabel, u"Paid"_qs);
    QCOMPARE(c.recentSales[1].receiptNumber, u"null"_qs);
    QCOMPARE(c.recentSales[1].statusLabel, u"null"_qs);

    QCOMPARE(c.payments.size(), 2);
    QCOMPARE(c.payments[0].reference, u"PAY-1"_qs);
    QCOMPARE(c.payments[0].amount, 7500.0);
    QCOMPARE(c.payments[0].method, u"transfer"_qs);
    QCOMPARE(c.payments[0].paidOn, u"2024-03-02"_qs);
    QVERIFY(!c.payments[0].voided);
    QCOMPARE(c.payments[1].reference, QString());
    QCOMPARE(c.payments[1].amount, 100.5);
    QCOMPARE(c.payments[1].method, std::nullopt);
    QVERIFY(c.payments[1].voided);

    // A customer object holding only an id reads without failing, so every other customer key has
    // a default.
    const auto empty = CustomerDetail::fromJson(fixture::object(R"({"id":2})"));
    QVERIFY(empty.isActive);  // "is_active" missing gives true
    QCOMPARE(empty.lastPurchase, std::nullopt);
}

void BusinessRecordsTest::saleDetailFixture() {
    const auto json = fixture::load(u"sale_detail.json"_qs);
    // d.row holds the sale-row fields read from the same object, so the chip of a partial sale
    // with a pending void is "pending", as in chip_data.
    const auto d = SaleDetail::fromJson(json);
    QCOMPARE(d.row.id, 901);
    QCOMPARE(d.row.receiptNumber, u"INV-000901"_qs);
    QCOMPARE(d.row.soldAt, QDateTime(QDate(2024, 2, 20), QTime(8, 15), Qt::UTC).toLocalTime());
    QCOMPARE(d.row.total, 20000.0);
    QCOMPARE(d.row.balanceDue, 12500.25);
    QCOMPARE(d.row.status, u"partial"_qs);
    QCOMPARE(d.row.statusLabel, u"Part paid"_qs);
    QCOMPARE(d.row.voidStatus, u"pending"_qs);
    QCOMPARE(d.row.customer, u"Ada Obi"_qs);
    QCOMPARE(d.row.cashier, u"Ben"_qs);
    QCOMPARE(d.row.branch, u"Main"_qs);
    QCOMPARE(d.row.chip(), u"pending"_qs);
    // The receipt is read by the receipt reader.
    QCOMPARE(d.receipt, Receipt::fromServer(json.at("receipt").as_object()));
    QCOMPARE(d.customerId, 55);
    QCOMPARE(d.voidReason, u"Wrong customer"_qs);
    QCOMPARE(d.voidRequestedBy, u"Ben"_qs);
    QCOMPARE(d.reviewReasons, (QStringList{u"Large discount"_qs, u"3"_qs}));

    // The second return's reference and status read "null", the text-form fallback.
    QCOMPARE(d.returns.size(), 2);
    QCOMPARE(d.returns[0].id, 70);
    QCOMPARE(d.returns[0].reference, u"RET-70"_qs);
    QCOMPARE(d.returns[0].status, u"approved"_qs);
    QCOMPARE(d.returns[0].total, 2500.0);
    QCOMPARE(d.returns[1].reference, u"null"_qs);
    QCOMPARE(d.returns[1].status, u"null"_qs);

    // The returnable lines cover a plain line, one with serials and no unit, and one that allows
    // decimals with a fractional amount.
    QCOMPARE(d.returnable.size(), 3);
    QCOMPARE(d.returnable[0].saleItemId, 1);
    QCOMPARE(d.returnable[0].name, u"Cola 50cl"_qs);
    QCOMPARE(d.returnable[0].unit, u"bottle"_qs);
    QCOMPARE(d.returnable[0].returnable, 10.0);
    QVERIFY(!d.returnable[0].allowDecimals);
    QVERIFY(d.returnable[0].serials.isEmpty());
    QCOMPARE(d.returnable[0].unitPrice, 350.0);
    QCOMPARE(d.returnable[1].serials, (QStringList{u"SN-1"_qs, u"SN-2"_qs}));
    QCOMPARE(d.returnable[1].unit, std::nullopt);
    QVERIFY(d.returnable[2].allowDecimals);
    QCOMPARE(d.returnable[2].returnable, 2.5);
    QCOMPARE(d.returnable[2].unitPrice, 1200.5);

    QCOMPARE(d.refundMethods.size(), 3);
    QCOMPARE(d.refundMethods[1].key, u"transfer"_qs);
    QCOMPARE(d.refundMethods[1].label, u"Bank transfer"_qs);
    QCOMPARE(d.refundMethods[2].label, u"null"_qs);  // a choice without "label"

    // The three methods keep the answer's order cash, transfer, account, and "account" has no
    // accounts.
    QCOMPARE(d.refundAccounts.size(), 3);
    QCOMPARE(d.refundAccounts[0].first, u"cash"_qs);
    QCOMPARE(d.refundAccounts[0].second.size(), 1);
    QCOMPARE(d.refundAccounts[0].second[0].name, u"Till drawer"_qs);
    QCOMPARE(d.refundAccounts[0].second[0].type, u"cash"_qs);
    QCOMPARE(d.refundAccounts[1].first, u"transfer"_qs);
    QCOMPARE(d.refundAccounts[1].second[1].id, 3);
    QCOMPARE(d.refundAccounts[1].second[1].name, u"4455"_qs);
    QCOMPARE(d.refundAccounts[1].second[1].type, std::nullopt);
    QCOMPARE(d.refundAccounts[2].first, u"account"_qs);
    QVERIFY(d.refundAccounts[2].second.isEmpty());

    QVERIFY(d.canVoid && !d.canApproveVoid && d.canReturn && !d.canReceivePayment);
}

void BusinessRecordsTest::returnDocFixture() {
    const auto r = ReturnDoc::fromJson(fixture::load(u"return_doc.json"_qs));
    QCOMPARE(r.id, 70);
    QCOMPARE(r.reference, u"RET-70"_qs);
    QCOMPARE(r.status, u"approved"_qs);
    QCOMPARE(r.total, 2500.0);
    QCOMPARE(r.reason, u"Damaged"_qs);
    QCOMPARE(r.saleId, 901);
    QCOMPARE(r.receiptNumber, u"INV-000901"_qs);
    QCOMPARE(r.requestedBy, u"Ben"_qs);
    // createdAt is read as a UTC time and shown in local time, as sold_at is.
    QCOMPARE(r.createdAt, QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::UTC).toLocalTime());
    QCOMPARE(r.refundMethod, u"cash"_qs);
    QCOMPARE(r.moneyAccount, u"Till drawer"_qs);
    // Both flags are set against their defaults from flagRule: restock false and can_approve true.
    QVERIFY(!r.restock);
    QCOMPARE(r.customer, u"Ada Obi"_qs);
    QCOMPARE(r.approvedBy, u"Ada"_qs);
    QCOMPARE(r.rejectionReason, std::nullopt);
    QVERIFY(r.canApprove);
    QCOMPARE(r.lines.size(), 2);
    QCOMPARE(r.lines[0].name, u"Cola 50cl"_qs);
    QCOMPARE(r.lines[0].unit, u"bottle"_qs);
    QCOMPARE(r.lines[0].quantity, 5.0);
    QCOMPARE(r.lines[0].total, 1750.0);
    QVERIFY(r.lines[0].serials.isEmpty());
    QCOMPARE(r.lines[1].name, u"null"_qs);  // a line without "name"
    QCOMPARE(r.lines[1].unit, std::nullopt);
    QCOMPARE(r.lines[1].serials, QStringList{u"SN-1"_qs});
}

void BusinessRecordsTest::expenseFixture() {
    const auto e = ExpenseRow::fromJson(fixture::load(u"expense_row.json"_qs));
    QCOMPARE(e.id, 17);
    QCOMPARE(e.reference, u"EXP-17"_qs);
    QCOMPARE(e.expenseDate, u"2024-03-05"_qs);
    QCOMPARE(e.amount, 4500.5);
    QCOMPARE(e.category, u"Fuel"_qs);
    QCOMPARE(e.payee, u"Filling station"_qs);
    QCOMPARE(e.description, u"Generator diesel"_qs);
    QCOMPARE(e.paymentReference, u"TRX-9"_qs);
    QCOMPARE(e.account, u"Petty cash"_qs);
    QCOMPARE(e.branch, u"Main"_qs);
    QCOMPARE(e.recordedBy, u"Ben"_qs);
    QVERIFY(e.hasAttachment && e.voided && !e.canVoid);
    QCOMPARE(e.voidReason, u"Duplicate"_qs);

    // With only an id, the three flags default to false and expenseDate is none.
    const auto bare = ExpenseRow::fromJson(fixture::object(R"({"id":1})"));
    QVERIFY(!bare.hasAttachment && !bare.voided && !bare.canVoid);
    QCOMPARE(bare.expenseDate, std::nullopt);
}

void BusinessRecordsTest::pagesOfRows() {
    // The lists read their pages with the inventory page reader; one bad row fails the page.
    const auto page = PageOf<SaleRow>::fromJson(
        fixture::object(R"({"items":[{"id":1,"total":5},"x",{"id":2}],"has_more":true})"), &SaleRow::fromJson);
    // "x" is dropped, leaving two rows, the second without total; has_more is read into hasMore.
    QCOMPARE(page.items.size(), 2);
    QCOMPARE(page.items[1].id, 2);
    QVERIFY(page.hasMore);
    // A single row of the wrong kind, total as text, fails the whole page instead of being skipped
    // like "x".
    QVERIFY_THROWS_EXCEPTION(kit::RecordError,
                             PageOf<SaleRow>::fromJson(fixture::object(R"({"items":[{"id":1},{"id":2,"total":"5"}]})"),
                                                       &SaleRow::fromJson));
}

MOXA_TEST(BusinessRecordsTest);
#include "tst_business_models.moc"
