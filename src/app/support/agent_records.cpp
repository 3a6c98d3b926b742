#include "app/support/agent_records.h"

#include "kit/json/read.h"

// Only "id" uses requireInt; the other keys use strict or optional readers.
AgentInboxRow AgentInboxRow::fromJson(const boost::json::object& json) {
    AgentInboxRow row;
    row.id = kit::json::requireInt(json, "id");
    row.unread = kit::json::strictInt(json, "unread");
    row.who = kit::json::optString(json, "who");
    row.business = kit::json::optString(json, "business");
    row.preview = kit::json::strictString(json, "preview");
    row.reference = kit::json::strictString(json, "reference");
    row.statusLabel = kit::json::strictString(json, "status_label");
    row.channel = kit::json::strictString(json, "channel");
    row.assignee = kit::json::optString(json, "assignee");
    return row;
}

AgentInboxAnswer AgentInboxAnswer::fromJson(const boost::json::object& json) {
    AgentInboxAnswer answer;
    // "counts" is optional. When it is missing, the map stays empty and count() gives 0 for every
    // tab. Each value is read with strictInt against that same object.
    if (const auto* counts = kit::json::optObject(json, "counts")) {
        for (const auto& entry : *counts) {
            answer.counts.insert(kit::json::toQString(entry.key()), kit::json::strictInt(*counts, entry.key()));
        }
    }
    // Rows keep the service's order.
    for (const auto* row : kit::json::strictObjectList(json, "conversations"))
        answer.conversations.push_back(AgentInboxRow::fromJson(*row));
    return answer;
}

bool AgentConversation::finished() const {
    // Exact, case-sensitive match against the two words; any other status, e.g. "open", is not
    // finished.
    return status == QLatin1StringView("resolved") || status == QLatin1StringView("closed");
}

// Returns the first detail whose label matches and that came as a JSON string. A number under the
// same label, e.g. {"Plan": 3}, gives none.
std::optional<QString> AgentConversation::textDetail(const QString& label) const {
    for (const auto& detail : details)
        if (detail.label == label && detail.isText) return detail.value;
    return std::nullopt;
}

AgentConversation AgentConversation::fromJson(const boost::json::object& json) {
    AgentConversation conversation;
    conversation.who = kit::json::optString(json, "who");
    conversation.reference = kit::json::strictString(json, "reference");
    conversation.statusLabel = kit::json::strictString(json, "status_label");
    conversation.status = kit::json::strictString(json, "status");
    conversation.assignedToMe = kit::json::isTrue(json, "assigned_to_me");
    conversation.assignee = kit::json::optString(json, "assignee");
    conversation.aiPaused = kit::json::isTrue(json, "ai_paused");
    conversation.channel = kit::json::strictString(json, "channel");
    // Extra facts about the customer: shown as they come, whatever their kind.
    for (const auto& entry : kit::json::objectOrEmpty(json, "details")) {
        // boost::json::object keeps its keys in insertion order, so details follow the service's
        // order. A missing "details" reads as none.
        conversation.details.push_back({kit::json::toQString(entry.key()), kit::json::textForm(entry.value()),
                                        entry.value().is_string()});
    }
    return conversation;
}

AgentMessage AgentMessage::fromJson(const boost::json::object& json) {
    AgentMessage message;
    message.id = kit::json::requireInt(json, "id");
    // The third argument is the fallback when "from" is absent.
    message.from = kit::json::strictString(json, "from", QStringLiteral("customer"));
    message.author = kit::json::optString(json, "author");
    message.time = kit::json::localDateTime(json, "time");
    message.body = kit::json::strictString(json, "body");
    return message;
}

AgentConversationAnswer AgentConversationAnswer::fromJson(const boost::json::object& json) {
    AgentConversationAnswer answer;
    // The "conversation" object is required, unlike the message list.
    answer.conversation = AgentConversation::fromJson(kit::json::requireObject(json, "conversation"));
    for (const auto* message : kit::json::strictObjectList(json, "messages"))
        answer.messages.push_back(AgentMessage::fromJson(*message));
    return answer;
}
