/*
 * Backs the product form: each coroutine in the anonymous namespace sends one request through the
 * shared ApiClient and reads the answer, and the ProductsClient methods at the end pass api_ and
 * their arguments on to them. Reading takes two styles. ProductVariant, ProductUnit and
 * EditedProduct read strictly and throw on a value of the wrong kind, while ProductSuggestion
 * reads leniently through shownText and textOnly. Saving runs the other way: ProductDraft::body
 * builds the JSON and calls variantEntry for each variant, then sendProduct chooses upload, put or
 * post from the photo file and the id.
 */
#include "app/inventory/products_client.h"

#include "kit/container/errors.h"
#include "kit/json/json.h"
#include "kit/json/read.h"

namespace {

// Used for fetching, editing and deleting, so all three address the same path; for example, id 42
// gives "inventory/products/42".
QString productPath(qint64 id) { return QStringLiteral("inventory/products/") + QString::number(id); }

// Each entry must carry an integer "id" (requireInt), or the whole options read fails; the name
// may be of any kind and is read as its text form.
QList<ProductOption> optionList(const boost::json::object& options, std::string_view key) {
    QList<ProductOption> list;
    for (const boost::json::object* entry : kit::json::strictObjectList(options, key)) {
        ProductOption option;
        option.id = kit::json::requireInt(*entry, "id");
        option.name = kit::json::textFormOf(*entry, "name");
        option.shortName = kit::json::optString(*entry, "short_name");
        list.append(std::move(option));
    }
    return list;
}

// The entries of the list under key, each read by T::fromJson (none or null: empty); any entry that
// is no object fails the read, since a row left out would be deleted by the next save.
template <typename T>
QList<T> productEntries(const boost::json::object& object, std::string_view key) {
    QList<T> entries;
    const boost::json::value* value = kit::json::find(object, key);
    if (kit::json::isNullOrAbsent(value)) return entries;
    // A present value that is not a list fails with the key, the kind expected ("list") and the
    // kind found.
    if (!value->is_array()) throw kit::RecordError(std::string(key), "list", kit::json::kindName(*value));
    for (const boost::json::value& element : value->get_array()) {
        // The failing path is named with "[]" after the key, for example "variants[]", so the
        // error points at the row list rather than one row.
        if (!element.is_object()) throw kit::RecordError(std::string(key) + "[]", "object", kit::json::kindName(element));
        entries.append(T::fromJson(element.get_object()));
    }
    return entries;
}

// A value's text form; none when it is null or missing.
std::optional<QString> shownText(const boost::json::object& object, std::string_view key) {
    // find gives a pointer, and null or absent both give none; callers that need a plain text turn
    // none into "" with value_or.
    const boost::json::value* value = kit::json::find(object, key);
    if (kit::json::isNullOrAbsent(value)) return std::nullopt;
    // Any other kind, a number included, is turned into text here, so a numeric category still
    // reads as a name; textOnly separately records whether it was sent as a text.
    return kit::json::textForm(*value);
}

// The text of a value that is a text; none for any other.
std::optional<QString> textOnly(const boost::json::object& object, std::string_view key) {
    const boost::json::value* value = kit::json::find(object, key);
    // Unlike shownText, a number or a null gives none here; this is for fields where the kind
    // itself matters (barcode, category kind, source).
    if (!value || !value->is_string()) return std::nullopt;
    return kit::json::toQString(value->get_string());
}

// Builds one entry of "variants"; the product-wide flags and editing decide which keys appear at
// all.
boost::json::object variantEntry(const ProductDraft& product, const ProductVariantDraft& variant, bool editing) {
    boost::json::object out;
    // A new variant has no "id" key at all rather than a null one.
    if (variant.id) out["id"] = *variant.id;
    // A product without variants sends a null name whatever the draft holds.
    out["name"] = product.hasVariants ? boost::json::value(kit::json::fromQString(variant.name.trimmed())) : boost::json::value(nullptr);
    out["sku"] = area_client::textOrNull(variant.sku);
    out["barcode"] = area_client::textOrNull(variant.barcode);
    // Without seeCost the "cost_price" key is left out entirely, not set to null.
    if (product.seeCost) out["cost_price"] = area_client::numberOrNull(variant.costPrice);
    out["selling_price"] = area_client::numberOrNull(variant.sellingPrice);
    out["wholesale_price"] = area_client::numberOrNull(variant.wholesalePrice);
    out["is_active"] = variant.isActive;
    // Opening stock goes only with a new product that tracks neither serials nor batches.
    if (product.takesOpeningStock(editing)) out["opening_quantity"] = area_client::numberOrNull(variant.openingQuantity);
    if (product.takesStock(editing, variant)) {
        out["stock_quantity"] = area_client::numberOrNull(variant.stockQuantity);
        // Dereferencing stockWas is guarded: takesStock is true only when variant.stockWas holds a
        // value.
        out["stock_was"] = *variant.stockWas;
    }
    return out;
}

QCoro::Task<ProductOptions> fetchOptions(std::shared_ptr<ApiClient> api, bool forNewProduct) {
    const boost::json::object answer = co_await api->get(QStringLiteral("inventory/products/options"));
    ProductOptions read;
    read.categories = optionList(answer, "categories");
    read.brands = optionList(answer, "brands");
    read.units = optionList(answer, "units");
    // objectOrEmpty makes a missing "can" read as an empty object, so seeCost stays false unless
    // "see_cost" is true.
    read.seeCost = kit::json::isTrue(kit::json::objectOrEmpty(answer, "can"), "see_cost");
    if (forNewProduct) {
        // A missing "defaults" object leaves the ProductOptions initialisers as they are: no unit,
        // tax type "none", no rate.
        if (const boost::json::object* defaults = kit::json::optObject(answer, "defaults")) {
            read.unitId = kit::json::optInt(*defaults, "unit_id");
            read.taxType = kit::json::optString(*defaults, "tax_type").value_or(QStringLiteral("none"));
            // strictNumberOpt: a tax rate of the wrong kind fails the whole options read.
            read.taxRate = kit::json::strictNumberOpt(*defaults, "tax_rate");
        }
    }
    co_return read;
}

QCoro::Task<EditedProduct> fetchProduct(std::shared_ptr<ApiClient> api, qint64 id) {
    const boost::json::object answer = co_await api->get(productPath(id));
    // An answer without a "product" object fails here (requireObject), before any field is read.
    co_return EditedProduct::fromJson(kit::json::requireObject(answer, "product"));
}

QCoro::Task<std::optional<QString>> sendProduct(std::shared_ptr<ApiClient> api, std::optional<qint64> id, ProductDraft draft) {
    const QString path = id ? productPath(*id) : QStringLiteral("inventory/products");
    // editing is id.has_value(), so a save with an id builds the edit body, including the stock
    // pair, and one without builds the opening-stock body.
    const boost::json::object body = draft.body(id.has_value());
    const std::optional<QString> photoFile = draft.photoFile;
    boost::json::object answer;
    if (photoFile) {
        // The upload keeps the same method the JSON save would use: PUT for an edit, POST for a
        // new product.
        const QString method = id ? QStringLiteral("PUT") : QStringLiteral("POST");
        answer = co_await api->upload(path, body, QStringLiteral("image"), *photoFile, method);
    } else if (id) {
        answer = co_await api->put(path, body);
    } else {
        answer = co_await api->post(path, body);
    }
    // messageOf gives the service's sentence, which may be none.
    co_return area_client::messageOf(answer);
}

QCoro::Task<std::optional<QString>> removeProduct(std::shared_ptr<ApiClient> api, qint64 id) {
    const boost::json::object answer = co_await api->del(productPath(id));
    co_return area_client::messageOf(answer);
}

QCoro::Task<BarcodeMatch> fetchBarcodeMatch(std::shared_ptr<ApiClient> api, QString code) {
    const ApiClient::Query query{{QStringLiteral("code"), code}};
    const boost::json::object answer = co_await api->get(QStringLiteral("inventory/products/barcode-lookup"), query);
    BarcodeMatch match;
    // existing and suggestion are read independently, so a match may carry both, one or neither;
    // an existing product without an integer "id" fails the lookup.
    if (const boost::json::object* found = kit::json::optObject(answer, "existing")) {
        match.existing = BarcodeMatch::Existing{kit::json::requireInt(*found, "id"), kit::json::strictString(*found, "name")};
    }
    if (const boost::json::object* offered = kit::json::optObject(answer, "suggestion")) match.suggestion = ProductSuggestion::fromJson(*offered);
    co_return match;
}

QCoro::Task<QList<ProductSuggestion>> fetchSuggestions(std::shared_ptr<ApiClient> api, QString text) {
    const ApiClient::Query query{{QStringLiteral("q"), text}};
    const boost::json::object answer = co_await api->get(QStringLiteral("inventory/products/suggestions"), query);
    QList<ProductSuggestion> list;
    // Each suggestion object is read leniently by ProductSuggestion::fromJson, in the answer's
    // order.
    for (const boost::json::object* entry : kit::json::strictObjectList(answer, "suggestions")) list.append(ProductSuggestion::fromJson(*entry));
    co_return list;
}

QCoro::Task<QList<FoundPhoto>> fetchPhotos(std::shared_ptr<ApiClient> api, QString name) {
    const ApiClient::Query query{{QStringLiteral("q"), name}};
    const boost::json::object answer = co_await api->get(QStringLiteral("inventory/products/image-search"), query);
    QList<FoundPhoto> photos;
    for (const boost::json::object* image : kit::json::strictObjectList(answer, "images")) {
        FoundPhoto photo;
        // url, thumb and source are read as text forms, while credit stays none when absent.
        photo.url = kit::json::textFormOf(*image, "url");
        photo.thumb = kit::json::textFormOf(*image, "thumb");
        photo.source = kit::json::textFormOf(*image, "source");
        photo.credit = kit::json::optString(*image, "credit");
        photos.append(std::move(photo));
    }
    co_return photos;
}

}  // namespace

ProductVariant ProductVariant::fromJson(const boost::json::object& json) {
    ProductVariant v;
    v.id = kit::json::optInt(json, "id");
    v.stock = kit::json::strictNumberOpt(json, "stock");
    v.name = kit::json::strictString(json, "name");
    v.sku = kit::json::strictString(json, "sku");
    v.barcode = kit::json::strictString(json, "barcode");
    v.costPrice = kit::json::strictNumberOpt(json, "cost_price");
    v.sellingPrice = kit::json::strictNumberOpt(json, "selling_price");
    v.wholesalePrice = kit::json::strictNumberOpt(json, "wholesale_price");
    // An absent "is_active" reads as true, so a variant is active unless the answer says
    // otherwise.
    v.isActive = kit::json::strictFlag(json, "is_active", true);
    return v;
}

ProductUnit ProductUnit::fromJson(const boost::json::object& json) {
    ProductUnit u;
    u.unitId = kit::json::optInt(json, "unit_id");
    u.factor = kit::json::strictNumberOpt(json, "factor");
    u.sellingPrice = kit::json::strictNumberOpt(json, "selling_price");
    u.barcode = kit::json::strictString(json, "barcode");
    return u;
}

ProductSuggestion ProductSuggestion::fromJson(const boost::json::object& json) {
    ProductSuggestion s;
    // The key is kept as the raw JSON value, of whatever kind; absent leaves it
    // default-constructed (null). It goes back unchanged as body's "suggestion".
    if (const boost::json::value* key = kit::json::find(json, "key")) s.key = *key;
    s.name = shownText(json, "name").value_or(QString());
    s.barcode = textOnly(json, "barcode");
    s.category = shownText(json, "category").value_or(QString());
    s.categoryIsText = textOnly(json, "category").has_value();
    s.brand = shownText(json, "brand").value_or(QString());
    s.unit = shownText(json, "unit").value_or(QString());
    s.description = shownText(json, "description");
    s.imageUrl = shownText(json, "image_url");
    s.credit = shownText(json, "credit");
    s.foundIn = shownText(json, "found_in");
    // Comparing the optional with a text is false when it is none, so fromCatalog is true only for
    // the string "catalog" exactly.
    s.fromCatalog = textOnly(json, "source") == QStringLiteral("catalog");
    return s;
}

boost::json::object ProductDraft::body(bool editing) const {
    boost::json::object body;
    body["name"] = kit::json::fromQString(name.trimmed());
    body["category_id"] = area_client::idOrNull(categoryId);
    body["brand_id"] = area_client::idOrNull(brandId);
    body["unit_id"] = area_client::idOrNull(unitId);
    body["description"] = area_client::textOrNull(description);
    body["tax_type"] = kit::json::fromQString(taxType);
    // A tax type of "none" always sends a rate of 0, ignoring any taxRate left in the draft.
    if (taxType == u"none") body["tax_rate"] = 0;
    else body["tax_rate"] = area_client::numberOrNull(taxRate);
    // No reorder level is sent as 0, not null.
    body["reorder_level"] = reorderLevel ? boost::json::value(*reorderLevel) : boost::json::value(0);
    body["has_variants"] = hasVariants;
    body["track_serials"] = trackSerials;
    // Serials take precedence: with both flags on, this sends track_serials true and track_batches
    // false.
    body["track_batches"] = trackBatches && !trackSerials;
    body["is_active"] = isActive;
    body["show_in_store"] = showInStore;
    // The photo is chosen by precedence: a file, then a found URL, then the suggestion's key. For
    // example, with no file but both a URL and a suggestion, only "photo_url" is sent. With a
    // file, neither key is sent and share_to_catalog is true.
    if (!photoFile && photoUrl) body["photo_url"] = kit::json::fromQString(*photoUrl);
    if (!photoFile && !photoUrl && suggestion) body["suggestion"] = suggestion->key;
    if (photoFile) body["share_to_catalog"] = true;
    boost::json::array sentVariants;
    // Every variant in the list is sent; which variants the list holds is up to the form.
    for (const ProductVariantDraft& variant : variants) sentVariants.push_back(variantEntry(*this, variant, editing));
    body["variants"] = std::move(sentVariants);
    boost::json::array sentUnits;
    for (const ProductUnitDraft& unit : units) {
        // unit_id is always sent as a number, while factor, price and barcode become null when
        // empty.
        sentUnits.push_back(boost::json::object{{"unit_id", unit.unitId},
                                                {"factor", area_client::numberOrNull(unit.factor)},
                                                {"selling_price", area_client::numberOrNull(unit.sellingPrice)},
                                                {"barcode", area_client::textOrNull(unit.barcode)}});
    }
    body["units"] = std::move(sentUnits);
    return body;
}

EditedProduct EditedProduct::fromJson(const boost::json::object& product) {
    EditedProduct p;
    p.description = kit::json::strictString(product, "description");
    p.name = kit::json::strictString(product, "name");
    p.categoryId = kit::json::optInt(product, "category_id");
    p.brandId = kit::json::optInt(product, "brand_id");
    p.unitId = kit::json::optInt(product, "unit_id");
    // A missing tax type reads as "none", matching the draft's default.
    p.taxType = kit::json::strictString(product, "tax_type", QStringLiteral("none"));
    p.taxRate = kit::json::strictNumberOpt(product, "tax_rate");
    p.reorderLevel = kit::json::strictNumberOpt(product, "reorder_level");
    p.hasVariants = kit::json::strictFlag(product, "has_variants");
    p.trackSerials = kit::json::strictFlag(product, "track_serials");
    p.trackBatches = kit::json::strictFlag(product, "track_batches");
    // isActive and showInStore default to true when absent; every other flag defaults to false.
    p.isActive = kit::json::strictFlag(product, "is_active", true);
    p.showInStore = kit::json::strictFlag(product, "show_in_store", true);
    p.onlineStore = kit::json::strictFlag(product, "online_store");
    p.stockEditable = kit::json::strictFlag(product, "stock_editable");
    p.canDelete = kit::json::strictFlag(product, "can_delete");
    p.image = kit::json::optString(product, "image");
    // productEntries throws on any row that is not an object instead of dropping it, so a later
    // save cannot lose that row.
    p.variants = productEntries<ProductVariant>(product, "variants");
    p.units = productEntries<ProductUnit>(product, "units");
    return p;
}

// Each forwarder hands a copy of api_ to a coroutine that takes it by value, so the ApiClient
// lives for as long as the task runs, even if this client is gone.
QCoro::Task<ProductOptions> ProductsClient::options(bool forNewProduct) const { return fetchOptions(api_, forNewProduct); }

QCoro::Task<EditedProduct> ProductsClient::product(qint64 id) const { return fetchProduct(api_, id); }

// The draft is moved into the coroutine, which then owns it until the save finishes.
QCoro::Task<std::optional<QString>> ProductsClient::save(std::optional<qint64> id, ProductDraft draft) const {
    return sendProduct(api_, id, std::move(draft));
}

QCoro::Task<std::optional<QString>> ProductsClient::remove(qint64 id) const { return removeProduct(api_, id); }

QCoro::Task<BarcodeMatch> ProductsClient::lookupBarcode(QString code) const { return fetchBarcodeMatch(api_, std::move(code)); }

QCoro::Task<QList<ProductSuggestion>> ProductsClient::suggestions(QString text) const {
    return fetchSuggestions(api_, std::move(text));
}

QCoro::Task<QList<FoundPhoto>> ProductsClient::findPhotos(QString name) const { return fetchPhotos(api_, std::move(name)); }
