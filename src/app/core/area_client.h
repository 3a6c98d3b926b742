// What the area clients share. An area client (sales, returns, customers, expenses, stock,
// adjustments, transfers, reports, notifications, the front desk, the kitchen, the support console)
// holds the area's requests: what each sends, how its answer is read and which record change it
// tells the notice of changed records (app/core/record_changes.h). Screens call these, never the
// service client.
//
// A client is a small value made where it is used; its requests copy what they need, so it may go
// as soon as a request has been made:
//
//   auto request = SalesClient(container_).sale(id);       // the client goes here; the request runs on
//   const SaleDetail sale = co_await std::move(request);
//
// A change is told once its answer has landed, whether or not the page that asked is still open:
// the notice is about the data. A request that fails tells nothing.
#pragma once

#include "app/core/api_client.h"
#include "app/core/record_changes.h"
#include "kit/container/container.h"
#include "kit/json/read.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

// What a step on a document answers: the record as the service stored it, and the sentence the
// service confirmed it with (none when it sent no text that is not blank).
template <typename T>
struct StepAnswer {
    T record;
    std::optional<QString> message;
};

class AreaClient {
public:
    // The business client and the notice of the container, read now.
    explicit AreaClient(kit::Container& container);
    AreaClient(std::shared_ptr<ApiClient> api, std::shared_ptr<RecordChanges> changes);

protected:
    std::shared_ptr<ApiClient> api_;
    std::shared_ptr<RecordChanges> changes_;
};

namespace area_client {

// The answer's "message" when it is a text that is not blank.
std::optional<QString> messageOf(const boost::json::object& answer);
// The answer's "message" when it is a text (blank or not), none when absent or null; a message of
// another kind fails the read with a kit::RecordError.
std::optional<QString> strictMessageOf(const boost::json::object& answer);

// What a body holds for a typed field: the trimmed text, or null when nothing is left; a number
// or an id, or null for none.
boost::json::value textOrNull(const QString& text);
boost::json::value numberOrNull(const std::optional<double>& number);
boost::json::value idOrNull(const std::optional<qint64>& id);

// A change told before the record of a step is read (the sale of a return, the customer of a sale).
struct Also {
    QString kind;
    std::optional<qint64> id;
};

// POSTs a step on a document and reads the record of its answer. The notice hears of what changed
// once the answer has landed: first `also`, then the document itself, shown by `shownBy` when its
// record reads (that view shows the answer itself and loads nothing for it). An answer that does
// not read fails with its RecordError after the notice: the step was stored all the same.
template <typename T, typename Read>
QCoro::Task<StepAnswer<T>> postStep(std::shared_ptr<ApiClient> api, std::shared_ptr<RecordChanges> changes, QString path,
                                    std::optional<boost::json::object> body, QList<Also> also, QString kind, qint64 id,
                                    QPointer<const QObject> shownBy, Read read) {
    const boost::json::object answer = co_await api->post(path, body);
    for (const Also& change : also) changes->stored(change.kind, change.id);
    std::optional<T> record;
    std::exception_ptr unreadable;
    try {
        record.emplace(read(answer));
    } catch (...) {
        unreadable = std::current_exception();
    }
    changes->stored(kind, id, record ? shownBy.data() : nullptr);
    if (unreadable) std::rethrow_exception(unreadable);
    StepAnswer<T> done{std::move(*record), messageOf(answer)};
    co_return done;
}

}  // namespace area_client
