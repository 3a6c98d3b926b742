#include "app/features/inventory/inventory_screen.h"

#include "app/features/home/placeholder_page.h"

InventoryScreen::InventoryScreen(kit::Container&, QWidget* parent) : QWidget(parent) {
    placeholder_page::fill(this, QStringLiteral("InventoryScreen"), QStringLiteral("Stock"));
}
