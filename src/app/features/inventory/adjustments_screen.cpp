#include "app/features/inventory/adjustments_screen.h"

#include "app/features/inventory/inventory_common.h"

#include <QVBoxLayout>

AdjustmentsScreen::AdjustmentsScreen(kit::Container&, QWidget* parent) : QWidget(parent) {
    inventory_common::setUpPage(this, QStringLiteral("Adjustments"));
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
}

AdjustmentFormScreen::AdjustmentFormScreen(kit::Container&, QList<AdjustmentReason> reasons, std::optional<LookupResult> product,
                                           QWidget* parent)
    : QWidget(parent), reasons_(std::move(reasons)), product_(std::move(product)) {
    inventory_common::setUpPage(this, QStringLiteral("New adjustment"));
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
}
