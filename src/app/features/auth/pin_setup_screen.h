// Stands in for the PIN setup page until it is built: a page that says its title and, when it is
// the home shell's offer, closes with false on "Not now".
#pragma once

#include <QWidget>

namespace kit {
class Container;
}

class PinSetupScreen : public QWidget {
public:
    PinSetupScreen(kit::Container& container, bool offered, QWidget* parent = nullptr);
};
