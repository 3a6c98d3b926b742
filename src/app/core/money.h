// Amounts and quantities as text: every amount the client shows or prints passes through here.
#pragma once

#include <QString>

// Formats amounts with a currency symbol: "-" for an amount below zero, the symbol, then the
// absolute value as "#,##0.00" (-1234.5 with ₦ gives -₦1,234.50).
class Money {
public:
    explicit Money(QString symbol = QStringLiteral("₦"));

    const QString& symbol() const { return symbol_; }

    // The full form. The sign comes from the unrounded amount: -0.004 gives -₦0.00.
    QString operator()(double amount) const;
    QString call(double amount) const { return (*this)(amount); }
    // The compact form for tight places: 1.5k, 2.5m, 1b; below 1,000 whole units as "#,##0".
    QString compact(double amount) const;

    // x with no decimals from 100 up, else one decimal without a final ".0" (99.96 gives 100).
    static QString _trim(double x);

private:
    QString symbol_;
};

namespace money {

// A quantity without needless decimals: 2, 2.5, 0.125 (three decimals at most, rounded).
QString formatQuantity(double quantity);

// A change in percent with its sign: +12%, -3.1%, 0.0% (one decimal below 10 in size).
QString formatChange(double percent);

}  // namespace money
