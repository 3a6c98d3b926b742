/*
 * Builds the Receipt of one sale in two ways: from the service's sale JSON, or from a completed
 * Cart that was queued offline. The JSON path reads amounts leniently, so a missing or unreadable
 * amount becomes 0. It is strict about structure, though: list elements must be objects and
 * loyalty points must be numbers, or kit::RecordError is thrown. The local path takes its figures
 * from Cart::totals() and the cart's payments, and its fixed details from the catalog's business.
 * Both paths produce the same struct, which the text and link builders at the end then read.
 */
#include "app/pos/receipt.h"

#include "app/pos/cart.h"
#include "app/pos/catalog.h"
#include "kit/async/clock.h"
#include "kit/format/format.h"
#include "kit/json/read.h"

#include <cmath>

using namespace kit::json;

namespace receipt {

// A number is returned as it is, and null or absent gives 0. Any other kind, such as text or a
// boolean, goes through textForm, is trimmed and is parsed as a double. A parse failure, NaN or
// infinity also gives 0, so " 12.5 " reads as 12.5 and "abc" reads as 0.
double _n(const boost::json::value* value) {
    if (value && value->is_number()) return value->to_number<double>();
    if (!value || value->is_null()) return 0;  // absent reads as the empty text
    bool ok = false;
    const double parsed = textForm(*value).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : 0;
}

}  // namespace receipt

namespace {

// A missing key reads as 0 through _n.
double n(const boost::json::object& json, std::string_view key) { return receipt::_n(find(json, key)); }

// A list or nothing (null reads as absent); another kind fails.
const boost::json::array* list(const boost::json::object& json, std::string_view key) { return optArray(json, key); }

// Null or absent points give no value, but any other non-number kind throws with the key's name.
// Values that are not finite or lie beyond ±9e18 also give no value, which keeps the cast inside
// qint64's range. Fractions are truncated toward zero, so 12.9 becomes 12 and -3.7 becomes -3.
std::optional<qint64> wholePoints(const boost::json::object& loyalty, std::string_view key) {
    const Value* v = find(loyalty, key);
    if (isNullOrAbsent(v)) return std::nullopt;
    if (!v->is_number()) throw kit::RecordError(std::string(key), "a number", kindName(*v));
    const double d = v->to_number<double>();
    if (!std::isfinite(d) || std::abs(d) > 9e18) return std::nullopt;
    return qint64(std::trunc(d));
}

// The label printed for a payment method key.
QString methodLabel(const QString& key) {
    // Any key that is not listed here is printed as it stands.
    if (key == u"cash") return QStringLiteral("Cash");
    if (key == u"transfer") return QStringLiteral("Bank transfer");
    if (key == u"card") return QStringLiteral("POS / Card");
    if (key == u"points") return QStringLiteral("Loyalty points");
    return key;
}

// Because -0.0 == 0 holds, negative zero comes back as +0.0; every other value is returned
// unchanged.
double positiveZero(double value) { return value == 0 ? 0.0 : value; }

}  // namespace

// A null pointer means the sale has no account. Each of the four figures that is missing reads as
// 0.
std::optional<CustomerAccount> CustomerAccount::fromJson(const boost::json::object* json) {
    if (!json) return std::nullopt;
    CustomerAccount account;
    account.previous = n(*json, "previous");
    account.purchase = n(*json, "purchase");
    account.paid = n(*json, "paid");
    account.totalOwed = n(*json, "total_owed");
    return account;
}

// The sign picks the label and the amount is printed unsigned. For example, previous = -200 gives
// "Previous credit" with 200, and totalOwed = 0 counts as owed, giving "TOTAL AMOUNT OWED" with 0.
// Purchase and paid are passed through with their signs.
std::vector<CustomerAccount::Row> CustomerAccount::rows() const {
    return {
        {previous >= 0 ? QStringLiteral("Previous outstanding balance") : QStringLiteral("Previous credit"),
         positiveZero(std::abs(previous)), false},
        {QStringLiteral("Current purchase"), purchase, false},
        {QStringLiteral("Payment received"), paid, false},
        {totalOwed >= 0 ? QStringLiteral("TOTAL AMOUNT OWED") : QStringLiteral("CREDIT REMAINING"),
         positiveZero(std::abs(totalOwed)), true},
    };
}

// A "business" that is missing or not an object reads as an empty object, so its texts fall back
// to their defaults. The "uuid" text is required only as a check; its value is not kept.
Receipt Receipt::fromServer(const boost::json::object& sale) {
    static const boost::json::object empty;
    const Value* businessValue = find(sale, "business");
    const boost::json::object& business = businessValue && businessValue->is_object() ? businessValue->get_object() : empty;
    const boost::json::object* customer = optObject(sale, "customer");
    const boost::json::object* loyalty = optObject(sale, "loyalty");
    (void)requireString(sale, "uuid");

    Receipt r;
    r.receiptNumber = optString(sale, "receipt_number");
    r.clientReference = optString(sale, "client_reference");
    r.soldAt = optString(sale, "sold_at").value_or(QString());
    r.businessName = optString(business, "name").value_or(QString());
    r.address = optString(business, "address");
    r.phone = optString(business, "phone");
    r.taxNumber = optString(business, "tax_number");
    r.footer = optString(business, "footer");
    r.currency = optString(business, "currency").value_or(QStringLiteral("₦"));
    r.currencyCode = optString(business, "currency_code").value_or(QStringLiteral("NGN"));
    r.logo = optString(business, "logo");
    r.branch = optString(sale, "branch");
    r.cashier = optString(sale, "cashier");
    if (customer) {
        r.customerName = optString(*customer, "name");
        r.customerPhone = optString(*customer, "phone");
    }
    if (const auto* items = list(sale, "items")) {
        for (const auto& element : *items) {
            // An element that is not an object fails the whole receipt, and the error names
            // "items".
            if (!element.is_object()) throw kit::RecordError("items", "a list of objects", kindName(element));
            const auto& item = element.get_object();
            ReceiptItem line;
            line.name = optString(item, "name").value_or(QString());
            // The quantity is kept as the display text of whatever value is given; an absent
            // quantity becomes the literal text "null".
            const Value* quantity = find(item, "quantity");
            line.quantity = quantity ? textForm(*quantity) : QStringLiteral("null");
            line.unit = optString(item, "unit");
            line.unitPrice = n(item, "unit_price");
            line.discount = n(item, "discount");
            line.total = n(item, "total");
            // Each serial is converted with textForm, so numbers are accepted as well as texts.
            if (const auto* serials = list(item, "serials"))
                for (const auto& s : *serials) line.serials << textForm(s);
            r.items.push_back(std::move(line));
        }
    }
    r.subtotal = n(sale, "subtotal");
    r.discount = n(sale, "discount");
    r.tax = n(sale, "tax");
    r.total = n(sale, "total");
    r.pricesIncludeTax = isTrue(sale, "prices_include_tax");
    if (const auto* payments = list(sale, "payments")) {
        for (const auto& element : *payments) {
            // An element that is not an object fails the whole receipt, and the error names
            // "payments".
            if (!element.is_object()) throw kit::RecordError("payments", "a list of objects", kindName(element));
            const auto& payment = element.get_object();
            r.payments.push_back({optString(payment, "method").value_or(QString()), n(payment, "amount"),
                                  optString(payment, "reference")});
        }
    }
    r.change = n(sale, "change");
    r.balanceDue = n(sale, "balance_due");
    r.dueDate = optString(sale, "due_date");
    r.publicUrl = optString(sale, "public_url");
    if (loyalty) {
        // Points that are absent, null or out of range give no value. The document only prints the
        // points lines when earned is positive.
        r.earned = wholePoints(*loyalty, "earned");
        r.balance = wholePoints(*loyalty, "balance");
    }
    r.account = CustomerAccount::fromJson(optObject(sale, "account"));
    r.poweredBy = optString(sale, "powered_by");
    r.isLocal = false;
    return r;
}

// The cart must have a catalog, because it is dereferenced without a check.
Receipt Receipt::local(const Cart& cart, const boost::json::object& payload, const QString& cashierName) {
    const Catalog& catalog = *cart.catalog;
    const TillBusiness& business = catalog.business;
    Receipt r;
    r.clientReference = optString(payload, "client_reference");
    r.dueDate = optString(payload, "due_date");
    // The cart's own sale time is used only when the cashier may backdate and one is set;
    // otherwise the current time is used. Either way it is shown in local time.
    const QDateTime moment = catalog.cashier.canBackdate && cart.soldAt ? *cart.soldAt : kit::now();
    r.soldAt = kit::format::date(moment.toLocalTime(), QStringLiteral("d MMM y, h:mm a"));
    r.businessName = business.name;
    r.address = business.address;
    r.phone = business.phone;
    r.taxNumber = business.taxNumber;
    r.footer = business.receiptFooter;
    r.currency = business.currency;
    r.currencyCode = business.currencyCode;
    r.pricesIncludeTax = business.pricesIncludeTax;
    r.logo = business.logo;
    r.poweredBy = business.poweredBy;
    r.branch = catalog.branchName;
    r.cashier = cashierName;
    if (cart.customer) {
        r.customerName = cart.customer->name;
        r.customerPhone = cart.customer->phone;
    }
    const CartTotals totals = cart.totals();
    for (size_t i = 0; i < cart.lines.size(); ++i) {
        const CartLine& line = *cart.lines[i];
        // totals.lines can be shorter than cart.lines. A line without a result gets a default
        // LineResult instead of reading past the end.
        const LineResult result = i < totals.lines.size() ? totals.lines[i] : LineResult{};
        // The item total is gross minus the line discount; for example, a gross of 1000 with a
        // discount of 100 gives 900.
        r.items.push_back({line.name, money::formatQuantity(line.quantity), line.unit.name, line.price,
                           result.lineDiscount, result.gross - result.lineDiscount, line.serials});
    }
    r.subtotal = totals.subtotal;
    r.discount = totals.discount;
    r.tax = totals.tax;
    r.total = totals.total;
    for (const auto& payment : cart.payments) {
        // Payments of zero or less are not printed, and an empty reference is stored as no
        // reference.
        if (payment->amount <= 0) continue;
        r.payments.push_back({methodLabel(payment->method), payment->amount,
                              payment->reference.isEmpty() ? std::nullopt : std::optional<QString>(payment->reference)});
    }
    // Store credit that was used shows as one more payment line, but only when it is positive.
    if (const double credit = cart.storeCreditUse(); credit > 0)
        r.payments.push_back({QStringLiteral("Store credit"), credit, std::nullopt});
    r.change = cart.change();
    // An overpaid cart has a negative remainder, which is clamped so that no balance is shown; for
    // example, -50 becomes 0.
    r.balanceDue = std::max(0.0, cart.remaining());
    r.isLocal = true;
    return r;
}

QString Receipt::number() const { return receiptNumber.value_or(clientReference.value_or(QString())); }

// Amounts are in the on-screen currency. An empty item list still yields an extra blank line. With
// an account, the four account figures are printed with their signs, unlike rows(), and the
// separate balance-owed line is dropped.
QString Receipt::whatsappText() const {
    const Money m = money();
    QStringList lines;
    lines << u'*' + businessName + u'*';
    lines << QStringLiteral("Receipt ") + number() + QStringLiteral(" (") + soldAt + u')';
    lines << QString();
    if (items.empty()) {
        lines << QString();
    } else {
        for (const auto& item : items)
            lines << QStringLiteral("• ") + item.name + QStringLiteral(" × ") + item.quantity + QStringLiteral(": ") + m(item.total);
    }
    lines << QString();
    lines << QStringLiteral("*Total: ") + m(total) + u'*';
    if (!account) {
        if (balanceDue > 0) lines << QStringLiteral("Balance owed: ") + m(balanceDue);
    } else {
        lines << QString();
        lines << QStringLiteral("Previous balance: ") + m(account->previous);
        lines << QStringLiteral("This purchase: ") + m(account->purchase);
        lines << QStringLiteral("Paid: ") + m(account->paid);
        lines << QStringLiteral("*Total amount owed: ") + m(account->totalOwed) + u'*';
    }
    if (publicUrl) {
        lines << QString();
        lines << QStringLiteral("View your receipt: ") + *publicUrl;
    }
    lines << QString();
    lines << QStringLiteral("Thank you!");
    return lines.join(u'\n');
}

QString Receipt::whatsappLink() const {
    QString digits;
    // Everything but the ASCII digits is dropped, so "+234 803-123" becomes "234803123". When
    // there is no phone, the link has no number at all.
    for (QChar c : customerPhone.value_or(QString()))
        if (c >= u'0' && c <= u'9') digits += c;
    // The unreserved marks of RFC 2396 stay as they are; Qt already keeps letters, digits and "-._~".
    const QByteArray text = QUrl::toPercentEncoding(whatsappText(), "!*'()");
    // The percent-encoded text is pure ASCII, so reading it as Latin-1 keeps every byte.
    return QStringLiteral("https://wa.me/") + digits + QStringLiteral("?text=") + QString::fromLatin1(text);
}
