// The hotel's and the kitchen's records as the pages show them. The service's maps are read
// leniently: a text as it is, a number as its digits (money::formatQuantity), a missing or odd
// value as empty text or 0, entries of a list that are no objects skipped. Nothing here fails.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <boost/json/object.hpp>
#include <optional>
#include <string_view>

namespace hospitality_records {
// A number under key; 0 for anything else.
double numberOf(const boost::json::object& map, std::string_view key);
// A value under key as shown: a text as it is, a number as its digits, "true"/"false", "" when
// absent, null or a list or map.
QString textOf(const boost::json::object& map, std::string_view key);
}  // namespace hospitality_records

// A guest on one of the front desk's lists.
struct DeskGuest {
    std::optional<qint64> id;  // the reservation a tap opens (an integer "id" only)
    QString key;               // "id" as shown, whatever its kind
    QString guestName;
    QString roomType;
    QString room;
    double nights = 0;
    double balance = 0;

    static DeskGuest fromJson(const boost::json::object& json);
    friend bool operator==(const DeskGuest&, const DeskGuest&) = default;
};

// GET "hotel/front-desk".
struct FrontDesk {
    QList<DeskGuest> arrivals;
    QList<DeskGuest> departures;
    QList<DeskGuest> inHouse;
    QString freeTonight;  // as shown, "" without one
    QString rooms;

    static FrontDesk fromJson(const boost::json::object& json);
    friend bool operator==(const FrontDesk&, const FrontDesk&) = default;
};

// One entry of a reservation's folio.
struct FolioEntry {
    QString kind;  // "payment" for money taken
    QString description;
    double amount = 0;
    friend bool operator==(const FolioEntry&, const FolioEntry&) = default;
};

// A room free tonight that a check-in may take (an integer "id" only).
struct FreeRoom {
    qint64 id = 0;
    QString number;
    QString housekeeping;  // "clean" when ready
    friend bool operator==(const FreeRoom&, const FreeRoom&) = default;
};

// The "reservation" of GET "hotel/reservations/<id>" and of its actions' answers.
struct Reservation {
    QString guestName;
    QString guestPhone;
    QString reference;
    QString status;
    QString statusLabel;
    QString roomType;
    QString room;
    QString checkIn;
    QString checkOut;
    double nights = 0;
    double adults = 0;
    double total = 0;
    double balance = 0;
    QList<FolioEntry> folio;
    QList<FreeRoom> freeRooms;

    static Reservation fromJson(const boost::json::object& json);
    friend bool operator==(const Reservation&, const Reservation&) = default;
};

// One line of a kitchen order.
struct KitchenItem {
    double quantity = 0;
    QString name;
    friend bool operator==(const KitchenItem&, const KitchenItem&) = default;
};

// One order of GET "restaurant/kitchen"'s "orders".
struct KitchenOrder {
    QString id;  // as shown, put into the path of its move
    QString reference;
    QString status;
    QString fulfilment;  // "table", "delivery", else a pick-up
    QString table;
    bool paid = false;   // "paid" is exactly true
    QString paymentMethod;
    QList<KitchenItem> items;
    QString notes;       // a text "notes" only
    QString customer;
    QString phone;

    static KitchenOrder fromJson(const boost::json::object& json);
    friend bool operator==(const KitchenOrder&, const KitchenOrder&) = default;
};
