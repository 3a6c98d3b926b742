// The till catalogue of one branch: everything the till needs to sell without asking the service.
//
// Numbers are read leniently (a number or numeric text, else 0); text, integer and list keys are
// read strictly, and a wrong type fails the whole catalogue with kit::RecordError.
#pragma once

#include "kit/json/json.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Loyalty {
    bool enabled = false;
    double pointValue = 0;  // the money value of one point
    qint64 minRedeem = 0;   // the fewest points one sale may redeem

    static Loyalty fromJson(const boost::json::object& json);
};

// The business header that comes with the catalogue.
struct TillBusiness {
    QString name;
    QString currency = QStringLiteral("₦");
    QString currencyCode = QStringLiteral("NGN");
    bool pricesIncludeTax = false;
    bool allowNegativeStock = false;
    bool requireRegister = true;
    std::optional<QString> receiptFooter;
    std::optional<QString> taxNumber;
    std::optional<QString> address;
    std::optional<QString> phone;
    std::optional<QString> logo;
    std::optional<QString> poweredBy;
    Loyalty loyalty;

    static TillBusiness fromJson(const boost::json::object& json);
};

// The signed-in user's till rights.
struct Cashier {
    QString name;
    double maxDiscount = 0;  // percent of the subtotal without a manager's approval
    bool canDiscount = false;
    bool canCredit = false;
    bool canChangePrice = false;
    bool canBackdate = false;

    static Cashier fromJson(const boost::json::object& json);
};

// The open cash-register shift.
struct OpenRegister {
    qint64 id = 0;

    static OpenRegister fromJson(const boost::json::object& json);
};

struct PosCategory {
    qint64 id = 0;
    QString name;
    std::optional<qint64> parentId;

    static PosCategory fromJson(const boost::json::object& json);
};

struct PriceList {
    double retail = 0;
    std::optional<double> wholesale;
};

// A way of selling a product in multiples of its base unit; the key "base" is the product's own unit.
// Texts that many products repeat (unit names, tax types), made once and shared while one
// stretch of a catalogue is read; defined where catalogues are read.
class RepeatedTexts;

struct SaleUnit {
    QString key;
    QString name;
    double factor = 1;
    std::optional<double> price;
    std::optional<QString> barcode;

    static SaleUnit base(const QString& unitName);
    bool isBase() const { return key == u"base"; }
    bool operator==(const SaleUnit&) const = default;

    static SaleUnit fromJson(const boost::json::object& json, RepeatedTexts* repeated = nullptr);
};

// One sellable product variant. Its stock and serial numbers change in place as sales are made.
struct PosProduct {
    qint64 id = 0;  // the variant id
    QString name;
    QString sku;
    std::optional<QString> barcode;
    std::optional<qint64> categoryId;
    std::optional<QString> image;
    PriceList prices;
    QString taxType = QStringLiteral("none");
    double taxRate = 0;
    QString unitCode = QStringLiteral("pcs");
    QString unitName = QStringLiteral("Unit");
    bool allowDecimals = false;
    bool trackSerials = false;
    std::vector<SaleUnit> units;  // the other selling units
    std::optional<double> stock;  // in base units; none = not counted
    QStringList serials;

    // The unit of that key; the base unit for "base" and for a key the product does not have.
    SaleUnit unit(const QString& key) const;
    SaleUnit baseUnit() const { return SaleUnit::base(unitName); }
    std::vector<SaleUnit> allUnits() const;

    static PosProduct fromJson(const boost::json::object& json, RepeatedTexts* repeated = nullptr);
};

// One customer. Points and store credit change in place after each sale.
struct PosCustomer {
    qint64 id = 0;
    QString name;
    std::optional<QString> phone;
    std::optional<qint64> customerGroupId;
    qint64 loyaltyPoints = 0;
    double storeCredit = 0;

    // By name, or by at least 3 digits of the phone (one leading 0 of the query dropped).
    bool matches(const QString& query) const;

    static PosCustomer fromJson(const boost::json::object& json);
};

struct GroupPricing {
    QString priceLevel = QStringLiteral("retail");
    double discountPercent = 0;
};

struct PosGroup {
    qint64 id = 0;
    QString name;
    GroupPricing pricing;

    static PosGroup fromJson(const boost::json::object& json);
};

// An account that a payment method is paid into.
struct MoneyAccountOption {
    qint64 id = 0;
    QString name;

    static MoneyAccountOption fromJson(const boost::json::object& json);
};

// A code index entry: the product and the unit a scanned code sells.
struct CodeMatch {
    std::shared_ptr<PosProduct> product;
    QString unitKey;
};

class Catalog {
public:
    TillBusiness business;
    qint64 branchId = 0;
    QString branchName;
    Cashier cashier;
    std::optional<OpenRegister> register_;  // the open shift ("register" is a C++ keyword)
    std::vector<PosCategory> categories;
    // Fixed after construction: the indexes are built from it once (names, SKUs, barcodes and
    // categories included). Each product's stock and serial numbers change in place.
    std::vector<std::shared_ptr<PosProduct>> products;
    // Grows at run time; a customer added later is found by scanning this list.
    std::vector<std::shared_ptr<PosCustomer>> customers;
    std::vector<PosGroup> groups;
    QHash<qint64, QHash<qint64, double>> customerPrices;  // customer id -> variant id -> price
    QHash<qint64, QHash<qint64, double>> groupPrices;     // group id -> variant id -> price
    std::map<QString, std::vector<MoneyAccountOption>> paymentAccounts;  // method -> accounts

    Catalog() = default;

    // Reads the products while the catalogue's text is still parsed: as the parser's reader of
    // "products", it reads and indexes each batch on a worker as it comes.
    class ProductReader;

    // Fails with kit::RecordError on a type violation; nothing is partly built. Its products are
    // freed in a worker when the last of them goes.
    static Catalog fromJson(const boost::json::object& json);
    // The same, with the products that reader took from a lifted document (json's own are not read).
    static Catalog fromJson(const boost::json::object& json, ProductReader& products);
    // The catalogue shared, freed in a worker wherever its last holder lets it go.
    static std::shared_ptr<Catalog> share(Catalog catalog);

    // Builds the id, code and search indexes; fromJson calls it. Call again after changing `products`.
    void buildIndexes();

    std::shared_ptr<PosProduct> product(qint64 variantId) const;
    // The code trimmed and upper-cased, looked up in the code index.
    std::optional<CodeMatch> byCode(const QString& code) const;
    // The products that match, in catalogue order: name or SKU containing the query, or barcode
    // equal to it (all lower-cased); with a category, that one and its direct children only.
    std::vector<std::shared_ptr<PosProduct>> search(const QString& query,
                                                    std::optional<qint64> categoryId = std::nullopt) const;
    // The root categories that have products (directly or through a direct child).
    std::vector<PosCategory> topCategories() const;
    std::optional<PosGroup> groupOf(const PosCustomer* customer) const;
    std::optional<double> specialPrice(const PosCustomer* customer, qint64 variantId) const;
    // The price of one selling unit for that customer and level.
    double priceFor(const PosProduct& product, const QString& unitKey, const PosCustomer* customer,
                    bool wholesale) const;
    // The accounts a payment method is paid into (empty when none).
    const std::vector<MoneyAccountOption>& accountsFor(const QString& method) const;
    std::shared_ptr<PosCustomer> customerById(qint64 id) const;

private:
    // The search reads contiguous lower-cased text instead of chasing every product's strings.
    struct SearchRow {
        bool hasCategory = false;
        qint64 categoryId = 0;
        quint32 name = 0, sku = 0, barcode = 0, end = 0;  // segments of its slice's searchText
    };

    // The code index: open addressing over stored hashes, so that building it compares two codes
    // only when their hashes agree (a QHash compares the strings of every slot it passes). Every
    // indexed code is an entry; a slot points at the latest entry of its code. Entries are a few
    // numbers each, with the codes' text side by side, so a large catalogue allocates little.
    struct CodeEntry {
        quint32 text = 0, size = 0;  // the code, trimmed and upper-cased, in its slice's codeText
        quint32 hash = 0;
        quint32 product = 0;  // index into products, from its slice's firstProduct
        quint32 unit = 0;     // 0: the base unit, else units[unit - 1]
    };
    struct CodeSlot {
        quint32 hash = 0;
        quint32 entry = 0;  // number (from 1) of the entry across all slices, in catalogue order; 0: empty
    };
    // The indexes of one stretch of the products, built on a worker of its own.
    struct IndexSlice {
        size_t firstProduct = 0;
        size_t firstEntry = 0;  // entries of the slices before this one
        std::vector<CodeEntry> codes;
        std::u16string codeText;
        std::vector<SearchRow> rows;  // one per product of the stretch, in order
        std::u16string searchText;
    };
    // Indexes count products, at(0) to at(count - 1), into the slice (product numbers local to it).
    template <typename At>
    static void indexStretch(IndexSlice& slice, size_t count, const At& at);
    static void addCode(IndexSlice& slice, const QString& code, size_t product, size_t unit);
    // The product objects of a stretch of a list read and indexed, on this thread; other items are skipped.
    static void readStretch(const boost::json::value* first, const boost::json::value* last,
                            std::vector<PosProduct>& out, IndexSlice& index);
    // Reads the products in parts on the pool, each part indexed as it is read.
    static std::vector<std::vector<PosProduct>> readProducts(const boost::json::array& items,
                                                             std::vector<IndexSlice>& indexes);
    // The ids and the code tables over slices_, whose firstProduct must be set.
    void buildTables();
    static bool matchesSearch(const IndexSlice& slice, const SearchRow& row, std::u16string_view query);
    // A query of that length found at that place of its slice's searchText counts for the row.
    static bool matchAt(const SearchRow& row, size_t at, size_t length);
    // The entry of that number, its code and the index into products of its product.
    const CodeEntry& entry(quint32 number, std::u16string_view* code, size_t* product = nullptr) const;
    const CodeEntry* findCode(const QString& upperCode, size_t* product) const;
    size_t tableOf(quint32 hash) const;  // the code table a hash belongs to
    // The slot of that code in the table, or the empty slot where it would go.
    size_t slotFor(const std::vector<CodeSlot>& table, quint32 hash, std::u16string_view code) const;

    // Both fromJson: with a reader, its products in place of json's.
    static Catalog read(const boost::json::object& json, ProductReader* lifted);

    QHash<qint64, quint32> byId_;  // index into products
    std::vector<IndexSlice> slices_;
    // The slot tables, one per value of a code hash's top bits (a power of two of them), each a power
    // of two of slots at most two thirds full: filled side by side, each in catalogue order.
    std::vector<std::vector<CodeSlot>> codeTables_;
    int tableBits_ = 0;
};

class Catalog::ProductReader final : public kit::json::ElementReader {
public:
    ProductReader();
    ~ProductReader() override;
    void begin() override;
    void take(std::size_t index, std::unique_ptr<kit::json::Document> elements) override;

private:
    friend class Catalog;
    struct State;
    std::shared_ptr<State> state_;
};
