// Stands in for the Transfers page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class TransfersScreen : public PlaceholderPage {
public:
    explicit TransfersScreen(kit::Container& container, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Transfers"), parent) {
        (void)container;
    }
};
