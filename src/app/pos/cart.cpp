/*
 * Keeps a point-of-sale cart: lines of products in sale units, a customer, discounts and payments,
 * all priced through the shared Catalog. Adding or changing lines checks stock in base units
 * (quantity times unit factor) unless the business allows negative stock. A broken rule throws
 * CartProblem with a sentence for the cashier. Totals come from pricing::calculate, and the paid
 * amount, store credit, remaining amount and change are derived on each call rather than stored.
 * problem() gives the first reason the sale cannot go through, payload() builds the sale body, and
 * toHeldJson and fromHeld save and restore a held cart.
 */
#include "app/pos/cart.h"

#include "app/core/money.h"
#include "kit/async/clock.h"
#include "kit/format/format.h"
#include "kit/json/read.h"

#include <QUuid>
#include <algorithm>
#include <cmath>

using boost::json::array;
using boost::json::object;
using boost::json::value;
namespace kj = kit::json;

namespace {

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

value textOrNull(const std::optional<QString>& text) {
    return text ? value(kj::fromQString(*text)) : value(nullptr);
}

array textList(const QStringList& texts) {
    array list;
    list.reserve(size_t(texts.size()));
    for (const QString& t : texts) list.push_back(value(kj::fromQString(t)));
    return list;
}

// A number that must be there (a held line's "variant_id", an edited line's "unit_price").
double requireNumber(const object& o, std::string_view key) {
    const value* v = kj::find(o, key);
    // A missing key or a non-number throws a RecordError that names the key and its kind, or
    // "missing" when the key is absent.
    if (!v || !v->is_number()) throw kit::RecordError(std::string(key), "a number", v ? kj::kindName(*v) : "missing");
    return v->to_number<double>();
}

// Rounds down to 3 decimals (or to a whole number), forgiving the last bits of a double so that a
// stock of 5.1 less 0.1 still gives 5.
double floorQuantity(double x, bool allowDecimals) {
    // With decimals, 2.3456 becomes 2345.6 plus 1e-9, which floors to 2345 and gives 2.345.
    return allowDecimals ? std::floor(x * 1000 + 1e-9) / 1000 : std::floor(x + 1e-9);
}

}  // namespace

Cart::Cart(std::shared_ptr<Catalog> catalog) : catalog(std::move(catalog)), uuid(newUuid()) {}

QString Cart::_qty(double quantity) { return money::formatQuantity(quantity); }

QString Cart::_date(QDate day) { return kit::format::date(day, u"yyyy-MM-dd"); }

QString Cart::_stockSentence(const PosProduct& product) const {
    return QStringLiteral("Only ") + _qty(product.stock.value_or(0)) + u' ' + product.unitCode + QStringLiteral(" of ") +
           product.name + QStringLiteral(" in stock.");
}

void Cart::_checkStock(const PosProduct& product, double wanted, std::optional<double> already) const {
    // No check is made when negative stock is allowed or the product has no stock figure.
    // `already` replaces the cart's own base-unit count, so a caller can leave out a line it is
    // changing.
    if (catalog->business.allowNegativeStock || !product.stock) return;
    const double counted = already ? *already : inCart(product);
    // The 1e-9 slack lets a sum such as 0.1 + 0.2 fit a stock of 0.3.
    if (counted + wanted > *product.stock + 1e-9) throw CartProblem(_stockSentence(product));
}

double Cart::inCart(const PosProduct& product) const {
    double sum = 0;
    for (const auto& line : lines)
        if (line->productId == product.id) sum += line->quantity * line->unit.factor;
    return sum;
}

double Cart::priceOf(const PosProduct& product, const QString& unitKey) const {
    return catalog->priceFor(product, unitKey, customer.get(), wholesale());
}

std::shared_ptr<CartLine> Cart::_newLine(const PosProduct& product, const SaleUnit& unit) {
    auto line = std::make_shared<CartLine>();
    line->uuid = newUuid();
    line->productId = product.id;
    line->name = product.name;
    line->unit = unit;
    line->taxType = product.taxType;
    line->taxRate = product.taxRate;
    line->allowDecimals = product.allowDecimals;
    return line;
}

std::shared_ptr<CartLine> Cart::add(const PosProduct& product, const QString& unitKey) {
    // Serial-tracked products must go through addSerials, so add refuses them.
    if (product.trackSerials) throw CartProblem(QStringLiteral("Choose the serial numbers for ") + product.name + u'.');
    const SaleUnit unit = product.unit(unitKey);
    // The check counts one more unit (its factor in base units) before merging, so full stock
    // stops the add whether the line is new or merged.
    _checkStock(product, unit.factor);
    for (const auto& line : lines) {
        // An existing line of the same product and unit without serials takes the extra one, and
        // its price is left as it is.
        if (line->productId == product.id && line->unit.key == unit.key && line->serials.isEmpty()) {
            line->quantity += 1;
            return line;
        }
    }
    auto line = _newLine(product, unit);
    line->quantity = 1;
    line->price = priceOf(product, unit.key);
    lines.push_back(line);
    return line;
}

std::shared_ptr<CartLine> Cart::addSerials(const PosProduct& product, const QStringList& serials) {
    if (serials.isEmpty()) throw CartProblem(QStringLiteral("Choose at least one serial number."));
    // Each call adds a new line in the base unit with one unit per serial, so three serials give a
    // quantity of 3. Serial lines are always whole.
    auto line = _newLine(product, product.baseUnit());
    line->quantity = double(serials.size());
    line->price = priceOf(product, line->unit.key);
    line->allowDecimals = false;
    line->serials = serials;
    lines.push_back(line);
    return line;
}

QStringList Cart::availableSerials(const PosProduct& product) const {
    // Leaves out serials already on any line of this product and keeps the product's order.
    QSet<QString> taken;
    for (const auto& line : lines)
        if (line->productId == product.id)
            for (const QString& s : line->serials) taken.insert(s);
    QStringList out;
    for (const QString& s : product.serials)
        if (!taken.contains(s)) out.push_back(s);
    return out;
}

void Cart::setQuantity(std::shared_ptr<CartLine> line, double quantity) {
    // NaN or infinite input leaves the line unchanged.
    if (!std::isfinite(quantity)) return;
    double q = pricing::typedQuantity(quantity, line->allowDecimals);
    // A serial line is capped at its serial count, and zero or less removes the line.
    if (!line->serials.isEmpty()) q = std::min(q, double(line->serials.size()));
    if (q <= 0) {
        remove(line);
        return;
    }
    const auto product = catalog->product(line->productId);
    const double factor = line->unit.factor;
    // A unit without a positive factor takes no base units, so the stock cannot limit it.
    if (product && product->stock && !catalog->business.allowNegativeStock && factor > 0) {
        // The product's other lines, in base units. With a stock of 10, others at 4, a factor of 3
        // and a request for 3: 9 + 4 > 10, so fits = floor(6 / 3) = 2. The line is set to 2 and
        // the sentence is still thrown.
        const double others = inCart(*product) - line->quantity * factor;
        if (q * factor + others > *product->stock + 1e-9) {
            const double fits = floorQuantity((*product->stock - others) / factor, line->allowDecimals);
            if (fits > 0) line->quantity = fits;
            else remove(line);
            throw CartProblem(_stockSentence(*product));
        }
    }
    line->quantity = q;
}

void Cart::changeUnit(std::shared_ptr<CartLine> line, const QString& unitKey) {
    const auto product = catalog->product(line->productId);
    if (!product) return;
    const SaleUnit unit = product->unit(unitKey);
    // The line's old base units are taken out of the count and its new ones checked; 2 singles
    // changed to boxes of 12 check 24 plus the other lines.
    _checkStock(*product, unit.factor * line->quantity, inCart(*product) - line->quantity * line->unit.factor);
    line->unit = unit;
    // A unit change drops any edited price and prices the line afresh.
    line->price = priceOf(*product, unit.key);
    line->priceEdited = false;
}

void Cart::setPrice(std::shared_ptr<CartLine> line, double price) {
    if (!catalog->cashier.canChangePrice) throw CartProblem(QStringLiteral("You can't change prices."));
    // A negative price becomes 0 and pricing::money rounds the result. The edited mark keeps
    // reprice from overwriting it.
    line->price = pricing::money(std::max(price, 0.0));
    line->priceEdited = true;
}

void Cart::setLineDiscount(std::shared_ptr<CartLine> line, std::optional<QString> type, double value) {
    if (!catalog->cashier.canDiscount) throw CartProblem(QStringLiteral("You can't give discounts."));
    // A missing type or a value of 0 or less clears the discount. Every change drops an earlier
    // approval, so the new discount must be approved again.
    const bool set = type && value > 0;
    line->discountType = set ? type : std::nullopt;
    line->discountValue = set ? value : 0;
    discountApproval.reset();
}

void Cart::setSaleDiscount(std::optional<QString> type, double value) {
    if (!catalog->cashier.canDiscount) throw CartProblem(QStringLiteral("You can't give discounts."));
    const bool set = type && value > 0;
    saleDiscountType = set ? type : std::nullopt;
    saleDiscountValue = set ? value : 0;
    discountApproval.reset();
}

void Cart::remove(std::shared_ptr<CartLine> line) {
    // Matches by uuid; a line that is not in the cart changes nothing.
    const QString id = line->uuid;
    std::erase_if(lines, [&](const std::shared_ptr<CartLine>& l) { return l->uuid == id; });
}

void Cart::setCustomer(std::shared_ptr<PosCustomer> next) {
    customer = std::move(next);
    // Without a customer, every points payment is removed before the unedited lines are repriced.
    if (!customer) std::erase_if(payments, [](const std::shared_ptr<Payment>& p) { return p->method == u"points"; });
    reprice();
}

void Cart::setPriceLevel(const QString& level) {
    priceLevel = level;
    reprice();
}

void Cart::reprice() {
    for (const auto& line : lines) {
        // Lines with an edited price keep it, and so do lines whose product the catalog no longer
        // returns.
        if (line->priceEdited) continue;
        if (const auto product = catalog->product(line->productId)) line->price = priceOf(*product, line->unit.key);
    }
}

CartTotals Cart::totals() const {
    std::vector<PricedLine> priced;
    priced.reserve(lines.size());
    for (const auto& line : lines)
        priced.push_back({line->price, line->quantity, line->unit.factor, line->discountType, line->discountValue,
                          line->taxType, line->taxRate});
    return pricing::calculate(priced, saleDiscountType, catalog->business.pricesIncludeTax, saleDiscountValue);
}

double Cart::paid() const {
    double sum = 0;
    for (const auto& p : payments) sum += p->amount;
    return pricing::money(sum);
}

// Store credit that reads below zero is no credit, and no debt either.
double Cart::_customerCredit() const { return customer ? std::max(customer->storeCredit, 0.0) : 0; }

double Cart::storeCreditUse() const {
    if (!customer) return 0;
    // Store credit covers only what the payments leave unpaid, up to the customer's credit: a
    // total of 100 with 70 paid and a credit of 50 gives 30.
    const double unpaid = pricing::money(totals().total - paid());
    return unpaid > 0 ? std::min(_customerCredit(), unpaid) : 0;
}

double Cart::remaining() const { return pricing::money(totals().total - paid() - storeCreditUse()); }

double Cart::change() const {
    const double rest = remaining();
    // Change is owed only when overpaid, and only cash gives it: a total of 100 paid with 120 cash
    // gives 20, while 120 by card alone gives 0. NaN also gives 0.
    if (!(rest < 0)) return 0;
    double cash = 0;
    for (const auto& p : payments)
        if (p->method == u"cash") cash += p->amount;
    return pricing::money(std::min(cash, -rest));
}

qint64 Cart::pointsUsed() const {
    qint64 sum = 0;
    for (const auto& p : payments)
        if (p->method == u"points") sum += p->points;
    return sum;
}

double Cart::discountPercent() const { return discountPercent(totals()); }

double Cart::discountPercent(const CartTotals& t) const {
    if (!(t.subtotal > 0)) return 0;
    // Rounded to two decimals: a discount of 1 on 3 gives round(3333.33) / 100 = 33.33. A subtotal
    // of zero or less gives 0.
    return std::round(t.discount / t.subtotal * 10000) / 100;
}

bool Cart::needsApproval() const { return needsApproval(totals()); }

bool Cart::needsApproval(const CartTotals& t) const {
    // An approval already given, or no discount at all, needs no approval. Otherwise the
    // percentage may not pass the cashier's maximum by more than pricing::tolerance.
    if (discountApproval) return false;
    if (!(t.discount > 0)) return false;
    return discountPercent(t) > catalog->cashier.maxDiscount + pricing::tolerance;
}

bool Cart::_pointsOn() const {
    const Loyalty& loyalty = catalog->business.loyalty;
    return loyalty.enabled && loyalty.pointValue > 0;
}

bool Cart::canUsePoints(bool online) const {
    if (!_pointsOn() || !online) return false;
    const qint64 points = customer ? customer->loyaltyPoints : 0;
    // Needs a connection and at least minRedeem points, and never fewer than 1; without a customer
    // the balance counts as 0.
    return points >= std::max<qint64>(catalog->business.loyalty.minRedeem, 1);
}

void Cart::startPayment() {
    payments.clear();
    auto cash = std::make_shared<Payment>();
    cash->method = QStringLiteral("cash");
    cash->amount = totals().total;
    payments.push_back(cash);
}

std::shared_ptr<Payment> Cart::addPayment(const QString& method) {
    const double rest = std::max(remaining(), 0.0);
    if (method == u"points") {
        if (!_pointsOn()) throw CartProblem(QStringLiteral("This business does not take loyalty points."));
        // Only one points payment is kept, and asking again returns it unchanged.
        for (const auto& p : payments)
            if (p->method == u"points") return p;
        const double pointValue = catalog->business.loyalty.pointValue;
        const double available = double((customer ? customer->loyaltyPoints : 0) - pointsUsed());
        // Points are limited by the balance and by what the unpaid rest affords: a rest of 950, a
        // point value of 100 and a balance of 20 give floor(9.5) = 9 points, worth 900.
        const double affordable = std::floor(rest / pointValue + 1e-9);
        const qint64 points = qint64(std::max(std::min(available, affordable), 0.0));
        auto payment = std::make_shared<Payment>();
        payment->method = method;
        payment->points = points;
        payment->amount = pricing::money(double(points) * pointValue);
        payments.push_back(payment);
        return payment;
    }
    for (const auto& p : payments) {
        // A payment of the same method still at 0 is reused and filled with the rest instead of
        // adding a second one.
        if (p->method == method && p->amount == 0) {
            p->amount = rest;
            return p;
        }
    }
    auto payment = std::make_shared<Payment>();
    payment->method = method;
    payment->amount = rest;
    const auto& accounts = catalog->accountsFor(method);
    // A new payment takes the first money account listed for its method, if there is one.
    if (!accounts.empty()) payment->moneyAccountId = accounts.front().id;
    payments.push_back(payment);
    return payment;
}

void Cart::setPoints(std::shared_ptr<Payment> payment, qint64 points) {
    payment->points = std::max<qint64>(points, 0);
    payment->amount = pricing::money(double(payment->points) * catalog->business.loyalty.pointValue);
}

std::vector<double> Cart::quickCash() const {
    const double total = totals().total;
    // The exact total comes first, then each step's next multiple above it, skipping duplicates,
    // with at most 5 in all. A total of 1200 gives 1200, 1500, 2000, 5000 and 10000.
    std::vector<double> out{total};
    for (const double step : {500.0, 1000.0, 2000.0, 5000.0, 10000.0}) {
        if (out.size() >= 5) break;
        const double up = std::ceil(total / step) * step + 0.0;  // + 0.0: no negative zero
        if (up > total && std::find(out.begin(), out.end(), up) == out.end()) out.push_back(up);
    }
    return out;
}

std::optional<QString> Cart::problem(bool online) const {
    // The checks run in this order and the first failing one is returned; nullopt means the sale
    // can go through.
    if (lines.empty()) return QStringLiteral("The cart is empty.");
    if (!catalog->register_ && catalog->business.requireRegister)
        return QStringLiteral("Open your cash register shift first.");
    if (needsApproval()) return QStringLiteral("This discount needs a manager to approve it.");
    const Loyalty& loyalty = catalog->business.loyalty;
    const qint64 used = pointsUsed();
    if (loyalty.enabled && used > 0) {
        if (!online) return QStringLiteral("Paying with points needs an internet connection.");
        if (!customer) return QStringLiteral("Choose the customer whose points pay.");
        if (customer->loyaltyPoints < used)
            return customer->name + QStringLiteral(" has only ") + QString::number(customer->loyaltyPoints) +
                   QStringLiteral(" points.");
        if (used < loyalty.minRedeem)
            return QStringLiteral("Use at least ") + QString::number(loyalty.minRedeem) +
                   QStringLiteral(" points at a time.");
    }
    const double rest = remaining();
    // An unpaid rest beyond tolerance makes this a credit sale, which needs a customer and the
    // credit permission.
    if (rest > pricing::tolerance) {
        if (!customer) return QStringLiteral("Take the full amount, or choose a customer to sell on credit.");
        if (!catalog->cashier.canCredit) return QStringLiteral("You can't sell on credit. Take the full amount.");
    }
    // Overpayment beyond tolerance must be covered by cash change, so a card paying 120 of a 100
    // total fails here.
    if (rest < -pricing::tolerance && change() < -rest - pricing::tolerance)
        return QStringLiteral("Only cash can be more than the total (for change).");
    return std::nullopt;
}

object Cart::payload(bool offline, std::optional<QString> clientReference) const {
    // The chosen sale time is used only for cashiers who may backdate, and otherwise the time is
    // now. Either way it is sent in UTC with milliseconds.
    const QDateTime moment = catalog->cashier.canBackdate && soldAt ? *soldAt : kit::now();
    const double rest = remaining();
    const QString trimmedNotes = notes.trimmed();

    object body;
    body["uuid"] = kj::fromQString(uuid);
    body["branch_id"] = catalog->branchId;
    body["offline"] = offline;
    static const kit::format::DateFormat utcIso(u"yyyy-MM-dd'T'HH:mm:ss.SSS'Z'");
    body["sold_at"] = kj::fromQString(utcIso(moment.toUTC()));
    // client_reference goes only with offline sales and is null online.
    body["client_reference"] = offline ? textOrNull(clientReference) : value(nullptr);
    body["cash_register_id"] = catalog->register_ ? value(catalog->register_->id) : value(nullptr);
    body["customer_id"] = customer ? value(customer->id) : value(nullptr);
    body["price_level"] = kj::fromQString(priceLevel);
    body["sale_discount_type"] = textOrNull(saleDiscountType);
    body["sale_discount_value"] = saleDiscountValue;
    body["discount_approval"] = textOrNull(discountApproval);
    // A due date is sent only when something is left unpaid.
    body["due_date"] = rest > 0 && dueDate ? value(kj::fromQString(_date(*dueDate))) : value(nullptr);
    body["notes"] = trimmedNotes.isEmpty() ? value(nullptr) : value(kj::fromQString(trimmedNotes));

    array items;
    items.reserve(lines.size());
    for (const auto& line : lines) {
        object item;
        item["product_variant_id"] = line->productId;
        item["unit"] = kj::fromQString(line->unit.key);
        item["unit_factor"] = line->unit.factor;
        item["quantity"] = line->quantity;
        item["unit_price"] = line->price;
        item["discount_type"] = textOrNull(line->discountType);
        item["discount_value"] = line->discountValue;
        item["serials"] = textList(line->serials);
        items.push_back(std::move(item));
    }
    body["items"] = std::move(items);

    array paymentRows;
    for (const auto& p : payments) {
        // Payments of 0 or less, such as a method never filled, and NaN amounts are left out of
        // the body.
        if (!(p->amount > 0)) continue;
        object row;
        row["method"] = kj::fromQString(p->method);
        row["amount"] = p->amount;
        row["money_account_id"] = p->moneyAccountId ? value(*p->moneyAccountId) : value(nullptr);
        const QString reference = p->reference.trimmed();
        row["reference"] = reference.isEmpty() ? value(nullptr) : value(kj::fromQString(reference));
        paymentRows.push_back(std::move(row));
    }
    body["payments"] = std::move(paymentRows);
    body["store_credit"] = storeCreditUse();
    return body;
}

object Cart::toHeldJson() const {
    // Keeps only what fromHeld reads back. There is no uuid, sale time, due date, payment or
    // approval, and lines are saved by variant id and unit key rather than by factor.
    object held;
    held["customer_id"] = customer ? value(customer->id) : value(nullptr);
    held["price_level"] = kj::fromQString(priceLevel);
    held["sale_discount_type"] = textOrNull(saleDiscountType);
    held["sale_discount_value"] = saleDiscountValue;
    held["notes"] = kj::fromQString(notes);
    array heldLines;
    heldLines.reserve(lines.size());
    for (const auto& line : lines) {
        object l;
        l["variant_id"] = line->productId;
        l["unit"] = kj::fromQString(line->unit.key);
        l["quantity"] = line->quantity;
        l["unit_price"] = line->price;
        l["price_edited"] = line->priceEdited;
        l["discount_type"] = textOrNull(line->discountType);
        l["discount_value"] = line->discountValue;
        l["serials"] = textList(line->serials);
        heldLines.push_back(std::move(l));
    }
    held["lines"] = std::move(heldLines);
    return held;
}

std::shared_ptr<Cart> Cart::fromHeld(std::shared_ptr<Catalog> catalog, const object& held) {
    auto cart = std::make_shared<Cart>(std::move(catalog));
    const Catalog& cat = *cart->catalog;
    // Missing keys take the defaults given here: the retail price level and a sale discount of 0.
    cart->priceLevel = kj::strictString(held, "price_level", QStringLiteral("retail"));
    cart->saleDiscountType = kj::optString(held, "sale_discount_type");
    cart->saleDiscountValue = kj::strictNumber(held, "sale_discount_value", 0);
    cart->notes = kj::strictString(held, "notes");

    std::optional<qint64> customerId = kj::optInt(held, "customer_id");
    // When customer_id is absent, the id inside a customer object is used instead.
    if (!customerId) {
        if (const value* c = kj::find(held, "customer"); c && c->is_object())
            customerId = kj::optInt(c->get_object(), "id");
    }
    if (customerId) cart->customer = cat.customerById(*customerId);

    const boost::json::array* heldLines = kj::optArray(held, "lines");
    if (!heldLines) return cart;
    for (const value& entry : *heldLines) {
        if (!entry.is_object()) continue;
        const object& item = entry.get_object();
        const double variant = requireNumber(item, "variant_id");
        // A variant id that is not whole or is too large for qint64 skips the line, as does a
        // product the catalog does not return.
        if (variant != std::trunc(variant) || std::fabs(variant) > 9.0e18) continue;
        const auto product = cat.product(qint64(variant));
        if (!product) continue;

        std::shared_ptr<CartLine> line;
        if (product->trackSerials) {
            QStringList serials;
            if (const value* s = kj::find(item, "serials"); s && s->is_array())
                for (const value& serial : s->get_array()) {
                    const QString text = kj::textForm(serial);
                    // Only serials the product still lists are kept; a line left with none is
                    // dropped.
                    if (product->serials.contains(text)) serials.push_back(text);
                }
            if (serials.isEmpty()) continue;
            line = cart->addSerials(*product, serials);
        } else {
            // Non-serial lines are pushed directly with the saved unit ("base" when absent) and
            // the saved quantity (1 when absent).
            line = cart->_newLine(*product, product->unit(kj::lenientString(item, "unit", QStringLiteral("base"))));
            line->quantity = kj::strictNumber(item, "quantity", 1);
            cart->lines.push_back(line);
        }
        line->priceEdited = kj::isTrue(item, "price_edited");
        // An edited price must be saved with the line. Other lines are priced afresh from the
        // catalog for the restored customer.
        line->price = line->priceEdited ? requireNumber(item, "unit_price")
                                        : cat.priceFor(*product, line->unit.key, cart->customer.get(), cart->wholesale());
        line->discountType = kj::optString(item, "discount_type");
        line->discountValue = kj::strictNumber(item, "discount_value", 0);
    }
    return cart;
}
