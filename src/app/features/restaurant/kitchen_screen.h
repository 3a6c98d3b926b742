// The kitchen board of the active branch: food orders in three columns (new, cooking, ready),
// each moved to the next with one button; it refreshes itself every 20 seconds while open.
#pragma once

#include "app/hospitality/hospitality_records.h"
#include "app/screens/loaded.h"
#include "kit/async/clock.h"
#include "kit/container/container.h"
#include "kit/ui/keyed_column.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace kitchen_screen {
inline constexpr int kPollMs = 20000;

// One column of the board.
struct KitchenColumn {
    QString status;
    QString title;
    QString action;
    QString button;
};
const QList<KitchenColumn>& columns();
// The first line of an order's card: reference, place and payment state.
QString orderHeadline(const KitchenOrder& order);

// An order's card as it shows in its column.
struct OrderCard {
    QString id;  // the order's id, put into the path of its move
    QString reference;
    QString headline;
    QStringList items;  // quantity × name
    QString notes;      // empty: none
    QString contact;    // customer · phone
    QString button;     // the column's button text
    QString action;     // what the button sends

    const QString& key() const { return id; }
    bool operator==(const OrderCard&) const = default;
};
OrderCard cardOf(const KitchenOrder& order, const KitchenColumn& column);

class OrderCardView;
using OrderColumn = kit::ui::KeyedColumn<OrderCard, OrderCardView>;
}  // namespace kitchen_screen

class QLabel;
namespace kit::ui {
class Actions;
}

class KitchenScreen : public QWidget {
    Q_OBJECT
public:
    explicit KitchenScreen(kit::Container& container, QWidget* parent = nullptr);

    Loaded<QList<KitchenOrder>>* loaded() const { return loaded_; }
    const QString& selected() const { return selected_; }
    // The column buttons on show, in the order of the columns.
    QList<QPushButton*> segmentButtons() const;

private:
    QWidget* build(const QList<KitchenOrder>& orders);
    QWidget* makeBoard();
    kitchen_screen::OrderCardView* makeCard();
    QCoro::Task<> act(std::optional<kitchen_screen::OrderCard> card);
    QCoro::Task<> pull(QPointer<QWidget> refresh);

    kit::Container& container_;
    kit::ui::Actions* actions_;
    QString selected_ = QStringLiteral("pending");
    Loaded<QList<KitchenOrder>>* loaded_;
    QList<QPointer<QPushButton>> segments_;
    QPointer<QWidget> board_;
    kitchen_screen::OrderColumn* cards_ = nullptr;
    QLabel* empty_ = nullptr;
    kit::Timer poll_;
};
