#include "app/features/inventory/approvals_screen.h"

#include "app/features/home/placeholder_page.h"

ApprovalsScreen::ApprovalsScreen(kit::Container&, QWidget* parent) : QWidget(parent) {
    placeholder_page::fill(this, QStringLiteral("ApprovalsScreen"), QStringLiteral("Approvals"));
}
