// The offline sales page: the sales that wait in the till's outbox, an upload on demand (also by
// pulling the list down), and, for a sale the service keeps refusing, sending it again or deleting
// it after a question. Everything it shows comes from the till's state.
#pragma once

#include "app/pos/till_store.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class KeyedRows;
struct PosState;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kit::ui {
class Actions;
class ProgressRing;
class RefreshControl;
}

class OutboxScreen : public QWidget {
    Q_OBJECT
public:
    explicit OutboxScreen(kit::Container& container, QWidget* parent = nullptr);

private:
    void render(const PosState& state);
    void restyle();
    QWidget* entryCard(const boost::json::object& data);
    // The entry of that UUID in the outbox shown now.
    std::optional<OutboxEntry> shownEntry(const QString& uuid) const;
    QCoro::Task<> upload();
    QCoro::Task<> pull();
    QCoro::Task<> retry(OutboxEntry entry);
    QCoro::Task<> askToDelete(OutboxEntry entry);

    kit::Container& container_;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> content_;
    QLabel* sentence_ = nullptr;
    QLabel* notice_ = nullptr;
    KeyedRows* cards_ = nullptr;
    kit::ui::ProgressRing* spinner_ = nullptr;
    OutboxList shown_ = std::make_shared<const std::vector<OutboxEntry>>();
    kit::ui::RefreshControl* refresh_ = nullptr;
    QPushButton* uploadButton_ = nullptr;
    kit::ui::Actions* entryActions_ = nullptr;
};
