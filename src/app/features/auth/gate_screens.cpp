#include "app/features/auth/gate_screens.h"

#include "app/features/home/placeholder_page.h"

UpdateRequiredScreen::UpdateRequiredScreen(kit::Container&, QWidget* parent) : QWidget(parent) {
    placeholder_page::fill(this, QStringLiteral("UpdateRequiredScreen"), QStringLiteral("Update required"));
}

LockScreen::LockScreen(kit::Container&, QWidget* parent) : QWidget(parent) {
    placeholder_page::fill(this, QStringLiteral("LockScreen"), QStringLiteral("Locked"));
}
