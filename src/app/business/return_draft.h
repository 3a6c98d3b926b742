// The editable state of one return while its form is open: what comes back of a sale, why,
// whether it is restocked and how the money is refunded.
#pragma once

#include "app/business/models.h"
#include "app/inventory/ordered_set.h"

#include <QHash>
#include <QList>
#include <QString>
#include <boost/json.hpp>
#include <optional>

class ReturnDraft {
public:
    explicit ReturnDraft(SaleDetail sale);

    // Written by the form directly.
    QString reason;
    bool restock = true;
    std::optional<qint64> moneyAccountId;

    const SaleDetail& sale() const { return sale_; }
    const QString& refundMethod() const { return refundMethod_; }
    // The sale's returnable lines, in the sale's order.
    const QList<ReturnableLine>& lines() const { return sale_.returnable; }
    // The accounts of the chosen refund method (none when the sale has no entry for it).
    QList<AccountOption> accounts() const;

    // A line with serials: how many are chosen; any other line: the quantity chosen.
    double quantityOf(const ReturnableLine& line) const;
    // Clamped to 0..returnable, then floored when the line takes no decimals.
    void setQuantity(const ReturnableLine& line, double value);
    // Unchooses a chosen serial; chooses another only while fewer than `returnable` are chosen.
    void toggleSerial(const ReturnableLine& line, const QString& serial);
    // The serials chosen on a line, in the order chosen.
    QStringList chosenSerials(const ReturnableLine& line) const;
    // Everything that can come back.
    void returnAll();
    // Chooses a refund method and its first account.
    void setMethod(QString method);

    // The expected refund.
    double estimate() const;
    // The first reason the draft cannot be saved, as a sentence; nothing when it can.
    std::optional<QString> problem() const;
    // The body of the return request.
    boost::json::object payload() const;

private:
    static bool hasSerials(const ReturnableLine& line) { return !line.serials.isEmpty(); }

    SaleDetail sale_;
    QString refundMethod_;
    QHash<qint64, double> quantities_;
    QHash<qint64, OrderedSet<QString>> chosen_;
};
