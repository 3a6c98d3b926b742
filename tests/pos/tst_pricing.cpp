/*
 * Checks the pricing functions with Qt Test and covers rounding to cents and thousandths, typed
 * quantities, unit price resolution, discount and tax amounts, and whole-cart totals. Each
 * name_data slot declares columns and adds named rows, and Qt Test then runs the matching slot
 * once per row, which fetches the columns and compares a single call. The remaining slots build
 * small carts with the line helper, pass them to calculate, and check per-line nets, discounts,
 * tax and totals.
 */
#include "app/pos/pricing.h"
#include "test_registry.h"

#include <QTest>

using Lines = std::vector<PricedLine>;
// Registers std::optional<QString> as a metatype, so discountAmount_data can use it as a column
// type and can pass an absent discount type.
Q_DECLARE_METATYPE(std::optional<QString>)

class PricingTest : public QObject {
    Q_OBJECT
private slots:
    void money_data();
    void money();
    void round3_data();
    void round3();
    void typedQuantity_data();
    void typedQuantity();
    void resolvePrice_data();
    void resolvePrice();
    void discountAmount_data();
    void discountAmount();
    void taxAmount_data();
    void taxAmount();
    void saleDiscountSpreadsWithTheRestOnTheLastLine();
    void markedLineSkipsLinesDiscountedToZero();
    void taxAfterBothDiscounts();
    void lineQuantitiesAreRounded();
    void emptyCartIsZero();
};

void PricingTest::money_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    // The double nearest 1.005 lies slightly below it, yet money must still give 1.01. The
    // negative row shows that halves round away from zero.
    QTest::newRow("1.005 up despite its double") << 1.005 << 1.01;
    QTest::newRow("-1.005 away from zero") << -1.005 << -1.01;
    QTest::newRow("0.005") << 0.005 << 0.01;
    QTest::newRow("0.145") << 0.145 << 0.15;
    QTest::newRow("0.285") << 0.285 << 0.29;
    QTest::newRow("1.115") << 1.115 << 1.12;
    QTest::newRow("2.675") << 2.675 << 2.68;
    QTest::newRow("10.075") << 10.075 << 10.08;
    QTest::newRow("8.345") << 8.345 << 8.35;
    // 1.00499 must still round down, so any correction for representation stays well below a
    // thousandth of a cent.
    QTest::newRow("just below the half") << 1.00499 << 1.0;
    QTest::newRow("0.0049") << 0.0049 << 0.0;
    QTest::newRow("keeps two decimals") << 1234.56 << 1234.56;
    // 100 / 3 is 33.333…, which is cut to 33.33.
    QTest::newRow("a third") << 100.0 / 3 << 33.33;
    // -0.004 rounds to zero rather than to a negative cent.
    QTest::newRow("tiny negative to zero") << -0.004 << 0.0;
    QTest::newRow("large") << 123456789.125 << 123456789.13;
}

void PricingTest::money() {
    QFETCH(double, x);
    QFETCH(double, expected);
    QCOMPARE(pricing::money(x), expected);
}

void PricingTest::round3_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    // The same half-away-from-zero rule as money, applied at three decimals.
    QTest::newRow("2.4565") << 2.4565 << 2.457;
    QTest::newRow("-2.4565") << -2.4565 << -2.457;
    QTest::newRow("0.0004") << 0.0004 << 0.0;
    QTest::newRow("0.0005") << 0.0005 << 0.001;
    // As with 1.005 for money, 0.5005 is stored just below the half but must round up.
    QTest::newRow("0.5005 up despite its double") << 0.5005 << 0.501;
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("whole") << 12.0 << 12.0;
}

void PricingTest::round3() {
    QFETCH(double, x);
    QFETCH(double, expected);
    QCOMPARE(pricing::_round3(x), expected);
}

void PricingTest::typedQuantity_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("decimals");
    QTest::addColumn<double>("expected");
    // With decimals on, a quantity keeps three places, and with decimals off, it is rounded to a
    // whole number.
    QTest::newRow("three decimals") << 2.4567 << true << 2.457;
    QTest::newRow("whole") << 2.4567 << false << 2.0;
    QTest::newRow("whole half away from zero") << 2.5 << false << 3.0;
    // Without the 1e-9 a typed 0.5005 (just below the half as a double) stays at 0.5.
    QTest::newRow("no nudge for typed quantities") << 0.5005 << true << 0.5;
    // 0.0625 is exact in binary, so a true half of a thousandth still rounds up to 0.063 without
    // any nudge.
    QTest::newRow("exact half of a thousandth") << 0.0625 << true << 0.063;
}

void PricingTest::typedQuantity() {
    QFETCH(double, x);
    QFETCH(bool, decimals);
    QFETCH(double, expected);
    QCOMPARE(pricing::typedQuantity(x, decimals), expected);
}

namespace {
// Builds a non-base unit from a key and factor, using the key for the first two fields and leaving
// the last field empty.
SaleUnit unit(const QString& key, double factor, std::optional<double> price = std::nullopt) {
    return {key, key, factor, price, std::nullopt};
}
}  // namespace

void PricingTest::resolvePrice_data() {
    QTest::addColumn<double>("retail");
    // Negative values in this column and in unitPrice and special stand for an absent price and
    // become nullopt in resolvePrice.
    QTest::addColumn<double>("wholesalePrice");  // below 0: none
    QTest::addColumn<QString>("unitKey");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("unitPrice");  // below 0: none
    QTest::addColumn<QString>("groupLevel");  // empty: no group
    QTest::addColumn<double>("groupDiscount");
    QTest::addColumn<double>("special");  // below 0: none
    QTest::addColumn<bool>("wholesale");
    QTest::addColumn<double>("expected");
    QTest::newRow("base unit at retail") << 100.0 << 80.0 << u"base"_qs << 1.0 << -1.0 << QString() << 0.0 << -1.0
                                         << false << 100.0;
    QTest::newRow("base unit at wholesale") << 100.0 << 80.0 << u"base"_qs << 1.0 << -1.0 << QString() << 0.0 << -1.0
                                            << true << 80.0;
    QTest::newRow("carton's own price at retail") << 100.0 << 80.0 << u"ctn"_qs << 12.0 << 1100.0 << QString() << 0.0
                                                  << -1.0 << false << 1100.0;
    // Wholesale pricing uses the wholesale price per base unit, here 80 × 12 = 960, not the
    // carton's 1100.
    QTest::newRow("carton at wholesale ignores its own price")
        << 100.0 << 80.0 << u"ctn"_qs << 12.0 << 1100.0 << QString() << 0.0 << -1.0 << true << 960.0;
    // Without a wholesale price, the fallback is retail times factor, 100 × 12 = 1200, and the
    // carton's own 1100 is not used.
    QTest::newRow("carton at wholesale without a wholesale price")
        << 100.0 << -1.0 << u"ctn"_qs << 12.0 << 1100.0 << QString() << 0.0 << -1.0 << true << 1200.0;
    QTest::newRow("carton without its own price") << 100.0 << 80.0 << u"ctn"_qs << 12.0 << -1.0 << QString() << 0.0
                                                  << -1.0 << false << 1200.0;
    // A group at the wholesale level gets the wholesale price of 80 even though the wholesale flag
    // is false.
    QTest::newRow("wholesale group level") << 100.0 << 80.0 << u"base"_qs << 1.0 << -1.0 << u"wholesale"_qs << 0.0
                                           << -1.0 << false << 80.0;
    // 99.99 less 10% is 89.991, which rounds to 89.99.
    QTest::newRow("group discount 10% on 99.99") << 99.99 << -1.0 << u"base"_qs << 1.0 << -1.0 << u"retail"_qs << 10.0
                                                 << -1.0 << false << 89.99;
    // A discount above 100% is treated as 100%, so the price falls to 0 and does not go negative.
    QTest::newRow("group discount capped at 100%") << 99.99 << -1.0 << u"base"_qs << 1.0 << -1.0 << u"retail"_qs
                                                   << 150.0 << -1.0 << false << 0.0;
    // A special price of 500 per base unit overrides the carton price, the group and wholesale
    // pricing: 500 × 12 = 6000.
    QTest::newRow("special price per carton, whatever the group")
        << 100.0 << 80.0 << u"ctn"_qs << 12.0 << 1100.0 << u"wholesale"_qs << 10.0 << 500.0 << true << 6000.0;
    // A special price of 0 is a real price, not a missing one.
    QTest::newRow("special price of 0 stays 0") << 100.0 << 80.0 << u"base"_qs << 1.0 << -1.0 << QString() << 0.0
                                                << 0.0 << false << 0.0;
    QTest::newRow("rounded to the cent") << 33.333 << -1.0 << u"base"_qs << 1.0 << -1.0 << QString() << 0.0 << -1.0
                                         << false << 33.33;
}

void PricingTest::resolvePrice() {
    QFETCH(double, retail);
    QFETCH(double, wholesalePrice);
    QFETCH(QString, unitKey);
    QFETCH(double, factor);
    QFETCH(double, unitPrice);
    QFETCH(QString, groupLevel);
    QFETCH(double, groupDiscount);
    QFETCH(double, special);
    QFETCH(bool, wholesale);
    QFETCH(double, expected);
    PriceList prices{retail, wholesalePrice < 0 ? std::nullopt : std::optional(wholesalePrice)};
    // The key "base" selects SaleUnit::base, and any other key goes through the local unit helper
    // with the row's factor.
    const SaleUnit u = unitKey == u"base" ? SaleUnit::base(u"Unit"_qs)
                                          : unit(unitKey, factor, unitPrice < 0 ? std::nullopt : std::optional(unitPrice));
    std::optional<GroupPricing> group;
    // An empty level means the customer has no group, so group stays nullopt.
    if (!groupLevel.isEmpty()) group = GroupPricing{groupLevel, groupDiscount};
    QCOMPARE(pricing::resolvePrice(prices, u, group, special < 0 ? std::nullopt : std::optional(special), wholesale),
             expected);
}

void PricingTest::discountAmount_data() {
    QTest::addColumn<std::optional<QString>>("type");
    QTest::addColumn<double>("base");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    const std::optional<QString> percent = u"percent"_qs, amount = u"amount"_qs;
    // 10% of 99.99 is 9.999, which rounds to 10.0.
    QTest::newRow("percent") << percent << 99.99 << 10.0 << 10.0;
    // A 150% discount is capped at 100%, so it takes the whole base of 300.
    QTest::newRow("percent capped at 100") << percent << 300.0 << 150.0 << 300.0;
    QTest::newRow("amount capped at the base") << amount << 300.0 << 500.0 << 300.0;
    QTest::newRow("amount rounded") << amount << 300.0 << 12.345 << 12.35;
    // A negative value, a negative base, a missing type or an unknown type each give no discount.
    QTest::newRow("negative value") << amount << 300.0 << -5.0 << 0.0;
    QTest::newRow("negative base") << amount << -20.0 << 5.0 << 0.0;
    QTest::newRow("no type") << std::optional<QString>() << 300.0 << 5.0 << 0.0;
    QTest::newRow("unknown type") << std::optional<QString>(u"fixed"_qs) << 300.0 << 5.0 << 0.0;
}

void PricingTest::discountAmount() {
    QFETCH(std::optional<QString>, type);
    QFETCH(double, base);
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(pricing::discountAmount(type, base, value), expected);
}

void PricingTest::taxAmount_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<double>("net");
    QTest::addColumn<double>("baseQty");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("expected");
    // For an inclusive price the tax is taken out of the net: 1075 × 7.5 / 107.5 = 75.
    QTest::newRow("7.5% included in 1075") << u"percent"_qs << true << 1075.0 << 1.0 << 7.5 << 75.0;
    QTest::newRow("7.5% on top of 1000") << u"percent"_qs << false << 1000.0 << 1.0 << 7.5 << 75.0;
    // Fixed tax is charged per base unit, 50 × 24 = 1200, and because it is exclusive it is not
    // limited by the 2200 net.
    QTest::newRow("fixed per base unit, 2 cartons of 12") << u"fixed"_qs << false << 2200.0 << 24.0 << 50.0 << 1200.0;
    // When the tax is included, fixed tax cannot exceed the net, so 1200 is cut to 1000.
    QTest::newRow("fixed capped at the net when included") << u"fixed"_qs << true << 1000.0 << 24.0 << 50.0 << 1000.0;
    QTest::newRow("no rate") << u"percent"_qs << false << 1000.0 << 1.0 << 0.0 << 0.0;
    QTest::newRow("no net") << u"percent"_qs << false << 0.0 << 1.0 << 7.5 << 0.0;
    QTest::newRow("none") << u"none"_qs << false << 1000.0 << 1.0 << 7.5 << 0.0;
    QTest::newRow("unknown kind") << u"vat"_qs << false << 1000.0 << 1.0 << 7.5 << 0.0;
}

void PricingTest::taxAmount() {
    QFETCH(QString, type);
    QFETCH(bool, inclusive);
    QFETCH(double, net);
    QFETCH(double, baseQty);
    QFETCH(double, rate);
    QFETCH(double, expected);
    QCOMPARE(pricing::taxAmount(type, inclusive, net, baseQty, rate), expected);
}

namespace {
// Returns a line with only price and quantity set, and the quantity defaults to 1. Every other
// field keeps PricedLine's defaults.
PricedLine line(double price, double quantity = 1) {
    PricedLine l;
    l.price = price;
    l.quantity = quantity;
    return l;
}
// Collects the per-line nets in cart order, so a whole cart can be compared with one QList.
QList<double> nets(const CartTotals& t) {
    QList<double> out;
    for (const auto& l : t.lines) out << l.net;
    return out;
}
}  // namespace

void PricingTest::saleDiscountSpreadsWithTheRestOnTheLastLine() {
    // The 10 of sale discount is shared out: 10 / 3 rounds to 3.33 for each of the first two
    // lines, and the last line takes the remaining 3.34. That gives nets of 96.67, 96.67 and
    // 96.66, which add up to exactly 290.
    const auto t = pricing::calculate({line(100), line(100), line(100)}, u"amount"_qs, false, 10);
    QCOMPARE(nets(t), (QList<double>{96.67, 96.67, 96.66}));
    QCOMPARE(t.subtotal, 300.0);
    QCOMPARE(t.discount, 10.0);
    QCOMPARE(t.total, 290.0);
    QCOMPARE(t.tax, 0.0);
}

void PricingTest::markedLineSkipsLinesDiscountedToZero() {
    Lines lines{line(100), line(100), line(100), line(50)};
    lines[3].discountType = u"percent"_qs;
    lines[3].discountValue = 100;
    const auto t = pricing::calculate(lines, u"amount"_qs, false, 10);
    // The third line takes the rest; the fully discounted fourth takes nothing.
    QCOMPARE(nets(t), (QList<double>{96.67, 96.67, 96.66, 0.0}));
    // The fourth line's 100% line discount removes all of its 50, so the 60 of discount is that 50
    // plus the 10 sale discount.
    QCOMPARE(t.lines[3].lineDiscount, 50.0);
    QCOMPARE(t.discount, 60.0);
    QCOMPARE(t.total, 290.0);
}

void PricingTest::taxAfterBothDiscounts() {
    PricedLine taxed = line(1075);
    taxed.taxType = u"percent"_qs;
    taxed.taxRate = 7.5;
    // With the inclusive flag set, the 75 of tax sits inside the 1075 and the total does not grow.
    auto inclusive = pricing::calculate({taxed}, std::nullopt, true, 0);
    QCOMPARE(inclusive.tax, 75.0);
    QCOMPARE(inclusive.total, 1075.0);

    taxed.price = 1000;
    // With the flag cleared, the same 7.5% is added on top of 1000.
    auto exclusive = pricing::calculate({taxed}, std::nullopt, false, 0);
    QCOMPARE(exclusive.tax, 75.0);
    QCOMPARE(exclusive.total, 1075.0);

    // A 10% sale discount lowers the net the tax is taken from: 900 + 67.5.
    auto discounted = pricing::calculate({taxed}, u"percent"_qs, false, 10);
    QCOMPARE(discounted.lines[0].net, 900.0);
    QCOMPARE(discounted.tax, 67.5);
    QCOMPARE(discounted.total, 967.5);

    // Two cartons of factor 12 give a base quantity of 24, so the fixed tax is 50 × 24 = 1200 and
    // the total is 2 × 1100 + 1200 = 3400.
    PricedLine cartons = line(1100, 2);
    cartons.factor = 12;
    cartons.taxType = u"fixed"_qs;
    cartons.taxRate = 50;
    auto fixed = pricing::calculate({cartons}, std::nullopt, false, 0);
    QCOMPARE(fixed.lines[0].baseQty, 24.0);
    QCOMPARE(fixed.tax, 1200.0);
    QCOMPARE(fixed.total, 3400.0);
}

void PricingTest::lineQuantitiesAreRounded() {
    // The quantity 2.4565 is rounded to 2.457 before the gross is computed, so the gross is 10 ×
    // 2.457 = 24.57.
    const auto t = pricing::calculate({line(10, 2.4565)}, std::nullopt, false, 0);
    QCOMPARE(t.lines[0].gross, 24.57);
    QCOMPARE(t.lines[0].baseQty, 2.457);
}

void PricingTest::emptyCartIsZero() {
    // An empty cart gives zero in every total even with a sale discount of 50 set, since there are
    // no lines to carry that discount.
    const auto t = pricing::calculate({}, u"amount"_qs, true, 50);
    QVERIFY(t.lines.empty());
    QCOMPARE(t.subtotal, 0.0);
    QCOMPARE(t.discount, 0.0);
    QCOMPARE(t.tax, 0.0);
    QCOMPARE(t.total, 0.0);
}

MOXA_TEST(PricingTest);
#include "tst_pricing.moc"
