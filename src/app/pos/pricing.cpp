/*
 * Holds the till's rounding, price choice, discount and tax rules, and calculate, which totals a
 * cart in two passes. The first pass takes each line's gross and line discount and sums what is
 * left. The second spreads the sale discount over the lines in proportion to what each has left,
 * rounding each share. The last line with something left takes whatever remains, so the shares add
 * up exactly to the sale discount. Tax is then taken on each line's net, and the cart figures are
 * sums of the rounded line figures.
 */
#include "app/pos/pricing.h"

#include <algorithm>
#include <cmath>

namespace pricing {

namespace {

double roundWithNudge(double x, double scale) {
    // Rounding the magnitude and then restoring the sign makes negatives mirror positives: -0.125
    // gives 12.5 hundredths, which rounds to 13 and returns as -0.13.
    const double s = x < 0 ? -1 : 1;
    return s * std::round(std::fabs(x) * scale + 1e-9) / scale;
}

}  // namespace

double money(double x) { return roundWithNudge(x, 100); }

double _round3(double x) { return x == 0 ? 0 : roundWithNudge(x, 1000); }

double typedQuantity(double x, bool allowDecimals) {
    return allowDecimals ? std::round(x * 1000) / 1000 : std::round(x);
}

double resolvePrice(const PriceList& prices, const SaleUnit& unit, const std::optional<GroupPricing>& group,
                    std::optional<double> special, bool wholesale) {
    // A special price skips the wholesale rule and the group discount; it is scaled by the unit's
    // factor, so 2.00 with a factor of 12 gives 24.00.
    if (special) return money(*special * unit.factor);
    const bool wholesaleRule = wholesale || (group && group->priceLevel == u"wholesale");
    const double base = wholesaleRule && prices.wholesale ? *prices.wholesale : prices.retail;
    double price = base;
    // A unit's own price counts only when it has one and no wholesale rule applies; otherwise the
    // price is base times factor, such as 1.50 × 6 = 9.00.
    if (!unit.isBase()) price = !unit.price || wholesaleRule ? base * unit.factor : *unit.price;
    const double d = group ? group->discountPercent : 0;
    // The price is rounded before the percent, capped at 100, is taken: 9.99 at 15% gives 8.4915,
    // returned as 8.49.
    if (d > 0) price = money(price) * (1 - std::min(d, 100.0) / 100);
    return money(price);
}

double discountAmount(const std::optional<QString>& type, double base, double value) {
    // The negated test turns NaN into 0 as well as negative values.
    if (!(value > 0)) value = 0;
    double amount = 0;
    if (type == u"percent") amount = money(base * std::min(value, 100.0) / 100);
    else if (type == u"amount") amount = money(value);
    // The discount never exceeds the base and is 0 on a negative base; an absent or unknown type
    // also gives 0.
    return std::min(amount, std::max(base, 0.0));
}

double taxAmount(const QString& type, bool inclusive, double net, double baseQuantity, double rate) {
    if (!(net > 0) || !(rate > 0)) return 0;
    // Inclusive tax is the part already inside the net: 11.50 at 15% gives 11.50 − 10.00 = 1.50.
    if (type == u"percent") return inclusive ? money(net - net / (1 + rate / 100)) : money(net * rate / 100);
    if (type == u"fixed") {
        // A fixed rate is charged per base unit; when inclusive, it cannot exceed the net.
        const double t = money(rate * baseQuantity);
        return inclusive ? std::min(t, net) : t;
    }
    return 0;
}

CartTotals calculate(const std::vector<PricedLine>& lines, const std::optional<QString>& saleType, bool inclusive,
                     double saleValue) {
    CartTotals totals;
    totals.lines.reserve(lines.size());
    double afterLines = 0;
    for (const PricedLine& line : lines) {
        LineResult r;
        const double q = _round3(line.quantity);
        r.gross = money(line.price * q);
        r.baseQty = _round3(q * line.factor);
        r.lineDiscount = discountAmount(line.discountType, r.gross, line.discountValue);
        r.taxType = line.taxType;
        r.taxRate = line.taxRate;
        afterLines += r.gross - r.lineDiscount;
        totals.lines.push_back(std::move(r));
    }
    const double a = money(afterLines);
    const double s = discountAmount(saleType, a, saleValue);

    // The last line with something to discount takes what the rounding of the others leaves.
    std::optional<size_t> marked;
    // A line with nothing left is never marked, so it cannot receive the remainder.
    for (size_t i = 0; i < totals.lines.size(); ++i)
        if (totals.lines[i].gross - totals.lines[i].lineDiscount > 0) marked = i;

    double rest = s;
    double grossSum = 0, lineDiscountSum = 0, taxSum = 0, totalSum = 0;
    for (size_t i = 0; i < totals.lines.size(); ++i) {
        LineResult& r = totals.lines[i];
        const double c = r.gross - r.lineDiscount;
        double share;
        if (marked == i) {
            share = rest;
        } else {
            // Example: a sale discount of 10 over three lines of 10 each gives 3.33, then 3.33,
            // then 3.34 for the marked last line, never more than rest allows.
            share = a > 0 ? money(s * c / a) : 0;
            share = std::min(share, rest);
        }
        // Rounding rest at each step keeps float drift out of the marked line's share.
        rest = money(rest - share);
        r.net = money(c - share);
        r.tax = taxAmount(r.taxType, inclusive, r.net, r.baseQty, r.taxRate);
        // When inclusive, the tax is already inside the net, so the line total is the net.
        r.lineTotal = inclusive ? r.net : money(r.net + r.tax);
        grossSum += r.gross;
        lineDiscountSum += r.lineDiscount;
        taxSum += r.tax;
        totalSum += r.lineTotal;
    }
    totals.subtotal = money(grossSum);
    totals.discount = money(money(lineDiscountSum) + s);
    totals.tax = money(taxSum);
    totals.total = money(totalSum);
    return totals;
}

}  // namespace pricing
