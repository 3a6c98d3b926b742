// Stands in for the Kitchen orders page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class KitchenScreen : public PlaceholderPage {
public:
    explicit KitchenScreen(kit::Container& container, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Kitchen orders"), parent) {
        (void)container;
    }
};
