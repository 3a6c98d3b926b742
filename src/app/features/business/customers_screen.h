// The customers list.
#pragma once

#include "kit/container/container.h"

#include <QWidget>

// A stand-in page: the title and a note; the customers list replaces it.
class CustomersScreen : public QWidget {
    Q_OBJECT
public:
    // owing: only the customers who owe money.
    explicit CustomersScreen(kit::Container& container, bool owing = false, QWidget* parent = nullptr);

    bool owing() const { return owing_; }

private:
    bool owing_;
};
