// A hotel's front desk: today's arrivals and departures, the guests in the hotel and the rooms
// free tonight; a guest opens the reservation's folio.
#pragma once

#include "app/features/inventory/inventory_common.h"
#include "kit/container/container.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <boost/json/object.hpp>
#include <string_view>

// The front desk and the reservation page read the service's maps as they come.
namespace front_desk_screen {
// A number under key; 0 for anything else.
double numberOf(const boost::json::object& map, std::string_view key);
// A value under key as shown: a text as it is, a number as its digits, "" when absent or null.
QString textOf(const boost::json::object& map, std::string_view key);
// The objects of the list under key; none when it is absent or no list.
QList<const boost::json::object*> rowsOf(const boost::json::object& map, std::string_view key);
// count + " " + word, with "s" unless count is 1.
QString counted(const boost::json::object& map, std::string_view key, const QString& word);
// The first character of the trimmed name, upper-cased; "?" without one.
QString initialOf(const boost::json::object& guest);
// The amber of an amount still owed and the green of a settled one.
QColor owedColor();
QColor paidColor();
}  // namespace front_desk_screen

class KeyedRows;
class QLabel;

class FrontDeskScreen : public QWidget {
    Q_OBJECT
public:
    explicit FrontDeskScreen(kit::Container& container, QWidget* parent = nullptr);

    inventory_common::Loaded<boost::json::object>* loaded() const { return loaded_; }

private:
    struct Section {
        const char* key;
        QLabel* none;
        KeyedRows* rows;
    };

    QWidget* build(const boost::json::object& desk);
    QWidget* makeDesk();
    QWidget* guestRow(const boost::json::object& guest);
    QCoro::Task<> open(qint64 id);
    QCoro::Task<> pull(QPointer<QWidget> refresh);

    kit::Container& container_;
    inventory_common::Loaded<boost::json::object>* loaded_;
    QPointer<QWidget> view_;
    QList<QWidget*> stats_;
    QList<Section> sections_;
};
