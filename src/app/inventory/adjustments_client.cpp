/*
 * Talks to the service's inventory adjustments: paged lists, pending ones, the reasons, a single
 * adjustment, creating one, and approving or rejecting one. Reads go through free coroutines that
 * hold their own copy of the shared ApiClient. The pending list and the reasons both come from the
 * same GET filtered by status=pending, which each call fetches again. create builds its body from
 * an AdjustmentDraft but does not call problem(); that check is left to the caller. approve and
 * reject share step(), which hands the path, the body and adjustmentOfAnswer to
 * area_client::postStep.
 */
#include "app/inventory/adjustments_client.h"

#include "kit/json/json.h"

#include <cmath>

namespace {

QCoro::Task<AdjustmentsPage> fetchAdjustments(std::shared_ptr<ApiClient> api, QString status, int page) {
    // The page is always sent, but status only when it is not empty, so an empty status sends no
    // status filter.
    ApiClient::Query query{{QStringLiteral("page"), page}};
    if (!status.isEmpty()) query.append({QStringLiteral("status"), status});
    const boost::json::object answer = co_await api->get(QStringLiteral("inventory/adjustments"), query);
    // The same answer is read twice: once for the page of adjustments, and once for the reasons
    // listed beside them.
    AdjustmentsPage read{PageOf<Adjustment>::fromJson(answer, &Adjustment::fromJson), adjustments_client::reasons(answer)};
    co_return read;
}

// Shared by pending() and reasons(), which read different parts of the same answer.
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

// Used both for a single GET and as the reader that postStep applies to a step's answer.
Adjustment adjustmentOfAnswer(const boost::json::object& answer) {
    return Adjustment::fromJson(kit::json::requireObject(answer, "adjustment"));
}

QCoro::Task<Adjustment> fetchAdjustment(std::shared_ptr<ApiClient> api, qint64 id) {
    const boost::json::object answer = co_await api->get(QStringLiteral("inventory/adjustments/") + QString::number(id));
    co_return adjustmentOfAnswer(answer);
}

boost::json::object adjustmentBody(const AdjustmentDraft& draft) {
    // A missing text becomes JSON null, while a present but empty text stays "".
    const auto textOrNull = [](const std::optional<QString>& text) -> boost::json::value {
        if (!text) return nullptr;
        return kit::json::fromQString(*text);
    };
    boost::json::array items;
    for (const AdjustmentLineDraft& line : draft.lines) {
        boost::json::object item;
        item["product_variant_id"] = line.product.id;
        item["direction"] = kit::json::fromQString(line.direction);
        // For serial-tracked products the quantity is the number of serials and line.quantity is
        // ignored; three serials send quantity 3.
        if (line.product.trackSerials) {
            item["quantity"] = qint64(line.serials.size());
        } else {
            item["quantity"] = line.quantity;
        }
        item["batch_number"] = textOrNull(line.batchNumber);
        item["expiry_date"] = textOrNull(line.expiryDate);
        // "serials" is written only for serial-tracked products; other lines carry no such key.
        if (line.product.trackSerials) {
            boost::json::array serials;
            for (const QString& serial : line.serials) serials.emplace_back(kit::json::fromQString(serial));
            item["serials"] = std::move(serials);
        }
        items.emplace_back(std::move(item));
    }
    boost::json::object body;
    body["branch_id"] = area_client::idOrNull(draft.branchId);
    // A missing reason is sent as "" rather than null; problem() reports a missing reason before
    // this is reached.
    body["reason"] = kit::json::fromQString(draft.reason.value_or(QString()));
    body["notes"] = area_client::textOrNull(draft.notes);
    body["items"] = std::move(items);
    return body;
}

QCoro::Task<std::optional<QString>> createAdjustment(std::shared_ptr<ApiClient> api, std::shared_ptr<RecordChanges> changes,
                                                     AdjustmentDraft draft) {
    const boost::json::object body = adjustmentBody(draft);
    const boost::json::object answer = co_await api->post(QStringLiteral("inventory/adjustments"), body);
    // The list of adjustments loads again.
    changes->stored(record_changes::kAdjustment, std::nullopt);
    co_return area_client::messageOf(answer);
}

}  // namespace

namespace adjustments_client {

// Entries that are not objects are skipped; key and label are read through kit::json::textFormOf.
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

std::optional<QString> AdjustmentDraft::problem() const {
    // The checks run in order and only the first problem is returned; for example, a line of 2.5
    // for a product without allowDecimals gives "Use a whole number for" followed by its name.
    if (!reason) return QStringLiteral("Choose a reason.");
    if (lines.isEmpty()) return QStringLiteral("Add at least one product.");
    for (const AdjustmentLineDraft& line : lines) {
        const LookupResult& p = line.product;
        if (p.trackSerials && line.serials.isEmpty()) return QStringLiteral("Enter the serial numbers for ") + p.name + u'.';
        // Written as !(quantity > 0) so that zero, negatives and NaN are all rejected.
        if (!p.trackSerials && !(line.quantity > 0)) return QStringLiteral("Enter a quantity for ") + p.name + u'.';
        // A fractional quantity is caught by comparing it with its floor, and only for products
        // that are neither serial-tracked nor allow decimals.
        if (!p.trackSerials && !p.allowDecimals && line.quantity != std::floor(line.quantity))
            return QStringLiteral("Use a whole number for ") + p.name + u'.';
        // A batch-tracked line needs a batch number that is present and not empty.
        if (p.trackBatches && (!line.batchNumber || line.batchNumber->isEmpty()))
            return QStringLiteral("Choose the batch of ") + p.name + u'.';
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> AdjustmentsClient::create(AdjustmentDraft draft) const {
    return createAdjustment(api_, changes_, std::move(draft));
}

QCoro::Task<StepAnswer<Adjustment>> AdjustmentsClient::approve(const Adjustment& adjustment, QPointer<const QObject> shownBy) const {
    return step(adjustment, QStringLiteral("approve"), std::nullopt, std::move(shownBy));
}

QCoro::Task<StepAnswer<Adjustment>> AdjustmentsClient::reject(const Adjustment& adjustment, QString reason,
                                                              QPointer<const QObject> shownBy) const {
    // Reject sends {"reason": reason}; approve sends no body at all.
    return step(adjustment, QStringLiteral("reject"), boost::json::object{{"reason", kit::json::fromQString(reason)}}, std::move(shownBy));
}

QCoro::Task<StepAnswer<Adjustment>> AdjustmentsClient::step(const Adjustment& adjustment, QString step,
                                                            std::optional<boost::json::object> body, QPointer<const QObject> shownBy) const {
    // The path is the adjustment's id followed by the step; adjustment 42 approved posts to
    // "inventory/adjustments/42/approve".
    return area_client::postStep<Adjustment>(api_, changes_,
                                             QStringLiteral("inventory/adjustments/") + QString::number(adjustment.id) + u'/' + step,
                                             std::move(body), {}, record_changes::kAdjustment, adjustment.id, std::move(shownBy),
                                             &adjustmentOfAnswer);
}
