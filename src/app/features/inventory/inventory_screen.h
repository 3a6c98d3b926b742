// Stands in for the stock list until that page is built: a page that says its title.
#pragma once

#include <QWidget>

namespace kit {
class Container;
}

class InventoryScreen : public QWidget {
public:
    explicit InventoryScreen(kit::Container& container, QWidget* parent = nullptr);
};
