#include "app/inventory/products_client.h"

#include "kit/container/errors.h"
#include "kit/json/json.h"

namespace {

QString productPath(qint64 id) { return QStringLiteral("inventory/products/") + QString::number(id); }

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

// A list of objects under key (none or null: empty); any entry that is no object fails the read,
// since a row left out would be deleted by the next save.
QList<boost::json::object> productEntries(const boost::json::object& object, std::string_view key) {
    QList<boost::json::object> entries;
    const boost::json::value* value = kit::json::find(object, key);
    if (kit::json::isNullOrAbsent(value)) return entries;
    if (!value->is_array()) throw kit::RecordError(std::string(key), "list", kit::json::kindName(*value));
    for (const boost::json::value& element : value->get_array()) {
        if (!element.is_object()) throw kit::RecordError(std::string(key) + "[]", "object", kit::json::kindName(element));
        entries.append(element.get_object());
    }
    return entries;
}

QCoro::Task<ProductOptions> fetchOptions(std::shared_ptr<ApiClient> api, bool forNewProduct) {
    const boost::json::object answer = co_await api->get(QStringLiteral("inventory/products/options"));
    ProductOptions read;
    read.categories = optionList(answer, "categories");
    read.brands = optionList(answer, "brands");
    read.units = optionList(answer, "units");
    read.seeCost = kit::json::isTrue(kit::json::objectOrEmpty(answer, "can"), "see_cost");
    if (forNewProduct) {
        if (const boost::json::object* defaults = kit::json::optObject(answer, "defaults")) {
            read.unitId = kit::json::optInt(*defaults, "unit_id");
            read.taxType = kit::json::optString(*defaults, "tax_type").value_or(QStringLiteral("none"));
            read.taxRate = kit::json::strictNumberOpt(*defaults, "tax_rate");
        }
    }
    co_return read;
}

QCoro::Task<EditedProduct> fetchProduct(std::shared_ptr<ApiClient> api, qint64 id) {
    const boost::json::object answer = co_await api->get(productPath(id));
    co_return EditedProduct::fromJson(kit::json::requireObject(answer, "product"));
}

QCoro::Task<std::optional<QString>> sendProduct(std::shared_ptr<ApiClient> api, std::optional<qint64> id, boost::json::object body,
                                                std::optional<QString> photoFile) {
    const QString path = id ? productPath(*id) : QStringLiteral("inventory/products");
    boost::json::object answer;
    if (photoFile) {
        const QString method = id ? QStringLiteral("PUT") : QStringLiteral("POST");
        answer = co_await api->upload(path, body, QStringLiteral("image"), *photoFile, method);
    } else if (id) {
        answer = co_await api->put(path, body);
    } else {
        answer = co_await api->post(path, body);
    }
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
    if (const boost::json::object* found = kit::json::optObject(answer, "existing")) {
        match.existing = BarcodeMatch::Existing{kit::json::requireInt(*found, "id"), kit::json::strictString(*found, "name")};
    }
    if (const boost::json::object* offered = kit::json::optObject(answer, "suggestion")) match.suggestion = *offered;
    co_return match;
}

QCoro::Task<QList<boost::json::object>> fetchSuggestions(std::shared_ptr<ApiClient> api, QString text) {
    const ApiClient::Query query{{QStringLiteral("q"), text}};
    const boost::json::object answer = co_await api->get(QStringLiteral("inventory/products/suggestions"), query);
    QList<boost::json::object> list;
    for (const boost::json::object* entry : kit::json::strictObjectList(answer, "suggestions")) list.append(*entry);
    co_return list;
}

QCoro::Task<QList<FoundPhoto>> fetchPhotos(std::shared_ptr<ApiClient> api, QString name) {
    const ApiClient::Query query{{QStringLiteral("q"), name}};
    const boost::json::object answer = co_await api->get(QStringLiteral("inventory/products/image-search"), query);
    QList<FoundPhoto> photos;
    for (const boost::json::object* image : kit::json::strictObjectList(answer, "images")) {
        FoundPhoto photo;
        photo.url = kit::json::textFormOf(*image, "url");
        photo.thumb = kit::json::textFormOf(*image, "thumb");
        photo.source = kit::json::textFormOf(*image, "source");
        photo.credit = kit::json::optString(*image, "credit");
        photos.append(std::move(photo));
    }
    co_return photos;
}

}  // namespace

EditedProduct EditedProduct::fromJson(const boost::json::object& product) {
    EditedProduct p;
    p.description = kit::json::strictString(product, "description");
    p.name = kit::json::strictString(product, "name");
    p.categoryId = kit::json::optInt(product, "category_id");
    p.brandId = kit::json::optInt(product, "brand_id");
    p.unitId = kit::json::optInt(product, "unit_id");
    p.taxType = kit::json::strictString(product, "tax_type", QStringLiteral("none"));
    p.taxRate = kit::json::strictNumberOpt(product, "tax_rate");
    p.reorderLevel = kit::json::strictNumberOpt(product, "reorder_level");
    p.hasVariants = kit::json::strictFlag(product, "has_variants");
    p.trackSerials = kit::json::strictFlag(product, "track_serials");
    p.trackBatches = kit::json::strictFlag(product, "track_batches");
    p.isActive = kit::json::strictFlag(product, "is_active", true);
    p.showInStore = kit::json::strictFlag(product, "show_in_store", true);
    p.onlineStore = kit::json::strictFlag(product, "online_store");
    p.stockEditable = kit::json::strictFlag(product, "stock_editable");
    p.canDelete = kit::json::strictFlag(product, "can_delete");
    p.image = kit::json::optString(product, "image");
    p.variants = productEntries(product, "variants");
    p.units = productEntries(product, "units");
    return p;
}

QCoro::Task<ProductOptions> ProductsClient::options(bool forNewProduct) const { return fetchOptions(api_, forNewProduct); }

QCoro::Task<EditedProduct> ProductsClient::product(qint64 id) const { return fetchProduct(api_, id); }

QCoro::Task<std::optional<QString>> ProductsClient::save(std::optional<qint64> id, boost::json::object body,
                                                         std::optional<QString> photoFile) const {
    return sendProduct(api_, id, std::move(body), std::move(photoFile));
}

QCoro::Task<std::optional<QString>> ProductsClient::remove(qint64 id) const { return removeProduct(api_, id); }

QCoro::Task<BarcodeMatch> ProductsClient::lookupBarcode(QString code) const { return fetchBarcodeMatch(api_, std::move(code)); }

QCoro::Task<QList<boost::json::object>> ProductsClient::suggestions(QString text) const {
    return fetchSuggestions(api_, std::move(text));
}

QCoro::Task<QList<FoundPhoto>> ProductsClient::findPhotos(QString name) const { return fetchPhotos(api_, std::move(name)); }
