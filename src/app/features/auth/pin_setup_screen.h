// Stands in for the PIN setup page until it is built; the page's own engineer replaces this file.
// The real page closes with true when a PIN was saved, false for "Not now", none on back.
#pragma once

#include "app/features/home/placeholder_page.h"
#include "kit/container/container.h"

class PinSetupScreen : public PlaceholderPage {
public:
    // offered: shown as the home shell's PIN offer ("Quick sign-in"), else from the profile.
    PinSetupScreen(kit::Container& container, bool offered, QWidget* parent = nullptr)
        : PlaceholderPage(offered ? QStringLiteral("Quick sign-in") : QStringLiteral("Sign-in PIN"), parent) {
        (void)container;
    }
};
