#include "app/inventory/stock_takes_client.h"

#include "kit/async/spawn.h"
#include "kit/json/read.h"

namespace stock_takes_client {

QCoro::Task<StockTake> fetchTake(std::shared_ptr<ApiClient> api, qint64 id) {
    const QString path = QStringLiteral("inventory/stock-takes/") + QString::number(id);
    const ApiClient::Query none;  // a named local: see ApiClient
    std::shared_ptr<const kit::json::Document> answer = co_await api->getDocument(path, none);
    // Read in the worker, which also lets the tree go there: only the record comes back.
    auto read = [answer = std::move(answer)]() mutable {
        StockTake take = StockTake::fromJson(kit::json::requireObject(answer->root().as_object(), "stock_take"));
        answer.reset();
        return take;
    };
    co_return co_await kit::runInWorker(std::move(read));
}

}  // namespace stock_takes_client
