// The notifications page and the shared count of unread notifications.
#pragma once

#include "kit/container/container.h"

#include <QWidget>

// The unread count: the session's count, worked out again whenever the session changes.
class UnreadController : public kit::Notifier<qint64> {
public:
    qint64 build() override;
};

namespace notifications_screen {
inline const kit::NotifierProvider<UnreadController> unreadProvider{"notifications_screen.unreadProvider"};
}

// A stand-in page: the title and a note; the notifications page replaces it.
class NotificationsScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotificationsScreen(kit::Container& container, QWidget* parent = nullptr);
};
