// Products on the service, as the product form needs them: the form's choices, one product to
// edit, saving and deleting it, and the aids that fill a new one (the barcode lookup, suggestions
// of ready-made products, photos found online by name).
#pragma once

#include "app/core/area_client.h"

#include <QList>
#include <QString>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>

// One entry of a choice (a category, a brand, a unit).
struct ProductOption {
    qint64 id = 0;
    QString name;
    std::optional<QString> shortName;
};

// GET "inventory/products/options". The list entries that are not objects are skipped; an entry
// without an integer "id" fails the read.
struct ProductOptions {
    QList<ProductOption> categories;
    QList<ProductOption> brands;
    QList<ProductOption> units;
    bool seeCost = false;  // "can"."see_cost" is exactly true
    // What a new product starts with (read only for one): the "defaults".
    std::optional<qint64> unitId;
    QString taxType = QStringLiteral("none");
    std::optional<double> taxRate;
};

// One variant of a product being edited, read strictly (a value of the wrong kind fails the read).
struct ProductVariant {
    std::optional<qint64> id;
    QString name;
    QString sku;
    QString barcode;
    std::optional<double> costPrice;
    std::optional<double> sellingPrice;
    std::optional<double> wholesalePrice;
    std::optional<double> stock;  // "stock": the quantity in the active branch
    bool isActive = true;

    static ProductVariant fromJson(const boost::json::object& json);
    friend bool operator==(const ProductVariant&, const ProductVariant&) = default;
};

// One extra pack unit of a product being edited (a carton of 12), read strictly.
struct ProductUnit {
    std::optional<qint64> unitId;
    std::optional<double> factor;  // how many of the sold-by unit it holds
    std::optional<double> sellingPrice;
    QString barcode;

    static ProductUnit fromJson(const boost::json::object& json);
    friend bool operator==(const ProductUnit&, const ProductUnit&) = default;
};

// The "product" of GET "inventory/products/<id>", read strictly. A variant or unit that is no
// object fails the read, since a row left out would be deleted by the next save.
struct EditedProduct {
    QString name;
    QString description;
    std::optional<qint64> categoryId;
    std::optional<qint64> brandId;
    std::optional<qint64> unitId;
    QString taxType = QStringLiteral("none");
    std::optional<double> taxRate;
    std::optional<double> reorderLevel;
    bool hasVariants = false;
    bool trackSerials = false;
    bool trackBatches = false;
    bool isActive = true;
    bool showInStore = true;
    bool onlineStore = false;
    bool stockEditable = false;
    bool canDelete = false;
    std::optional<QString> image;
    QList<ProductVariant> variants;  // none or null: empty
    QList<ProductUnit> units;

    static EditedProduct fromJson(const boost::json::object& product);
};

// A ready-made product offered for a new one (by its name or its barcode), read leniently: a
// value's text form ("" or none when null or missing), unless said otherwise.
struct ProductSuggestion {
    boost::json::value key;  // as sent, whatever its kind (null when missing): goes back with the save
    QString name;
    std::optional<QString> barcode;  // a text only
    QString category;                // matched against the choices by name
    bool categoryIsText = false;     // the category was sent as a text (the list shows it)
    QString brand;
    QString unit;
    std::optional<QString> description;
    std::optional<QString> imageUrl;
    std::optional<QString> credit;
    std::optional<QString> foundIn;  // the database that knew the barcode
    bool fromCatalog = false;        // "source" is the text "catalog"

    static ProductSuggestion fromJson(const boost::json::object& json);
};

// One variant as the product form sends it.
struct ProductVariantDraft {
    std::optional<qint64> id;  // an existing variant
    QString name;              // sent trimmed for a product with variants, else null
    QString sku;               // the trimmed texts, null when empty
    QString barcode;
    std::optional<double> costPrice;  // sent only by who sees the cost
    std::optional<double> sellingPrice;
    std::optional<double> wholesalePrice;
    bool isActive = true;
    std::optional<double> openingQuantity;  // sent for a new product without serials or batches
    std::optional<double> stockQuantity;    // sent with stockWas where the stock may be changed here
    std::optional<double> stockWas;         // the stock as loaded

    friend bool operator==(const ProductVariantDraft&, const ProductVariantDraft&) = default;
};

// One extra pack unit as the product form sends it.
struct ProductUnitDraft {
    qint64 unitId = 0;
    std::optional<double> factor;
    std::optional<double> sellingPrice;
    QString barcode;  // trimmed, null when empty

    friend bool operator==(const ProductUnitDraft&, const ProductUnitDraft&) = default;
};

// A product as the form saves it.
struct ProductDraft {
    QString name;  // sent trimmed
    std::optional<qint64> categoryId;
    std::optional<qint64> brandId;
    std::optional<qint64> unitId;
    QString description;  // trimmed, null when empty
    QString taxType = QStringLiteral("none");
    std::optional<double> taxRate;       // 0 without tax
    std::optional<double> reorderLevel;  // 0 for none
    bool hasVariants = false;
    bool trackSerials = false;
    bool trackBatches = false;  // sent off while serials are tracked
    bool isActive = true;
    bool showInStore = true;
    bool seeCost = false;        // the user may see and set costs
    bool stockEditable = false;  // the user may change the stock from the form
    QList<ProductVariantDraft> variants;  // those sent: all with variants, else the first
    QList<ProductUnitDraft> units;
    // The photo: a picture file (offered to the shared catalogue), else one found online, else the
    // picked suggestion's own.
    std::optional<QString> photoFile;
    std::optional<QString> photoUrl;
    std::optional<ProductSuggestion> suggestion;

    // Whether a variant's opening stock goes with the save (a new product), and whether its
    // stock as counted now does (an edit).
    bool takesOpeningStock(bool editing) const { return !editing && !trackSerials && !trackBatches; }
    bool takesStock(bool editing, const ProductVariantDraft& variant) const {
        return editing && stockEditable && variant.id && variant.stockWas;
    }
    // The body of the save of a new product (editing false) or of an edit.
    boost::json::object body(bool editing) const;
};

// GET "inventory/products/barcode-lookup": the product of this business that has the code already,
// or a ready-made description of it, or neither.
struct BarcodeMatch {
    struct Existing {
        qint64 id = 0;
        QString name;
    };
    std::optional<Existing> existing;
    std::optional<ProductSuggestion> suggestion;
};

// One photo of GET "inventory/products/image-search".
struct FoundPhoto {
    QString url;    // the full-size picture (text form)
    QString thumb;  // the small one
    QString source;
    std::optional<QString> credit;
};

class ProductsClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    // GET "inventory/products/options"; the defaults are read only for a new product, so an edit
    // never fails on them.
    QCoro::Task<ProductOptions> options(bool forNewProduct) const;
    // GET "inventory/products/<id>": its "product" object (anything else fails the read).
    QCoro::Task<EditedProduct> product(qint64 id) const;
    // A new product (no id) is POSTed to "inventory/products", an edit PUT to
    // "inventory/products/<id>", both as JSON (ProductDraft::body); with a photo file both go as the
    // multipart upload with the file as "image" (method POST or PUT). Answers the service's
    // sentence. A photo file that cannot be read fails with a kit::UserError before anything is sent.
    QCoro::Task<std::optional<QString>> save(std::optional<qint64> id, ProductDraft draft) const;
    // DELETE "inventory/products/<id>"; answers the service's sentence.
    QCoro::Task<std::optional<QString>> remove(qint64 id) const;
    // GET "inventory/products/barcode-lookup" with "code".
    QCoro::Task<BarcodeMatch> lookupBarcode(QString code) const;
    // GET "inventory/products/suggestions" with "q": the suggestions, in the answer's order (an
    // entry that is no object is skipped; a "suggestions" that is no list fails the read).
    QCoro::Task<QList<ProductSuggestion>> suggestions(QString text) const;
    // GET "inventory/products/image-search" with "q".
    QCoro::Task<QList<FoundPhoto>> findPhotos(QString name) const;
};
