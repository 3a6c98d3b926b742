// Transfers between branches on the service: pages of transfers by status, one transfer, the
// transfers waiting for the signed-in user, and a transfer's steps.
#pragma once

#include "app/core/area_client.h"
#include "app/inventory/models.h"

#include <QList>
#include <QString>
#include <optional>

// What a transfer's step answered.
struct TransferStepAnswer {
    // The transfer as the service stored it; none when the answer does not read (the step went
    // through all the same: what shows must be loaded again).
    std::optional<Transfer> transfer;
    std::optional<QString> message;
};

class TransfersClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    // GET "inventory/transfers" with "page" and "status" (left out when empty).
    QCoro::Task<PageOf<Transfer>> page(QString status, int page) const;
    // GET "inventory/transfers" with "status" "requested", then "approved", then "dispatched"
    // (one after the other, no page): the transfers the user may approve, dispatch or receive.
    QCoro::Task<QList<Transfer>> waiting() const;
    // GET "inventory/transfers/<id>", its "transfer".
    QCoro::Task<Transfer> transfer(qint64 id) const;
    // POST "inventory/transfers/<id>/<step>" ("approve", "reject" with {"reason"}, "dispatch" and
    // "receive" with the lines' payload).
    QCoro::Task<TransferStepAnswer> step(qint64 id, QString step, std::optional<boost::json::object> body) const;
};
