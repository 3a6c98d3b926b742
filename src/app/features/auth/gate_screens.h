// Stand in for the two gate pages until they are built: the page shown instead of the app while
// the installed version is below the service's minimum, and the lock screen.
#pragma once

#include <QWidget>

namespace kit {
class Container;
}

class UpdateRequiredScreen : public QWidget {
public:
    explicit UpdateRequiredScreen(kit::Container& container, QWidget* parent = nullptr);
};

class LockScreen : public QWidget {
public:
    explicit LockScreen(kit::Container& container, QWidget* parent = nullptr);
};
