// What the support console's inbox and conversation pages read from the service. Strict readers:
// a key of the wrong type fails the whole answer; missing keys take their defaults.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <boost/json/object.hpp>
#include <optional>
#include <vector>

// One row of the inbox.
struct AgentInboxRow {
    qint64 id = 0;  // required: it names the conversation's page
    qint64 unread = 0;
    std::optional<QString> who;
    std::optional<QString> business;
    QString preview;
    QString reference;
    QString statusLabel;
    QString channel;
    std::optional<QString> assignee;

    static AgentInboxRow fromJson(const boost::json::object& json);
    bool operator==(const AgentInboxRow&) const = default;
};

// GET "support/agent/conversations".
struct AgentInboxAnswer {
    QHash<QString, qint64> counts;
    std::vector<AgentInboxRow> conversations;

    // The number of conversations in a tab; 0 when the service gave none.
    qint64 count(const QString& tab) const { return counts.value(tab, 0); }
    static AgentInboxAnswer fromJson(const boost::json::object& json);
    bool operator==(const AgentInboxAnswer&) const = default;
};

// One entry of a conversation's "details", in the service's order.
struct ConversationDetail {
    QString label;
    QString value;        // the value's text form
    bool isText = false;  // the service sent a text (only texts go into the summary line)
    bool operator==(const ConversationDetail&) const = default;
};

struct AgentConversation {
    std::optional<QString> who;
    QString reference;
    QString statusLabel;
    QString status;
    bool assignedToMe = false;
    std::optional<QString> assignee;
    bool aiPaused = false;
    QString channel;
    QList<ConversationDetail> details;

    // Resolved and closed conversations count as finished.
    bool finished() const;
    // The text detail under a label, if any.
    std::optional<QString> textDetail(const QString& label) const;
    static AgentConversation fromJson(const boost::json::object& json);
};

struct AgentMessage {
    qint64 id = 0;  // required: messages are matched by it
    QString from;   // missing or null reads as "customer"
    std::optional<QString> author;
    std::optional<QDateTime> time;  // local time; none when absent or not a date-time
    QString body;

    static AgentMessage fromJson(const boost::json::object& json);
};

// GET "support/agent/conversations/" + id.
struct AgentConversationAnswer {
    AgentConversation conversation;
    std::vector<AgentMessage> messages;

    static AgentConversationAnswer fromJson(const boost::json::object& json);
};
