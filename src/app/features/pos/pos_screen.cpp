#include "app/features/pos/pos_screen.h"

#include "app/features/home/placeholder_page.h"

PosScreen::PosScreen(kit::Container&, QWidget* parent) : QWidget(parent) {
    placeholder_page::fill(this, QStringLiteral("PosScreen"), QStringLiteral("Sell"));
}
