/*
 * Reads and drives transfers between branches on the service, with each TransfersClient method
 * handing api_ to a free coroutine. waiting() merges three status queries and keeps only the
 * transfers the user can act on. The four steps share postTransferStep, which reads the message
 * apart from the record, so an unreadable record leaves the transfer empty instead of failing the
 * step. dispatch and receive build their body with linesBody from the transfer's own lines and a
 * draft of quantities and serials.
 */
#include "app/inventory/transfers_client.h"

#include "kit/json/json.h"

namespace {

// For id 7 this gives "inventory/transfers/7"; each step appends '/' and its name.
QString transferPathOf(qint64 id) { return QStringLiteral("inventory/transfers/") + QString::number(id); }

QCoro::Task<PageOf<Transfer>> fetchTransfers(std::shared_ptr<ApiClient> api, QString status, int page) {
    ApiClient::Query query{{QStringLiteral("page"), page}};
    // An empty status sends no "status" parameter at all, rather than an empty one.
    if (!status.isEmpty()) query.append({QStringLiteral("status"), status});
    const boost::json::object answer = co_await api->get(QStringLiteral("inventory/transfers"), query);
    co_return PageOf<Transfer>::fromJson(answer, &Transfer::fromJson);
}

QCoro::Task<QList<Transfer>> fetchWaitingTransfers(std::shared_ptr<ApiClient> api) {
    QList<Transfer> transfers;
    // The three requests run one after the other, not in parallel, and their results are appended
    // in this status order; no "page" parameter is sent.
    for (const char* status : {"requested", "approved", "dispatched"}) {
        const ApiClient::Query query{{QStringLiteral("status"), QString::fromLatin1(status)}};
        const boost::json::object answer = co_await api->get(QStringLiteral("inventory/transfers"), query);
        for (Transfer& transfer : PageOf<Transfer>::fromJson(answer, &Transfer::fromJson).items) {
            // A transfer that has none of the three permission flags set is dropped.
            if (transfer.canApprove || transfer.canDispatch || transfer.canReceive) transfers.append(std::move(transfer));
        }
    }
    co_return transfers;
}

QCoro::Task<Transfer> fetchTransfer(std::shared_ptr<ApiClient> api, qint64 id) {
    const boost::json::object answer = co_await api->get(transferPathOf(id));
    co_return Transfer::fromJson(kit::json::requireObject(answer, "transfer"));
}

QCoro::Task<TransferStepAnswer> postTransferStep(std::shared_ptr<ApiClient> api, qint64 id, QString step,
                                                 std::optional<boost::json::object> body) {
    // The body is optional: approve passes std::nullopt, and the other steps pass an object.
    const boost::json::object answer = co_await api->post(transferPathOf(id) + QLatin1Char('/') + step, body);
    TransferStepAnswer read;
    // The message is read before the record, so it is kept even when the record fails to read.
    read.message = area_client::messageOf(answer);
    // Only kit::RecordError from reading the record is caught; a failure of the POST itself still
    // propagates to the caller.
    try {
        read.transfer = Transfer::fromJson(kit::json::requireObject(answer, "transfer"));
    } catch (const kit::RecordError&) {
        // Stored all the same: what shows is loaded again.
    }
    co_return read;
}

// The loop walks transfer.lines rather than the draft, so every line is sent in the transfer's
// order and any draft entry whose id is not on the transfer is ignored.
boost::json::object linesBody(const Transfer& transfer, const TransferLinesDraft& draft) {
    boost::json::object items;
    for (const TransferLine& line : transfer.lines) {
        // JSON object keys are text, so the line id is sent as its decimal string, for example
        // "15".
        const std::string key = QString::number(line.id).toStdString();
        if (line.trackSerials) {
            // A line with no serials picked gets an empty set, so it sends quantity 0 and an empty
            // "serials" array.
            const OrderedSet<QString> chosen = draft.serials.value(line.id);
            boost::json::array serials;
            for (const QString& serial : chosen) serials.emplace_back(kit::json::fromQString(serial));
            // The quantity is the number of serials picked: three picked serials give {"quantity":
            // 3, "serials": [three texts]}.
            items[key] = boost::json::object{{"quantity", std::int64_t(chosen.size())}, {"serials", std::move(serials)}};
        } else {
            // A line that has no entry in the draft sends 0.
            items[key] = boost::json::object{{"quantity", draft.quantities.value(line.id, 0)}};
        }
    }
    return boost::json::object{{"items", std::move(items)}};
}

}  // namespace

QCoro::Task<PageOf<Transfer>> TransfersClient::page(QString status, int page) const { return fetchTransfers(api_, std::move(status), page); }

QCoro::Task<QList<Transfer>> TransfersClient::waiting() const { return fetchWaitingTransfers(api_); }

QCoro::Task<Transfer> TransfersClient::transfer(qint64 id) const { return fetchTransfer(api_, id); }

QCoro::Task<TransferStepAnswer> TransfersClient::approve(qint64 id) const {
    return postTransferStep(api_, id, QStringLiteral("approve"), std::nullopt);
}

QCoro::Task<TransferStepAnswer> TransfersClient::reject(qint64 id, QString reason) const {
    return postTransferStep(api_, id, QStringLiteral("reject"), boost::json::object{{"reason", kit::json::fromQString(reason)}});
}

// The draft is taken by value and passed to linesBody by const reference; the body is built before
// the request starts.
QCoro::Task<TransferStepAnswer> TransfersClient::dispatch(const Transfer& transfer, TransferLinesDraft lines) const {
    return postTransferStep(api_, transfer.id, QStringLiteral("dispatch"), linesBody(transfer, lines));
}

QCoro::Task<TransferStepAnswer> TransfersClient::receive(const Transfer& transfer, TransferLinesDraft lines) const {
    return postTransferStep(api_, transfer.id, QStringLiteral("receive"), linesBody(transfer, lines));
}
