// What the inventory page tests share: the page fixture of tests/support/gui (a signed-in client on
// the fake service with the permissions a case needs, the fake clock and a shown window whose
// content is an overlay host), and the records the pages read.
#pragma once

#include <QLineEdit>

#include "app/core/assets.h"
#include "app/core/theme.h"
#include "app/models/session.h"
#include "app/screens/scanner_screen.h"
#include "app/widgets/ui.h"
#include "app_fixture.h"
#include "app_look.h"
#include "await.h"
#include "kit/nav/navigator.h"
#include "kit/overlay/overlay_host.h"
#include "kit/ui/icons.h"
#include "page_fixture.h"
#include "snapshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <initializer_list>
#include <memory>

namespace inventory_ui_test {

inline void applyTheme(bool dark) { kit_test::applyAppTheme(dark); }

// GET "me" of a user with these permissions; active branch 2 of "Main" (1) and "Depot" (2).
inline boost::json::object meWith(std::initializer_list<const char*> permissions, const char* currency = "₦", qint64 branch = 2) {
    return kit_test::meWithPermissions(permissions, currency, branch);
}

// A stock line as the service sends it.
inline boost::json::object stockLine(qint64 id, const char* name, double quantity, const char* level = "in") {
    return {{"id", id}, {"product_id", id * 10}, {"name", name}, {"quantity", quantity}, {"level", level},
            {"selling_price", 1500.0}, {"unit", "pcs"}};
}

class InventoryUi : public kit_test::PageFixture {
public:
    explicit InventoryUi(boost::json::object me = meWith({"stock.view"})) : PageFixture(std::move(me)) {}

    using PageFixture::count;
    using PageFixture::waitForRequests;
    // GET requests to route so far.
    int count(const char* route) { return count("GET", QString::fromUtf8(route)); }
    bool waitForRequests(const char* route, int n) { return waitFor([&] { return count(route) >= n; }); }
};

using kit_test::scanCode;
using kit_test::visibleTexts;

}  // namespace inventory_ui_test
