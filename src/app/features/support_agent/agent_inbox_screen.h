// Stands in for the support console's inbox until that page is built: a page that says its title.
#pragma once

#include <QWidget>

namespace kit {
class Container;
}

class AgentInboxScreen : public QWidget {
public:
    explicit AgentInboxScreen(kit::Container& container, QWidget* parent = nullptr);
};
