#include "app/features/support_agent/agent_conversation_screen.h"

#include "app/features/home/placeholder_page.h"

AgentConversationScreen::AgentConversationScreen(kit::Container&, qint64 id, QWidget* parent) : QWidget(parent) {
    placeholder_page::fill(this, QStringLiteral("AgentConversationScreen"), QStringLiteral("Conversation ") + QString::number(id));
}
