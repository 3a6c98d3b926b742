#include "app/features/home/notifications_screen.h"

#include "app/features/home/placeholder_page.h"

NotificationsScreen::NotificationsScreen(kit::Container&, QWidget* parent) : QWidget(parent) {
    placeholder_page::fill(this, QStringLiteral("NotificationsScreen"), QStringLiteral("Notifications"));
}
