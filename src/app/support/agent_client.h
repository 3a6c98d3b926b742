// The support console on the service, through the console's own client (the agent's token, no
// branch): the inbox by tab, one conversation's new messages, and a conversation's actions
// (a reply, a note, taking or giving back the chat, its status, the assistant).
#pragma once

#include "app/core/area_client.h"
#include "app/support/agent_records.h"

#include <QString>

class AgentClient : public AreaClient {
public:
    // The console's client of the container, read now.
    explicit AgentClient(kit::Container& container);

    // GET "support/agent/conversations" with "tab".
    QCoro::Task<AgentInboxAnswer> inbox(QString tab) const;
    // GET "support/agent/conversations/<id>" with "after" (the last message id held, 0 for none).
    QCoro::Task<AgentConversationAnswer> conversation(qint64 id, qint64 after) const;
    // POST "support/agent/conversations/<id>/<action>" with the body.
    QCoro::Task<> act(qint64 id, QString action, boost::json::object body) const;
};
