// Stands in for the Expenses page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class ExpensesScreen : public PlaceholderPage {
public:
    explicit ExpensesScreen(kit::Container& container, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Expenses"), parent) {
        (void)container;
    }
};
