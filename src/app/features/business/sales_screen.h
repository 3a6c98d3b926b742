// Stands in for the sales list until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class SalesScreen : public PlaceholderPage {
public:
    SalesScreen(kit::Container& container, const QString& initialFilter, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Sales"), parent) {
        (void)container;
        (void)initialFilter;
    }
};
