// Stands in for the Expense page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class ExpenseDetailScreen : public PlaceholderPage {
public:
    ExpenseDetailScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Expense"), parent) {
        (void)container;
        (void)id;
    }
};
