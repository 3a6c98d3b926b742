// Stands in for the dashboard until that page is built: a page that says its title.
#pragma once

#include <QWidget>

namespace kit {
class Container;
}

class DashboardScreen : public QWidget {
public:
    explicit DashboardScreen(kit::Container& container, QWidget* parent = nullptr);
};
