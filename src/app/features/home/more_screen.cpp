#include "app/features/home/more_screen.h"

#include "app/features/home/placeholder_page.h"

MoreScreen::MoreScreen(kit::Container&, QWidget* parent) : QWidget(parent) {
    placeholder_page::fill(this, QStringLiteral("MoreScreen"), QStringLiteral("More"));
}
