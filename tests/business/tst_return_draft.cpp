/*
 * Checks ReturnDraft, the editable state of a return against a sale. It covers the refund method
 * and account a draft starts with, how quantities are clamped and floored, how serials are chosen,
 * what returnAll picks, which problem blocks submission, the exact JSON payload and the refund
 * estimate. Most tests load the standard sale and drive the draft with play, which replays form
 * steps written as short text commands. Others build one-off sales from inline JSON through
 * oneLineSale or fixture::object. Data-driven tests use QTest's _data tables, one row per case.
 */
#include "../inventory/json_fixture.h"
#include "app/business/return_draft.h"
#include "kit/json/json.h"
#include "test_registry.h"

#include <QTest>

// Declared before any raw string literal: moc 6.4 loses track of classes after one.
class ReturnDraftTest : public QObject {
    Q_OBJECT
private slots:
    void construction_data();
    void construction();
    void setQuantity_data();
    void setQuantity();
    void stepsWithinTheLimits();
    void toggleSerial();
    void returnAll();
    void problem_data();
    void problem();
    void payload_data();
    void payload();
    void estimate();
};

namespace {

SaleDetail standardSale() { return SaleDetail::fromJson(fixture::load(u"return_sale.json"_qs)); }

// Finds a draft line by sale item id and returns a reference into draft.lines(); when no line
// matches it aborts the run with qFatal, so a wrong id fails loudly.
const ReturnableLine& lineOf(const ReturnDraft& draft, qint64 saleItemId) {
    for (const auto& line : draft.lines())
        if (line.saleItemId == saleItemId) return line;
    qFatal("no line %lld", saleItemId);
}

// Plays the form's steps on a draft: "qty <id> <value>", "serial <id> <serial>", "all",
// "reason <text>", "method <key>", "account <id|none>", "restock <0|1>".
void play(ReturnDraft& draft, const QStringList& steps) {
    for (const QString& step : steps) {
        // The verb is the first space-separated word; rest keeps everything after it untouched, so
        // "reason    " sets a reason of blanks and "reason  Damaged  " keeps its padding. Only qty
        // and serial split rest into arguments, and an unknown verb aborts with qFatal, so a
        // mistyped step cannot pass silently.
        const QString verb = step.section(u' ', 0, 0);
        const QString rest = step.section(u' ', 1);
        const QStringList args = rest.split(u' ');
        if (verb == u"qty")
            draft.setQuantity(lineOf(draft, args[0].toLongLong()), args[1].toDouble());
        else if (verb == u"serial")
            draft.toggleSerial(lineOf(draft, args[0].toLongLong()), args[1]);
        else if (verb == u"all")
            draft.returnAll();
        else if (verb == u"reason")
            draft.reason = rest;
        else if (verb == u"method")
            draft.setMethod(rest);
        else if (verb == u"account")
            draft.moneyAccountId = rest == u"none" ? std::nullopt : std::optional<qint64>(rest.toLongLong());
        else if (verb == u"restock")
            draft.restock = rest == u"1";
        else
            qFatal("unknown step %s", qPrintable(step));
    }
}

// A sale of one returnable line.
QByteArray oneLineSale(const QByteArray& line) {
    // The smallest sale the tests build: an id, a receipt uuid and a returnable array holding just
    // the given line object.
    return R"({"id":1,"receipt":{"uuid":"u"},"returnable":[)" + line + "]}";
}

}  // namespace

// Without refund_methods the draft falls back to cash and takes the first cash account, if any;
// otherwise it takes the first listed method and that method's first account, or none.
void ReturnDraftTest::construction_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("account");
    QTest::newRow("no methods and no cash accounts") << QByteArray(R"({"id":1,"receipt":{"uuid":"u"},"refund_methods":[]})")
                                                    << u"cash"_qs << QVariant();
    QTest::newRow("no methods, cash accounts")
        << QByteArray(R"({"id":1,"receipt":{"uuid":"u"},"refund_accounts":{"cash":[{"id":7},{"id":8}]}})") << u"cash"_qs
        << QVariant(qint64(7));
    QTest::newRow("first method, its first account")
        << QByteArray(R"({"id":1,"receipt":{"uuid":"u"},"refund_methods":[{"key":"transfer"},{"key":"cash"}],
                         "refund_accounts":{"cash":[{"id":7}],"transfer":[{"id":2},{"id":3}]}})")
        << u"transfer"_qs << QVariant(qint64(2));
    // card is listed but has no accounts, so the account stays empty even though cash has one.
    QTest::newRow("first method without accounts")
        << QByteArray(R"({"id":1,"receipt":{"uuid":"u"},"refund_methods":[{"key":"card"}],"refund_accounts":{"cash":[{"id":7}]}})")
        << u"card"_qs << QVariant();
}

// Beyond method and account, every fresh draft starts with no reason, restock on, and a zero
// estimate since nothing is chosen.
void ReturnDraftTest::construction() {
    QFETCH(QByteArray, json);
    QFETCH(QString, method);
    QFETCH(QVariant, account);
    const ReturnDraft draft(SaleDetail::fromJson(fixture::object(json)));
    QCOMPARE(draft.refundMethod(), method);
    // fixture::variant turns the optional account into a QVariant, so an empty optional matches
    // the rows' null QVariant.
    QCOMPARE(fixture::variant(draft.moneyAccountId), account);
    QCOMPARE(draft.reason, QString());
    QVERIFY(draft.restock);
    QCOMPARE(draft.estimate(), 0.0);
}

// The asked value is clamped to [0, returnable] and, for whole-unit lines, then floored:
// returnable 2.5 without decimals, asked 3, clamps to 2.5 and floors to 2. A negative returnable
// leaves nothing, so any ask stores 0.
void ReturnDraftTest::setQuantity_data() {
    QTest::addColumn<double>("returnable");
    QTest::addColumn<bool>("decimals");
    QTest::addColumn<double>("asked");
    QTest::addColumn<double>("stored");
    QTest::newRow("above the limit") << 2.5 << true << 3.0 << 2.5;
    QTest::newRow("above the limit, whole units: clamp, then floor") << 2.5 << false << 3.0 << 2.0;
    QTest::newRow("negative") << 2.5 << true << -1.0 << 0.0;
    QTest::newRow("fraction floored") << 3.0 << false << 1.7 << 1.0;
    QTest::newRow("fraction kept") << 3.0 << true << 1.7 << 1.7;
    QTest::newRow("nothing left to return") << -1.0 << true << 1.0 << 0.0;
}

void ReturnDraftTest::setQuantity() {
    QFETCH(double, returnable);
    QFETCH(bool, decimals);
    QFETCH(double, asked);
    QFETCH(double, stored);
    // The returnable is written with 17 significant digits so the JSON number reads back exactly
    // as the row's double.
    const QByteArray line = R"({"sale_item_id":5,"returnable":)" + QByteArray::number(returnable, 'g', 17) +
                            R"(,"allow_decimals":)" + (decimals ? "true" : "false") + "}";
    ReturnDraft draft(SaleDetail::fromJson(fixture::object(oneLineSale(line))));
    draft.setQuantity(draft.lines()[0], asked);
    QCOMPARE(draft.quantityOf(draft.lines()[0]), stored);
}

// Stepping up from 0 gives 1 and 2, then 2.5 because 3 is clamped to the limit. Stepping down from
// 2.5 gives 1.5, so steps are not snapped to whole numbers.
void ReturnDraftTest::stepsWithinTheLimits() {
    ReturnDraft draft(standardSale());
    const auto& rice = lineOf(draft, 13);  // 2.5 returnable, decimals allowed
    QList<double> seen;
    for (int i = 0; i < 3; ++i) {
        draft.setQuantity(rice, draft.quantityOf(rice) + 1);
        seen << draft.quantityOf(rice);
    }
    QCOMPARE(seen, (QList<double>{1, 2, 2.5}));
    draft.setQuantity(rice, draft.quantityOf(rice) - 1);
    QCOMPARE(draft.quantityOf(rice), 1.5);
}

void ReturnDraftTest::toggleSerial() {
    ReturnDraft draft(standardSale());
    const auto& phone = lineOf(draft, 12);  // 2 returnable of five serials
    // Choosing SN-5 after SN-4 and SN-2 would exceed the 2 returnable, so it is ignored; the
    // chosen serials keep the order they were picked in.
    play(draft, {u"serial 12 SN-4"_qs, u"serial 12 SN-2"_qs, u"serial 12 SN-5"_qs});
    QCOMPARE(draft.chosenSerials(phone), (QStringList{u"SN-4"_qs, u"SN-2"_qs}));  // full: unchanged
    play(draft, {u"serial 12 SN-4"_qs});
    QCOMPARE(draft.chosenSerials(phone), QStringList{u"SN-2"_qs});  // unchoosing always works
    play(draft, {u"serial 12 SN-5"_qs});
    QCOMPARE(draft.chosenSerials(phone), (QStringList{u"SN-2"_qs, u"SN-5"_qs}));
    QCOMPARE(draft.quantityOf(phone), 2.0);
    draft.setQuantity(phone, 5);  // a line with serials counts only its serials
    QCOMPARE(draft.quantityOf(phone), 2.0);
}

void ReturnDraftTest::returnAll() {
    ReturnDraft draft(standardSale());
    // A serial choice and a quantity are set first, so the checks show returnAll overwrites them.
    // Serials become the first ones in the sale's order, and quantities become the full
    // returnable.
    play(draft, {u"serial 12 SN-5"_qs, u"qty 11 1"_qs});
    draft.returnAll();
    QCOMPARE(draft.chosenSerials(lineOf(draft, 12)), (QStringList{u"SN-1"_qs, u"SN-2"_qs}));  // replaces the choice
    QCOMPARE(draft.quantityOf(lineOf(draft, 11)), 10.0);
    QCOMPARE(draft.quantityOf(lineOf(draft, 13)), 2.5);
    // A second returnAll gives the same choice rather than undoing the first.
    draft.returnAll();
    QCOMPARE(draft.chosenSerials(lineOf(draft, 12)), (QStringList{u"SN-1"_qs, u"SN-2"_qs}));

    // Whole units still take the returnable as it is; more returnable than serials takes them all;
    // a returnable below zero takes nothing.
    ReturnDraft odd(SaleDetail::fromJson(fixture::object(R"({"id":1,"receipt":{"uuid":"u"},"returnable":[
        {"sale_item_id":1,"returnable":2.5,"allow_decimals":false},
        {"sale_item_id":2,"returnable":7,"serials":["A","B"]},
        {"sale_item_id":3,"returnable":-1},
        {"sale_item_id":4,"returnable":-1,"serials":["C"]}]})")));
    // Unlike setQuantity, returnAll gives the whole-unit line its 2.5 unfloored. With 7 returnable
    // and two serials it takes both serials. Both lines with a negative returnable get nothing.
    odd.returnAll();
    QCOMPARE(odd.quantityOf(odd.lines()[0]), 2.5);
    QCOMPARE(odd.chosenSerials(odd.lines()[1]), (QStringList{u"A"_qs, u"B"_qs}));
    QCOMPARE(odd.quantityOf(odd.lines()[2]), 0.0);
    QCOMPARE(odd.quantityOf(odd.lines()[3]), 0.0);
}

// Each row replays steps on the standard sale, or on its own JSON, and expects the first blocking
// problem. Nothing chosen comes before a missing reason, which comes before a missing money
// account. The customer's account method and a method without accounts need no money account.
void ReturnDraftTest::problem_data() {
    QTest::addColumn<QByteArray>("json");  // empty: the standard sale
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("problem");  // empty: none
    auto row = [](const char* name, const QStringList& steps, const QString& problem) {
        QTest::newRow(name) << QByteArray() << steps << problem;
    };
    row("nothing chosen", {u"reason Damaged"_qs}, u"Choose what is coming back."_qs);
    row("quantities back at zero", {u"qty 11 2"_qs, u"qty 11 0"_qs, u"reason Damaged"_qs}, u"Choose what is coming back."_qs);
    row("choice before reason", {}, u"Choose what is coming back."_qs);
    row("no reason", {u"qty 11 1"_qs}, u"Say why the goods are coming back."_qs);
    // A reason of only spaces counts as missing, just like no reason at all.
    row("reason of blanks", {u"serial 12 SN-1"_qs, u"reason    "_qs}, u"Say why the goods are coming back."_qs);
    row("no account chosen", {u"qty 11 1"_qs, u"reason Damaged"_qs, u"account none"_qs},
        u"Choose where the refund comes from."_qs);
    row("the customer's account needs no money account",
        {u"qty 11 1"_qs, u"reason Damaged"_qs, u"method account"_qs, u"account none"_qs}, QString());
    row("a method without accounts needs none", {u"qty 11 1"_qs, u"reason Damaged"_qs, u"method card"_qs}, QString());
    // Half a unit on the decimals line is enough, and the cash account chosen at construction
    // satisfies the account rule.
    row("ready", {u"qty 13 0.5"_qs, u"reason Damaged"_qs}, QString());
    QTest::newRow("a sale without returnable lines")
        << QByteArray(R"({"id":1,"receipt":{"uuid":"u"}})") << QStringList{u"reason Damaged"_qs}
        << u"Choose what is coming back."_qs;
}

// problem() is empty when the draft is ready; value_or turns that into the empty string the ready
// rows expect.
void ReturnDraftTest::problem() {
    QFETCH(QByteArray, json);
    QFETCH(QStringList, steps);
    QFETCH(QString, problem);
    ReturnDraft draft(json.isEmpty() ? standardSale() : SaleDetail::fromJson(fixture::object(json)));
    play(draft, steps);
    QCOMPARE(draft.problem().value_or(QString()), problem);
}

// Expected bodies are compared byte for byte. Keys run reason, restock, refund_method,
// money_account_id, lines, and quantities are written as doubles (2.0). Serials appear only on
// serial lines, in the order chosen, and the reason is trimmed. money_account_id is left out for
// the customer's account method but written as null for a method without accounts.
void ReturnDraftTest::payload_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("cash with its first account, serials in the order chosen")
        << QStringList{u"qty 11 2"_qs, u"serial 12 SN-3"_qs, u"serial 12 SN-1"_qs, u"reason  Damaged  "_qs}
        << QByteArray(R"({"reason":"Damaged","restock":true,"refund_method":"cash","money_account_id":1,"lines":[)"
                      R"({"sale_item_id":11,"quantity":2.0},{"sale_item_id":12,"quantity":2.0,"serials":["SN-3","SN-1"]}]})");
    QTest::newRow("the customer's account sends no money account")
        << QStringList{u"qty 13 1.5"_qs, u"reason x"_qs, u"method account"_qs, u"restock 0"_qs}
        << QByteArray(R"({"reason":"x","restock":false,"refund_method":"account","lines":[{"sale_item_id":13,"quantity":1.5}]})");
    QTest::newRow("a method without accounts sends null")
        << QStringList{u"qty 11 1"_qs, u"reason x"_qs, u"method card"_qs}
        << QByteArray(R"({"reason":"x","restock":true,"refund_method":"card","money_account_id":null,"lines":[{"sale_item_id":11,"quantity":1.0}]})");
    QTest::newRow("another account chosen")
        << QStringList{u"qty 11 1"_qs, u"reason x"_qs, u"account 4"_qs}
        << QByteArray(R"({"reason":"x","restock":true,"refund_method":"cash","money_account_id":4,"lines":[{"sale_item_id":11,"quantity":1.0}]})");
    // Changing the method resets the account to that method's first (2 for transfer), discarding
    // the earlier pick of 4.
    QTest::newRow("a new method takes its first account")
        << QStringList{u"qty 11 1"_qs, u"reason x"_qs, u"account 4"_qs, u"method transfer"_qs}
        << QByteArray(R"({"reason":"x","restock":true,"refund_method":"transfer","money_account_id":2,"lines":[{"sale_item_id":11,"quantity":1.0}]})");
    // Item 11 is set and then cleared, and SN-1 is chosen and then unchosen, so only item 13
    // remains in lines.
    QTest::newRow("lines at zero are left out")
        << QStringList{u"qty 11 1"_qs, u"qty 11 0"_qs, u"serial 12 SN-1"_qs, u"serial 12 SN-1"_qs, u"qty 13 1"_qs, u"reason x"_qs}
        << QByteArray(R"({"reason":"x","restock":true,"refund_method":"cash","money_account_id":1,"lines":[{"sale_item_id":13,"quantity":1.0}]})");
    QTest::newRow("everything")
        << QStringList{u"all"_qs, u"reason x"_qs}
        << QByteArray(R"({"reason":"x","restock":true,"refund_method":"cash","money_account_id":1,"lines":[)"
                      R"({"sale_item_id":11,"quantity":10.0},{"sale_item_id":12,"quantity":2.0,"serials":["SN-1","SN-2"]},)"
                      R"({"sale_item_id":13,"quantity":2.5}]})");
}

void ReturnDraftTest::payload() {
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, body);
    ReturnDraft draft(standardSale());
    play(draft, steps);
    // The written JSON is compared as bytes, so any change in key order or number formatting fails
    // the row.
    QCOMPARE(kit::json::write(draft.payload()), body);
}

// The estimate sums quantity times price: 3×350 + one serial at 1500.5 + 0.5×1000 = 3050.5. After
// returnAll it is 10×350 + 2×1500.5 + 2.5×1000 = 9001.
void ReturnDraftTest::estimate() {
    ReturnDraft draft(standardSale());
    play(draft, {u"qty 11 3"_qs, u"serial 12 SN-2"_qs, u"qty 13 0.5"_qs});
    QCOMPARE(draft.estimate(), 3 * 350 + 1500.5 + 0.5 * 1000);
    draft.returnAll();
    QCOMPARE(draft.estimate(), 10 * 350 + 2 * 1500.5 + 2.5 * 1000);
    // Cash lists two accounts; switching to card, which has none, leaves the list empty.
    QCOMPARE(draft.accounts().size(), 2);
    draft.setMethod(u"card"_qs);
    QVERIFY(draft.accounts().isEmpty());
}

MOXA_TEST(ReturnDraftTest);
#include "tst_return_draft.moc"
