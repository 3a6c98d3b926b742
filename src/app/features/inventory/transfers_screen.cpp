#include "app/features/inventory/transfers_screen.h"

#include "app/features/inventory/inventory_common.h"

#include <QVBoxLayout>

TransfersScreen::TransfersScreen(kit::Container&, QWidget* parent) : QWidget(parent) {
    inventory_common::setUpPage(this, QStringLiteral("Transfers"));
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
}
