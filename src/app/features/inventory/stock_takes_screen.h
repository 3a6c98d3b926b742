// Placeholder of the stock takes list until it is built: a page with its title.
#pragma once

#include "kit/container/container.h"

#include <QWidget>

class StockTakesScreen : public QWidget {
    Q_OBJECT
public:
    explicit StockTakesScreen(kit::Container& container, QWidget* parent = nullptr);
};
