// The restaurant's kitchen board on the service: the open orders and moving one to its next
// column.
#pragma once

#include "app/core/area_client.h"
#include "app/hospitality/hospitality_records.h"

#include <QList>
#include <QString>

class KitchenClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    // GET "restaurant/kitchen": its "orders" (none when it holds no list; entries that are no
    // objects skipped).
    QCoro::Task<QList<KitchenOrder>> orders() const;
    // PATCH "restaurant/kitchen/<order id>" with {"action": action}.
    QCoro::Task<> move(QString orderId, QString action) const;
};
