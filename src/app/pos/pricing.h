// The till's money arithmetic: pure functions over doubles. Every amount they produce has 2 decimals,
// rounded half away from zero after 1e-9 is added to the magnitude in hundredths, so that 1.005,
// whose double lies just below the half, comes out as 1.01.
#pragma once

#include "app/pos/catalog.h"

#include <QString>
#include <optional>
#include <vector>

// The input of one line.
struct PricedLine {
    double price = 0;     // of one selling unit
    double quantity = 0;  // selling units
    double factor = 1;    // base units per selling unit
    std::optional<QString> discountType;  // "percent", "amount" or none
    double discountValue = 0;
    QString taxType = QStringLiteral("none");
    double taxRate = 0;
};

// The result for one line.
struct LineResult {
    double baseQty = 0;
    double gross = 0;  // before any discount
    double lineDiscount = 0;
    QString taxType;
    double taxRate = 0;
    double net = 0;  // after the line discount and its share of the sale discount
    double tax = 0;
    double lineTotal = 0;
};

struct CartTotals {
    std::vector<LineResult> lines;
    double subtotal = 0;
    double discount = 0;
    double tax = 0;
    double total = 0;
};

namespace pricing {

// Amounts within this of each other count as equal.
inline constexpr double tolerance = 0.005;

// The amount with 2 decimals.
double money(double x);
// The quantity with 3 decimals.
double _round3(double x);
// A quantity typed by the cashier: 3 decimals, or whole, half away from zero and without the 1e-9.
double typedQuantity(double x, bool allowDecimals);

double resolvePrice(const PriceList& prices, const SaleUnit& unit, const std::optional<GroupPricing>& group,
                    std::optional<double> special, bool wholesale);
double discountAmount(const std::optional<QString>& type, double base, double value);
double taxAmount(const QString& type, bool inclusive, double net, double baseQuantity, double rate);
CartTotals calculate(const std::vector<PricedLine>& lines, const std::optional<QString>& saleType, bool inclusive,
                     double saleValue);

}  // namespace pricing
