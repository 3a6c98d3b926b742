// Stands in for the Customer page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class CustomerDetailScreen : public PlaceholderPage {
public:
    CustomerDetailScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Customer"), parent) {
        (void)container;
        (void)id;
    }
};
