// The hotel on the service: the front desk's board and one reservation with its actions
// (check-in, check-out, a payment on the folio).
#pragma once

#include "app/core/area_client.h"
#include "app/hospitality/hospitality_records.h"

#include <QPointer>
#include <QString>
#include <optional>

// An action on a reservation.
struct ReservationStep {
    enum class Kind { CheckIn, CheckOut, Payment };
    Kind kind = Kind::CheckIn;
    std::optional<qint64> roomId;  // a check-in into another room than the booked one
    double amount = 0;             // a payment's
    QString method;                // a payment's: "cash", "transfer" or "pos"

    static ReservationStep checkIn(std::optional<qint64> roomId) { return {Kind::CheckIn, roomId, 0, {}}; }
    static ReservationStep checkOut() { return {Kind::CheckOut, std::nullopt, 0, {}}; }
    static ReservationStep payment(double amount, QString method) { return {Kind::Payment, std::nullopt, amount, std::move(method)}; }
};

class FrontDeskClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    // GET "hotel/front-desk".
    QCoro::Task<FrontDesk> board() const;
    // GET "hotel/reservations/<id>", its "reservation" (an answer without one fails the read).
    QCoro::Task<Reservation> reservation(qint64 id) const;
    // POST "hotel/reservations/<id>/action" with {"action": "check_in"[, "room_id"]},
    // {"action": "check_out"} or {"action": "payment", "amount", "method"}. Tells the
    // reservation, shown by shownBy when the answer carries it; answers the "reservation" of the
    // answer (none when it has none).
    QCoro::Task<std::optional<Reservation>> act(qint64 id, ReservationStep step, QPointer<const QObject> shownBy) const;
};
