// Stands in for the Front desk page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class FrontDeskScreen : public PlaceholderPage {
public:
    explicit FrontDeskScreen(kit::Container& container, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Front desk"), parent) {
        (void)container;
    }
};
