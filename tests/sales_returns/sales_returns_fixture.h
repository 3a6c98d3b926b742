// What the sales and returns page tests share: the page fixture of tests/support/gui (a signed-in
// client on the fake service with the permissions a case needs, the fake clock and a shown window
// whose content is an overlay host), and the records as the service sends them.
#pragma once

#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/models/session.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "app_look.h"
#include "await.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/messages.h"
#include "kit/overlay/modal.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "page_fixture.h"
#include "snapshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <memory>

namespace sales_returns_test {

// The list tiles of that name that show under root, top to bottom.
inline QList<ActivityTile*> shownTiles(QWidget* root, const QString& name) {
    QList<ActivityTile*> tiles;
    for (auto* tile : root->findChildren<ActivityTile*>(name))
        if (tile->isVisibleTo(root)) tiles << tile;
    std::sort(tiles.begin(), tiles.end(), [root](QWidget* a, QWidget* b) { return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y(); });
    return tiles;
}

inline boost::json::object permitted(std::initializer_list<const char*> permissions) {
    return kit_test::meWithPermissions(permissions);
}

// A sale of the list as the service sends it.
inline boost::json::object saleRowJson(qint64 id, const char* receipt, double total) {
    return {{"id", id},       {"receipt_number", receipt}, {"sold_at", "2026-03-14T08:05:00"}, {"total", total},
            {"balance_due", 0}, {"status", "completed"},   {"status_label", "Paid"},             {"customer", "Chidi Okafor"},
            {"cashier", "Bola"}};
}

// A sale of the detail: one plain line and one with serials, two refund methods.
inline boost::json::object saleDetailJson(qint64 id = 41) {
    auto sale = saleRowJson(id, "INV-000041", 12500);
    sale["branch"] = "Depot";
    sale["customer_id"] = 9;
    sale["receipt"] = boost::json::object{{"uuid", "5b1e3c9a-0000-4000-8000-000000000041"},
                                          {"receipt_number", "INV-000041"},
                                          {"sold_at", "14 Mar 2026, 8:05 AM"},
                                          {"total", 12500},
                                          {"business", {{"name", "Ada Stores"}, {"currency", "₦"}}},
                                          {"customer", {{"name", "Chidi Okafor"}, {"phone", "+234 803 555 0101"}}}};
    sale["returnable"] = boost::json::array{
        {{"sale_item_id", 101}, {"name", "Rice 5kg"}, {"unit", "bag"}, {"quantity", 3}, {"returnable", 3}, {"unit_price", 2500}},
        {{"sale_item_id", 102}, {"name", "Phone X1"}, {"quantity", 2}, {"returnable", 2}, {"unit_price", 3750},
         {"serials", boost::json::array{"SN-1", "SN-2", "SN-3"}}},
    };
    sale["refund_methods"] = boost::json::array{{{"key", "cash"}, {"label", "Cash"}}, {{"key", "transfer"}, {"label", "Bank transfer"}}};
    sale["refund_accounts"] = boost::json::object{
        {"cash", boost::json::array{{{"id", 5}, {"name", "Till 1"}, {"type", "cash"}}, {{"id", 6}, {"name", "Safe"}, {"type", "cash"}}}},
        {"transfer", boost::json::array{{{"id", 8}, {"name", "GTB 0123"}, {"type", "bank"}}}},
    };
    sale["can"] = boost::json::object{{"void", true}, {"return", true}, {"receive_payment", true}};
    return sale;
}

// A return as the service sends it.
inline boost::json::object returnJson(qint64 id = 7, const char* status = "pending") {
    return {{"id", id},
            {"reference", "RET-0007"},
            {"status", status},
            {"total", 2500},
            {"reason", "Torn bag"},
            {"sale_id", 41},
            {"receipt_number", "INV-000041"},
            {"requested_by", "Bola"},
            {"created_at", "2026-03-14T09:00:00"},
            {"refund_method", "cash"},
            {"money_account", "Till 1"},
            {"restock", false},
            {"customer", "Chidi Okafor"},
            {"approved_by", "Ada"},
            {"can_approve", true},
            {"lines", boost::json::array{{{"name", "Rice 5kg"}, {"unit", "bag"}, {"quantity", 1}, {"total", 2500}},
                                         {{"name", "Phone X1"}, {"quantity", 2}, {"total", 7500}, {"serials", {"SN-1", "SN-2"}}}}}};
}

inline boost::json::object pageOf(boost::json::array items, bool hasMore = false) {
    return {{"items", std::move(items)}, {"has_more", hasMore}};
}

class SalesReturnsUi : public kit_test::PageFixture {
public:
    explicit SalesReturnsUi(boost::json::object me = permitted({"sales.view_all", "sales.return", "sales.void.approve"}))
        : PageFixture(std::move(me), {420, 800}) {}

    static void theme(bool dark) { setDark(dark); }
    // Types into the widget that has the focus now.
    static void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
};

// The visible label texts under root, in order.
inline QStringList shownTexts(QWidget* root) { return kit_test::visibleTexts(root); }

}  // namespace sales_returns_test
