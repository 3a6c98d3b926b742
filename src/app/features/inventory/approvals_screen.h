// Stands in for the approvals inbox until that page is built: a page that says its title.
#pragma once

#include <QWidget>

namespace kit {
class Container;
}

class ApprovalsScreen : public QWidget {
public:
    explicit ApprovalsScreen(kit::Container& container, QWidget* parent = nullptr);
};
