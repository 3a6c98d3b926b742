// Products on the service, as the product form needs them: the form's choices, one product to
// edit, saving and deleting it, and the aids that fill a new one (the barcode lookup, suggestions
// of ready-made products, photos found online by name).
#pragma once

#include "app/core/area_client.h"

#include <QList>
#include <QString>
#include <boost/json.hpp>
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

// The "product" of GET "inventory/products/<id>", read strictly. Its variants and extra units are
// kept as the service sent them, for the rows that edit them.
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
    QList<boost::json::object> variants;  // none or null: empty; an entry that is no object fails
    QList<boost::json::object> units;

    static EditedProduct fromJson(const boost::json::object& product);
};

// GET "inventory/products/barcode-lookup": the product of this business that has the code already,
// or a ready-made description of it, or neither.
struct BarcodeMatch {
    struct Existing {
        qint64 id = 0;
        QString name;
    };
    std::optional<Existing> existing;
    std::optional<boost::json::object> suggestion;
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
    // "inventory/products/<id>", both as JSON; with a photo file both go as the multipart upload
    // with the file as "image" (method POST or PUT). Answers the service's sentence. A photo file
    // that cannot be read fails with a kit::UserError before anything is sent.
    QCoro::Task<std::optional<QString>> save(std::optional<qint64> id, boost::json::object body, std::optional<QString> photoFile) const;
    // DELETE "inventory/products/<id>"; answers the service's sentence.
    QCoro::Task<std::optional<QString>> remove(qint64 id) const;
    // GET "inventory/products/barcode-lookup" with "code".
    QCoro::Task<BarcodeMatch> lookupBarcode(QString code) const;
    // GET "inventory/products/suggestions" with "q": the suggestion objects, in the answer's order.
    QCoro::Task<QList<boost::json::object>> suggestions(QString text) const;
    // GET "inventory/products/image-search" with "q".
    QCoro::Task<QList<FoundPhoto>> findPhotos(QString name) const;
};
