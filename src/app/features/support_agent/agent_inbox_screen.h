// The support console's home: customer conversations in four tabs, refreshed every 20 s, each
// opening its conversation page; the menu signs the agent out.
#pragma once

#include "app/support/agent_records.h"
#include "app/widgets/keyed_rows.h"
#include "kit/async/clock.h"
#include "kit/async/newest.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QWidget>
#include <exception>
#include <optional>

class QButtonGroup;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace chat_parts {
class PageBody;
class TopBar;
}  // namespace chat_parts
namespace kit::ui {
class Chip;
class RefreshControl;
}  // namespace kit::ui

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
    const std::optional<AgentInboxAnswer>& lastAnswer() const { return lastAnswer_; }
    kit::ui::Chip* tabChip(int index) const;

private:
    QCoro::Task<> load();
    QCoro::Task<> pullToRefresh();
    void chooseTab(const QString& key);
    QCoro::Task<> open(qint64 id);
    QCoro::Task<> openMenu();
    void render();
    void updateRows();
    QWidget* conversationTile(const boost::json::object& data);

    kit::Container& container_;
    QString tab_;
    std::optional<AgentInboxAnswer> lastAnswer_;
    std::exception_ptr lastError_;
    kit::Newest loads_;  // the inbox's loads: the newest answer wins
    QString agentName_;
    int themeTurn_ = 0;  // in every row's data, so a theme change builds the tiles anew

    chat_parts::TopBar* topBar_;
    QToolButton* menuButton_;
    QButtonGroup* tabGroup_;
    QList<kit::ui::Chip*> chips_;
    chat_parts::PageBody* body_;
    QScrollArea* listArea_;
    kit::ui::RefreshControl* refresh_;
    QWidget* emptyView_;
    KeyedRows* rows_;

    kit::Timer poll_;
};
