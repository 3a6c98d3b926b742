#include "app/inventory/adjustments_client.h"

#include "kit/json/json.h"

namespace {

QCoro::Task<AdjustmentsPage> fetchAdjustments(std::shared_ptr<ApiClient> api, QString status, int page) {
    ApiClient::Query query{{QStringLiteral("page"), page}};
    if (!status.isEmpty()) query.append({QStringLiteral("status"), status});
    const boost::json::object answer = co_await api->get(QStringLiteral("inventory/adjustments"), query);
    AdjustmentsPage read{PageOf<Adjustment>::fromJson(answer, &Adjustment::fromJson), adjustments_client::reasons(answer)};
    co_return read;
}

QCoro::Task<boost::json::object> fetchPendingAnswer(std::shared_ptr<ApiClient> api) {
    const ApiClient::Query query{{QStringLiteral("status"), QStringLiteral("pending")}};
    co_return co_await api->get(QStringLiteral("inventory/adjustments"), query);
}

QCoro::Task<QList<Adjustment>> fetchPendingAdjustments(std::shared_ptr<ApiClient> api) {
    const boost::json::object answer = co_await fetchPendingAnswer(std::move(api));
    co_return PageOf<Adjustment>::fromJson(answer, &Adjustment::fromJson).items;
}

QCoro::Task<QList<AdjustmentReason>> fetchReasons(std::shared_ptr<ApiClient> api) {
    const boost::json::object answer = co_await fetchPendingAnswer(std::move(api));
    co_return adjustments_client::reasons(answer);
}

Adjustment adjustmentOfAnswer(const boost::json::object& answer) {
    return Adjustment::fromJson(kit::json::requireObject(answer, "adjustment"));
}

QCoro::Task<Adjustment> fetchAdjustment(std::shared_ptr<ApiClient> api, qint64 id) {
    const boost::json::object answer = co_await api->get(QStringLiteral("inventory/adjustments/") + QString::number(id));
    co_return adjustmentOfAnswer(answer);
}

QCoro::Task<std::optional<QString>> createAdjustment(std::shared_ptr<ApiClient> api, std::shared_ptr<RecordChanges> changes,
                                                     boost::json::object body) {
    const boost::json::object answer = co_await api->post(QStringLiteral("inventory/adjustments"), body);
    // The list of adjustments loads again.
    changes->stored(record_changes::kAdjustment, std::nullopt);
    co_return area_client::messageOf(answer);
}

}  // namespace

namespace adjustments_client {

QList<AdjustmentReason> reasons(const boost::json::object& answer) {
    QList<AdjustmentReason> out;
    const auto* value = answer.if_contains("reasons");
    if (!value || !value->is_array()) return out;
    for (const auto& entry : value->as_array()) {
        if (!entry.is_object()) continue;
        const auto& object = entry.as_object();
        out.append({kit::json::textFormOf(object, "key"), kit::json::textFormOf(object, "label")});
    }
    return out;
}

}  // namespace adjustments_client

QCoro::Task<AdjustmentsPage> AdjustmentsClient::page(QString status, int page) const { return fetchAdjustments(api_, std::move(status), page); }

QCoro::Task<QList<Adjustment>> AdjustmentsClient::pending() const { return fetchPendingAdjustments(api_); }

QCoro::Task<QList<AdjustmentReason>> AdjustmentsClient::reasons() const { return fetchReasons(api_); }

QCoro::Task<Adjustment> AdjustmentsClient::adjustment(qint64 id) const { return fetchAdjustment(api_, id); }

QCoro::Task<std::optional<QString>> AdjustmentsClient::create(boost::json::object body) const {
    return createAdjustment(api_, changes_, std::move(body));
}

QCoro::Task<StepAnswer<Adjustment>> AdjustmentsClient::approve(const Adjustment& adjustment, QPointer<const QObject> shownBy) const {
    return step(adjustment, QStringLiteral("approve"), std::nullopt, std::move(shownBy));
}

QCoro::Task<StepAnswer<Adjustment>> AdjustmentsClient::reject(const Adjustment& adjustment, QString reason,
                                                              QPointer<const QObject> shownBy) const {
    return step(adjustment, QStringLiteral("reject"), boost::json::object{{"reason", kit::json::fromQString(reason)}}, std::move(shownBy));
}

QCoro::Task<StepAnswer<Adjustment>> AdjustmentsClient::step(const Adjustment& adjustment, QString step,
                                                            std::optional<boost::json::object> body, QPointer<const QObject> shownBy) const {
    return area_client::postStep<Adjustment>(api_, changes_,
                                             QStringLiteral("inventory/adjustments/") + QString::number(adjustment.id) + u'/' + step,
                                             std::move(body), {}, record_changes::kAdjustment, adjustment.id, std::move(shownBy),
                                             &adjustmentOfAnswer);
}
