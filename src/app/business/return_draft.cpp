/*
 * Tracks a return being prepared against one sale: counts chosen for lines without serials,
 * serials chosen for lines with them, the refund method and its money account. quantityOf merges
 * the two kinds of choice, and estimate, problem and payload all read through it. setMethod resets
 * the money account to the method's first account; the constructor runs it with the sale's first
 * refund method, or "cash" when the sale offers none.
 */
#include "app/business/return_draft.h"

#include "kit/json/json.h"

#include <algorithm>
#include <cmath>

ReturnDraft::ReturnDraft(SaleDetail sale) : sale_(std::move(sale)) {
    setMethod(sale_.refundMethods.isEmpty() ? QStringLiteral("cash") : sale_.refundMethods.first().key);
}

QList<AccountOption> ReturnDraft::accounts() const {
    for (const auto& [method, accounts] : sale_.refundAccounts)
        if (method == refundMethod_) return accounts;
    return {};
}

double ReturnDraft::quantityOf(const ReturnableLine& line) const {
    if (hasSerials(line)) return double(chosen_.value(line.saleItemId).size());
    return quantities_.value(line.saleItemId, 0.0);
}

void ReturnDraft::setQuantity(const ReturnableLine& line, double value) {
    // A returnable below zero leaves nothing to return.
    const double limit = std::max(line.returnable, 0.0);
    // Clamps before flooring so the result stays in range: with returnable 2.5 and no decimals, 9
    // gives 2.5 then 2, and -1 gives 0; a line allowing decimals keeps 1.5.
    double quantity = std::clamp(value, 0.0, limit);
    if (!line.allowDecimals) quantity = std::floor(quantity);
    quantities_.insert(line.saleItemId, quantity);
}

void ReturnDraft::toggleSerial(const ReturnableLine& line, const QString& serial) {
    // operator[] makes an empty set on first use. A serial already chosen is removed; a new one is
    // added only while fewer than returnable are chosen, so with returnable 2 and two chosen a
    // third toggle does nothing.
    OrderedSet<QString>& set = chosen_[line.saleItemId];
    if (set.remove(serial)) return;
    if (double(set.size()) < line.returnable) set.insert(serial);
}

QStringList ReturnDraft::chosenSerials(const ReturnableLine& line) const {
    return chosen_.value(line.saleItemId).values();
}

void ReturnDraft::returnAll() {
    for (const auto& line : lines()) {
        if (hasSerials(line)) {
            // Takes the first serials up to the whole returnable count and replaces any earlier
            // choice: returnable 2 with serials A, B, C gives A and B, and returnable 5 gives all
            // three.
            const double wanted = std::floor(std::max(line.returnable, 0.0));
            const qsizetype n = wanted >= double(line.serials.size()) ? line.serials.size() : qsizetype(wanted);
            chosen_.insert(line.saleItemId, OrderedSet<QString>(line.serials.first(n)));
        } else {
            quantities_.insert(line.saleItemId, std::max(line.returnable, 0.0));
        }
    }
}

void ReturnDraft::setMethod(QString method) {
    refundMethod_ = std::move(method);
    const auto options = accounts();
    moneyAccountId = options.isEmpty() ? std::nullopt : std::optional<qint64>(options.first().id);
}

double ReturnDraft::estimate() const {
    double sum = 0;
    for (const auto& line : lines()) sum += quantityOf(line) * line.unitPrice;
    return sum;
}

std::optional<QString> ReturnDraft::problem() const {
    // The checks run in this order, so the first message shown is about choosing goods; the
    // account check skips "account" refunds and methods that offer no accounts.
    const bool anything = std::any_of(lines().begin(), lines().end(), [this](const auto& line) { return quantityOf(line) > 0; });
    if (!anything) return QStringLiteral("Choose what is coming back.");
    if (reason.trimmed().isEmpty()) return QStringLiteral("Say why the goods are coming back.");
    if (refundMethod_ != u"account" && !accounts().isEmpty() && !moneyAccountId)
        return QStringLiteral("Choose where the refund comes from.");
    return std::nullopt;
}

boost::json::object ReturnDraft::payload() const {
    namespace j = kit::json;
    boost::json::object body;
    body["reason"] = j::fromQString(reason.trimmed());
    body["restock"] = restock;
    body["refund_method"] = j::fromQString(refundMethod_);
    if (refundMethod_ != u"account") {
        if (moneyAccountId)
            body["money_account_id"] = *moneyAccountId;
        else
            body["money_account_id"] = nullptr;
    }
    boost::json::array list;
    for (const auto& line : lines()) {
        const double quantity = quantityOf(line);
        // Written as a negation so that a NaN quantity is skipped along with zero.
        if (!(quantity > 0)) continue;
        boost::json::object entry;
        entry["sale_item_id"] = line.saleItemId;
        entry["quantity"] = quantity;  // a double: written as 2.0
        if (hasSerials(line)) {
            boost::json::array serials;
            for (const QString& serial : chosen_.value(line.saleItemId)) serials.push_back(j::fromQString(serial));
            entry["serials"] = std::move(serials);
        }
        list.push_back(std::move(entry));
    }
    body["lines"] = std::move(list);
    return body;
}
