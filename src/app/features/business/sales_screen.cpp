#include "app/features/business/sales_screen.h"

#include "app/features/home/placeholder_page.h"

SalesScreen::SalesScreen(kit::Container&, QString, QWidget* parent) : QWidget(parent) {
    placeholder_page::fill(this, QStringLiteral("SalesScreen"), QStringLiteral("Sales"));
}
