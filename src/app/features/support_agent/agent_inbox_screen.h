// The support console's home: customer conversations in four tabs, refreshed every 20 s, each
// opening its conversation page; the menu signs the agent out.
#pragma once

#include "app/screens/loaded.h"
#include "app/support/agent_records.h"
#include "kit/async/clock.h"
#include "kit/container/container.h"
#include "kit/ui/keyed_column.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class QButtonGroup;
class QToolButton;
class QVBoxLayout;

namespace chat_parts {
class TopBar;
}  // namespace chat_parts
namespace kit::ui {
class Chip;
}  // namespace kit::ui

namespace agent_inbox_screen {
// One conversation's tile, as it shows.
struct InboxTile {
    qint64 id = 0;
    QString letter;  // in the avatar
    QString title;   // who, and the business
    bool unread = false;
    QString preview;
    QString facts;   // reference · status · channel (· assignee)
    QString badge;   // the unread count; empty without one
    bool first = false;  // no divider above it

    qint64 key() const { return id; }
    bool operator==(const InboxTile&) const = default;
};
InboxTile tileOf(const AgentInboxRow& row, bool first);

class InboxTileView;
using TileColumn = kit::ui::KeyedColumn<InboxTile, InboxTileView>;
}  // namespace agent_inbox_screen

class AgentInboxScreen : public QWidget {
    Q_OBJECT
public:
    explicit AgentInboxScreen(kit::Container& container, QWidget* parent = nullptr);
    ~AgentInboxScreen() override;

    struct Tab {
        QString key;
        QString label;
    };
    // In the order shown.
    static const QList<Tab>& tabs();

    QString tab() const { return tab_; }
    // The answer on show for the current tab; none until it came.
    const std::optional<AgentInboxAnswer>& lastAnswer() const { return loaded_->value(); }
    kit::ui::Chip* tabChip(int index) const;

private:
    void makeTab();
    QWidget* build(const AgentInboxAnswer& answer);
    QCoro::Task<> pullToRefresh(QPointer<QWidget> refresh);
    void chooseTab(const QString& key);
    QCoro::Task<> open(qint64 id);
    QCoro::Task<> openMenu();
    void renderChips();

    kit::Container& container_;
    QString tab_;
    QString agentName_;

    chat_parts::TopBar* topBar_;
    QToolButton* menuButton_;
    QButtonGroup* tabGroup_;
    QList<kit::ui::Chip*> chips_;
    QVBoxLayout* layout_;
    // The current tab's loads and its list: a tab chosen starts both again, so nothing of the
    // tab before shows under its chip (its late answers go with them).
    Loaded<AgentInboxAnswer>* loaded_ = nullptr;
    agent_inbox_screen::TileColumn* tiles_ = nullptr;
    QWidget* emptyView_ = nullptr;

    kit::Timer poll_;
};
