// Stands in for the Sale page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class SaleDetailScreen : public PlaceholderPage {
public:
    SaleDetailScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Sale"), parent) {
        (void)container;
        (void)id;
    }
};
