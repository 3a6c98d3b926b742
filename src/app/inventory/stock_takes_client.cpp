/*
 * Reads and writes stock takes on the service through ApiClient, with each StockTakesClient method
 * handing its api_ and changes_ to a free coroutine or to area_client::postStep. The record of a
 * stock take is always read from the answer's "stock_take" by takeOfAnswer. fetchTake reads its
 * answer as a shared document and builds the record in a worker, so the GUI thread only receives
 * the finished record. A new stock take tells RecordChanges once the POST has answered.
 */
#include "app/inventory/stock_takes_client.h"

#include "kit/async/spawn.h"
#include "kit/json/read.h"

namespace {

// For id 42 this gives "inventory/stock-takes/42"; the counts, complete and cancel calls append
// their own segment to it.
QString takePath(qint64 id) { return QStringLiteral("inventory/stock-takes/") + QString::number(id); }

// Shared by createTake, fetchTake and finish, so each of them reads the record from the same key.
StockTake takeOfAnswer(const boost::json::object& answer) { return StockTake::fromJson(kit::json::requireObject(answer, "stock_take")); }

// The shared_ptr is a by-value parameter, so the coroutine frame keeps the ApiClient alive across
// the await.
QCoro::Task<StockTakesPage> fetchPage(std::shared_ptr<ApiClient> api, int page) {
    const ApiClient::Query query{{QStringLiteral("page"), page}};
    const boost::json::object answer = co_await api->get(QStringLiteral("inventory/stock-takes"), query);
    // Both the page and the categories are read into one value before co_return, so a failure
    // reading either one fails the whole call.
    StockTakesPage read{PageOf<StockTake>::fromJson(answer, &StockTake::fromJson), IdName::list(kit::json::find(answer, "categories"))};
    co_return read;
}

QCoro::Task<StockTake> createTake(std::shared_ptr<ApiClient> api, std::shared_ptr<RecordChanges> changes, std::optional<qint64> branchId,
                                  std::optional<qint64> categoryId) {
    boost::json::object body;
    // A missing branch or category is sent as JSON null rather than left out of the body.
    body["branch_id"] = branchId ? boost::json::value(*branchId) : boost::json::value(nullptr);
    body["category_id"] = categoryId ? boost::json::value(*categoryId) : boost::json::value(nullptr);
    // The stored() call comes after this await, so it runs only once the POST has returned an
    // answer.
    const boost::json::object answer = co_await api->post(QStringLiteral("inventory/stock-takes"), body);
    // Stored whether or not its record reads: the lists of stock takes load again.
    changes->stored(record_changes::kStockTake, std::nullopt);
    co_return takeOfAnswer(answer);
}

}  // namespace

namespace stock_takes_client {

QCoro::Task<StockTake> fetchTake(std::shared_ptr<ApiClient> api, qint64 id) {
    const ApiClient::Query none;  // a named local: see ApiClient
    std::shared_ptr<const kit::json::Document> answer =
        co_await api->getDocument(takePath(id), none, nullptr, nullptr, api_client::kStockTake);
    // Read in the worker, which also lets the tree go there: only the record comes back.
    auto read = [answer = std::move(answer)]() mutable {
        // The lambda is mutable because answer.reset() changes its captured pointer; the record is
        // built before that reset.
        StockTake take = takeOfAnswer(answer->root().as_object());
        answer.reset();
        return take;
    };
    co_return co_await kit::runInWorker(std::move(read));
}

// The body is moved into the request, and nothing of the answer is read.
QCoro::Task<> putCounts(std::shared_ptr<ApiClient> api, qint64 id, boost::json::object body) {
    co_await api->put(takePath(id) + QStringLiteral("/counts"), std::move(body));
}

}  // namespace stock_takes_client

// Passing the members by value to a free coroutine means the request does not depend on this
// client still existing when it resumes.
QCoro::Task<StockTakesPage> StockTakesClient::page(int page) const { return fetchPage(api_, page); }

QCoro::Task<StockTake> StockTakesClient::start(std::optional<qint64> branchId, std::optional<qint64> categoryId) const {
    return createTake(api_, changes_, branchId, categoryId);
}

QCoro::Task<StepAnswer<StockTake>> StockTakesClient::complete(qint64 id, QPointer<const QObject> shownBy) const {
    return finish(id, QStringLiteral("complete"), std::move(shownBy));
}

QCoro::Task<StepAnswer<StockTake>> StockTakesClient::cancel(qint64 id, QPointer<const QObject> shownBy) const {
    return finish(id, QStringLiteral("cancel"), std::move(shownBy));
}

// complete and cancel differ only in the action segment; no body is sent (std::nullopt), and the
// change is told under kStockTake for this id.
QCoro::Task<StepAnswer<StockTake>> StockTakesClient::finish(qint64 id, QString action, QPointer<const QObject> shownBy) const {
    return area_client::postStep<StockTake>(api_, changes_, takePath(id) + u'/' + action, std::nullopt, {}, record_changes::kStockTake, id,
                                            std::move(shownBy), &takeOfAnswer);
}
