// Stands in for the support team's sign-in until that page is built: a page that says its title.
#pragma once

#include <QWidget>

namespace kit {
class Container;
}

class AgentLoginScreen : public QWidget {
public:
    explicit AgentLoginScreen(kit::Container& container, QWidget* parent = nullptr);
};
