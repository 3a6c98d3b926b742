// Stands in for the Offline sales page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class OutboxScreen : public PlaceholderPage {
public:
    explicit OutboxScreen(kit::Container& container, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Offline sales"), parent) {
        (void)container;
    }
};
