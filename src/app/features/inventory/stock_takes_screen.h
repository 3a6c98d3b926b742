// Stands in for the Stock takes page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class StockTakesScreen : public PlaceholderPage {
public:
    explicit StockTakesScreen(kit::Container& container, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Stock takes"), parent) {
        (void)container;
    }
};
