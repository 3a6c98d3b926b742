// Placeholder of the transfers list until it is built: a page with its title.
#pragma once

#include "kit/container/container.h"

#include <QWidget>

class TransfersScreen : public QWidget {
    Q_OBJECT
public:
    explicit TransfersScreen(kit::Container& container, QWidget* parent = nullptr);
};
