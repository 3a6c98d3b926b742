#include "app/features/inventory/stock_takes_screen.h"

#include "app/features/inventory/inventory_common.h"

#include <QVBoxLayout>

StockTakesScreen::StockTakesScreen(kit::Container&, QWidget* parent) : QWidget(parent) {
    inventory_common::setUpPage(this, QStringLiteral("Stock takes"));
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
}
