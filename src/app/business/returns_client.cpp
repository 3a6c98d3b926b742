/*
 * Implements ReturnsClient's calls as coroutines in an anonymous namespace. They take the
 * ApiClient and RecordChanges shared pointers and the texts by value, so each coroutine frame
 * holds its own copies across suspensions, and the class methods only forward their members to
 * them. Reads decode ReturnDoc values either from a page or from an answer's "return" object. A
 * new return tells RecordChanges only after the service accepted it. Approve and reject share
 * step, which hands the path, body and sale to area_client::postStep.
 */
#include "app/business/returns_client.h"

#include "kit/json/json.h"

namespace {

QCoro::Task<PageOf<ReturnDoc>> fetchReturns(std::shared_ptr<ApiClient> api, QString status, int page) {
    ApiClient::Query query{{QStringLiteral("page"), page}};
    // An empty status sends no "status" parameter at all, only "page".
    if (!status.isEmpty()) query.append({QStringLiteral("status"), status});
    const boost::json::object answer = co_await api->get(QStringLiteral("returns"), query);
    co_return PageOf<ReturnDoc>::fromJson(answer, &ReturnDoc::fromJson);
}

QCoro::Task<QList<ReturnDoc>> fetchPendingReturns(std::shared_ptr<ApiClient> api) {
    const ApiClient::Query query{{QStringLiteral("status"), QStringLiteral("pending")}};
    const boost::json::object answer = co_await api->get(QStringLiteral("returns"), query);
    // No "page" parameter is sent, so only the items of whatever page the service answers first
    // come back; the page's other fields are dropped.
    co_return PageOf<ReturnDoc>::fromJson(answer, &ReturnDoc::fromJson).items;
}

// Used both by fetchReturn and as the decoder postStep applies to a step's answer, so both read
// the same "return" key.
ReturnDoc returnOfAnswer(const boost::json::object& answer) { return ReturnDoc::fromJson(kit::json::requireObject(answer, "return")); }

QCoro::Task<ReturnDoc> fetchReturn(std::shared_ptr<ApiClient> api, qint64 id) {
    const boost::json::object answer = co_await api->get(QStringLiteral("returns/") + QString::number(id));
    co_return returnOfAnswer(answer);
}

QCoro::Task<std::optional<qint64>> findSaleByReceipt(std::shared_ptr<ApiClient> api, QString receiptNumber) {
    // Blanks are trimmed before sending, so "  42 " asks for "42".
    const ApiClient::Query query{{QStringLiteral("receipt"), receiptNumber.trimmed()}};
    std::optional<boost::json::object> answer;
    try {
        answer = co_await api->get(QStringLiteral("returns/find"), query);
    } catch (const ApiException& e) {
        // Only a 404 is swallowed, leaving answer unset; every other ApiException reaches the
        // caller.
        if (e.status() != 404) throw;
    }
    // An unset answer here can only come from the swallowed 404.
    if (!answer) co_return std::nullopt;
    co_return kit::json::requireInt(*answer, "sale_id");
}

QCoro::Task<std::optional<QString>> createReturn(std::shared_ptr<ApiClient> api, std::shared_ptr<RecordChanges> changes, qint64 saleId,
                                                 std::optional<qint64> customerId, boost::json::object body) {
    // If the post throws, nothing below runs and no record is told.
    const boost::json::object answer = co_await api->post(QStringLiteral("sales/") + QString::number(saleId) + QStringLiteral("/return"), body);
    // The sale's page shows what is still returnable, the returns list the new one.
    changes->stored(record_changes::kSale, saleId);
    // The new return's id is not read from the answer, so the return kind is told with no id.
    changes->stored(record_changes::kReturn, std::nullopt);
    // A sale without a customer tells no customer.
    if (customerId) changes->stored(record_changes::kCustomer, *customerId);
    co_return area_client::messageOf(answer);
}

}  // namespace

QCoro::Task<PageOf<ReturnDoc>> ReturnsClient::page(QString status, int page) const { return fetchReturns(api_, std::move(status), page); }

QCoro::Task<QList<ReturnDoc>> ReturnsClient::pending() const { return fetchPendingReturns(api_); }

QCoro::Task<ReturnDoc> ReturnsClient::doc(qint64 id) const { return fetchReturn(api_, id); }

QCoro::Task<std::optional<qint64>> ReturnsClient::findSale(QString receiptNumber) const {
    return findSaleByReceipt(api_, std::move(receiptNumber));
}

QCoro::Task<std::optional<QString>> ReturnsClient::create(const ReturnDraft& draft) const {
    // The payload is built from the draft at call time, and the sale id and customer come from the
    // draft's sale.
    return createReturn(api_, changes_, draft.sale().row.id, draft.sale().customerId, draft.payload());
}

QCoro::Task<StepAnswer<ReturnDoc>> ReturnsClient::approve(const ReturnDoc& doc, QPointer<const QObject> shownBy) const {
    return step(doc, QStringLiteral("approve"), std::nullopt, std::move(shownBy));
}

QCoro::Task<StepAnswer<ReturnDoc>> ReturnsClient::reject(const ReturnDoc& doc, QString reason, QPointer<const QObject> shownBy) const {
    return step(doc, QStringLiteral("reject"), boost::json::object{{"reason", kit::json::fromQString(reason)}}, std::move(shownBy));
}

QCoro::Task<StepAnswer<ReturnDoc>> ReturnsClient::step(const ReturnDoc& doc, QString step, std::optional<boost::json::object> body,
                                                       QPointer<const QObject> shownBy) const {
    QList<area_client::Also> also;
    // A return without a sale id tells no sale; postStep still tells the return itself.
    if (doc.saleId) also.append({record_changes::kSale, *doc.saleId});
    return area_client::postStep<ReturnDoc>(api_, changes_, QStringLiteral("returns/") + QString::number(doc.id) + QLatin1Char('/') + step,
                                            std::move(body), std::move(also), record_changes::kReturn, doc.id, std::move(shownBy),
                                            &returnOfAnswer);
}
