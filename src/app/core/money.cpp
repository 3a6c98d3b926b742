/*
 * Turns amounts, quantities and percent changes into text. The two number patterns are built once,
 * on first use, and every Money shares them.
 */
#include "app/core/money.h"

#include "kit/format/format.h"

#include <cmath>

namespace {

const kit::format::NumberFormat& full() {
    static const kit::format::NumberFormat f(u"#,##0.00");
    return f;
}

const kit::format::NumberFormat& whole() {
    static const kit::format::NumberFormat f(u"#,##0");
    return f;
}

}  // namespace

Money::Money(QString symbol) : symbol_(std::move(symbol)) {}

// The sign is taken apart from the formatted absolute value so that the minus comes before the
// symbol, as in -₦5.00.
QString Money::operator()(double amount) const {
    const QString sign = amount < 0 ? QStringLiteral("-") : QString();
    return sign + symbol_ + full().format(std::fabs(amount));
}

// The symbol sits between the sign and the number in every branch, as in -₦2.5m.
QString Money::compact(double amount) const {
    const QString sign = amount < 0 ? QStringLiteral("-") : QString();
    const double a = std::fabs(amount);
    // The unit is chosen before the rounding: 999,999 gives 1000k.
    if (a >= 1e9) return sign + symbol_ + _trim(a / 1e9) + u'b';
    if (a >= 1e6) return sign + symbol_ + _trim(a / 1e6) + u'm';
    if (a >= 1e3) return sign + symbol_ + _trim(a / 1e3) + u'k';
    return sign + symbol_ + whole().format(a);
}

QString Money::_trim(double x) {
    return x >= 100 ? kit::format::number(x, u"0") : kit::format::number(x, u"0.#");
}

namespace money {

// Whole values below 1e15 in size skip the formatter, and the bound keeps the cast inside qint64.
// NaN and infinities fail the test and go to the formatter.
QString formatQuantity(double quantity) {
    if (std::isfinite(quantity) && quantity == std::trunc(quantity) && std::fabs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    const QString text = kit::format::number(quantity, u"0.###");
    return text == u"-0" ? QStringLiteral("0") : text;  // rounds to the whole number 0
}

QString formatChange(double percent) {
    // Only a positive change gets a "+"; a negative one takes its minus from the formatter.
    const QString sign = percent > 0 ? QStringLiteral("+") : QString();
    // The number of decimals is chosen before the rounding: 9.96 gives +10.0%.
    const QString digits = std::fabs(percent) >= 10 ? kit::format::number(percent, u"0")
                                                    : kit::format::number(percent, u"0.0");
    return sign + digits + u'%';
}

}  // namespace money
