// Returns and refunds on the service: pages of returns by status, one return and its decision
// (approve, reject), the return of a sale, and the sale a receipt number names.
#pragma once

#include "app/business/models.h"
#include "app/business/return_draft.h"
#include "app/core/area_client.h"
#include "app/inventory/models.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

class ReturnsClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    // GET "returns" with "page" and "status" (left out when empty).
    QCoro::Task<PageOf<ReturnDoc>> page(QString status, int page) const;
    // GET "returns" with "status" "pending": the first page's returns.
    QCoro::Task<QList<ReturnDoc>> pending() const;
    // GET "returns/<id>", its "return".
    QCoro::Task<ReturnDoc> doc(qint64 id) const;
    // GET "returns/find" with "receipt" (trimmed): the id of the sale ("sale_id"); none when the
    // service has no sale of that number (404).
    QCoro::Task<std::optional<qint64>> findSale(QString receiptNumber) const;

    // POST "sales/<id>/return" with the draft's payload. Tells the sale, a new return and the
    // sale's customer; answers the service's sentence.
    QCoro::Task<std::optional<QString>> create(const ReturnDraft& draft) const;
    // The decision: POST "returns/<id>/approve" without a body, "returns/<id>/reject" with
    // {"reason"}; each answers the return as it is stored now and tells its sale, then the return
    // (shown by shownBy).
    QCoro::Task<StepAnswer<ReturnDoc>> approve(const ReturnDoc& doc, QPointer<const QObject> shownBy) const;
    QCoro::Task<StepAnswer<ReturnDoc>> reject(const ReturnDoc& doc, QString reason, QPointer<const QObject> shownBy) const;

private:
    QCoro::Task<StepAnswer<ReturnDoc>> step(const ReturnDoc& doc, QString step, std::optional<boost::json::object> body,
                                            QPointer<const QObject> shownBy) const;
};
