// The sale being built at the till: lines, customer, discounts, payments. It enforces the till's rules
// (stock, serial numbers, the cashier's rights), prices itself through pricing::calculate, says why
// the sale cannot be completed yet, and writes the sale body and the held-cart form.
//
// Carts, lines and payments are mutable objects shared by pointer: a page keeps a line or payment
// it shows and hands it back to the change it asks for.
#pragma once

#include "app/pos/catalog.h"
#include "app/pos/pricing.h"
#include "kit/container/errors.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// A till rule refused a change; the message is one sentence for the cashier.
class CartProblem : public kit::UserError {
public:
    using kit::UserError::UserError;
};

struct CartLine {
    QString uuid;  // identity for removal
    qint64 productId = 0;
    QString name;
    SaleUnit unit;
    double price = 0;  // of one selling unit
    bool priceEdited = false;
    double quantity = 0;  // selling units
    std::optional<QString> discountType;  // "percent", "amount" or none
    double discountValue = 0;
    QString taxType;
    double taxRate = 0;
    bool allowDecimals = false;
    QStringList serials;
};

struct Payment {
    QString method;  // "cash", "transfer", "card" or "points"
    double amount = 0;
    std::optional<qint64> moneyAccountId;
    QString reference;
    qint64 points = 0;  // redeemed points; 0 except for "points"
};

class Cart {
public:
    explicit Cart(std::shared_ptr<Catalog> catalog);
    Cart(const Cart&) = delete;
    Cart& operator=(const Cart&) = delete;

    std::shared_ptr<Catalog> catalog;
    QString uuid;  // version 4, fixed when the cart is made
    std::vector<std::shared_ptr<CartLine>> lines;
    std::shared_ptr<PosCustomer> customer;  // an object of catalog->customers
    QString priceLevel = QStringLiteral("retail");
    std::optional<QString> saleDiscountType;
    double saleDiscountValue = 0;
    std::optional<QString> discountApproval;
    std::optional<QDate> dueDate;
    QString notes;
    std::optional<QDateTime> soldAt;  // back-dated local moment
    std::vector<std::shared_ptr<Payment>> payments;

    // --- changes (each may throw CartProblem) ---------------------------------------------------
    std::shared_ptr<CartLine> add(const PosProduct& product, const QString& unitKey);
    std::shared_ptr<CartLine> addSerials(const PosProduct& product, const QStringList& serials);
    // Lowers the line to the stock and then throws when the quantity does not fit.
    void setQuantity(std::shared_ptr<CartLine> line, double quantity);
    void changeUnit(std::shared_ptr<CartLine> line, const QString& unitKey);
    void setPrice(std::shared_ptr<CartLine> line, double price);
    void setLineDiscount(std::shared_ptr<CartLine> line, std::optional<QString> type, double value);
    void setSaleDiscount(std::optional<QString> type, double value);
    void remove(std::shared_ptr<CartLine> line);
    void setCustomer(std::shared_ptr<PosCustomer> customer);
    void setPriceLevel(const QString& level);
    void reprice();
    void startPayment();
    std::shared_ptr<Payment> addPayment(const QString& method);
    void setPoints(std::shared_ptr<Payment> payment, qint64 points);

    // --- questions ------------------------------------------------------------------------------
    CartTotals totals() const;
    double paid() const;
    double storeCreditUse() const;
    double remaining() const;
    double change() const;
    qint64 pointsUsed() const;
    bool isEmpty() const { return lines.empty(); }
    bool wholesale() const { return priceLevel == u"wholesale"; }
    // The discount in percent of the subtotal with 2 decimals: what the approval rule compares and
    // what a manager's approval is asked for.
    double discountPercent() const;
    bool needsApproval() const;
    // The same from the totals of the cart as it is (a screen that has them prices it once).
    double discountPercent(const CartTotals& totals) const;
    bool needsApproval(const CartTotals& totals) const;
    std::vector<double> quickCash() const;
    double priceOf(const PosProduct& product, const QString& unitKey) const;
    double inCart(const PosProduct& product) const;
    QStringList availableSerials(const PosProduct& product) const;
    bool canUsePoints(bool online) const;
    // The first reason why the sale cannot be completed, or none.
    std::optional<QString> problem(bool online) const;

    // The sale body of POST "pos/sales" and of an outbox entry.
    boost::json::object payload(bool offline, std::optional<QString> clientReference = std::nullopt) const;
    boost::json::object toHeldJson() const;
    // A new cart (with a new UUID) from the held-cart form; no stock rule, rounding or right applies.
    // Fails with kit::RecordError when a required number is missing or not a number.
    static std::shared_ptr<Cart> fromHeld(std::shared_ptr<Catalog> catalog, const boost::json::object& held);

    // Quantity text of the stock sentence: 5, 2.5, 0.125.
    static QString _qty(double quantity);
    // A local day as "yyyy-MM-dd".
    static QString _date(QDate day);

private:
    // Throws the stock sentence when `wanted` more base units of the product do not fit.
    void _checkStock(const PosProduct& product, double wanted, std::optional<double> already = std::nullopt) const;
    QString _stockSentence(const PosProduct& product) const;
    // Loyalty points can pay at this business.
    bool _pointsOn() const;
    double _customerCredit() const;
    std::shared_ptr<CartLine> _newLine(const PosProduct& product, const SaleUnit& unit);
};
