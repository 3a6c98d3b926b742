/*
 * Reads the back office's records out of the service's JSON objects, one static fromJson per
 * record, each pulling its keys one by one through the kit::json readers into a default-built
 * struct. The detail records build on the others: SaleDetail starts from SaleRow::fromJson on the
 * same object and reads its returnable lines with ReturnableLine::fromJson, CustomerDetail reads
 * its payments with PaymentRow::fromJson, and every list of accounts goes through
 * models::accountsFrom. Nested lists go through listOf, so a bad item anywhere fails the record
 * that holds it.
 */
#include "app/business/models.h"

namespace j = kit::json;
using boost::json::object;

namespace {

// Each object that strictObjectList yields goes through read in the answer's order; nothing here
// catches what read throws, so one bad item fails the whole list and the record around it.
template <typename T, typename F>
QList<T> listOf(const object& json, std::string_view key, F&& read) {
    QList<T> out;
    for (const object* item : j::strictObjectList(json, key)) out.append(read(*item));
    return out;
}

// Both fields are text forms, which never fail, so only the list's own shape can fail here.
QList<Choice> choicesOf(const object& json, std::string_view key) {
    return listOf<Choice>(json, key, [](const object& item) {
        return Choice{j::textFormOf(item, "key"), j::textFormOf(item, "label")};
    });
}

}  // namespace

// Takes a value rather than an object so that it can read a list held directly, as each entry of a
// sale's "refund_accounts" is; the id goes through requireInt while name and type are read
// leniently, and the accounts keep the list's order.
QList<AccountOption> models::accountsFrom(const boost::json::value* value) {
    QList<AccountOption> out;
    for (const object* item : j::strictObjectList(value, "accounts")) {
        AccountOption account;
        account.id = j::requireInt(*item, "id");
        account.name = j::textFormOf(*item, "name");
        account.type = j::optString(*item, "type");
        out.append(account);
    }
    return out;
}

// Example: "  ana  de souza " simplifies to "ana de souza", splits into three words and gives
// "AD"; a one-word name gives one letter, and an empty or blank name gives an empty text.
QString CustomerRow::initials() const {
    // simplified() trims and turns every run of white space into one blank.
    const QStringList words = name.simplified().split(u' ', Qt::SkipEmptyParts);
    QString out;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) {
        const QString& word = words[i];
        // A letter outside the basic plane takes two code units: keep them together.
        const qsizetype length = word.size() > 1 && word[0].isHighSurrogate() && word[1].isLowSurrogate() ? 2 : 1;
        out += word.left(length).toUpper();
    }
    return out;
}

CustomerRow CustomerRow::fromJson(const object& json) {
    CustomerRow row;
    row.id = j::requireInt(json, "id");
    row.name = j::strictString(json, "name");
    row.phone = j::optString(json, "phone");
    row.group = j::optString(json, "group");
    row.owed = j::strictNumber(json, "owed");
    row.loyaltyPoints = j::strictInt(json, "loyalty_points");
    j::localDateTime(json, "last_purchase");
    return row;
}

PaymentRow PaymentRow::fromJson(const object& json) {
    PaymentRow row;
    // Read only to check its kind: the value is dropped, yet a wrong kind still fails the payment,
    // as with "credit_amount" and "account" below.
    j::requireInt(json, "id");
    row.reference = j::strictString(json, "reference");
    row.amount = j::strictNumber(json, "amount");
    j::strictNumber(json, "credit_amount");
    row.method = j::optString(json, "method");
    j::optString(json, "account");
    row.paidOn = j::optString(json, "paid_on");
    row.voided = j::strictFlag(json, "voided");
    return row;
}

CustomerDetail CustomerDetail::fromJson(const object& json) {
    CustomerDetail detail;
    // When "stats" is absent or no object, the four statistics read from an empty map and take
    // their defaults, and the customer itself stays readable.
    const object& stats = j::objectOrEmpty(json, "stats");
    detail.id = j::requireInt(json, "id");
    detail.name = j::strictString(json, "name");
    detail.phone = j::optString(json, "phone");
    detail.email = j::optString(json, "email");
    detail.address = j::optString(json, "address");
    detail.customerGroupId = j::optInt(json, "customer_group_id");
    detail.group = j::optString(json, "group");
    // Unlike strictNumber, this keeps an absent or null limit as an empty optional, so a missing
    // limit stays apart from a limit of 0.
    detail.creditLimit = j::strictNumberOpt(json, "credit_limit");
    // Read and dropped: it only checks the kind of "birthday".
    j::optString(json, "birthday");
    detail.notes = j::optString(json, "notes");
    // An absent or null "is_active" reads true, matching the field's default.
    detail.isActive = j::strictFlag(json, "is_active", true);
    detail.loyaltyPoints = j::strictInt(json, "loyalty_points");
    detail.balance = j::strictNumber(json, "balance");
    detail.storeCredit = j::strictNumber(json, "store_credit");
    detail.orders = j::strictInt(stats, "orders");
    detail.lifetimeValue = j::strictNumber(stats, "lifetime_value");
    detail.averageBasket = j::strictNumber(stats, "average_basket");
    detail.lastPurchase = j::localDateTime(stats, "last_purchase");
    detail.openSales = listOf<OpenSale>(json, "open_sales", [](const object& item) {
        OpenSale sale;
        sale.id = j::requireInt(item, "id");
        sale.receiptNumber = j::textFormOf(item, "receipt_number");
        sale.soldAt = j::localDateTime(item, "sold_at");
        sale.total = j::strictNumber(item, "total");
        sale.balanceDue = j::strictNumber(item, "balance_due");
        sale.dueDate = j::optString(item, "due_date");
        return sale;
    });
    detail.recentSales = listOf<RecentSale>(json, "recent_sales", [](const object& item) {
        RecentSale sale;
        sale.id = j::requireInt(item, "id");
        sale.receiptNumber = j::textFormOf(item, "receipt_number");
        sale.soldAt = j::localDateTime(item, "sold_at");
        sale.total = j::strictNumber(item, "total");
        sale.statusLabel = j::textFormOf(item, "status_label");
        return sale;
    });
    // Payments use the same reader as a payment read on its own, so the keys it checks and drops
    // can fail the whole customer detail too.
    detail.payments = listOf<PaymentRow>(json, "payments", &PaymentRow::fromJson);
    return detail;
}

// The expense date stays as the service's text rather than going through localDateTime, so it is
// never parsed.
ExpenseRow ExpenseRow::fromJson(const object& json) {
    ExpenseRow row;
    row.id = j::requireInt(json, "id");
    row.reference = j::strictString(json, "reference");
    row.expenseDate = j::optString(json, "expense_date");
    row.amount = j::strictNumber(json, "amount");
    row.category = j::optString(json, "category");
    row.payee = j::optString(json, "payee");
    row.description = j::optString(json, "description");
    row.paymentReference = j::optString(json, "payment_reference");
    row.account = j::optString(json, "account");
    row.branch = j::optString(json, "branch");
    row.recordedBy = j::optString(json, "recorded_by");
    row.hasAttachment = j::strictFlag(json, "has_attachment");
    row.voided = j::strictFlag(json, "voided");
    row.voidReason = j::optString(json, "void_reason");
    row.canVoid = j::strictFlag(json, "can_void");
    return row;
}

// The checks run in order and the first match wins: a voided sale shows "rejected" even with money
// still owed, and a pending void request outranks a balance due. Example: voidStatus "pending"
// with balanceDue 20 gives "pending"; another status with balanceDue 0, or a negative balance,
// gives "approved".
QString SaleRow::chip() const {
    if (status == u"voided") return QStringLiteral("rejected");
    if (voidStatus && *voidStatus == u"pending") return QStringLiteral("pending");
    if (balanceDue > 0) return QStringLiteral("dispatched");
    return QStringLiteral("approved");
}

SaleRow SaleRow::fromJson(const object& json) {
    SaleRow row;
    row.id = j::requireInt(json, "id");
    row.receiptNumber = j::strictString(json, "receipt_number");
    row.soldAt = j::localDateTime(json, "sold_at");
    row.total = j::strictNumber(json, "total");
    row.balanceDue = j::strictNumber(json, "balance_due");
    row.status = j::strictString(json, "status");
    row.statusLabel = j::strictString(json, "status_label");
    row.voidStatus = j::optString(json, "void_status");
    // Read only for its kind check; the row keeps no review flag.
    j::strictFlag(json, "needs_review");
    row.customer = j::optString(json, "customer");
    row.cashier = j::optString(json, "cashier");
    row.branch = j::optString(json, "branch");
    return row;
}

ReturnableLine ReturnableLine::fromJson(const object& json) {
    ReturnableLine line;
    line.saleItemId = j::requireInt(json, "sale_item_id");
    line.name = j::strictString(json, "name");
    line.unit = j::optString(json, "unit");
    // The line's "quantity" is only checked for its kind; what a return may take is bounded by
    // "returnable".
    j::strictNumber(json, "quantity");
    line.returnable = j::strictNumber(json, "returnable");
    line.allowDecimals = j::strictFlag(json, "allow_decimals");
    line.serials = j::strictTextList(json, "serials");
    line.unitPrice = j::strictNumber(json, "unit_price");
    return line;
}

SaleDetail SaleDetail::fromJson(const object& json) {
    SaleDetail detail;
    // The permissions sit in the "can" map; without it every flag read below is absent and takes
    // its default.
    const object& can = j::objectOrEmpty(json, "can");
    // The detail carries the row's keys at its own top level, so the head is read from the same
    // object before the rest.
    detail.row = SaleRow::fromJson(json);
    // Fails without the receipt's "uuid", like any bad record.
    detail.receipt = Receipt::fromServer(j::objectOrEmpty(json, "receipt"));
    detail.customerId = j::optInt(json, "customer_id");
    j::optString(json, "customer_phone");
    detail.voidReason = j::optString(json, "void_reason");
    detail.voidRequestedBy = j::optString(json, "void_requested_by");
    detail.reviewReasons = j::strictTextList(json, "review_reasons");
    detail.returns = listOf<Return>(json, "returns", [](const object& item) {
        Return r;
        r.id = j::requireInt(item, "id");
        r.reference = j::textFormOf(item, "reference");
        r.status = j::textFormOf(item, "status");
        r.total = j::strictNumber(item, "total");
        return r;
    });
    detail.returnable = listOf<ReturnableLine>(json, "returnable", &ReturnableLine::fromJson);
    detail.refundMethods = choicesOf(json, "refund_methods");
    // Keys become QStrings unchanged; ReturnDraft::accounts later looks a refund method up here by
    // this key and takes the first match.
    for (const auto& entry : j::objectOrEmpty(json, "refund_accounts"))
        detail.refundAccounts.append({j::toQString(entry.key()), models::accountsFrom(&entry.value())});
    detail.canVoid = j::strictFlag(can, "void");
    detail.canApproveVoid = j::strictFlag(can, "approve_void");
    detail.canReturn = j::strictFlag(can, "return");
    detail.canReceivePayment = j::strictFlag(can, "receive_payment");
    return detail;
}

ReturnDoc ReturnDoc::fromJson(const object& json) {
    ReturnDoc doc;
    doc.id = j::requireInt(json, "id");
    doc.reference = j::strictString(json, "reference");
    doc.status = j::strictString(json, "status");
    doc.total = j::strictNumber(json, "total");
    doc.reason = j::optString(json, "reason");
    doc.saleId = j::optInt(json, "sale_id");
    doc.receiptNumber = j::optString(json, "receipt_number");
    j::optString(json, "branch");
    doc.requestedBy = j::optString(json, "requested_by");
    doc.createdAt = j::localDateTime(json, "created_at");
    doc.refundMethod = j::optString(json, "refund_method");
    doc.moneyAccount = j::optString(json, "money_account");
    // An absent or null "restock" reads true, the same default as the field.
    doc.restock = j::strictFlag(json, "restock", true);
    doc.customer = j::optString(json, "customer");
    doc.approvedBy = j::optString(json, "approved_by");
    doc.rejectionReason = j::optString(json, "rejection_reason");
    doc.canApprove = j::strictFlag(json, "can_approve");
    doc.lines = listOf<Line>(json, "lines", [](const object& item) {
        Line line;
        line.name = j::textFormOf(item, "name");
        line.unit = j::optString(item, "unit");
        line.quantity = j::strictNumber(item, "quantity");
        line.total = j::strictNumber(item, "total");
        line.serials = j::strictTextList(item, "serials");
        return line;
    });
    return doc;
}
