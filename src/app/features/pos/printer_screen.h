// Stands in for the Receipt printer page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class PrinterScreen : public PlaceholderPage {
public:
    explicit PrinterScreen(kit::Container& container, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Receipt printer"), parent) {
        (void)container;
    }
};
