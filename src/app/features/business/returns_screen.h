// Stands in for the Returns page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class ReturnsScreen : public PlaceholderPage {
public:
    explicit ReturnsScreen(kit::Container& container, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Returns"), parent) {
        (void)container;
    }
};
