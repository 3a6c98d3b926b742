// Stock adjustments on the service: pages of adjustments by status (with the reasons the service
// offers), one adjustment and its decision, and saving a new one.
#pragma once

#include "app/core/area_client.h"
#include "app/inventory/models.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

// A reason for an adjustment: the key is sent, the label shown.
struct AdjustmentReason {
    QString key;
    QString label;

    friend bool operator==(const AdjustmentReason&, const AdjustmentReason&) = default;
};

// One product line of a new adjustment.
struct AdjustmentLineDraft {
    LookupResult product;
    QString direction = QStringLiteral("remove");  // or "add"
    double quantity = 1;                           // unused for a serial-tracked product
    std::optional<QString> batchNumber;
    std::optional<QString> expiryDate;
    QStringList serials;  // chosen, in the order chosen, no repeats
};

// A new adjustment as its form holds it.
struct AdjustmentDraft {
    std::optional<qint64> branchId;  // the active branch; null without one
    std::optional<QString> reason;   // a reason's key, none until one is chosen
    QString notes;                   // sent trimmed, null when nothing is left
    QList<AdjustmentLineDraft> lines;

    // The first rule the draft breaks, as a sentence; none when it can be saved.
    std::optional<QString> problem() const;
};

struct AdjustmentsPage {
    PageOf<Adjustment> rows;
    QList<AdjustmentReason> reasons;
};

namespace adjustments_client {
// The "reasons" of a list answer: none when absent or null; entries that are not objects are
// skipped; "key" and "label" in their text form.
QList<AdjustmentReason> reasons(const boost::json::object& answer);
}  // namespace adjustments_client

class AdjustmentsClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    // GET "inventory/adjustments" with "page" and "status" (left out when empty).
    QCoro::Task<AdjustmentsPage> page(QString status, int page) const;
    // GET "inventory/adjustments" with "status" "pending" and no page: its adjustments.
    QCoro::Task<QList<Adjustment>> pending() const;
    // The same request, for the reasons it carries.
    QCoro::Task<QList<AdjustmentReason>> reasons() const;
    // GET "inventory/adjustments/<id>", its "adjustment".
    QCoro::Task<Adjustment> adjustment(qint64 id) const;
    // POST "inventory/adjustments" with {"branch_id", "reason", "notes", "items": [{
    // "product_variant_id", "direction", "quantity", "batch_number", "expiry_date"[, "serials"]}]}
    // (a serial-tracked line's quantity is its count of serials); tells a new adjustment and
    // answers the service's sentence.
    QCoro::Task<std::optional<QString>> create(AdjustmentDraft draft) const;
    // The decision: POST "inventory/adjustments/<id>/approve" without a body, ".../reject" with
    // {"reason"}; each answers the adjustment as stored now and tells it (shown by shownBy).
    QCoro::Task<StepAnswer<Adjustment>> approve(const Adjustment& adjustment, QPointer<const QObject> shownBy) const;
    QCoro::Task<StepAnswer<Adjustment>> reject(const Adjustment& adjustment, QString reason, QPointer<const QObject> shownBy) const;

private:
    QCoro::Task<StepAnswer<Adjustment>> step(const Adjustment& adjustment, QString step, std::optional<boost::json::object> body,
                                             QPointer<const QObject> shownBy) const;
};
