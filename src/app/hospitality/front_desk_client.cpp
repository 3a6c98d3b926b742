/*
 * Sends the front desk's requests through the shared ApiClient: the board, one reservation, and an
 * action on a reservation. Each FrontDeskClient method hands api_ (and, for act, changes_) to a
 * free coroutine whose parameters are copied into its frame, so the request does not depend on the
 * client object while it waits. An action turns a ReservationStep into a JSON body and posts it.
 * It then reads an optional "reservation" from the answer and reports the change to RecordChanges
 * before returning it.
 */
#include "app/hospitality/front_desk_client.h"

#include "kit/json/read.h"

namespace {

// Only a check-in with roomId set sends "room_id", so a check-in into the booked room is just
// {"action": "check_in"}; amount and method are written only for a payment.
boost::json::object stepBody(const ReservationStep& step) {
    boost::json::object body;
    switch (step.kind) {
    case ReservationStep::Kind::CheckIn:
        body["action"] = "check_in";
        if (step.roomId) body["room_id"] = *step.roomId;
        break;
    case ReservationStep::Kind::CheckOut: body["action"] = "check_out"; break;
    case ReservationStep::Kind::Payment:
        body["action"] = "payment";
        body["amount"] = step.amount;
        body["method"] = step.method.toStdString();
        break;
    }
    return body;
}

QCoro::Task<FrontDesk> fetchFrontDesk(std::shared_ptr<ApiClient> api) {
    const boost::json::object answer = co_await api->get(QStringLiteral("hotel/front-desk"));
    co_return FrontDesk::fromJson(answer);
}

QCoro::Task<Reservation> fetchReservation(std::shared_ptr<ApiClient> api, qint64 id) {
    const boost::json::object answer = co_await api->get(QStringLiteral("hotel/reservations/") + QString::number(id));
    // Only the object under "reservation" is parsed; the rest of the answer is ignored.
    co_return Reservation::fromJson(kit::json::requireObject(answer, "reservation"));
}

QCoro::Task<std::optional<Reservation>> postReservationAction(std::shared_ptr<ApiClient> api, std::shared_ptr<RecordChanges> changes,
                                                              qint64 id, ReservationStep step, QPointer<const QObject> shownBy) {
    const boost::json::object answer =
        co_await api->post(QStringLiteral("hotel/reservations/") + QString::number(id) + QStringLiteral("/action"), stepBody(step));
    std::optional<Reservation> reservation;
    // A missing "reservation", or one that is null or not an object, leaves the result empty
    // rather than failing.
    if (const auto* shown = answer.if_contains("reservation"); shown && shown->is_object()) reservation = Reservation::fromJson(shown->as_object());
    // The front desk shows who is in the hotel now.
    changes->stored(record_changes::kReservation, id, reservation ? shownBy.data() : nullptr);
    co_return reservation;
}

}  // namespace

QCoro::Task<FrontDesk> FrontDeskClient::board() const { return fetchFrontDesk(api_); }

QCoro::Task<Reservation> FrontDeskClient::reservation(qint64 id) const { return fetchReservation(api_, id); }

// step and shownBy are moved into the coroutine's parameters.
QCoro::Task<std::optional<Reservation>> FrontDeskClient::act(qint64 id, ReservationStep step, QPointer<const QObject> shownBy) const {
    return postReservationAction(api_, changes_, id, std::move(step), std::move(shownBy));
}
