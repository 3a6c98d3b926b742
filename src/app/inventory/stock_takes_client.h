// The stock takes area on the service: pages of stock takes (with the categories a count may take),
// a new stock take, one whole stock take, the counts of one, and its completion or cancellation.
#pragma once

#include "app/core/area_client.h"
#include "app/inventory/models.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <boost/json/object.hpp>
#include <memory>
#include <optional>

struct StockTakesPage {
    PageOf<StockTake> takes;
    // Offered when a count starts: the answer's "categories", none when it has none.
    QList<IdName> categories;
};

namespace stock_takes_client {

// GET "inventory/stock-takes/" + id: the answer's "stock_take". A stock take of everything holds a
// line for every product of the branch, so its answer is read as the till's catalogue is: parsed as
// it arrives, off the GUI thread and within the client's limit, and the record is read in a worker.
// Fails with ApiException, or with kit::RecordError when the record does not read.
QCoro::Task<StockTake> fetchTake(std::shared_ptr<ApiClient> api, qint64 id);
// PUT "inventory/stock-takes/<id>/counts" with the body of StockCount::payload(); its answer is not
// read. Tells nothing: the list reloads when the counting page closes.
QCoro::Task<> putCounts(std::shared_ptr<ApiClient> api, qint64 id, boost::json::object body);

}  // namespace stock_takes_client

class StockTakesClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    // GET "inventory/stock-takes" with "page"; the page and its categories are both read before
    // either is answered.
    QCoro::Task<StockTakesPage> page(int page) const;
    // POST "inventory/stock-takes" {"branch_id", "category_id"} (null for none: no active branch,
    // everything): the answer's "stock_take". Tells a new stock take.
    QCoro::Task<StockTake> start(std::optional<qint64> branchId, std::optional<qint64> categoryId) const;
    // POST "inventory/stock-takes/<id>/complete" or ".../cancel" without a body: the stock take as
    // stored now and the service's sentence. Tells the stock take, shown by shownBy when it reads.
    QCoro::Task<StepAnswer<StockTake>> complete(qint64 id, QPointer<const QObject> shownBy) const;
    QCoro::Task<StepAnswer<StockTake>> cancel(qint64 id, QPointer<const QObject> shownBy) const;

private:
    QCoro::Task<StepAnswer<StockTake>> finish(qint64 id, QString action, QPointer<const QObject> shownBy) const;
};
