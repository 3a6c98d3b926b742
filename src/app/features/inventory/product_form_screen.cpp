#include "app/features/inventory/product_form_screen.h"

#include "app/features/inventory/inventory_common.h"

#include <QVBoxLayout>

ProductFormScreen::ProductFormScreen(kit::Container&, std::optional<qint64> id, QWidget* parent) : QWidget(parent), id_(id) {
    inventory_common::setUpPage(this, id ? QStringLiteral("Edit product") : QStringLiteral("New product"));
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
}
