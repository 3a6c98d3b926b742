// What the screen walks of this folder share: answers of the fake service, and when a screen's
// first load has arrived.
#pragma once

#include "kit/ui/progress_ring.h"

#include <QWidget>
#include <boost/json.hpp>

namespace screen_records {

using Json = boost::json::object;
using Array = boost::json::array;

inline Json customerOptions() {
    return {{"groups", Array{{{"id", 3}, {"name", "Wholesale"}}}},
            {"accounts", Array{{{"id", 1}, {"name", "Till"}, {"type", "cash"}}, {{"id", 2}, {"name", "GTB"}, {"type", "bank"}}}}};
}

inline Json expenseOptions() {
    return {{"categories", Array{{{"id", 7}, {"name", "Fuel"}}}},
            {"accounts", Array{{{"id", 1}, {"name", "Till"}, {"type", "cash"}}, {{"id", 2}, {"name", "GTB"}, {"type", "bank"}}}}};
}

// Transfer 9 of one line, in the status given with the step that status offers.
inline Json transferJson(const char* status = "requested") {
    const bool sent = std::string_view(status) == "in_transit";
    Json line{{"id", 21}, {"name", "Cola 50cl"}, {"barcode", "6001"}, {"sku", "COL"}, {"unit", "pcs"}, {"requested", 5}};
    if (sent) line["sent"] = 5;
    const Json can{{"approve", std::string_view(status) == "requested"},
                   {"dispatch", std::string_view(status) == "approved"},
                   {"receive", sent}};
    return {{"id", 9},       {"reference", "TR-0009"}, {"status", status}, {"from", "Main"},
            {"to", "Depot"}, {"requested_by", "Ada"},  {"items_count", 1},  {"notes", ""},
            {"can", can},    {"lines", Array{line}}};
}

inline Json reservationJson() {
    return {{"reservation",
             {{"status", "confirmed"}, {"status_label", "Confirmed"}, {"reference", "BK-7"}, {"guest_name", "Ada Obi"},
              {"guest_phone", "0803"}, {"room_type", "Double"}, {"room", nullptr}, {"check_in", "2026-03-10"},
              {"check_out", "2026-03-12"}, {"nights", 2}, {"adults", 1}, {"total", 30000}, {"balance", 1500.5},
              {"folio", Array{{{"description", "Deposit"}, {"kind", "payment"}, {"amount", 5000}}}},
              {"free_rooms", Array{{{"id", 31}, {"number", "14"}, {"housekeeping", "clean"}}}}}}};
}

// No ring turns: the first load (and the pages it led to) has arrived.
inline bool nothingTurns(QWidget* window) {
    for (auto* ring : window->findChildren<kit::ui::ProgressRing*>())
        if (ring->isVisible() && ring->isIndeterminate()) return false;
    return true;
}

}  // namespace screen_records
