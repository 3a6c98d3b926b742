/*
 * Reads the till's catalogue JSON (business, cashier, open register, categories, products,
 * customers, groups, special prices and payment accounts) into a Catalog, then indexes the
 * products so a scanned code, a variant id or a typed query finds them fast. Products are read
 * either from the whole parsed list, split across pool workers by readProducts and inParts, or
 * batch by batch as the text arrives, with ProductReader::take storing each batch's result by
 * index for read to collect in text order. Every part yields an IndexSlice of code entries and
 * search rows with offsets local to that part; read then gives each slice its first product
 * number. buildTables numbers the entries across slices and hashes them into a power-of-two set of
 * open-addressed tables plus an id map, which findCode, byCode and product consult. buildIndexes
 * redoes the slices from the current products list and rebuilds the tables.
 */
#include "app/pos/catalog.h"

#include "app/pos/pricing.h"
#include "app/pos/text_find.h"
#include "kit/async/spawn.h"
#include "kit/json/read.h"

#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <string>
#include <unordered_map>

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
    // Null and absent both read as none, so a "wholesale_price" of null means no wholesale price
    // rather than a price of 0.
    if (kj::isNullOrAbsent(v)) return std::nullopt;
    return _n(v);
}

// An object as it is; anything else reads as an empty object, a section full of defaults.
const object& _m(const value* v) {
    // One static empty object lets every caller hold a reference whatever it passed, with nothing
    // allocated for a missing section.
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
    // Items that are not objects are skipped, so one malformed entry does not fail the whole
    // section.
    if (const boost::json::array* items = _listOf(o, key))
        for (const value& item : *items)
            if (item.is_object()) each(item.get_object());
}

// A number or null truncated toward zero; absent 0.
qint64 _count(const object& o, std::string_view key) {
    const double d = kj::strictNumber(o, key, 0);
    // Infinity, NaN or anything beyond about 9e18 reads as 0 instead of overflowing qint64;
    // otherwise the fraction is dropped, so 12.9 gives 12 and -3.7 gives -3.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return 0;
    return qint64(std::trunc(d));
}

QString _text(const object& o, std::string_view key, const QString& fallback = {}) {
    return kj::strictString(o, key, fallback);
}

// A decimal integer written as an object key.
qint64 _intKey(boost::json::string_view key) {
    bool ok = false;
    // Blanks around the key are trimmed first, so " 17 " reads as 17; anything else that is not a
    // whole decimal number throws.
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
        // Indexing with [] creates the table for an outer key even when none of its prices
        // survive, so a customer or group whose prices are all null still has an empty table.
        QHash<qint64, double>& table = out[_intKey(outer.key())];
        for (const auto& inner : _m(&outer.value())) {
            const qint64 variant = _intKey(inner.key());
            const value& v = inner.value();
            std::optional<double> price;
            // Only numbers and text are tried; a bool, list or object leaves the price none, as
            // does text that lenientNumberOpt cannot read.
            if (v.is_number() || v.is_string()) price = kj::lenientNumberOpt(&v);
            if (price) table.insert(variant, *price);
        }
    }
    return out;
}

// True when every UTF-16 unit is below 0x80, the case where shifting A to Z by 32 lowers the text
// exactly.
bool isAscii(QStringView text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

void appendLower(std::u16string& out, const QString& text) {
    // ASCII text is lowered by writing straight into the grown buffer, with no temporary QString;
    // other text goes through QString::toLower, whose result can differ in length, so it is
    // appended whole.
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
    // Trims only when the first or last character is a blank, sparing the copy for an already
    // clean code; the empty check keeps front() and back() off an empty string. " ab12 " becomes
    // "AB12".
    const bool blank = !code.isEmpty() && (code.front().isSpace() || code.back().isSpace());
    return (blank ? code.trimmed() : code).toUpper();
}

const QString& baseKey() {
    static const QString key = QStringLiteral("base");
    return key;
}

// Large catalogues are read and indexed in parts on several workers, at least this many products each.
constexpr size_t kProductsPerPart = 2048;
// The products of a catalogue read as it arrives, per batch: what is left after its last byte.
constexpr size_t kProductsPerBatch = 1024;

size_t partsFor(size_t items) {
    // At least one part and never more parts than pool threads: 5000 products on 8 threads give
    // ceil(5000 / 2048) = 3 parts, and 100 products give 1.
    const size_t workers = size_t(std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
    return std::clamp((items + kProductsPerPart - 1) / kProductsPerPart, size_t(1), workers);
}

// Runs part(0) to part(count - 1), one per pool worker, this thread taking the first; a part no
// worker has started yet is run here as it is waited for, so a pool thread never waits on the pool.
// When several fail, the failure of the lowest part is rethrown: the one a run in order meets first.
template <typename Fn>
void inParts(size_t count, const Fn& part) {
    // One slot per part, so each part writes only its own slot and no lock is needed.
    std::vector<std::exception_ptr> failures(count);
    auto run = [&](size_t s) {
        try {
            part(s);
        } catch (...) {
            failures[s] = std::current_exception();
        }
    };
    std::vector<QFuture<void>> others;
    for (size_t s = 1; s < count; ++s) others.push_back(QtConcurrent::run(run, s));
    // The calling thread runs part 0 itself before it waits on the others.
    if (count > 0) run(0);
    for (QFuture<void>& other : others) other.waitForFinished();
    // Failures are looked at only after every part has finished, since the parts use this frame's
    // locals by reference and must not outlive it.
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace
}  // namespace catalog

// A few hundred texts at most, short ones only: a catalogue whose values do not repeat pays a
// look-up per text and nothing more.
class RepeatedTexts {
public:
    // String values go through the shared cache; any other kind goes to _text, which gives the
    // fallback or fails.
    QString text(const object& o, std::string_view key, const QString& fallback) {
        const value* v = kj::find(o, key);
        if (v && v->is_string()) return shared(v->get_string());
        return catalog::_text(o, key, fallback);  // null, absent, or the failure of a wrong kind
    }
    // Like text, but a value that is not a string is read by kj::lenientString instead of failing.
    QString lenient(const object& o, std::string_view key) {
        const value* v = kj::find(o, key);
        if (v && v->is_string()) return shared(v->get_string());
        return kj::lenientString(o, key);
    }

private:
    // Texts longer than 32 chars are never kept, and at most 256 are; once the map is full, new
    // texts are built each time but not added.
    static constexpr size_t kLongest = 32, kMost = 256;
    QString shared(const boost::json::string& raw) {
        const std::string_view text(raw.data(), raw.size());
        if (text.size() > kLongest) return kj::toQString(text);
        // A kept QString is handed out as a copy that shares its data, so a tax type or unit name
        // repeated over thousands of products costs one allocation.
        if (const auto at = kept_.find(text); at != kept_.end()) return at->second;
        QString made = kj::toQString(text);
        if (kept_.size() < kMost) kept_.emplace(std::string(text), made);
        return made;
    }
    // The transparent hash together with std::equal_to<> lets find take a string_view, with no
    // std::string built per look-up.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> kept_;
};

using namespace catalog;

Loyalty Loyalty::fromJson(const object& json) {
    Loyalty l;
    l.enabled = kj::isTrue(json, "enabled");
    l.pointValue = _n(json, "point_value");
    // The minimum to redeem is read as a whole count, truncated toward zero.
    l.minRedeem = _count(json, "min_redeem");
    return l;
}

TillBusiness TillBusiness::fromJson(const object& json) {
    TillBusiness b;
    b.name = _text(json, "name");
    // A missing currency falls back to "₦" and "NGN".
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

// An id is required; a register object without one fails the read.
OpenRegister OpenRegister::fromJson(const object& json) { return {kj::requireInt(json, "id")}; }

PosCategory PosCategory::fromJson(const object& json) {
    return {kj::requireInt(json, "id"), _text(json, "name"), kj::optInt(json, "parent_id")};
}

// The base unit is the product's own unit: factor 1, and no price or barcode of its own.
SaleUnit SaleUnit::base(const QString& unitName) { return {baseKey(), unitName, 1, std::nullopt, std::nullopt}; }

SaleUnit SaleUnit::fromJson(const object& json, RepeatedTexts* repeated) {
    SaleUnit u;
    u.key = repeated ? repeated->lenient(json, "key") : kj::lenientString(json, "key");
    u.name = repeated ? repeated->text(json, "name", {}) : _text(json, "name");
    // A missing factor reads as 0.
    u.factor = _n(json, "factor");
    u.price = _nOrNull(json, "price");
    u.barcode = kj::optString(json, "barcode");
    return u;
}

SaleUnit PosProduct::unit(const QString& key) const {
    // The key "base" never scans the units, and an unknown key also falls back to the base unit,
    // so a unit key that no longer exists still yields a unit.
    if (key != baseKey()) {
        for (const SaleUnit& u : units)
            if (u.key == key) return u;
    }
    return baseUnit();
}

// The base unit comes first, so allUnits()[k + 1] is units[k], the same numbering the code entries
// use, where 0 is the base unit.
std::vector<SaleUnit> PosProduct::allUnits() const {
    std::vector<SaleUnit> all;
    all.reserve(units.size() + 1);
    all.push_back(baseUnit());
    all.insert(all.end(), units.begin(), units.end());
    return all;
}

PosProduct PosProduct::fromJson(const object& json, RepeatedTexts* repeated) {
    // Reads text through the batch's cache when there is one, else directly; the fallback applies
    // when the key is null or absent.
    const auto repeatedText = [&](std::string_view key, const QString& fallback) {
        return repeated ? repeated->text(json, key, fallback) : _text(json, key, fallback);
    };
    PosProduct p;
    p.id = kj::requireInt(json, "id");
    p.name = _text(json, "name");
    p.sku = _text(json, "sku");
    p.barcode = kj::optString(json, "barcode");
    p.categoryId = kj::optInt(json, "category_id");
    p.image = kj::optString(json, "image");
    // A missing or unreadable retail price reads as 0.
    p.prices.retail = _n(json, "price");
    p.prices.wholesale = _nOrNull(json, "wholesale_price");
    p.taxType = repeatedText("tax_type", QStringLiteral("none"));
    p.taxRate = _n(json, "tax_rate");
    p.unitCode = repeatedText("unit", QStringLiteral("pcs"));
    p.unitName = repeatedText("unit_name", QStringLiteral("Unit"));
    p.allowDecimals = kj::isTrue(json, "allow_decimals");
    p.trackSerials = kj::isTrue(json, "track_serials");
    _list(json, "units", [&](const object& u) { p.units.push_back(SaleUnit::fromJson(u, repeated)); });
    p.stock = _nOrNull(json, "stock");
    if (const boost::json::array* serials = kj::optArray(json, "serials")) {
        p.serials.reserve(qsizetype(serials->size()));
        // Each serial is kept in its text form, so a serial sent as a number becomes text as well.
        for (const value& s : *serials) p.serials.push_back(kj::textForm(s));
    }
    return p;
}

bool PosCustomer::matches(const QString& query) const {
    const QString q = query.trimmed().toLower();
    // An empty or blank query matches every customer.
    if (q.isEmpty()) return true;
    // A case-insensitive part of the name is enough; otherwise the phone is tried.
    if (name.toLower().contains(q)) return true;
    QString digits;
    for (QChar c : q)
        if (c >= u'0' && c <= u'9') digits += c;
    // One leading 0 of the typed digits is dropped, so "0803 12" gives "80312", which is found in
    // "+2348031234567".
    if (digits.startsWith(u'0')) digits.remove(0, 1);
    // Fewer than 3 digits never match a phone, so a query with no digits matches by name only.
    if (digits.size() < 3) return false;
    return phone.value_or(QString()).contains(digits);
}

PosCustomer PosCustomer::fromJson(const object& json) {
    PosCustomer c;
    c.id = kj::requireInt(json, "id");
    c.name = _text(json, "name");
    c.phone = kj::optString(json, "phone");
    c.customerGroupId = kj::optInt(json, "customer_group_id");
    // Points are truncated to a whole count, like every _count value.
    c.loyaltyPoints = _count(json, "loyalty_points");
    c.storeCredit = _n(json, "store_credit");
    return c;
}

PosGroup PosGroup::fromJson(const object& json) {
    PosGroup g;
    g.id = kj::requireInt(json, "id");
    g.name = _text(json, "name");
    // A group without a price level prices at retail.
    g.pricing.priceLevel = _text(json, "price_level", QStringLiteral("retail"));
    g.pricing.discountPercent = _n(json, "discount_percent");
    return g;
}

MoneyAccountOption MoneyAccountOption::fromJson(const object& json) {
    return {kj::requireInt(json, "id"), _text(json, "name")};
}

// Each batch is read and indexed on the worker that parsed it.
struct Catalog::ProductReader::State {
    struct Part {
        // The batch's products and their index, with offsets local to the batch; products that are
        // not objects are left out.
        std::vector<PosProduct> products;
        IndexSlice index;
        // The failure while reading this batch, rethrown by Catalog::read rather than in the
        // worker.
        std::exception_ptr failure;
    };
    std::mutex mutex;
    // Batches may finish in any order; an empty slot is a batch not taken yet.
    std::vector<std::optional<Part>> parts;  // by batch, in the order of the text

    // A failure, including a batch root that is not an array, is caught into the part rather than
    // thrown on the worker.
    static Part read(const kj::Document& batch) {
        Part part;
        try {
            const boost::json::array& items = batch.root().as_array();
            readStretch(items.begin(), items.end(), part.products, part.index);
        } catch (...) {
            part.failure = std::current_exception();
        }
        return part;
    }
};

// Reads the "products" list in batches of 1024 elements.
Catalog::ProductReader::ProductReader()
    : kj::ElementReader("products", kProductsPerBatch), state_(std::make_shared<State>()) {}

Catalog::ProductReader::~ProductReader() = default;

// Clears the parts of any earlier reading before a new text starts.
void Catalog::ProductReader::begin() {
    std::lock_guard lock(state_->mutex);
    state_->parts.clear();
}

void Catalog::ProductReader::take(std::size_t index, std::unique_ptr<kj::Document> elements) {
    // Parsing and indexing happen before the lock is taken, so a worker holds the mutex only to
    // store its result.
    State::Part part = State::read(*elements);
    // The batch's parsed tree is freed here, on the worker, not later on whichever thread collects
    // the parts.
    elements.reset();  // the batch's tree goes here, in the worker
    std::lock_guard lock(state_->mutex);
    // The list grows to fit this index, leaving empty slots for earlier batches still being read.
    if (state_->parts.size() <= index) state_->parts.resize(index + 1);
    state_->parts[index] = std::move(part);
}

Catalog Catalog::fromJson(const object& json) { return read(json, nullptr); }

Catalog Catalog::fromJson(const object& json, ProductReader& products) { return read(json, &products); }

Catalog Catalog::read(const object& json, ProductReader* lifted) {
    Catalog c;
    c.business = TillBusiness::fromJson(_m(json, "business"));
    if (const object* branch = kj::optObject(json, "branch")) {
        // A branch without an id gets id 0.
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
    std::vector<IndexSlice> indexes;
    // Its deleter hands the block to kit::freeInWorker rather than deleting it on the thread that
    // drops the last product pointer.
    auto block = std::shared_ptr<Block>(new Block(), [](Block* all) { kit::freeInWorker(std::unique_ptr<Block>(all)); });
    // With a reader, the "products" key of json is not consulted: the products come only from the
    // batches taken.
    if (lifted) {
        std::lock_guard lock(lifted->state_->mutex);
        auto& parts = lifted->state_->parts;
        for (const auto& part : parts) {
            // Every slot up to the last index taken must be filled; a gap is a batch that never
            // arrived, which is a logic error, not bad data.
            if (!part) throw std::logic_error("a batch of products was not read");
            if (part->failure) std::rethrow_exception(part->failure);  // the first in the text's order
        }
        // Checked first, moved after: a failure leaves the parts untouched and no half-built
        // block.
        for (auto& part : parts) {
            block->push_back(std::move(part->products));
            indexes.push_back(std::move(part->index));
        }
        // The reader is emptied, so a second read with the same reader finds no products.
        parts.clear();
    } else if (const boost::json::array* items = _listOf(json, "products")) {
        *block = readProducts(*items, indexes);
    }
    // Each slice learns where its products start in the flat list: slices of 2048, 2048 and 904
    // products start at 0, 2048 and 4096.
    size_t productCount = 0;
    for (size_t s = 0; s < block->size(); ++s) {
        indexes[s].firstProduct = productCount;
        productCount += (*block)[s].size();
    }
    c.products.reserve(productCount);
    for (auto& slice : *block)
        for (PosProduct& p : slice) c.products.push_back(std::shared_ptr<PosProduct>(block, &p));
    _list(json, "customers",
          [&](const object& o) { c.customers.push_back(std::make_shared<PosCustomer>(PosCustomer::fromJson(o))); });
    _list(json, "groups", [&](const object& o) { c.groups.push_back(PosGroup::fromJson(o)); });

    const object& special = _m(json, "special_prices");
    c.customerPrices = _priceTables(_m(special, "customers"));
    c.groupPrices = _priceTables(_m(special, "groups"));

    // Each method found gets an entry, even one whose list is null, and then maps to an empty
    // account list.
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
    // The slices must be in place before buildTables, which reads slices_ and products.
    c.slices_ = std::move(indexes);
    c.buildTables();
    return c;
}

std::shared_ptr<Catalog> Catalog::share(Catalog catalog) {
    // The catalogue too is freed through kit::freeInWorker when the last shared pointer goes.
    return std::shared_ptr<Catalog>(new Catalog(std::move(catalog)),
                                    [](Catalog* gone) { kit::freeInWorker(std::unique_ptr<Catalog>(gone)); });
}

template <typename At>
void Catalog::indexStretch(IndexSlice& slice, size_t count, const At& at) {
    size_t codes = 0, codeText = 0, text = 0;
    for (size_t i = 0; i < count; ++i) {
        const PosProduct& p = at(i);
        const qsizetype barcode = p.barcode ? p.barcode->size() : 0;
        codes += 2 + p.units.size();
        codeText += size_t(p.sku.size() + barcode);
        for (const SaleUnit& u : p.units) codeText += size_t(u.barcode ? u.barcode->size() : 0);
        text += size_t(p.name.size() + p.sku.size() + barcode);
    }
    slice.codes.reserve(codes);
    slice.codeText.reserve(codeText);
    slice.rows.reserve(count);
    slice.searchText.reserve(text);
    for (size_t i = 0; i < count; ++i) {
        const PosProduct& p = at(i);
        // Codes go in as barcode, SKU, then unit barcodes; a later entry of an equal code takes
        // the table slot over, so a unit barcode equal to the SKU finds the unit, and a code
        // shared by two products finds the later one.
        if (p.barcode) addCode(slice, *p.barcode, i, 0);
        addCode(slice, p.sku, i, 0);
        // The unit number is stored as u + 1, since 0 stands for the base unit.
        for (size_t u = 0; u < p.units.size(); ++u)
            if (p.units[u].barcode) addCode(slice, *p.units[u].barcode, i, u + 1);

        SearchRow row;
        row.hasCategory = p.categoryId.has_value();
        row.categoryId = p.categoryId.value_or(0);
        // Row fields are offsets into searchText in the order name, SKU, barcode, end: name
        // "Milk", SKU "M1" and no barcode give 0, 4, 6 and 6.
        row.name = quint32(slice.searchText.size());
        appendLower(slice.searchText, p.name);
        row.sku = quint32(slice.searchText.size());
        appendLower(slice.searchText, p.sku);
        row.barcode = quint32(slice.searchText.size());
        if (p.barcode) appendLower(slice.searchText, *p.barcode);
        row.end = quint32(slice.searchText.size());
        slice.rows.push_back(row);
    }
}

std::vector<std::vector<PosProduct>> Catalog::readProducts(const boost::json::array& items,
                                                            std::vector<IndexSlice>& indexes) {
    // Parts take ceil(n / parts) items each: 5000 items in 3 parts take [0, 1667), [1667, 3334)
    // and [3334, 5000); with no items there is one empty part.
    const size_t count = partsFor(items.size());
    const size_t per = (items.size() + count - 1) / count;
    std::vector<std::vector<PosProduct>> slices(count);
    indexes.assign(count, IndexSlice{});
    inParts(count, [&](size_t s) {
        // The min clamps keep the last part short or empty rather than past the end of the list.
        const size_t from = std::min(items.size(), s * per), to = std::min(items.size(), from + per);
        readStretch(items.begin() + from, items.begin() + to, slices[s], indexes[s]);
    });
    return slices;
}

// Products that are not objects are skipped, so a slice can hold fewer products than items; its
// rows and code entries count positions in out.
void Catalog::readStretch(const value* first, const value* last, std::vector<PosProduct>& out, IndexSlice& index) {
    out.reserve(size_t(last - first));
    RepeatedTexts repeated;
    for (const value* item = first; item != last; ++item)
        if (item->is_object()) out.push_back(PosProduct::fromJson(item->get_object(), &repeated));
    indexStretch(index, out.size(), [&](size_t j) -> const PosProduct& { return out[j]; });
}

void Catalog::buildIndexes() {
    const size_t count = products.size();
    const size_t parts = partsFor(count);
    const size_t per = (count + parts - 1) / parts;
    slices_.assign(parts, IndexSlice{});
    inParts(parts, [&](size_t s) {
        const size_t from = std::min(count, s * per), to = std::min(count, from + per);
        // Unlike read, each slice here indexes a stretch of the existing products, so its first
        // product is known up front.
        slices_[s].firstProduct = from;
        indexStretch(slices_[s], to - from, [&](size_t j) -> const PosProduct& { return *products[from + j]; });
    });
    buildTables();
}

void Catalog::buildTables() {
    const size_t count = products.size();
    size_t entries = 0;
    // The running count gives each slice the number of its first entry, so entry numbers run on
    // across slices.
    for (IndexSlice& slice : slices_) {
        slice.firstEntry = entries;
        entries += slice.codes.size();
    }

    // One table per part (a power of two of them) and one more part for the ids. Each table takes
    // the entries in catalogue order, so a later entry of a code takes the slot over; the slot of an
    // entry a little ahead is fetched early, as a table can be too large for the cache.
    tableBits_ = 0;
    while ((size_t(1) << tableBits_) < slices_.size()) ++tableBits_;
    const size_t tables = size_t(1) << tableBits_;
    codeTables_.assign(tables, {});
    // One part per table plus a last part that builds the id map, all at once.
    inParts(tables + 1, [&](size_t t) {
        if (t == tables) {
            byId_.clear();
            byId_.reserve(qsizetype(count));
            // QHash::insert replaces an existing key, so of two products with one id the later one
            // is found.
            for (size_t i = 0; i < count; ++i) byId_.insert(products[i]->id, quint32(i));
            return;
        }
        // A code's table is picked by the top bits of its hash (tableOf), its slot by the low
        // bits.
        const auto mine = [&](quint32 hash) { return tableOf(hash) == t; };
        size_t own = 0;
        for (const IndexSlice& slice : slices_)
            for (const CodeEntry& e : slice.codes) own += mine(e.hash) ? 1 : 0;
        // At least 16 slots, doubled until more than 1.5 times the entries: 100 entries need more
        // than 150 slots and get 256, so probing always reaches an empty slot.
        size_t slotCount = 16;
        while (slotCount < own + own / 2) slotCount *= 2;
        std::vector<CodeSlot>& table = codeTables_[t];
        table.assign(slotCount, CodeSlot{});
        const size_t mask = slotCount - 1;
        constexpr size_t ahead = 16;
        for (const IndexSlice& slice : slices_) {
            const std::u16string_view text(slice.codeText);
            for (size_t e = 0; e < slice.codes.size(); ++e) {
                const CodeEntry& added = slice.codes[e];
                // The slot of the entry 16 places ahead is prefetched when it belongs to this
                // table.
                if (e + ahead < slice.codes.size() && mine(slice.codes[e + ahead].hash))
                    __builtin_prefetch(&table[slice.codes[e + ahead].hash & mask]);
                if (!mine(added.hash)) continue;
                const size_t i = slotFor(table, added.hash, text.substr(added.text, added.size));
                // slotFor gives the slot of an equal code or the first empty one; the entry number
                // is stored 1-based so that 0 marks an empty slot: entry 2 of a slice whose first
                // entry is 4096 is stored as 4099.
                table[i] = CodeSlot{added.hash, quint32(slice.firstEntry + e + 1)};
            }
        }
    });
}

// Codes are trimmed as scanned codes are, so a code sent with stray blanks still scans.
void Catalog::addCode(IndexSlice& slice, const QString& code, size_t product, size_t unit) {
    const QString upper = trimmedUpper(code);
    // An empty or blank code is not indexed, so an empty SKU adds nothing.
    if (upper.isEmpty()) return;
    const quint32 hash = quint32(qHash(upper));
    // The entry keeps the code's offset and length in codeText, its hash, the product's position
    // in the slice and the unit number.
    slice.codes.push_back(CodeEntry{quint32(slice.codeText.size()), quint32(upper.size()), hash, quint32(product),
                                    quint32(unit)});
    slice.codeText.append(reinterpret_cast<const char16_t*>(upper.constData()), size_t(upper.size()));
}

// number is 1-based as stored in the slots; when empty slices share a first entry, upper_bound
// takes the last of them, which is the slice that holds the entry. With first entries 0, 900 and
// 1800, number 901 lands on slice 1, entry 0.
const Catalog::CodeEntry& Catalog::entry(quint32 number, std::u16string_view* code, size_t* product) const {
    // The last slice whose first entry comes before this one: there are only a few slices.
    auto after = std::upper_bound(slices_.begin(), slices_.end(), size_t(number - 1),
                                  [](size_t n, const IndexSlice& slice) { return n < slice.firstEntry; });
    const IndexSlice& slice = *std::prev(after);
    const CodeEntry& found = slice.codes[number - 1 - slice.firstEntry];
    *code = std::u16string_view(slice.codeText).substr(found.text, found.size);
    if (product) *product = slice.firstProduct + found.product;
    return found;
}

// With one table every hash goes to table 0; the check also avoids a shift by 32, which C++ leaves
// undefined.
size_t Catalog::tableOf(quint32 hash) const { return tableBits_ == 0 ? 0 : hash >> (32 - tableBits_); }

// Linear probing: slots with another hash are skipped without fetching their text, and the walk
// stops at an empty slot or an equal code; it ends only because a table is never full.
size_t Catalog::slotFor(const std::vector<CodeSlot>& table, quint32 hash, std::u16string_view code) const {
    const size_t mask = table.size() - 1;
    size_t i = hash & mask;
    for (; table[i].entry; i = (i + 1) & mask) {
        if (table[i].hash != hash) continue;
        std::u16string_view held;
        entry(table[i].entry, &held);
        if (held == code) break;
    }
    return i;
}

// The code must already be trimmed and uppercased, as byCode makes it; before any tables are built
// nothing is found.
const Catalog::CodeEntry* Catalog::findCode(const QString& upperCode, size_t* product) const {
    if (codeTables_.empty()) return nullptr;
    const quint32 hash = quint32(qHash(upperCode));
    const std::vector<CodeSlot>& table = codeTables_[tableOf(hash)];
    const std::u16string_view wanted(reinterpret_cast<const char16_t*>(upperCode.constData()), size_t(upperCode.size()));
    const CodeSlot& slot = table[slotFor(table, hash, wanted)];
    if (!slot.entry) return nullptr;
    std::u16string_view code;
    return &entry(slot.entry, &code, product);
}

std::shared_ptr<PosProduct> Catalog::product(qint64 variantId) const {
    const auto at = byId_.constFind(variantId);
    // The position is checked against products, which can have shrunk since the id map was built.
    return at == byId_.constEnd() || *at >= products.size() ? nullptr : products[*at];
}

std::optional<CodeMatch> Catalog::byCode(const QString& code) const {
    size_t index = 0;
    const CodeEntry* found = findCode(trimmedUpper(code), &index);
    if (!found || index >= products.size()) return std::nullopt;  // products changed unindexed
    const std::shared_ptr<PosProduct>& product = products[index];
    // A unit number beyond the product's current units finds nothing instead of reading past them.
    if (found->unit > product->units.size()) return std::nullopt;
    // Unit 0 maps to the base key, any other number to the key of units[unit - 1].
    return CodeMatch{product, found->unit == 0 ? baseKey() : product->units[found->unit - 1].key};
}

// The query must already be lowercased; name and SKU match on any part, the barcode only whole.
bool Catalog::matchesSearch(const IndexSlice& slice, const SearchRow& row, std::u16string_view query) {
    const std::u16string_view text(slice.searchText);
    return text.substr(row.name, row.sku - row.name).find(query) != std::u16string_view::npos ||
           text.substr(row.sku, row.barcode - row.sku).find(query) != std::u16string_view::npos ||
           text.substr(row.barcode, row.end - row.barcode) == query;
}

// A hit counts only inside one field: with name "milk" and SKU "m1" the text is "milkm1", and "km"
// found at 3 runs past the SKU start at 4, so it is refused.
bool Catalog::matchAt(const SearchRow& row, size_t at, size_t length) {
    if (at < row.sku) return at + length <= row.sku;              // inside the name
    if (at < row.barcode) return at + length <= row.barcode;      // inside the SKU
    return at == row.barcode && length == row.end - row.barcode;  // the whole barcode
}

std::vector<std::shared_ptr<PosProduct>> Catalog::search(const QString& query, std::optional<qint64> categoryId) const {
    // Lowered as the search text is, so ASCII queries compare the same as the indexed text.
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
    if (!categoryId && !needle.empty()) {
        // The whole text of a slice at once: each place where the query occurs belongs to the row
        // around it, and counts when it lies inside one of its fields; a row found goes on to the next.
        for (const IndexSlice& slice : slices_) {
            const std::u16string_view text(slice.searchText);
            // Rows past the end of products, which can have shrunk since indexing, are left out.
            const size_t rows = std::min(slice.rows.size(), products.size() - std::min(products.size(), slice.firstProduct));
            size_t j = 0;
            // Each hit is first tied to the row around it by moving j past rows that end at or
            // before it.
            for (size_t at = text_find::find(text, needle); at != std::u16string_view::npos && j < rows;
                 at = text_find::find(text, needle, at)) {
                while (j < rows && slice.rows[j].end <= at) ++j;
                if (j == rows) break;
                const SearchRow& row = slice.rows[j];
                if (matchAt(row, at, needle.size())) {
                    out.push_back(products[slice.firstProduct + j]);
                    // After a match the search resumes at the row's end, so a row is added once
                    // however often the query occurs in it.
                    at = row.end;
                    ++j;
                } else {
                    ++at;
                }
            }
        }
        return out;
    }
    // With a category, or an empty query, every row is checked in turn; an empty query with no
    // category lists every product.
    for (const IndexSlice& slice : slices_) {
        for (size_t j = 0; j < slice.rows.size() && slice.firstProduct + j < products.size(); ++j) {
            const SearchRow& row = slice.rows[j];
            if (categoryId && !inCategory(row.hasCategory, row.categoryId)) continue;
            if (!needle.empty() && !matchesSearch(slice, row, needle)) continue;
            out.push_back(products[slice.firstProduct + j]);
        }
    }
    return out;
}

// Root categories that hold products directly or through a direct child; deeper levels are not
// followed.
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

// The customer's own price for the variant wins; otherwise the group's, when the customer's group
// has a table.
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

// The group's pricing and any special price are handed to pricing::resolvePrice, which weighs them
// against the product's prices and the unit.
double Catalog::priceFor(const PosProduct& product, const QString& unitKey, const PosCustomer* customer,
                         bool wholesale) const {
    std::optional<GroupPricing> pricing;
    if (auto group = groupOf(customer)) pricing = group->pricing;
    return pricing::resolvePrice(product.prices, product.unit(unitKey), pricing, specialPrice(customer, product.id),
                                 wholesale);
}

const std::vector<MoneyAccountOption>& Catalog::accountsFor(const QString& method) const {
    // An unknown method gets a static empty list, so the returned reference stays valid.
    static const std::vector<MoneyAccountOption> none;
    auto it = paymentAccounts.find(method);
    return it == paymentAccounts.end() ? none : it->second;
}

// A linear scan returning the first customer with the id, or null.
std::shared_ptr<PosCustomer> Catalog::customerById(qint64 id) const {
    for (const auto& c : customers)
        if (c->id == id) return c;
    return nullptr;
}
