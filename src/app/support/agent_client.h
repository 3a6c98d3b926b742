// The support console on the service, through the console's own client (the agent's token, no
// branch): the inbox by tab, one conversation's new messages, and a conversation's actions
// (a reply, a note, taking or giving back the chat, its status, the assistant).
#pragma once

#include "app/core/area_client.h"
#include "app/support/agent_records.h"

#include <QString>

// A step on one conversation of the console.
struct AgentStep {
    enum class Kind { Reply, Note, Assign, Status, Assistant };
    Kind kind = Kind::Reply;
    QString text;        // a reply's or a note's body, who takes the chat ("me", "nobody"), the status
    bool resume = false;  // whether the assistant answers again

    static AgentStep reply(QString body) { return {Kind::Reply, std::move(body), false}; }
    static AgentStep note(QString body) { return {Kind::Note, std::move(body), false}; }
    static AgentStep assignTo(QString who) { return {Kind::Assign, std::move(who), false}; }
    static AgentStep setStatus(QString status) { return {Kind::Status, std::move(status), false}; }
    static AgentStep assistant(bool resume) { return {Kind::Assistant, QString(), resume}; }
    friend bool operator==(const AgentStep&, const AgentStep&) = default;
};

class AgentClient : public AreaClient {
public:
    // The console's client of the container, read now.
    explicit AgentClient(kit::Container& container);

    // GET "support/agent/conversations" with "tab".
    QCoro::Task<AgentInboxAnswer> inbox(QString tab) const;
    // GET "support/agent/conversations/<id>" with "after" (the last message id held, 0 for none).
    QCoro::Task<AgentConversationAnswer> conversation(qint64 id, qint64 after) const;
    // POST "support/agent/conversations/<id>/" + "reply" or "note" with {"body"}, "assign" with
    // {"to"}, "status" with {"status"}, "assistant" with {"resume"}.
    QCoro::Task<> act(qint64 id, AgentStep step) const;
};
