// Stands in for the Return page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class ReturnDetailScreen : public PlaceholderPage {
public:
    ReturnDetailScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Return"), parent) {
        (void)container;
        (void)id;
    }
};
