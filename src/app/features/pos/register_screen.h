// Stands in for the Cash register page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class RegisterScreen : public PlaceholderPage {
public:
    explicit RegisterScreen(kit::Container& container, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Cash register"), parent) {
        (void)container;
    }
};
