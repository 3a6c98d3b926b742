#include "app/features/support_agent/agent_inbox_screen.h"

#include "app/features/home/placeholder_page.h"

AgentInboxScreen::AgentInboxScreen(kit::Container&, QWidget* parent) : QWidget(parent) {
    placeholder_page::fill(this, QStringLiteral("AgentInboxScreen"), QStringLiteral("Support inbox"));
}
