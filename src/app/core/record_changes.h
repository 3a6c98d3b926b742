// The shared notice of changed records. A change of a record stored on the service (a payment on
// a customer's account, a return of a sale, a check-out) is told here by kind and id once the
// answer has landed, also when the page that asked has left meanwhile (the notice is about the
// data: the page itself shows nothing). The area clients tell it (app/core/area_client.h). The
// pages that show the record load it again (inventory_common's Loaded and PagedList follow kinds
// and ids), so the page you come back to shows what was stored.
//
//   changes_->stored(record_changes::kCustomer, customerId);   // in CustomersClient, after the payment's answer
#pragma once

#include "kit/container/container.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// One stored change.
struct RecordChange {
    QString kind;
    // None: a record of that kind that nobody shows by its id yet (a new one).
    std::optional<qint64> id;
    // The view that shows the change already (an action's answer it applied itself): it loads
    // nothing for it. Compared only, never used.
    const QObject* shownBy = nullptr;
};

class RecordChanges : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Tells everyone who follows the record; at once, on the GUI thread.
    void stored(const QString& kind, std::optional<qint64> id, const QObject* shownBy = nullptr);

signals:
    void changed(const RecordChange& change);
};

namespace record_changes {

// The kinds of records pages follow.
inline const QString kSale = QStringLiteral("sale");
inline const QString kReturn = QStringLiteral("return");
inline const QString kCustomer = QStringLiteral("customer");
inline const QString kExpense = QStringLiteral("expense");
inline const QString kAdjustment = QStringLiteral("adjustment");
inline const QString kReservation = QStringLiteral("reservation");
inline const QString kStockTake = QStringLiteral("stock_take");

// One notice for the container's life.
inline const kit::Provider<std::shared_ptr<RecordChanges>> changesProvider{
    "record_changes.changesProvider", [](kit::Ref) { return std::make_shared<RecordChanges>(); }};

}  // namespace record_changes
