// The business user's help chat on the service, through the business client (the user's token and
// active branch): the chat with its messages, a message sent, a person asked for. All three answer
// the chat's one shape (support_chat_records.h).
#pragma once

#include "app/core/area_client.h"
#include "app/support/support_chat_records.h"

#include <QString>
#include <optional>

// What a message or a request for a person came back with, once the service took it (a refusal
// fails the request with its ApiException).
struct SupportChatReply {
    // The chat as the answer gives it; none when a 2xx answer does not read as the chat (the
    // service took the message all the same: the next load brings it).
    std::optional<SupportChatAnswer> answer;
};

class SupportChatClient : public AreaClient {
public:
    using AreaClient::AreaClient;

    // GET "support/chat": the whole chat without `after`, else only the messages after that id.
    QCoro::Task<SupportChatAnswer> chat(std::optional<qint64> after) const;
    // POST "support/chat/messages" with {"body", "after"}.
    QCoro::Task<SupportChatReply> send(QString text, qint64 after) const;
    // POST "support/chat/human" with {"after"}.
    QCoro::Task<SupportChatReply> askForPerson(qint64 after) const;
};
