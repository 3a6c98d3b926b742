// Stands in for the till's sales page until that page is built: a page that says its title.
#pragma once

#include <QWidget>

namespace kit {
class Container;
}

class PosScreen : public QWidget {
public:
    explicit PosScreen(kit::Container& container, QWidget* parent = nullptr);
};
