/*
 * Runs Money and the money helpers through Qt data-driven tests. Each _data slot adds named rows
 * of input and expected text, and its twin fetches one row with QFETCH and compares. The rows fix
 * how the sign is placed, how thousands are grouped, two-decimal rounding with halves going away
 * from zero, the compact k/m/b units, and how many decimals quantities and percent changes keep.
 * MOXA_TEST registers the class, and the moc include supplies the Q_OBJECT code for the slots.
 */
#include "app/core/money.h"
#include "test_registry.h"

#include <QTest>

class MoneyTest : public QObject {
    Q_OBJECT
private slots:
    void call_data();
    void call();
    void compact_data();
    void compact();
    void trim_data();
    void trim();
    void formatQuantity_data();
    void formatQuantity();
    void formatChange_data();
    void formatChange();
};

// In the full format the sign comes first, then the symbol, then grouped digits with two decimals.
// A result that rounds to zero keeps the minus only when the input was below zero: -0.004 prints
// -₦0.00, while -0.0 prints ₦0.00.
void MoneyTest::call_data() {
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    const QString naira = QStringLiteral("₦");
    QTest::newRow("negative") << naira << -1234.5 << u"-₦1,234.50"_qs;
    QTest::newRow("tiny negative keeps its sign") << naira << -0.004 << u"-₦0.00"_qs;
    QTest::newRow("zero has no sign") << naira << 0.0 << u"₦0.00"_qs;
    QTest::newRow("negative zero has no sign") << naira << -0.0 << u"₦0.00"_qs;
    QTest::newRow("integer amount") << naira << 1500.0 << u"₦1,500.00"_qs;
    QTest::newRow("millions") << naira << 1234567.891 << u"₦1,234,567.89"_qs;
    // -0.125 is exact in binary, so this row tests the rounding rule itself: 12.5 hundredths goes
    // to 13, not to the even 12.
    QTest::newRow("half a cent rounds away from zero") << naira << -0.125 << u"-₦0.13"_qs;
    // The symbol is inserted exactly as given, so a code prefix needs its own trailing space. The
    // minus still comes before it.
    QTest::newRow("currency code as symbol") << u"NGN "_qs << 1250.0 << u"NGN 1,250.00"_qs;
    QTest::newRow("currency code, negative") << u"NGN "_qs << -5.0 << u"-NGN 5.00"_qs;
}

void MoneyTest::call() {
    QFETCH(QString, symbol);
    QFETCH(double, amount);
    QFETCH(QString, text);
    // The call operator and call() must give the same text, and symbol() must return the
    // constructor's string unchanged.
    const Money money(symbol);
    QCOMPARE(money(amount), text);
    QCOMPARE(money.call(amount), text);
    QCOMPARE(money.symbol(), symbol);
}

// The unit is picked from the unrounded magnitude, and the figure is rounded after that. So 999999
// stays in thousands and shows 1000k, while 999.6 is below a thousand and rounds to a grouped
// whole 1,000.
void MoneyTest::compact_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("below a thousand in whole units") << 999.4 << u"₦999"_qs;
    QTest::newRow("999.6 rounds to 1,000, not 1k") << 999.6 << u"₦1,000"_qs;
    QTest::newRow("unit chosen before rounding") << 999999.0 << u"₦1000k"_qs;
    QTest::newRow("one million") << 1000000.0 << u"₦1m"_qs;
    QTest::newRow("one and a half thousand") << 1500.0 << u"₦1.5k"_qs;
    QTest::newRow("negative millions") << -2500000.0 << u"-₦2.5m"_qs;
    QTest::newRow("billions") << 1e9 << u"₦1b"_qs;
    // From 100 of a unit on, no decimals are shown, so 123.4k prints 123k. 99.96k is below 100, so
    // it gets one decimal and rounds to 100.0, which prints as 100k once the final .0 is dropped.
    QTest::newRow("hundreds of thousands drop decimals") << 123400.0 << u"₦123k"_qs;
    QTest::newRow("99.96 thousand gives 100k") << 99960.0 << u"₦100k"_qs;
    QTest::newRow("zero") << 0.0 << u"₦0"_qs;
}

void MoneyTest::compact() {
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(Money(u"₦"_qs).compact(amount), text);
}

// _trim formats the number part of compact. It shows one decimal below 100 and none from 100 on,
// removes a trailing .0, and rounds halves away from zero: 2.25, exact in binary, gives 2.3 rather
// than the even 2.2.
void MoneyTest::trim_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("text");
    QTest::newRow("one decimal") << 1.5 << u"1.5"_qs;
    QTest::newRow("final .0 removed") << 2.0 << u"2"_qs;
    QTest::newRow("rounds up to 100") << 99.96 << u"100"_qs;
    QTest::newRow("no decimals from 100") << 123.4 << u"123"_qs;
    QTest::newRow("half away from zero") << 2.25 << u"2.3"_qs;
}

void MoneyTest::trim() {
    QFETCH(double, x);
    QFETCH(QString, text);
    QCOMPARE(Money::_trim(x), text);
}

// Quantities keep up to three decimals, drop trailing zeros and are not grouped. 1.0001 rounds to
// 1.000 and prints 1, and -0.0001 rounds to zero and prints 0 with no sign.
void MoneyTest::formatQuantity_data() {
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 3.0 << u"3"_qs;
    QTest::newRow("2.0") << 2.0 << u"2"_qs;
    QTest::newRow("2.5") << 2.5 << u"2.5"_qs;
    QTest::newRow("0.125") << 0.125 << u"0.125"_qs;
    QTest::newRow("rounding error of a whole number") << 1.0001 << u"1"_qs;
    QTest::newRow("rounded to three decimals") << 2.4567 << u"2.457"_qs;
    QTest::newRow("negative") << -2.5 << u"-2.5"_qs;
    QTest::newRow("tiny negative is 0") << -0.0001 << u"0"_qs;
    QTest::newRow("large whole") << 1234567.0 << u"1234567"_qs;
}

void MoneyTest::formatQuantity() {
    QFETCH(double, quantity);
    QFETCH(QString, text);
    QCOMPARE(money::formatQuantity(quantity), text);
}

// Percent changes carry an explicit sign, with one decimal below 10 and none from 10 on. The
// decimal count is chosen from the unrounded value, so 9.96 keeps one decimal and prints +10.0%.
// Zero gets no sign but keeps its decimal, giving 0.0%.
void MoneyTest::formatChange_data() {
    QTest::addColumn<double>("percent");
    QTest::addColumn<QString>("text");
    QTest::newRow("positive, no decimals from 10") << 12.4 << u"+12%"_qs;
    QTest::newRow("negative, one decimal below 10") << -3.14 << u"-3.1%"_qs;
    QTest::newRow("zero") << 0.0 << u"0.0%"_qs;
    QTest::newRow("decimals chosen before rounding") << 9.96 << u"+10.0%"_qs;
    QTest::newRow("ten") << 10.0 << u"+10%"_qs;
    // The magnitude 10.5 is at least 10, so no decimals are shown, and the half goes away from
    // zero to -11.
    QTest::newRow("negative half away from zero") << -10.5 << u"-11%"_qs;
    QTest::newRow("small positive") << 0.05 << u"+0.1%"_qs;
}

void MoneyTest::formatChange() {
    QFETCH(double, percent);
    QFETCH(QString, text);
    QCOMPARE(money::formatChange(percent), text);
}

MOXA_TEST(MoneyTest);
#include "tst_money.moc"
