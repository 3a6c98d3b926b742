/*
 * Wraps the help chat's three requests for the business client. Each goes through a free coroutine
 * that holds a copy of the shared ApiClient and reads the answer with SupportChatAnswer::fromJson.
 * The two posts share postToChat, which keeps the request's success even when the answer cannot be
 * read.
 */
#include "app/support/support_chat_client.h"

#include "kit/json/json.h"

namespace {

QCoro::Task<SupportChatAnswer> fetchChat(std::shared_ptr<ApiClient> api, std::optional<qint64> after) {
    ApiClient::Query query;
    // Without `after`, the query carries no "after" key at all, so the service returns the whole
    // chat.
    if (after) query.append({QStringLiteral("after"), *after});
    const boost::json::object answer = co_await api->get(QStringLiteral("support/chat"), query);
    co_return SupportChatAnswer::fromJson(answer);
}

QCoro::Task<SupportChatReply> postToChat(std::shared_ptr<ApiClient> api, QString path, boost::json::object body) {
    const boost::json::object answer = co_await api->post(path, body);
    SupportChatReply reply;
    // Only a RecordError from reading is caught. A failure raised by the post itself has already
    // left the coroutine by this point.
    try {
        reply.answer = SupportChatAnswer::fromJson(answer);
    } catch (const kit::RecordError&) {
        // Taken, but not readable: the caller says so and offers nothing to send again.
    }
    co_return reply;
}

}  // namespace

QCoro::Task<SupportChatAnswer> SupportChatClient::chat(std::optional<qint64> after) const { return fetchChat(api_, after); }

QCoro::Task<SupportChatReply> SupportChatClient::send(QString text, qint64 after) const {
    // "after" lets the answer cover only the messages newer than the one the caller already holds.
    return postToChat(api_, QStringLiteral("support/chat/messages"), {{"body", kit::json::fromQString(text)}, {"after", after}});
}

QCoro::Task<SupportChatReply> SupportChatClient::askForPerson(qint64 after) const {
    return postToChat(api_, QStringLiteral("support/chat/human"), {{"after", after}});
}
