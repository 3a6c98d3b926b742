#include "app/hospitality/front_desk_client.h"

#include "kit/json/read.h"

namespace {

QCoro::Task<boost::json::object> fetchFrontDesk(std::shared_ptr<ApiClient> api) {
    co_return co_await api->get(QStringLiteral("hotel/front-desk"));
}

QCoro::Task<boost::json::object> fetchReservation(std::shared_ptr<ApiClient> api, qint64 id) {
    const boost::json::object answer = co_await api->get(QStringLiteral("hotel/reservations/") + QString::number(id));
    co_return kit::json::requireObject(answer, "reservation");
}

QCoro::Task<std::optional<boost::json::object>> postReservationAction(std::shared_ptr<ApiClient> api, std::shared_ptr<RecordChanges> changes,
                                                                     qint64 id, boost::json::object body, QPointer<const QObject> shownBy) {
    const boost::json::object answer =
        co_await api->post(QStringLiteral("hotel/reservations/") + QString::number(id) + QStringLiteral("/action"), body);
    std::optional<boost::json::object> reservation;
    if (const auto* shown = answer.if_contains("reservation"); shown && shown->is_object()) reservation = shown->as_object();
    // The front desk shows who is in the hotel now.
    changes->stored(record_changes::kReservation, id, reservation ? shownBy.data() : nullptr);
    co_return reservation;
}

}  // namespace

QCoro::Task<boost::json::object> FrontDeskClient::board() const { return fetchFrontDesk(api_); }

QCoro::Task<boost::json::object> FrontDeskClient::reservation(qint64 id) const { return fetchReservation(api_, id); }

QCoro::Task<std::optional<boost::json::object>> FrontDeskClient::act(qint64 id, boost::json::object body,
                                                                     QPointer<const QObject> shownBy) const {
    return postReservationAction(api_, changes_, id, std::move(body), std::move(shownBy));
}
