#include "app/features/support_agent/agent_login_screen.h"

#include "app/features/home/placeholder_page.h"

AgentLoginScreen::AgentLoginScreen(kit::Container&, QWidget* parent) : QWidget(parent) {
    placeholder_page::fill(this, QStringLiteral("AgentLoginScreen"), QStringLiteral("Support sign-in"));
}
