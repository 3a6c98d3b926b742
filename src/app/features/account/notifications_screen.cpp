/*
 * Works out the session's unread notification count and builds the notifications page.
 * UnreadController watches the auth provider, so the count is built again whenever the session
 * changes. The page is a top bar and a centred label.
 */
#include "app/features/account/notifications_screen.h"

#include "app/core/auth_controller.h"
#include "app/features/dashboard/dashboard_parts.h"
#include "kit/ui/labels.h"

#include <QVBoxLayout>

qint64 UnreadController::build() {
    const auto state = ref().watch(auth_controller::authProvider);
    const auto* session = state.valueOrNull();
    // A session that is still loading, failed or signed out gives 0 unread.
    return session && *session ? (*session)->unreadNotifications : 0;
}

NotificationsScreen::NotificationsScreen(kit::Container&, QWidget* parent) : QWidget(parent) {
    // The "page" role and the styled background let the theme's page rule paint this plain
    // QWidget.
    setProperty("role", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dashboard_parts::topBar(this, QStringLiteral("Notifications")));
    auto* note = kit::ui::plainLabel(QStringLiteral("Notifications"), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note, 1);
}
