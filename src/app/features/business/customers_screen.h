// Stands in for the customers list until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class CustomersScreen : public PlaceholderPage {
public:
    CustomersScreen(kit::Container& container, bool owingOnly, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Customers"), parent) {
        (void)container;
        (void)owingOnly;
    }
};
