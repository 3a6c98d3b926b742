// Stands in for the sign-in page until that page is built: a page that says its title.
#pragma once

#include <QWidget>

namespace kit {
class Container;
}

class LoginScreen : public QWidget {
public:
    explicit LoginScreen(kit::Container& container, QWidget* parent = nullptr);
};
