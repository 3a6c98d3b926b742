// The business user's help chat: the assistant answers first, a person of the support team takes
// over on request. The service keeps the conversation; the page shows it and asks for new messages
// every 5 s while it is open. A message the service did not take stays below the conversation,
// marked "Not sent", with "Send again"; the input is left as the user has it.
#pragma once

#include "app/screens/loaded.h"
#include "app/support/support_chat_client.h"
#include "app/widgets/chat_parts.h"
#include "kit/async/clock.h"
#include "kit/async/outcome.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace kit::ui {
class Actions;
class GrowingTextInput;
}  // namespace kit::ui

class SupportChatScreen : public QWidget {
    Q_OBJECT
public:
    explicit SupportChatScreen(kit::Container& container, QWidget* parent = nullptr);
    ~SupportChatScreen() override;

    bool isLoaded() const { return loaded_->value().has_value(); }
    // A message or a request for a person is on its way.
    bool isSending() const;
    bool offersPerson() const { return offerPerson_; }
    bool suggestionsShown() const;
    const std::vector<SupportChatMessage>& messages() const { return messages_; }
    chat_parts::TopBar* topBar() const { return topBar_; }
    // The welcome, the messages and those not sent, in the order shown.
    chat_parts::ChatColumn* messageList() const { return list_; }
    kit::ui::GrowingTextInput* input() const { return input_; }
    // The messages not sent, in the order they were written.
    const std::vector<chat_parts::ChatRow>& unsent() const { return unsent_; }

private:
    QWidget* apply(const SupportChatAnswer& answer);
    qint64 lastId() const;
    bool withPerson() const;
    // fromInput: the input's text, which the input gives up as it goes; again: the row of a message
    // not sent before, sent again.
    QCoro::Task<> send(QString text, bool fromInput, std::optional<QString> again);
    // What the service made of a message or a request for a person: a refusal, or an answer that
    // does not read, is said; true when it was taken (its answer then shows).
    bool taken(const kit::Outcome<SupportChatReply>& reply, const QString& unreadable);
    void markUnsent(const QString& id, chat_parts::ChatRow::Mark mark);
    QCoro::Task<> talkToPerson();
    chat_parts::ChatRow rowOf(const SupportChatMessage& message) const;
    void showRows();
    void rebuildSuggestions();
    void render();
    void restyle();
    void openWhatsApp();

    kit::Container& container_;
    // Send, the suggestions, "Send again" and "Talk to a person": one at a time.
    kit::ui::Actions* actions_;
    // The chat's loads: what shows before the first answer, and the newest answer wins (a poll
    // asked before a message or a request for a person was taken is dropped).
    Loaded<SupportChatAnswer>* loaded_;

    std::vector<SupportChatMessage> messages_;
    QSet<qint64> held_;  // their ids
    std::vector<chat_parts::ChatRow> unsent_;
    int unsentMade_ = 0;  // names each message not sent
    // Set by the first answer, with the suggestions and the WhatsApp link.
    std::optional<QString> welcome_;
    QStringList suggestions_;
    std::optional<QString> whatsapp_;
    std::optional<SupportChatConversation> conversation_;
    bool offerPerson_ = false;
    bool questionsShown_ = false;
    QString platformName_;

    chat_parts::TopBar* topBar_;
    QToolButton* whatsappButton_;
    QWidget* chatPage_;
    chat_parts::ChatColumn* list_;
    QLabel* typing_;
    QWidget* suggestionBox_;
    QPushButton* questionsButton_;
    QPushButton* personButton_;
    kit::ui::GrowingTextInput* input_;
    chat_parts::SendButton* sendButton_;

    kit::Timer poll_;
};
