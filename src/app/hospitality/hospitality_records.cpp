/*
 * Turns the service's JSON maps into the hotel and kitchen records. Two readers, numberOf and
 * textOf, turn any value into a double or a display text and fall back to 0 or empty text instead
 * of failing. objectsOf picks the object entries of a list, and integerId reads an integer "id".
 * Each fromJson starts from a default struct and fills it field by field through these readers. A
 * malformed answer therefore gives empty texts, zeros and shorter lists, never an exception from
 * here.
 */
#include "app/hospitality/hospitality_records.h"

#include "app/core/money.h"

#include <boost/json.hpp>

namespace hospitality_records {

// Both integer kinds and doubles become a double; a number written as text, such as "3", gives 0
// like any other kind.
double numberOf(const boost::json::object& map, std::string_view key) {
    const auto* value = map.if_contains(key);
    if (!value) return 0;
    if (value->is_int64()) return double(value->as_int64());
    if (value->is_uint64()) return double(value->as_uint64());
    if (value->is_double()) return value->as_double();
    return 0;
}

QString textOf(const boost::json::object& map, std::string_view key) {
    const auto* value = map.if_contains(key);
    if (!value || value->is_null()) return {};
    if (value->is_string()) return QString::fromStdString(std::string(value->as_string()));
    // A JSON number goes through numberOf first, so integers and doubles are formatted the same
    // way by money::formatQuantity.
    if (value->is_number()) return money::formatQuantity(numberOf(map, key));
    if (value->is_bool()) return value->as_bool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

}  // namespace hospitality_records

namespace {

using hospitality_records::numberOf;
using hospitality_records::textOf;

// The objects of the list under key; none when it is absent or no list.
QList<const boost::json::object*> objectsOf(const boost::json::object& map, std::string_view key) {
    // The list holds pointers into map, so it must not outlive map; every caller here uses it
    // within the same fromJson call.
    QList<const boost::json::object*> rows;
    const auto* value = map.if_contains(key);
    if (!value || !value->is_array()) return rows;
    for (const auto& entry : value->as_array()) {
        if (entry.is_object()) rows.append(&entry.as_object());
    }
    return rows;
}

std::optional<qint64> integerId(const boost::json::object& map) {
    const auto* id = map.if_contains("id");
    // Only an int64-kind id counts; an id sent as text ("12") or as a fractional number gives
    // none.
    if (id && id->is_int64()) return id->as_int64();
    return std::nullopt;
}

QList<DeskGuest> guestsOf(const boost::json::object& desk, std::string_view key) {
    QList<DeskGuest> guests;
    for (const auto* guest : objectsOf(desk, key)) guests.append(DeskGuest::fromJson(*guest));
    return guests;
}

}  // namespace

DeskGuest DeskGuest::fromJson(const boost::json::object& json) {
    DeskGuest g;
    g.id = integerId(json);
    // key keeps "id" in its shown form whatever its kind, while id above holds it only as an
    // integer; an "id" of "A7" gives key "A7" and no id.
    g.key = textOf(json, "id");
    g.guestName = textOf(json, "guest_name");
    g.roomType = textOf(json, "room_type");
    g.room = textOf(json, "room");
    g.nights = numberOf(json, "nights");
    g.balance = numberOf(json, "balance");
    return g;
}

FrontDesk FrontDesk::fromJson(const boost::json::object& json) {
    FrontDesk d;
    d.arrivals = guestsOf(json, "arrivals");
    d.departures = guestsOf(json, "departures");
    d.inHouse = guestsOf(json, "in_house");
    d.freeTonight = textOf(json, "free_tonight");
    d.rooms = textOf(json, "rooms");
    return d;
}

Reservation Reservation::fromJson(const boost::json::object& json) {
    Reservation r;
    r.guestName = textOf(json, "guest_name");
    r.guestPhone = textOf(json, "guest_phone");
    r.reference = textOf(json, "reference");
    r.status = textOf(json, "status");
    r.statusLabel = textOf(json, "status_label");
    r.roomType = textOf(json, "room_type");
    r.room = textOf(json, "room");
    r.checkIn = textOf(json, "check_in");
    r.checkOut = textOf(json, "check_out");
    r.nights = numberOf(json, "nights");
    r.adults = numberOf(json, "adults");
    r.total = numberOf(json, "total");
    r.balance = numberOf(json, "balance");
    // Folio entries keep the list's order, and entries that are not objects are skipped by
    // objectsOf.
    for (const auto* entry : objectsOf(json, "folio"))
        r.folio.append({textOf(*entry, "kind"), textOf(*entry, "description"), numberOf(*entry, "amount")});
    for (const auto* room : objectsOf(json, "free_rooms")) {
        // FreeRoom's id cannot be empty, so a room without an integer "id" is left out of
        // freeRooms entirely.
        if (const std::optional<qint64> id = integerId(*room)) r.freeRooms.append({*id, textOf(*room, "number"), textOf(*room, "housekeeping")});
    }
    return r;
}

KitchenOrder KitchenOrder::fromJson(const boost::json::object& json) {
    KitchenOrder o;
    o.id = textOf(json, "id");
    o.reference = textOf(json, "reference");
    o.status = textOf(json, "status");
    o.fulfilment = textOf(json, "fulfilment");
    o.table = textOf(json, "table");
    const auto* paid = json.if_contains("paid");
    // Only a JSON true counts as paid; "true" as text or 1 gives false.
    o.paid = paid && paid->is_bool() && paid->as_bool();
    o.paymentMethod = textOf(json, "payment_method");
    for (const auto* item : objectsOf(json, "items")) o.items.append({numberOf(*item, "quantity"), textOf(*item, "name")});
    // Notes are read only when they are a string; otherwise textOf would turn a number or a bool
    // into text.
    if (const auto* notes = json.if_contains("notes"); notes && notes->is_string()) o.notes = textOf(json, "notes");
    o.customer = textOf(json, "customer");
    o.phone = textOf(json, "phone");
    return o;
}
