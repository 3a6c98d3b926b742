/*
 * Sends the support console's requests through the agent API client taken from the container. Each
 * public method forwards to a free coroutine that receives the shared ApiClient by value. The
 * coroutine frame therefore holds the client until the request ends. Answers are read by the
 * agent_records fromJson readers, and act's reply is awaited only for success or failure.
 */
#include "app/support/agent_client.h"

#include "app/core/agent_controller.h"
#include "kit/json/json.h"

namespace {

// The id is written in decimal: 42 gives "support/agent/conversations/42".
QString conversationPathOf(qint64 id) { return QStringLiteral("support/agent/conversations/") + QString::number(id); }

// The shared_ptr parameter is copied into the coroutine frame, which keeps the client alive after
// the calling AgentClient is gone.
QCoro::Task<AgentInboxAnswer> fetchInbox(std::shared_ptr<ApiClient> api, QString tab) {
    const ApiClient::Query query{{QStringLiteral("tab"), tab}};
    const boost::json::object answer = co_await api->get(QStringLiteral("support/agent/conversations"), query);
    co_return AgentInboxAnswer::fromJson(answer);
}

QCoro::Task<AgentConversationAnswer> fetchConversation(std::shared_ptr<ApiClient> api, qint64 id, qint64 after) {
    const ApiClient::Query query{{QStringLiteral("after"), after}};
    const boost::json::object answer = co_await api->get(conversationPathOf(id), query);
    co_return AgentConversationAnswer::fromJson(answer);
}

QCoro::Task<> postConversationAction(std::shared_ptr<ApiClient> api, qint64 id, AgentStep step) {
    QString action;
    boost::json::object body;
    switch (step.kind) {
    case AgentStep::Kind::Reply:
    case AgentStep::Kind::Note:
        // Reply and note share one body shape and differ only in the action word.
        action = step.kind == AgentStep::Kind::Reply ? QStringLiteral("reply") : QStringLiteral("note");
        body["body"] = kit::json::fromQString(step.text);
        break;
    case AgentStep::Kind::Assign:
        action = QStringLiteral("assign");
        body["to"] = kit::json::fromQString(step.text);
        break;
    case AgentStep::Kind::Status:
        action = QStringLiteral("status");
        body["status"] = kit::json::fromQString(step.text);
        break;
    case AgentStep::Kind::Assistant:
        action = QStringLiteral("assistant");
        // The assistant step sends a JSON boolean and no text.
        body["resume"] = step.resume;
        break;
    }
    // The action is appended to the conversation's path, e.g. a note on 42 posts to
    // "support/agent/conversations/42/note".
    co_await api->post(conversationPathOf(id) + u'/' + action, body);
}

}  // namespace

// Both providers are read once here; the client keeps what it got then.
AgentClient::AgentClient(kit::Container& container)
    : AreaClient(container.read(agent_controller::agentApiProvider), container.read(record_changes::changesProvider)) {}

QCoro::Task<AgentInboxAnswer> AgentClient::inbox(QString tab) const { return fetchInbox(api_, std::move(tab)); }

QCoro::Task<AgentConversationAnswer> AgentClient::conversation(qint64 id, qint64 after) const { return fetchConversation(api_, id, after); }

QCoro::Task<> AgentClient::act(qint64 id, AgentStep step) const {
    return postConversationAction(api_, id, std::move(step));
}
