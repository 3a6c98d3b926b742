// Stands in for the payment page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class PayScreen : public PlaceholderPage {
public:
    explicit PayScreen(kit::Container& container, QWidget* parent = nullptr) : PlaceholderPage(QStringLiteral("Payment"), parent) {
        (void)container;
    }
};
