// Stands in for the More menu until that page is built: a page that says its title.
#pragma once

#include <QWidget>

namespace kit {
class Container;
}

class MoreScreen : public QWidget {
public:
    explicit MoreScreen(kit::Container& container, QWidget* parent = nullptr);
};
