/*
 * Builds the help chat's records from the service's JSON. SupportChatAnswer::fromJson reads its
 * own keys and then hands the optional "conversation" object and each message to the smaller
 * readers. A key of the wrong type fails the whole answer.
 */
#include "app/support/support_chat_records.h"

#include "kit/json/read.h"

SupportChatMessage SupportChatMessage::fromJson(const boost::json::object& json) {
    SupportChatMessage message;
    // The id is required. from, body and name are read strictly, so a missing value takes its
    // default.
    message.id = kit::json::requireInt(json, "id");
    message.from = kit::json::strictString(json, "from");
    message.body = kit::json::strictString(json, "body");
    message.name = kit::json::strictString(json, "name");
    return message;
}

SupportChatConversation SupportChatConversation::fromJson(const boost::json::object& json) {
    SupportChatConversation conversation;
    // isTrue gives false for anything but the literal true, including a missing key.
    conversation.withPerson = kit::json::isTrue(json, "with_person");
    conversation.reference = kit::json::strictString(json, "reference");
    return conversation;
}

SupportChatAnswer SupportChatAnswer::fromJson(const boost::json::object& json) {
    SupportChatAnswer answer;
    answer.welcome = kit::json::strictString(json, "welcome");
    answer.suggestions = kit::json::strictTextList(json, "suggestions");
    answer.whatsapp = kit::json::optString(json, "whatsapp");
    // A missing "conversation" leaves it as none.
    if (const auto* conversation = kit::json::optObject(json, "conversation"))
        answer.conversation = SupportChatConversation::fromJson(*conversation);
    for (const auto* message : kit::json::strictObjectList(json, "messages"))
        answer.messages.push_back(SupportChatMessage::fromJson(*message));
    // The contains check separates the three cases: an absent key gives none, a present true gives
    // true, and any other present value gives false.
    if (json.contains("offer_human")) answer.offerHuman = kit::json::isTrue(json, "offer_human");
    return answer;
}
