// Transfers between branches on the service: pages of transfers by status, one transfer, the
// transfers waiting for the signed-in user, and a transfer's steps.
#pragma once

#include "app/core/area_client.h"
#include "app/inventory/models.h"
#include "app/inventory/ordered_set.h"

#include <QHash>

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

// What a dispatch or a receipt sends of each line: the quantity of a line without serials, the
// serials picked (in the order picked) of one with them.
struct TransferLinesDraft {
    QHash<qint64, double> quantities;
    QHash<qint64, OrderedSet<QString>> serials;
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
    // The steps: POST "inventory/transfers/<id>/approve" without a body, ".../reject" with
    // {"reason"}, ".../dispatch" and ".../receive" with {"items": {"<line id>": {"quantity"[,
    // "serials"]}}} for every line of the transfer, in its order (a line with serials sends their
    // count and the serials, one without its quantity, 0 when none was entered).
    QCoro::Task<TransferStepAnswer> approve(qint64 id) const;
    QCoro::Task<TransferStepAnswer> reject(qint64 id, QString reason) const;
    QCoro::Task<TransferStepAnswer> dispatch(const Transfer& transfer, TransferLinesDraft lines) const;
    QCoro::Task<TransferStepAnswer> receive(const Transfer& transfer, TransferLinesDraft lines) const;
};
