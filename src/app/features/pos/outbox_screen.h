// The offline sales page: the sales that wait in the till's outbox, an upload on demand (also by
// pulling the list down), and, for a sale the service keeps refusing, sending it again or deleting
// it after a question. Sales sold for another service or business wait apart, under "Waiting for"
// that service. Everything it shows comes from the till's state.
#pragma once

#include "app/pos/till_store.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

struct PosState;
class QLabel;
class QPushButton;

namespace kit::ui {
class Actions;
class ProgressRing;
class RefreshControl;
template <typename Row, typename Widget>
class KeyedColumn;
}

namespace outbox_screen {

// One card as the page shows it: what the entry says, already formatted.
struct CardRow {
    QString uuid;
    QString group;  // above the first card of a service's sales that wait apart; empty otherwise
    QString reference;
    QString queued;
    QString total;
    std::optional<QString> error;
    bool refused = false;

    QString key() const { return uuid; }
    bool operator==(const CardRow&) const = default;
};

class Card;

}  // namespace outbox_screen

class OutboxScreen : public QWidget {
    Q_OBJECT
public:
    explicit OutboxScreen(kit::Container& container, QWidget* parent = nullptr);

private:
    void render(const PosState& state);
    void restyle();
    // The entry of that UUID in the outbox shown now.
    std::optional<OutboxEntry> shownEntry(const QString& uuid) const;
    void act(const QWidget* inCard, const QString& action);
    QCoro::Task<> upload();
    QCoro::Task<> pull();
    QCoro::Task<> retry(OutboxEntry entry);
    QCoro::Task<> askToDelete(OutboxEntry entry);

    kit::Container& container_;
    QLabel* sentence_ = nullptr;
    QLabel* notice_ = nullptr;
    kit::ui::KeyedColumn<outbox_screen::CardRow, outbox_screen::Card>* cards_ = nullptr;
    kit::ui::ProgressRing* spinner_ = nullptr;
    OutboxList shown_ = std::make_shared<const std::vector<OutboxEntry>>();
    kit::ui::RefreshControl* refresh_ = nullptr;
    QPushButton* uploadButton_ = nullptr;
    kit::ui::Actions* entryActions_ = nullptr;
};
