// A hotel's front desk: today's arrivals and departures, the guests in the hotel and the rooms
// free tonight; a guest opens the reservation's folio.
#pragma once

#include "app/hospitality/hospitality_records.h"
#include "app/screens/loaded.h"
#include "kit/container/container.h"
#include "kit/ui/keyed_column.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

namespace front_desk_screen {
// count + " " + word, with "s" unless count is 1.
QString counted(double count, const QString& word);
// The first character of the trimmed name, upper-cased; "?" without one.
QString initialOf(const QString& guestName);
// The amber of an amount still owed and the green of a settled one.
QColor owedColor();
QColor paidColor();

// One row of the desk's list: a section's heading, the sentence of a section without guests, or
// a guest, as it shows.
struct DeskRow {
    enum class Kind { Heading, Nobody, Guest };
    Kind kind = Kind::Guest;
    QString id;         // the section's key, and for a guest the reservation's id
    QString text;       // the heading, the sentence, or the guest's name
    QString initial;    // in the guest's avatar
    QString facts;      // room type, room and nights
    QString balance;    // what the guest owes, or "Paid"
    bool owes = false;
    std::optional<qint64> reservation;  // what a tap opens

    const QString& key() const { return id; }
    bool operator==(const DeskRow&) const = default;
};

class DeskRowView;
using DeskColumn = kit::ui::KeyedColumn<DeskRow, DeskRowView>;
}  // namespace front_desk_screen

class QLabel;

class FrontDeskScreen : public QWidget {
    Q_OBJECT
public:
    explicit FrontDeskScreen(kit::Container& container, QWidget* parent = nullptr);

    Loaded<FrontDesk>* loaded() const { return loaded_; }

private:
    QWidget* build(const FrontDesk& desk);
    void makeDesk();
    front_desk_screen::DeskRowView* makeRow();
    QCoro::Task<> open(qint64 id);
    QCoro::Task<> pull(QPointer<QWidget> refresh);

    kit::Container& container_;
    Loaded<FrontDesk>* loaded_;
    front_desk_screen::DeskColumn* rows_ = nullptr;
    QList<QWidget*> stats_;
};
