// Stands in for the Reports page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class ReportsScreen : public PlaceholderPage {
public:
    explicit ReportsScreen(kit::Container& container, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Reports"), parent) {
        (void)container;
    }
};
