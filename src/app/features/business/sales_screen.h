// Stands in for the sales history until that page is built: a page that says its title.
#pragma once

#include <QWidget>

namespace kit {
class Container;
}

class SalesScreen : public QWidget {
public:
    explicit SalesScreen(kit::Container& container, QString initialFilter, QWidget* parent = nullptr);
};
