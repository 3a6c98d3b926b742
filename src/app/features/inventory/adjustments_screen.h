// Placeholders of the adjustments list and the new-adjustment form until they are built: pages
// with their titles.
#pragma once

#include "app/inventory/models.h"
#include "kit/container/container.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

// A reason for an adjustment: the key is sent, the label shown.
struct AdjustmentReason {
    QString key;
    QString label;
};

class AdjustmentsScreen : public QWidget {
    Q_OBJECT
public:
    explicit AdjustmentsScreen(kit::Container& container, QWidget* parent = nullptr);
};

class AdjustmentFormScreen : public QWidget {
    Q_OBJECT
public:
    // reasons may be empty (the form then loads them); product starts the first line.
    AdjustmentFormScreen(kit::Container& container, QList<AdjustmentReason> reasons, std::optional<LookupResult> product,
                         QWidget* parent = nullptr);

    const QList<AdjustmentReason>& reasons() const { return reasons_; }
    const std::optional<LookupResult>& product() const { return product_; }

private:
    QList<AdjustmentReason> reasons_;
    std::optional<LookupResult> product_;
};
