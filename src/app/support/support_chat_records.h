// What the help chat reads from the service: one answer shape for loading the chat, sending a
// message and asking for a person. Strict readers: a key of the wrong type fails the whole answer.
#pragma once

#include <QString>
#include <QStringList>
#include <boost/json/object.hpp>
#include <optional>
#include <vector>

struct SupportChatMessage {
    qint64 id = 0;   // "id", required: messages are matched by it
    QString from;    // "customer", "assistant", "agent" or "system"
    QString body;    // null reads as empty
    QString name;    // the person's name on "agent" messages

    static SupportChatMessage fromJson(const boost::json::object& json);
};

struct SupportChatConversation {
    bool withPerson = false;  // only the literal true counts
    QString reference;

    static SupportChatConversation fromJson(const boost::json::object& json);
};

struct SupportChatAnswer {
    QString welcome;
    QStringList suggestions;
    std::optional<QString> whatsapp;
    std::optional<SupportChatConversation> conversation;
    std::vector<SupportChatMessage> messages;
    // Only when the answer has "offer_human": whether its value is true.
    std::optional<bool> offerHuman;

    static SupportChatAnswer fromJson(const boost::json::object& json);
};
