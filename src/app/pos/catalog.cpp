#include "app/pos/catalog.h"

#include "app/pos/pricing.h"
#include "kit/async/spawn.h"
#include "kit/json/read.h"

#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <exception>

using boost::json::object;
using boost::json::value;
namespace kj = kit::json;

namespace catalog {
namespace {

// Lenient number: a number, or text that reads as a decimal number; anything else 0.
double _n(const value* v) { return kj::lenientNumber(v, 0); }
double _n(const object& o, std::string_view key) { return _n(kj::find(o, key)); }

// Absent or null: none; anything else through _n.
std::optional<double> _nOrNull(const object& o, std::string_view key) {
    const value* v = kj::find(o, key);
    if (kj::isNullOrAbsent(v)) return std::nullopt;
    return _n(v);
}

// An object as it is; anything else reads as an empty object, a section full of defaults.
const object& _m(const value* v) {
    static const object empty;
    return v && v->is_object() ? v->get_object() : empty;
}
const object& _m(const object& o, std::string_view key) { return _m(kj::find(o, key)); }

// A list; absent or null is none, any other value fails.
const boost::json::array* _listOf(const object& o, std::string_view key) {
    const value* v = kj::find(o, key);
    if (kj::isNullOrAbsent(v)) return nullptr;
    if (!v->is_array()) throw kit::RecordError(std::string(key), "a list or null", kj::kindName(*v));
    return &v->get_array();
}

// The object items of a list; absent or null is empty, any other value fails.
template <typename Fn>
void _list(const object& o, std::string_view key, Fn&& each) {
    if (const boost::json::array* items = _listOf(o, key))
        for (const value& item : *items)
            if (item.is_object()) each(item.get_object());
}

// A number or null truncated toward zero; absent 0.
qint64 _count(const object& o, std::string_view key) {
    const double d = kj::strictNumber(o, key, 0);
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return 0;
    return qint64(std::trunc(d));
}

QString _text(const object& o, std::string_view key, const QString& fallback = {}) {
    return kj::strictString(o, key, fallback);
}

// A decimal integer written as an object key.
qint64 _intKey(boost::json::string_view key) {
    bool ok = false;
    const qint64 id = QByteArrayView(key.data(), qsizetype(key.size())).trimmed().toLongLong(&ok);
    if (!ok) throw kit::RecordError("Unexpected data from the server: \"" + std::string(key) +
                                    "\" in \"special_prices\" should be an id.");
    return id;
}

// id -> variant id -> price. A price that is null or text that does not read as a number is no
// special price at all (a price of 0 would give the goods away).
QHash<qint64, QHash<qint64, double>> _priceTables(const object& tables) {
    QHash<qint64, QHash<qint64, double>> out;
    for (const auto& outer : tables) {
        QHash<qint64, double>& table = out[_intKey(outer.key())];
        for (const auto& inner : _m(&outer.value())) {
            const qint64 variant = _intKey(inner.key());
            const value& v = inner.value();
            std::optional<double> price;
            if (v.is_number() || v.is_string()) price = kj::lenientNumberOpt(&v);
            if (price) table.insert(variant, *price);
        }
    }
    return out;
}

bool isAscii(QStringView text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

void appendLower(std::u16string& out, const QString& text) {
    if (isAscii(text)) {
        const size_t at = out.size();
        out.resize(at + size_t(text.size()));
        char16_t* to = out.data() + at;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            *to++ = u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
        }
        return;
    }
    const QString lower = text.toLower();
    out.append(reinterpret_cast<const char16_t*>(lower.constData()), size_t(lower.size()));
}

QString trimmedUpper(const QString& code) {
    const bool blank = !code.isEmpty() && (code.front().isSpace() || code.back().isSpace());
    return (blank ? code.trimmed() : code).toUpper();
}

const QString& baseKey() {
    static const QString key = QStringLiteral("base");
    return key;
}

// The products of a large catalogue are read in slices on several workers.
constexpr size_t kProductsPerSlice = 2048;

// The products as _list reads them, in order, in one slice per worker: slices[i] holds those of the
// i-th stretch of the list. A failure is the one a reading in order would meet first.
std::vector<std::vector<PosProduct>> _productSlices(const object& json) {
    const boost::json::array* list = _listOf(json, "products");
    if (!list) return {};
    const boost::json::array& items = *list;
    const size_t workers = size_t(std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
    const size_t count = std::clamp((items.size() + kProductsPerSlice - 1) / kProductsPerSlice, size_t(1), workers);
    const size_t per = (items.size() + count - 1) / count;
    std::vector<std::vector<PosProduct>> slices(count);
    std::vector<std::exception_ptr> failures(count);
    auto readSlice = [&](size_t s) {
        std::vector<PosProduct>& out = slices[s];
        const size_t from = std::min(items.size(), s * per), to = std::min(items.size(), from + per);
        out.reserve(to - from);
        try {
            for (size_t i = from; i < to; ++i)
                if (items[i].is_object()) out.push_back(PosProduct::fromJson(items[i].get_object()));
        } catch (...) {
            failures[s] = std::current_exception();
        }
    };
    // This thread reads the first slice; a slice no worker has started yet is read here as it is awaited.
    std::vector<QFuture<void>> others;
    for (size_t s = 1; s < count; ++s) others.push_back(QtConcurrent::run(readSlice, s));
    readSlice(0);
    for (QFuture<void>& other : others) other.waitForFinished();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return slices;
}

}  // namespace
}  // namespace catalog

using namespace catalog;

Loyalty Loyalty::fromJson(const object& json) {
    Loyalty l;
    l.enabled = kj::isTrue(json, "enabled");
    l.pointValue = _n(json, "point_value");
    l.minRedeem = _count(json, "min_redeem");
    return l;
}

TillBusiness TillBusiness::fromJson(const object& json) {
    TillBusiness b;
    b.name = _text(json, "name");
    b.currency = _text(json, "currency", QStringLiteral("₦"));
    b.currencyCode = _text(json, "currency_code", QStringLiteral("NGN"));
    b.pricesIncludeTax = kj::isTrue(json, "prices_include_tax");
    b.allowNegativeStock = kj::isTrue(json, "allow_negative_stock");
    b.requireRegister = kj::isNotFalse(json, "require_register");
    b.receiptFooter = kj::optString(json, "receipt_footer");
    b.taxNumber = kj::optString(json, "tax_number");
    b.address = kj::optString(json, "address");
    b.phone = kj::optString(json, "phone");
    b.logo = kj::optString(json, "logo");
    b.poweredBy = kj::optString(json, "powered_by");
    b.loyalty = Loyalty::fromJson(_m(json, "loyalty"));
    return b;
}

Cashier Cashier::fromJson(const object& json) {
    Cashier c;
    c.name = _text(json, "name");
    c.maxDiscount = _n(json, "max_discount");
    c.canDiscount = kj::isTrue(json, "can_discount");
    c.canCredit = kj::isTrue(json, "can_credit");
    c.canChangePrice = kj::isTrue(json, "can_change_price");
    c.canBackdate = kj::isTrue(json, "can_backdate");
    return c;
}

OpenRegister OpenRegister::fromJson(const object& json) { return {kj::requireInt(json, "id")}; }

PosCategory PosCategory::fromJson(const object& json) {
    return {kj::requireInt(json, "id"), _text(json, "name"), kj::optInt(json, "parent_id")};
}

SaleUnit SaleUnit::base(const QString& unitName) { return {baseKey(), unitName, 1, std::nullopt, std::nullopt}; }

SaleUnit SaleUnit::fromJson(const object& json) {
    SaleUnit u;
    u.key = kj::lenientString(json, "key");
    u.name = _text(json, "name");
    u.factor = _n(json, "factor");
    u.price = _nOrNull(json, "price");
    u.barcode = kj::optString(json, "barcode");
    return u;
}

SaleUnit PosProduct::unit(const QString& key) const {
    if (key != baseKey()) {
        for (const SaleUnit& u : units)
            if (u.key == key) return u;
    }
    return baseUnit();
}

std::vector<SaleUnit> PosProduct::allUnits() const {
    std::vector<SaleUnit> all;
    all.reserve(units.size() + 1);
    all.push_back(baseUnit());
    all.insert(all.end(), units.begin(), units.end());
    return all;
}

PosProduct PosProduct::fromJson(const object& json) {
    PosProduct p;
    p.id = kj::requireInt(json, "id");
    p.name = _text(json, "name");
    p.sku = _text(json, "sku");
    p.barcode = kj::optString(json, "barcode");
    p.categoryId = kj::optInt(json, "category_id");
    p.image = kj::optString(json, "image");
    p.prices.retail = _n(json, "price");
    p.prices.wholesale = _nOrNull(json, "wholesale_price");
    p.taxType = _text(json, "tax_type", QStringLiteral("none"));
    p.taxRate = _n(json, "tax_rate");
    p.unitCode = _text(json, "unit", QStringLiteral("pcs"));
    p.unitName = _text(json, "unit_name", QStringLiteral("Unit"));
    p.allowDecimals = kj::isTrue(json, "allow_decimals");
    p.trackSerials = kj::isTrue(json, "track_serials");
    _list(json, "units", [&](const object& u) { p.units.push_back(SaleUnit::fromJson(u)); });
    p.stock = _nOrNull(json, "stock");
    if (const boost::json::array* serials = kj::optArray(json, "serials")) {
        p.serials.reserve(qsizetype(serials->size()));
        for (const value& s : *serials) p.serials.push_back(kj::textForm(s));
    }
    return p;
}

bool PosCustomer::matches(const QString& query) const {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return true;
    if (name.toLower().contains(q)) return true;
    QString digits;
    for (QChar c : q)
        if (c >= u'0' && c <= u'9') digits += c;
    if (digits.startsWith(u'0')) digits.remove(0, 1);
    if (digits.size() < 3) return false;
    return phone.value_or(QString()).contains(digits);
}

PosCustomer PosCustomer::fromJson(const object& json) {
    PosCustomer c;
    c.id = kj::requireInt(json, "id");
    c.name = _text(json, "name");
    c.phone = kj::optString(json, "phone");
    c.customerGroupId = kj::optInt(json, "customer_group_id");
    c.loyaltyPoints = _count(json, "loyalty_points");
    c.storeCredit = _n(json, "store_credit");
    return c;
}

PosGroup PosGroup::fromJson(const object& json) {
    PosGroup g;
    g.id = kj::requireInt(json, "id");
    g.name = _text(json, "name");
    g.pricing.priceLevel = _text(json, "price_level", QStringLiteral("retail"));
    g.pricing.discountPercent = _n(json, "discount_percent");
    return g;
}

MoneyAccountOption MoneyAccountOption::fromJson(const object& json) {
    return {kj::requireInt(json, "id"), _text(json, "name")};
}

Catalog Catalog::fromJson(const object& json) {
    Catalog c;
    c.business = TillBusiness::fromJson(_m(json, "business"));
    if (const object* branch = kj::optObject(json, "branch")) {
        c.branchId = kj::optInt(*branch, "id").value_or(0);
        c.branchName = _text(*branch, "name");
    }
    c.cashier = Cashier::fromJson(_m(json, "cashier"));
    // "register": false from the service also means no open shift.
    const value* reg = kj::find(json, "register");
    if (reg && reg->is_object()) {
        c.register_ = OpenRegister::fromJson(reg->get_object());
    } else if (!kj::isNullOrAbsent(reg) && !(reg->is_bool() && !reg->get_bool())) {
        throw kit::RecordError("register", "an object or null", kj::kindName(*reg));
    }
    _list(json, "categories", [&](const object& o) { c.categories.push_back(PosCategory::fromJson(o)); });
    // The products live side by side in one block (its slices) that each product pointer keeps
    // alive: a search or a scan then touches one reference count, not one per product.
    using Block = std::vector<std::vector<PosProduct>>;
    auto block = std::shared_ptr<Block>(new Block(_productSlices(json)),
                                        [](Block* all) { kit::freeInWorker(std::unique_ptr<Block>(all)); });
    size_t productCount = 0;
    for (const auto& slice : *block) productCount += slice.size();
    c.products.reserve(productCount);
    for (auto& slice : *block)
        for (PosProduct& p : slice) c.products.push_back(std::shared_ptr<PosProduct>(block, &p));
    _list(json, "customers",
          [&](const object& o) { c.customers.push_back(std::make_shared<PosCustomer>(PosCustomer::fromJson(o))); });
    _list(json, "groups", [&](const object& o) { c.groups.push_back(PosGroup::fromJson(o)); });

    const object& special = _m(json, "special_prices");
    c.customerPrices = _priceTables(_m(special, "customers"));
    c.groupPrices = _priceTables(_m(special, "groups"));

    for (const auto& entry : _m(json, "payment_accounts")) {
        const QString method = kj::toQString(entry.key());
        const value& list = entry.value();
        std::vector<MoneyAccountOption>& accounts = c.paymentAccounts[method];
        if (list.is_null()) continue;
        if (!list.is_array())
            throw kit::RecordError("payment_accounts." + std::string(entry.key()), "a list or null",
                                   kj::kindName(list));
        for (const value& item : list.get_array())
            if (item.is_object()) accounts.push_back(MoneyAccountOption::fromJson(item.get_object()));
    }
    c.buildIndexes();
    return c;
}

std::shared_ptr<Catalog> Catalog::share(Catalog catalog) {
    return std::shared_ptr<Catalog>(new Catalog(std::move(catalog)),
                                    [](Catalog* gone) { kit::freeInWorker(std::unique_ptr<Catalog>(gone)); });
}

void Catalog::buildIndexes() {
    byId_.clear();
    byId_.reserve(qsizetype(products.size()));
    size_t codes = 0, text = 0;
    for (const auto& p : products) {
        codes += 2 + p->units.size();
        text += size_t(p->name.size() + p->sku.size() + (p->barcode ? p->barcode->size() : 0));
    }
    codes_.clear();
    codes_.reserve(codes);
    searchRows_.clear();
    searchRows_.reserve(products.size());
    searchText_.clear();
    searchText_.reserve(text);
    for (const auto& p : products) {
        byId_.insert(p->id, p);
        if (p->barcode) addCode(*p->barcode, p, baseKey());
        addCode(p->sku, p, baseKey());
        for (const SaleUnit& u : p->units)
            if (u.barcode) addCode(u.barcode.value(), p, u.key);

        SearchRow row;
        row.hasCategory = p->categoryId.has_value();
        row.categoryId = p->categoryId.value_or(0);
        row.name = quint32(searchText_.size());
        appendLower(searchText_, p->name);
        row.sku = quint32(searchText_.size());
        appendLower(searchText_, p->sku);
        row.barcode = quint32(searchText_.size());
        if (p->barcode) appendLower(searchText_, *p->barcode);
        row.end = quint32(searchText_.size());
        searchRows_.push_back(row);
    }

    // The slots are filled in catalogue order, so a later entry of a code takes the slot over; the
    // slot of an entry a little ahead is fetched early, as the table is too large for the cache.
    size_t slotCount = 16;
    while (slotCount < codes_.size() + codes_.size() / 2) slotCount *= 2;
    codeSlots_.assign(slotCount, CodeSlot{});
    const size_t mask = slotCount - 1;
    constexpr size_t ahead = 16;
    for (size_t e = 0; e < codes_.size(); ++e) {
        if (e + ahead < codes_.size()) __builtin_prefetch(&codeSlots_[codes_[e + ahead].hash & mask]);
        const CodeEntry& entry = codes_[e];
        size_t i = entry.hash & mask;
        for (; codeSlots_[i].entry; i = (i + 1) & mask) {
            CodeSlot& slot = codeSlots_[i];
            if (slot.hash == entry.hash && codes_[slot.entry - 1].code == entry.code) break;
        }
        codeSlots_[i] = CodeSlot{entry.hash, quint32(e + 1)};
    }
}

// Codes are trimmed as scanned codes are, so a code sent with stray blanks still scans.
void Catalog::addCode(const QString& code, const std::shared_ptr<PosProduct>& product, const QString& unitKey) {
    QString upper = trimmedUpper(code);
    if (upper.isEmpty()) return;
    const quint32 hash = quint32(qHash(upper));
    codes_.push_back(CodeEntry{std::move(upper), hash, CodeMatch{product, unitKey}});
}

const Catalog::CodeSlot* Catalog::findCode(const QString& upperCode) const {
    if (codeSlots_.empty()) return nullptr;
    const quint32 hash = quint32(qHash(upperCode));
    const size_t mask = codeSlots_.size() - 1;
    for (size_t i = hash & mask; codeSlots_[i].entry; i = (i + 1) & mask)
        if (codeSlots_[i].hash == hash && codes_[codeSlots_[i].entry - 1].code == upperCode) return &codeSlots_[i];
    return nullptr;
}

std::shared_ptr<PosProduct> Catalog::product(qint64 variantId) const { return byId_.value(variantId); }

std::optional<CodeMatch> Catalog::byCode(const QString& code) const {
    const CodeSlot* slot = findCode(trimmedUpper(code));
    if (!slot) return std::nullopt;
    return codes_[slot->entry - 1].match;
}

bool Catalog::matchesSearch(const SearchRow& row, std::u16string_view query) const {
    const std::u16string_view text(searchText_);
    return text.substr(row.name, row.sku - row.name).find(query) != std::u16string_view::npos ||
           text.substr(row.sku, row.barcode - row.sku).find(query) != std::u16string_view::npos ||
           text.substr(row.barcode, row.end - row.barcode) == query;
}

std::vector<std::shared_ptr<PosProduct>> Catalog::search(const QString& query, std::optional<qint64> categoryId) const {
    const QString q = query.trimmed().toLower();
    const std::u16string_view needle(reinterpret_cast<const char16_t*>(q.constData()), size_t(q.size()));
    std::vector<qint64> allowed;  // a handful of ids: a plain scan beats a hash
    if (categoryId) {
        allowed.push_back(*categoryId);
        for (const PosCategory& c : categories)
            if (c.parentId == categoryId) allowed.push_back(c.id);
    }
    auto inCategory = [&](bool has, qint64 id) {
        return has && std::find(allowed.begin(), allowed.end(), id) != allowed.end();
    };
    std::vector<std::shared_ptr<PosProduct>> out;
    const size_t count = std::min(searchRows_.size(), products.size());
    for (size_t i = 0; i < count; ++i) {
        const SearchRow& row = searchRows_[i];
        if (categoryId && !inCategory(row.hasCategory, row.categoryId)) continue;
        if (!needle.empty() && !matchesSearch(row, needle)) continue;
        out.push_back(products[i]);
    }
    return out;
}

std::vector<PosCategory> Catalog::topCategories() const {
    QSet<qint64> used;
    for (const auto& p : products)
        if (p->categoryId) used.insert(*p->categoryId);
    QSet<qint64> parents;
    for (const PosCategory& c : categories)
        if (c.parentId && used.contains(c.id)) parents.insert(*c.parentId);
    std::vector<PosCategory> out;
    for (const PosCategory& c : categories)
        if (!c.parentId && (used.contains(c.id) || parents.contains(c.id))) out.push_back(c);
    return out;
}

std::optional<PosGroup> Catalog::groupOf(const PosCustomer* customer) const {
    if (!customer || !customer->customerGroupId) return std::nullopt;
    for (const PosGroup& g : groups)
        if (g.id == *customer->customerGroupId) return g;
    return std::nullopt;
}

std::optional<double> Catalog::specialPrice(const PosCustomer* customer, qint64 variantId) const {
    if (!customer) return std::nullopt;
    auto own = customerPrices.constFind(customer->id);
    if (own != customerPrices.constEnd()) {
        auto price = own->constFind(variantId);
        if (price != own->constEnd()) return *price;
    }
    if (customer->customerGroupId) {
        auto group = groupPrices.constFind(*customer->customerGroupId);
        if (group != groupPrices.constEnd()) {
            auto price = group->constFind(variantId);
            if (price != group->constEnd()) return *price;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

double Catalog::priceFor(const PosProduct& product, const QString& unitKey, const PosCustomer* customer,
                         bool wholesale) const {
    std::optional<GroupPricing> pricing;
    if (auto group = groupOf(customer)) pricing = group->pricing;
    return pricing::resolvePrice(product.prices, product.unit(unitKey), pricing, specialPrice(customer, product.id),
                                 wholesale);
}

const std::vector<MoneyAccountOption>& Catalog::accountsFor(const QString& method) const {
    static const std::vector<MoneyAccountOption> none;
    auto it = paymentAccounts.find(method);
    return it == paymentAccounts.end() ? none : it->second;
}

std::shared_ptr<PosCustomer> Catalog::customerById(qint64 id) const {
    for (const auto& c : customers)
        if (c->id == id) return c;
    return nullptr;
}
