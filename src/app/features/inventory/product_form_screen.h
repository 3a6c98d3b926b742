// Stands in for the product form until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

#include <optional>

class ProductFormScreen : public PlaceholderPage {
public:
    // Without an id the form creates a new product.
    explicit ProductFormScreen(kit::Container& container, std::optional<qint64> id = std::nullopt,
                               QWidget* parent = nullptr)
        : PlaceholderPage(id ? QStringLiteral("Edit product") : QStringLiteral("New product"), parent) {
        (void)container;
    }
};
