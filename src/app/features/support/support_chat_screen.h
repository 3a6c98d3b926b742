// Stands in for the Help & support page until it is built; the page's own engineer replaces this file.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class SupportChatScreen : public PlaceholderPage {
public:
    explicit SupportChatScreen(kit::Container& container, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Help & support"), parent) {
        (void)container;
    }
};
