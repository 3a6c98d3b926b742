// Stands in for a conversation of the support console until that page is built: a page that says its title.
#pragma once

#include <QWidget>

namespace kit {
class Container;
}

class AgentConversationScreen : public QWidget {
public:
    explicit AgentConversationScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr);
};
