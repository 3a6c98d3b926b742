// Stands in for the Adjustment page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class AdjustmentDetailScreen : public PlaceholderPage {
public:
    AdjustmentDetailScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Adjustment"), parent) {
        (void)container;
        (void)id;
    }
};
