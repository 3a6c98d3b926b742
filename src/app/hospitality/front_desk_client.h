// The hotel on the service: the front desk's board and one reservation with its actions
// (check-in, check-out, a payment on the folio). Their answers are shown as the service sends
// them (maps read leniently by the pages).
#pragma once

#include "app/core/area_client.h"

#include <QPointer>
#include <QString>
#include <optional>

class FrontDeskClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    // GET "hotel/front-desk": the whole answer.
    QCoro::Task<boost::json::object> board() const;
    // GET "hotel/reservations/<id>", its "reservation".
    QCoro::Task<boost::json::object> reservation(qint64 id) const;
    // POST "hotel/reservations/<id>/action" with the body ({"action": "check_in", ...}). Tells the
    // reservation, shown by shownBy when the answer carries it; answers the "reservation" of the
    // answer (none when it has none).
    QCoro::Task<std::optional<boost::json::object>> act(qint64 id, boost::json::object body, QPointer<const QObject> shownBy) const;
};
