#include "app/features/dashboard/dashboard_screen.h"

#include "app/features/home/placeholder_page.h"

DashboardScreen::DashboardScreen(kit::Container&, QWidget* parent) : QWidget(parent) {
    placeholder_page::fill(this, QStringLiteral("DashboardScreen"), QStringLiteral("Dashboard"));
}
