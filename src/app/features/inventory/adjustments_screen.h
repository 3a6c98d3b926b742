// Stands in for the Adjustments page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class AdjustmentsScreen : public PlaceholderPage {
public:
    explicit AdjustmentsScreen(kit::Container& container, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Adjustments"), parent) {
        (void)container;
    }
};
