// Stands in for the Stock take page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class StockCountScreen : public PlaceholderPage {
public:
    StockCountScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Stock take"), parent) {
        (void)container;
        (void)id;
    }
};
