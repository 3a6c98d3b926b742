// Stands in for the Transfer page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class TransferDetailScreen : public PlaceholderPage {
public:
    TransferDetailScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Transfer"), parent) {
        (void)container;
        (void)id;
    }
};
