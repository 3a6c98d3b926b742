// One customer conversation in the support console: its messages, refreshed every 5 s, the
// actions on it (take it, queue it, resolve, close, reopen, stop or resume the assistant) and a
// composer for replies and internal notes.
#pragma once

#include "app/screens/loaded.h"
#include "app/support/agent_client.h"
#include "app/support/agent_records.h"
#include "app/widgets/chat_parts.h"
#include "kit/async/clock.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QWidget>
#include <QSet>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kit::ui {
class Actions;
class Chip;
class ElidedLabel;
class GrowingTextInput;
class TapCard;
}  // namespace kit::ui

class AgentConversationScreen : public QWidget {
    Q_OBJECT
public:
    AgentConversationScreen(kit::Container& container, qint64 id, QWidget* parent = nullptr);
    ~AgentConversationScreen() override;

    // An entry of the menu and what it sends.
    struct Action {
        QString text;
        AgentStep step;
        QString done;
    };
    // The entries the conversation offers now, in the menu's order.
    static QList<Action> actionsFor(const AgentConversation& conversation);

    qint64 id() const { return id_; }
    // Send or a menu action runs (from its press until its answer shows).
    bool isBusy() const;
    bool noteMode() const { return noteMode_; }
    const std::optional<AgentConversation>& conversation() const { return conversation_; }
    const std::vector<AgentMessage>& messages() const { return messages_; }
    chat_parts::TopBar* topBar() const { return topBar_; }
    // The messages in the order shown.
    chat_parts::ChatColumn* messageList() const { return list_; }
    kit::ui::GrowingTextInput* composer() const { return composer_; }
    chat_parts::SendButton* sendButton() const { return sendButton_; }
    QToolButton* menuButton() const { return menuButton_; }
    // The summary line of the details row, and whether its lines are open.
    QString detailsSummary() const;
    bool detailsExpanded() const;

private:
    qint64 lastId() const;
    QWidget* apply(const AgentConversationAnswer& answer);
    QCoro::Task<bool> act(AgentStep step, std::optional<QString> done);
    QCoro::Task<> send();
    QCoro::Task<> openMenu();
    void render();
    void renderDetails();
    void restyleDetails();
    void toggleDetails();
    void setNoteMode(bool note);

    kit::Container& container_;
    const qint64 id_;
    // The reply and the menu's actions: one at a time.
    kit::ui::Actions* actions_;
    // The conversation's loads: what shows before the first answer, and the newest answer wins (a
    // poll asked before an action the service took is dropped).
    Loaded<AgentConversationAnswer>* loaded_;
    std::vector<AgentMessage> messages_;
    std::vector<chat_parts::ChatRow> rows_;  // theirs, as shown
    QSet<qint64> held_;  // their ids
    std::optional<AgentConversation> conversation_;
    std::optional<QList<ConversationDetail>> shownDetails_;
    bool noteMode_ = false;

    chat_parts::TopBar* topBar_;
    QToolButton* menuButton_;
    QWidget* chatPage_;
    QWidget* details_;
    kit::ui::TapCard* detailsHeader_;
    kit::ui::ElidedLabel* detailsSummary_;
    QLabel* detailsChevron_;
    QWidget* detailLines_;
    QVBoxLayout* detailLinesLayout_;
    chat_parts::ChatColumn* list_;
    kit::ui::Chip* replyChip_;
    kit::ui::Chip* noteChip_;
    kit::ui::GrowingTextInput* composer_;
    chat_parts::SendButton* sendButton_;

    kit::Timer poll_;
};
