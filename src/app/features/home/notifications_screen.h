// Stands in for the notifications page until that page is built: a page that says its title.
#pragma once

#include <QWidget>

namespace kit {
class Container;
}

class NotificationsScreen : public QWidget {
public:
    explicit NotificationsScreen(kit::Container& container, QWidget* parent = nullptr);
};
