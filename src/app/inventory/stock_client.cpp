/*
 * Holds three GET coroutines, each building its query, awaiting the ApiClient and reading the
 * answer into stock models; StockClient's methods pass api_ and their arguments to them and return
 * the tasks.
 */
#include "app/inventory/stock_client.h"

#include "kit/json/json.h"

namespace {

QCoro::Task<StockPage> fetchStock(std::shared_ptr<ApiClient> api, StockFilter filter, int page) {
    // The page is always sent, while the other parameters are added only when set. A search of
    // only spaces trims to empty and is left out.
    ApiClient::Query query{{QStringLiteral("page"), page}};
    const QString search = filter.search.trimmed();
    if (!search.isEmpty()) query.append({QStringLiteral("search"), search});
    if (!filter.level.isEmpty()) query.append({QStringLiteral("level"), filter.level});
    if (filter.categoryId) query.append({QStringLiteral("category_id"), *filter.categoryId});
    const boost::json::object answer = co_await api->get(QStringLiteral("inventory/stock"), query);
    StockPage read;
    // Later pages skip summary and categories, leaving summary none and the list empty, so callers
    // keep page 1's.
    if (page == 1) {
        const boost::json::object* summary = kit::json::optObject(answer, "summary");
        // A missing or null summary is read from an empty object instead of failing.
        read.summary = StockSummary::fromJson(summary ? *summary : boost::json::object());
        read.categories = IdName::list(kit::json::find(answer, "categories"));
    }
    read.rows = PageOf<StockItem>::fromJson(answer, &StockItem::fromJson);
    co_return read;
}

QCoro::Task<StockDetail> fetchStockItem(std::shared_ptr<ApiClient> api, qint64 id) {
    const boost::json::object answer = co_await api->get(QStringLiteral("inventory/stock/") + QString::number(id));
    co_return StockDetail::fromJson(answer);
}

QCoro::Task<Lookup> fetchLookup(std::shared_ptr<ApiClient> api, QString text, bool withSerials, bool withBatches) {
    ApiClient::Query query{{QStringLiteral("q"), text}};
    // The flags are sent as 1 when asked and left out otherwise, never sent as 0.
    if (withSerials) query.append({QStringLiteral("with_serials"), 1});
    if (withBatches) query.append({QStringLiteral("with_batches"), 1});
    const boost::json::object answer = co_await api->get(QStringLiteral("inventory/lookup"), query);
    co_return Lookup::fromJson(answer);
}

}  // namespace

QCoro::Task<StockPage> StockClient::page(StockFilter filter, int page) const { return fetchStock(api_, std::move(filter), page); }

QCoro::Task<StockDetail> StockClient::item(qint64 id) const { return fetchStockItem(api_, id); }

QCoro::Task<Lookup> StockClient::lookup(QString text, bool withSerials, bool withBatches) const {
    return fetchLookup(api_, std::move(text), withSerials, withBatches);
}
