// The business user's help chat: the assistant answers first, a person of the support team takes
// over on request. The service keeps the conversation; the page shows it and asks for new messages
// every 5 s while it is open. A message the service did not take stays below the conversation,
// marked "Not sent", with "Send again"; the input is left as the user has it.
#pragma once

#include "app/features/support/support_chat_records.h"
#include "kit/async/clock.h"
#include "kit/async/newest.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace chat_parts {
class ChatBubble;
class ChatList;
class PageBody;
class UnsentMessage;
class SendButton;
class TopBar;
}  // namespace chat_parts

namespace kit::ui {
class Actions;
class GrowingTextInput;
}  // namespace kit::ui

class SupportChatScreen : public QWidget {
    Q_OBJECT
public:
    explicit SupportChatScreen(kit::Container& container, QWidget* parent = nullptr);
    ~SupportChatScreen() override;

    bool isLoaded() const { return loaded_; }
    // A message or a request for a person is on its way.
    bool isSending() const;
    bool offersPerson() const { return offerPerson_; }
    bool suggestionsShown() const;
    const std::vector<SupportChatMessage>& messages() const { return messages_; }
    chat_parts::TopBar* topBar() const { return topBar_; }
    chat_parts::ChatList* messageList() const { return list_; }
    kit::ui::GrowingTextInput* input() const { return input_; }
    // The messages not sent, in the order they were written.
    QList<chat_parts::UnsentMessage*> unsent() const;

private:
    QCoro::Task<> load(bool initial);
    void apply(const SupportChatAnswer& answer, bool initial);
    qint64 lastId() const;
    bool withPerson() const;
    // fromInput: the input's text, which the input gives up as it goes; again: a message not sent
    // before, sent again.
    QCoro::Task<> send(QString text, bool fromInput, QPointer<chat_parts::UnsentMessage> again);
    void keepUnsent(const QString& text);
    QCoro::Task<> talkToPerson();
    chat_parts::ChatBubble* bubbleOf(const SupportChatMessage& message);
    QString agentLabel(const QString& name) const;
    void rebuildSuggestions();
    void render();
    void restyle();
    void openWhatsApp();

    kit::Container& container_;
    // The chat's answers in turn: a poll asked before a message or a request for a person was
    // taken is dropped.
    kit::Newest newest_;
    // Send, the suggestions and "Talk to a person": one at a time.
    kit::ui::Actions* actions_;

    std::vector<SupportChatMessage> messages_;
    QString welcome_;
    QStringList suggestions_;
    std::optional<QString> whatsapp_;
    std::optional<SupportChatConversation> conversation_;
    bool loaded_ = false;
    bool offerPerson_ = false;
    bool questionsShown_ = false;
    std::exception_ptr lastError_;
    QString platformName_;

    chat_parts::TopBar* topBar_;
    QToolButton* whatsappButton_;
    chat_parts::PageBody* body_;
    QWidget* chatPage_;
    chat_parts::ChatList* list_;
    chat_parts::ChatBubble* welcomeBubble_;
    std::vector<std::pair<QPointer<chat_parts::ChatBubble>, QString>> agentBubbles_;  // and the person's name
    QWidget* unsentBox_;
    QLabel* typing_;
    QWidget* suggestionBox_;
    QPushButton* questionsButton_;
    QPushButton* personButton_;
    kit::ui::GrowingTextInput* input_;
    chat_parts::SendButton* sendButton_;

    kit::Timer poll_;
};
