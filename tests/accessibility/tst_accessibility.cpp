// Every screen that the page tests open, walked through the accessibility tree as assistive
// technology walks it, once its first load has arrived (and, for some, with a dialog or a sheet
// opened from it): no control that takes input goes without a name, and nothing lies in the tree
// under a page, a question or a gate that covers it.
#include "accessible_tree.h"
#include "app/business/models.h"
#include "app/core/app_lock.h"
#include "app/features/account/about_screen.h"
#include "app/features/account/profile_screen.h"
#include "app/features/account/reports_screen.h"
#include "app/features/auth/gate_screens.h"
#include "app/features/auth/login_screen.h"
#include "app/features/auth/pin_setup_screen.h"
#include "app/features/business/customer_detail_screen.h"
#include "app/features/business/customer_form_screen.h"
#include "app/features/business/customers_screen.h"
#include "app/features/business/expense_detail_screen.h"
#include "app/features/business/expense_form_screen.h"
#include "app/features/business/expenses_screen.h"
#include "app/features/business/payment_form_screen.h"
#include "app/features/business/return_detail_screen.h"
#include "app/features/business/returns_screen.h"
#include "app/features/business/sale_detail_screen.h"
#include "app/features/business/sales_screen.h"
#include "app/features/dashboard/dashboard_screen.h"
#include "app/features/home/more_screen.h"
#include "app/features/home/notifications_screen.h"
#include "app/features/hotel/front_desk_screen.h"
#include "app/features/hotel/reservation_screen.h"
#include "app/features/inventory/adjustments_screen.h"
#include "app/features/inventory/approvals_screen.h"
#include "app/features/inventory/inventory_screen.h"
#include "app/features/inventory/product_form_screen.h"
#include "app/features/inventory/stock_count_screen.h"
#include "app/features/inventory/stock_detail_screen.h"
#include "app/features/inventory/transfer_detail_screen.h"
#include "app/features/pos/outbox_screen.h"
#include "app/features/pos/pay_screen.h"
#include "app/features/pos/pos_screen.h"
#include "app/features/pos/printer_screen.h"
#include "app/features/pos/receipt_screen.h"
#include "app/features/pos/register_screen.h"
#include "app/features/restaurant/kitchen_screen.h"
#include "app/features/support/support_chat_screen.h"
#include "app/features/support_agent/agent_inbox_screen.h"
#include "app/features/support_agent/agent_login_screen.h"
#include "app/screens/scanner_screen.h"
#include "app/widgets/pdf_share_dialog.h"
#include "app_look.h"
#include "kit/ui/accessibility.h"
#include "kit/ui/progress_ring.h"
#include "pos_pay/pos_pay_fixture.h"
#include "product_form/product_form_fixture.h"
#include "sales_returns/sales_returns_fixture.h"
#include "screen_records.h"
#include "shell/shell_fixture.h"
#include "support_ui/support_ui_fixture.h"
#include "test_registry.h"

#include <QComboBox>
#include <QFileDialog>
#include <QMap>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>

// Each slot with a _data twin runs once per row that twin adds, and gets the row's value through
// QFETCH. initTestCase runs before all of them and cleanupTestCase after.
class PageTreeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void backOfficePage_data();
    void backOfficePage();
    void tillPage_data();
    void tillPage();
    void gatesAndSignIn_data();
    void gatesAndSignIn();
    void supportConsole_data();
    void supportConsole();
    void homeTabs_data();
    void homeTabs();
    void shareDialog();
};

namespace {

using namespace screen_records;

using Json = boost::json::object;
using Array = boost::json::array;
using kit_test::Answer;

// A screen of the signed-in client: the permissions of the session, the service's answers to its
// first load, the page, and optionally a control to press once loaded (which opens a question).
struct PageCase {
    // Permission keys that replace the signed-in user's whole permission list. An empty list
    // leaves the user with none.
    QList<const char*> permissions;
    // Called only when set, and before the page is made, so the page's first requests find their
    // answers. Cases such as profile, about and the two forms built from local data leave it
    // empty.
    std::function<void(kit_test::FakeService&)> answers;
    // Builds the page from the fixture's container. It is called once per run, after the answers
    // are registered.
    std::function<QWidget*(kit::Container&)> make;
    // Accessible name of a control to press once loading has finished. When it is empty there is
    // no press; otherwise the run also expects ui.top() to be non-null afterwards.
    QString press;
};

// One list page in the shape the service sends: the given items, has_more false, page 1. For
// example, pageOf({}) is an empty first and last page.
Json pageOf(Array items) { return {{"items", std::move(items)}, {"has_more", false}, {"page", 1}}; }

// Customer 9, answered under "customer" for customers/9. It has one open sale, one recent sale and
// one payment, so each list on the detail page has a row.
Json customerJson() {
    return {{"id", 9},           {"name", "Ada Obi"},    {"phone", "+234 803 555 0101"}, {"email", "ada@example.com"},
            {"address", "Marina"}, {"credit_limit", 50000}, {"notes", "Pays on Fridays"},    {"is_active", true},
            {"loyalty_points", 120}, {"balance", 1500},    {"store_credit", 250},
            {"stats", {{"orders", 14}, {"lifetime_value", 1250000}, {"average_basket", 89285.71}, {"last_purchase", "2024-03-05T10:00:00"}}},
            {"open_sales", Array{{{"id", 71}, {"receipt_number", "R-71"}, {"sold_at", "2024-03-01T09:00:00"}, {"due_date", "2024-03-15"},
                                  {"total", 2000}, {"balance_due", 1500}}}},
            {"recent_sales", Array{{{"id", 72}, {"receipt_number", "R-72"}, {"status_label", "Paid"}, {"total", 300}}}},
            {"payments", Array{{{"id", 1}, {"reference", "PAY-1"}, {"amount", 500}, {"method", "Cash"}, {"paid_on", "2024-03-02"}}}}};
}

// Expense 5 serves both as the one row of the expenses list and, wrapped under "expense", as the
// expenses/5 answer. Its can.void is true.
Json expenseJson() {
    return {{"id", 5},           {"reference", "EXP-5"},  {"expense_date", "2024-02-03"}, {"amount", 1500},
            {"payee", "Total"},  {"category", "Fuel"},    {"description", "Diesel"},      {"payment_method", "cash"},
            {"status", "posted"}, {"can", {{"void", true}}}};
}

// Adjustment 4 is pending with can_approve true. Its one line takes two units out: quantity -2,
// value -500.0.
Json adjustmentJson() {
    return {{"id", 4},          {"reference", "ADJ-4"},  {"reason", "Damaged"},  {"status", "pending"},
            {"branch", "Depot"}, {"requested_by", "Ben"}, {"notes", "Dropped"},   {"can_approve", true},
            {"lines", Array{{{"name", "Cola 50cl"}, {"sku", "COL"}, {"unit", "pcs"}, {"quantity", -2}, {"value", -500.0}}}}};
}

// A list page that also carries the two adjustment reasons, damaged and found. Called with no
// items, it still gives an empty page with the reasons.
Json reasonsPage(Array items = {}) {
    Json page = pageOf(std::move(items));
    page["reasons"] = Array{{{"key", "damaged"}, {"label", "Damaged"}}, {{"key", "found"}, {"label", "Found"}}};
    return page;
}

// Stock take 5 has two lines. Rice has counted 4 of 4 and Cola has no counted key, which matches
// counted_count 1 of items_count 2.
Json takeJson() {
    const Array lines{{{"id", 11}, {"name", "Cola 50cl"}, {"barcode", "6001"}, {"sku", "COL"}, {"unit", "pcs"}, {"expected", 10}},
                      {{"id", 12}, {"name", "Rice 5kg"}, {"sku", "RICE"}, {"unit", "bag"}, {"expected", 4}, {"counted", 4}}};
    return {{"id", 5},          {"reference", "ST-0005"}, {"status", "counting"}, {"branch", "Depot"},
            {"category", "Drinks"}, {"items_count", 2},   {"counted_count", 1},    {"created_at", "2026-03-10T14:05:00Z"},
            {"lines", lines}};
}

// Stock item 7 has one extra unit (a Box of 12 at 1200.0) and two branches, one holding a
// fractional 30.5. It is answered for inventory/stock/7 as is, without the outer key the other
// detail answers use.
Json stockDetailJson() {
    const Json item{{"id", 7},        {"product_id", 70},   {"name", "Cola 50cl"}, {"sku", "COL-50"},   {"barcode", "6001"},
                    {"unit", "pcs"},  {"level", "low"},     {"quantity", 14},      {"reorder_level", 20}, {"selling_price", 250.0},
                    {"cost_price", 180}, {"category", "Drinks"},
                    {"units", Array{{{"name", "Box"}, {"factor", 12}, {"price", 1200.0}}}}};
    return {{"item", item},
            {"branches", Array{{{"id", 1}, {"name", "Main"}, {"quantity", 14}}, {{"id", 2}, {"name", "Depot"}, {"quantity", 30.5}}}},
            {"movements", Array{{{"type", "Sale"}, {"quantity", -2}, {"balance_after", 14}, {"branch", "Main"}, {"user", "Ada"},
                                 {"at", "2026-03-10T14:05:00Z"}}}},
            {"can", {{"adjust", true}, {"edit", true}}}};
}

// An executive-level dashboard for the today period. It has one top product, one approval count of
// 3 and one low-stock item at quantity 0. It is shared by the dashboard case and homeTabs.
Json dashboardJson() {
    const Json headline{{"net_sales", 125000.5}, {"orders", 42},    {"average", 2976.2},  {"discounts", 1500},
                        {"returns", 2500},       {"change_sales", 12}, {"change_orders", 0}, {"previous_label", "yesterday"}};
    return {{"level", "executive"},
            {"period", "today"},
            {"periods", {{"today", "Today"}, {"week", "This week"}}},
            {"overview",
             {{"label", "Today"},
              {"headline", headline},
              {"trend", {{"labels", Array{}}, {"sales", Array{1000, 2000, 1500}}}},
              {"top_products", Array{{{"name", "Rice 5kg"}, {"qty", 12.5}, {"sales", 45000}}}},
              {"approvals", Array{{{"label", "voids waiting"}, {"count", 3}, {"icon", "x-circle"}}}}}},
            {"inventory", {{"low", Array{{{"name", "Sugar"}, {"quantity", 0}, {"unit", "pcs"}}}}}}};
}

// One report group, Sales, holding the sales-summary report.
Json reportsJson() {
    return {{"groups", Array{{{"name", "Sales"}, {"reports", Array{{{"key", "sales-summary"}, {"title", "Sales summary"},
                                                                    {"description", "Totals by day"}}}}}}}};
}

// One unread notification whose url points at stock item 7. The unread count of 1 matches it.
Json notificationsJson() {
    return {{"items", Array{{{"id", 1}, {"title", "Low stock"}, {"message", "Tap to see it."}, {"level", "info"}, {"read", false},
                             {"created_at", "2026-03-14T09:30:00"}, {"url", "/inventory/stock/7"}}}},
            {"has_more", false},
            {"unread", 1}};
}

// Built once on the first call and shared by backOfficePage_data and backOfficePage. The map's
// keys are the row names, so rows run in the keys' sorted order, and a repeated name would keep
// only one case.
const QMap<QString, PageCase>& pageCases() {
    static const QMap<QString, PageCase> cases{
        {QStringLiteral("more menu"),
         {{"pos.access", "registers.use", "stock.view", "customers.view"}, {}, [](kit::Container& c) { return new MoreScreen(c); }, {}}},
        {QStringLiteral("more menu: sign-out question"),
         {{}, {}, [](kit::Container& c) { return new MoreScreen(c); }, QStringLiteral("Sign out")}},
        {QStringLiteral("more menu: business sheet"),
         {{"settings.manage"}, {}, [](kit::Container& c) { return new MoreScreen(c); }, QStringLiteral("Corner Shop, Depot")}},
        {QStringLiteral("notifications"),
         {{},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("notifications"), Answer::json(200, notificationsJson())); },
          [](kit::Container& c) { return new NotificationsScreen(c); },
          {}}},
        {QStringLiteral("profile"), {{}, {}, [](kit::Container& c) { return new ProfileScreen(c); }, {}}},
        {QStringLiteral("about"), {{}, {}, [](kit::Container& c) { return new AboutScreen(c); }, {}}},
        {QStringLiteral("dashboard"),
         {{"pos.access", "stock.view", "dashboard.executive"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("dashboard"), Answer::json(200, dashboardJson())); },
          [](kit::Container& c) { return new DashboardScreen(c); },
          {}}},
        {QStringLiteral("reports"),
         {{"reports.sales"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("reports"), Answer::json(200, reportsJson())); },
          [](kit::Container& c) { return new ReportsScreen(c); },
          {}}},
        {QStringLiteral("customers"),
         {{"customers.view", "customers.manage"},
          [](kit_test::FakeService& s) {
              // One customer row, id 9, the same id the detail and payment cases use.
              s.on("GET", QStringLiteral("customers"),
                   Answer::json(200, pageOf({{{"id", 9}, {"name", "Ada Obi"}, {"phone", "0803"}, {"owed", 1500}, {"loyalty_points", 3}}})));
          },
          [](kit::Container& c) { return new CustomersScreen(c); },
          {}}},
        {QStringLiteral("customer detail"),
         {{"customers.view", "customers.manage", "customer_payments.manage"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("customers/9"), Answer::json(200, {{"customer", customerJson()}})); },
          [](kit::Container& c) { return new CustomerDetailScreen(c, 9); },
          {}}},
        {QStringLiteral("customer form"),
         {{"customers.manage"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("customers/options"), Answer::json(200, customerOptions())); },
          [](kit::Container& c) { return new CustomerFormScreen(c); },
          {}}},
        {QStringLiteral("payment form"),
         {{"customer_payments.manage"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("customers/options"), Answer::json(200, customerOptions())); },
          [](kit::Container& c) { return new PaymentFormScreen(c, 9, QStringLiteral("Ada Obi"), 1500); },
          {}}},
        {QStringLiteral("expenses"),
         {{"expenses.view", "expenses.manage"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("expenses"), Answer::json(200, pageOf({expenseJson()}))); },
          [](kit::Container& c) { return new ExpensesScreen(c); },
          {}}},
        {QStringLiteral("expense detail"),
         {{"expenses.view", "expenses.manage"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("expenses/5"), Answer::json(200, {{"expense", expenseJson()}})); },
          [](kit::Container& c) { return new ExpenseDetailScreen(c, 5); },
          {}}},
        {QStringLiteral("expense form"),
         {{"expenses.manage"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("expenses/options"), Answer::json(200, expenseOptions())); },
          [](kit::Container& c) { return new ExpenseFormScreen(c); },
          {}}},
        {QStringLiteral("sales history"),
         {{"sales.view_all", "sales.return"},
          [](kit_test::FakeService& s) {
              // The row comes from the sales-returns fixture as sale 41, the same id both sale
              // detail cases load from sales/41.
              s.on("GET", QStringLiteral("sales"), Answer::json(200, pageOf({sales_returns_test::saleRowJson(41, "INV-000041", 12500)})));
          },
          [](kit::Container& c) { return new SalesScreen(c, QString()); },
          {}}},
        {QStringLiteral("sale detail"),
         {{"sales.view_all", "sales.return", "sales.void.approve"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("sales/41"), Answer::json(200, {{"sale", sales_returns_test::saleDetailJson()}})); },
          [](kit::Container& c) { return new SaleDetailScreen(c, 41); },
          {}}},
        {QStringLiteral("sale detail: its menu"),
         {{"sales.view_all", "sales.return", "sales.void.approve"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("sales/41"), Answer::json(200, {{"sale", sales_returns_test::saleDetailJson()}})); },
          [](kit::Container& c) { return new SaleDetailScreen(c, 41); },
          QStringLiteral("More")}},
        {QStringLiteral("returns"),
         {{"sales.return", "sales.return.approve"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("returns"), Answer::json(200, pageOf({sales_returns_test::returnJson()}))); },
          [](kit::Container& c) { return new ReturnsScreen(c); },
          {}}},
        {QStringLiteral("return detail"),
         {{"sales.return", "sales.return.approve"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("returns/7"), Answer::json(200, {{"return", sales_returns_test::returnJson()}})); },
          [](kit::Container& c) { return new ReturnDetailScreen(c, 7); },
          {}}},
        {QStringLiteral("return form"),
         {{"sales.return"},
          {},
          [](kit::Container& c) { return new ReturnFormScreen(c, SaleDetail::fromJson(sales_returns_test::saleDetailJson())); },
          {}}},
        {QStringLiteral("stock"),
         {{"stock.view", "stock.adjust", "products.create"},
          [](kit_test::FakeService& s) {
              // One stock row, item 7, the same id the stock detail case loads.
              Json page = pageOf({{{"id", 7}, {"product_id", 70}, {"name", "Cola 50cl"}, {"quantity", 14}, {"level", "in"},
                                   {"selling_price", 250.0}, {"unit", "pcs"}}});
              // The category list travels in the same answer as the items, so it is added to the
              // built page before registering.
              page["categories"] = Array{{{"id", 1}, {"name", "Drinks"}}};
              s.on("GET", QStringLiteral("inventory/stock"), Answer::json(200, page));
          },
          [](kit::Container& c) { return new InventoryScreen(c); },
          {}}},
        {QStringLiteral("stock detail"),
         {{"stock.view", "stock.adjust", "products.update"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("inventory/stock/7"), Answer::json(200, stockDetailJson())); },
          [](kit::Container& c) { return new StockDetailScreen(c, 7); },
          {}}},
        {QStringLiteral("product form"),
         {{"products.create"},
          [](kit_test::FakeService& s) {
              // The form's options come from the product-form fixture, so this case and that
              // fixture's tests read the same answer.
              s.on("GET", QStringLiteral("inventory/products/options"), Answer::json(200, product_form_test::formOptions()));
          },
          [](kit::Container& c) { return new ProductFormScreen(c); },
          {}}},
        {QStringLiteral("stock takes"),
         {{"stock.take"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("inventory/stock-takes"), Answer::json(200, pageOf({takeJson()}))); },
          [](kit::Container& c) { return new StockTakesScreen(c); },
          {}}},
        {QStringLiteral("stock count"),
         {{"stock.take"},
          [](kit_test::FakeService& s) {
              // The count page loads the same take 5 that the stock takes list shows, wrapped
              // under "stock_take".
              s.on("GET", QStringLiteral("inventory/stock-takes/5"), Answer::json(200, {{"stock_take", takeJson()}}));
          },
          [](kit::Container& c) { return new StockCountScreen(c, 5); },
          {}}},
        {QStringLiteral("transfers"),
         {{"stock.transfer", "stock.transfer.approve"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("inventory/transfers"), Answer::json(200, pageOf({transferJson()}))); },
          [](kit::Container& c) { return new TransfersScreen(c); },
          {}}},
        {QStringLiteral("transfer detail"),
         {{"stock.transfer", "stock.transfer.approve"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("inventory/transfers/9"), Answer::json(200, {{"transfer", transferJson()}})); },
          [](kit::Container& c) { return new TransferDetailScreen(c, 9); },
          {}}},
        {QStringLiteral("adjustments"),
         {{"stock.adjust", "stock.adjust.approve"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("inventory/adjustments"), Answer::json(200, reasonsPage({adjustmentJson()}))); },
          [](kit::Container& c) { return new AdjustmentsScreen(c); },
          {}}},
        {QStringLiteral("adjustment detail"),
         {{"stock.adjust", "stock.adjust.approve"},
          [](kit_test::FakeService& s) {
              s.on("GET", QStringLiteral("inventory/adjustments/4"), Answer::json(200, {{"adjustment", adjustmentJson()}}));
          },
          [](kit::Container& c) { return new AdjustmentDetailScreen(c, 4); },
          {}}},
        {QStringLiteral("adjustment form"),
         {{"stock.adjust"},
          {},
          [](kit::Container& c) {
              // No service answer is registered: the one damaged reason is passed straight to the
              // form.
              return new AdjustmentFormScreen(c, {{QStringLiteral("damaged"), QStringLiteral("Damaged")}}, std::nullopt);
          },
          {}}},
        {QStringLiteral("approvals"),
         {{"stock.adjust.approve", "stock.transfer.approve", "sales.void.approve", "sales.return.approve"},
          [](kit_test::FakeService& s) {
              // Answers are registered for four lists, matching the four approve permissions. Only
              // adjustments holds a row (ADJ-41); the other three are empty pages.
              s.on("GET", QStringLiteral("inventory/adjustments"),
                   Answer::json(200, pageOf({{{"id", 41}, {"reference", "ADJ-41"}, {"reason", "Damaged"}, {"branch", "Depot"},
                                              {"requested_by", "Ben"}, {"items_count", 1}}})));
              s.on("GET", QStringLiteral("inventory/transfers"), Answer::json(200, pageOf({})));
              s.on("GET", QStringLiteral("sales"), Answer::json(200, pageOf({})));
              s.on("GET", QStringLiteral("returns"), Answer::json(200, pageOf({})));
          },
          [](kit::Container& c) { return new ApprovalsScreen(c); },
          {}}},
        {QStringLiteral("front desk"),
         {{"hotel.front_desk"},
          [](kit_test::FakeService& s) {
              // One arrival with a fractional balance, nobody in house, and 4 of 20 rooms free
              // tonight.
              const Json desk{{"arrivals", Array{{{"id", 11}, {"guest_name", "Ada Obi"}, {"room_type", "Double"}, {"room", "12"},
                                                  {"nights", 1}, {"balance", 15000.5}}}},
                              {"in_house", Array{}},
                              {"free_tonight", 4},
                              {"rooms", 20}};
              s.on("GET", QStringLiteral("hotel/front-desk"), Answer::json(200, desk));
          },
          [](kit::Container& c) { return new FrontDeskScreen(c); },
          {}}},
        {QStringLiteral("reservation"),
         {{"hotel.front_desk"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("hotel/reservations/7"), Answer::json(200, reservationJson())); },
          [](kit::Container& c) { return new ReservationScreen(c, 7); },
          {}}},
        {QStringLiteral("kitchen board"),
         {{"restaurant.kitchen"},
          [](kit_test::FakeService& s) {
              // One paid table order, pending at table T4, with a single item of quantity 2.
              const Array orders{{{"id", 1}, {"reference", "K-1"}, {"status", "pending"}, {"fulfilment", "table"}, {"table", "T4"},
                                  {"paid", true}, {"items", Array{{{"quantity", 2}, {"name", "Jollof rice"}}}}}};
              s.on("GET", QStringLiteral("restaurant/kitchen"), Answer::json(200, {{"orders", orders}}));
          },
          [](kit::Container& c) { return new KitchenScreen(c); },
          {}}},
    };
    return cases;
}

// The shared end of every run. Finding "Try again" fails first, since the page would be showing
// its failed load. After that, each list check fails with its entries joined by "; " as the
// message, so a failure names what it found.
void checkTree(QWidget* window) {
    // The screen is the loaded one, not its failure.
    QVERIFY(!kit_test::findByName(window, QStringLiteral("Try again")));
    const QStringList unnamed = kit_test::unnamedControls(window);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    const QStringList covered = kit_test::exposedUnderCover(window);
    QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QStringLiteral("; "))));
    const QStringList pictures = kit_test::picturesHoldingControls(window);
    QVERIFY2(pictures.isEmpty(), qPrintable(pictures.join(QStringLiteral("; "))));
}

}  // namespace

// Runs once before every row. If the icon font fails to load, QVERIFY fails here and QtTest runs
// none of the test functions.
void PageTreeTest::initTestCase() {
    kit::ui::installAccessibility();  // as the app's window does before its first page
    // MOXA_DATA_DIR comes from the build. cleanupTestCase clears this override again.
    assets::setDataDirOverride(QStringLiteral(MOXA_DATA_DIR));
    QVERIFY(kit::ui::loadIconFont(QStringLiteral(MOXA_DATA_DIR "/assets/fonts/") + QLatin1StringView(kit::ui::iconFontFileName)));
    kit_test::applyAppTheme(false);
}

// Clears the data folder override after the last row, so later code reading assets no longer sees
// the build's folder.
void PageTreeTest::cleanupTestCase() { assets::setDataDirOverride(QString()); }

void PageTreeTest::backOfficePage_data() {
    QTest::addColumn<QString>("screen");
    // One row per pageCases key, named by that key and carrying it as "screen".
    for (const QString& name : pageCases().keys()) QTest::newRow(qPrintable(name)) << name;
}

// Signs in with exactly the case's permissions and registers its answers before the page exists.
// It then opens the page and waits until no indeterminate ring is visible. If the case has a
// press, it presses and expects something on top; then it walks the tree.
void PageTreeTest::backOfficePage() {
    QFETCH(QString, screen);
    const PageCase& c = pageCases()[screen];
    Array permissions;
    // Turns the case's C strings into a JSON array of strings.
    for (const char* p : c.permissions) permissions.emplace_back(p);
    // Starts from an empty permission list, then replaces the whole list with the case's own.
    Json me = kit_test::meWithPermissions({});
    me["permissions"] = permissions;
    kit_test::PageFixture ui(me, {420, 800});
    QVERIFY(ui.signedIn && ui.exposed);
    // The answers must be in place before make runs, or the page's first request would find none.
    if (c.answers) c.answers(ui.app.service);
    ui.open(c.make(ui.container()));
    QVERIFY(ui.waitFor([&] { return nothingTurns(ui.window.get()); }));
    // After the rings stop, 300 more milliseconds pass before the press or the walk.
    ui.pass(300);
    if (!c.press.isEmpty()) {
        // The pressed name is the failure message, so a missing control names itself.
        QVERIFY2(ui.press(c.press), qPrintable(c.press));
        ui.pass(400);
        // The press must have put something on top. For example, "more menu: sign-out question"
        // presses "Sign out" and expects its question here.
        QVERIFY(ui.top() != nullptr);
    }
    checkTree(ui.window.get());
}

void PageTreeTest::tillPage_data() {
    QTest::addColumn<QString>("screen");
    // These names are the values tillPage branches on. A name that matches no branch falls through
    // to the scanner page, so a new row needs its own branch.
    for (const char* name : {"sales page wide", "sales page narrow", "payment", "after the sale", "register", "offline sales",
                             "receipt printer", "scanner", "held sales sheet", "customer picker", "discount question"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Opens a till and adds to its cart before any page is made. It shows either the sales page in the
// shell or another till page full screen, then waits for loading. For three rows it then opens a
// sheet, picker or question from the sales page and waits for it before the walk.
void PageTreeTest::tillPage() {
    QFETCH(QString, screen);
    pos_pay_test::PayTill till;
    // Every row gets these two answers: a null register with one till, Front till, and an empty
    // held-sales list.
    till.service.on("GET", QStringLiteral("register"),
                    Answer::json(200, {{"register", nullptr}, {"tills", Array{{{"id", 1}, {"name", "Front till"}}}}}));
    till.service.on("GET", QStringLiteral("pos/held"), Answer::json(200, {{"data", Array{}}}));
    QVERIFY(till.open());
    till.add(101, 2);
    // Only "sales page narrow" gets the 600-wide window; every other sales-page row is 1100 wide,
    // and both are 760 high.
    const bool narrow = screen == u"sales page narrow";
    PosScreen* sales = nullptr;
    // The held sheet, customer picker and discount question are opened from the sales page, so
    // those rows build it too.
    const bool onSalesPage = screen.startsWith(u"sales page") || screen == u"held sales sheet" || screen == u"customer picker" ||
                             screen == u"discount question";
    if (onSalesPage) {
        sales = new PosScreen(*till.container);
        QVERIFY(till.showShell(sales, narrow ? QSize(600, 760) : QSize(1100, 760), true));
    } else {
        till.show();
        QWidget* page = nullptr;
        if (screen == u"payment") {
            // The cart is moved into payment before the pay page is made.
            till.change([](Cart& c) { c.startPayment(); });
            page = new PayScreen(*till.container);
        } else if (screen == u"after the sale") {
            // The receipt page gets a sale read from the fixture's sale.json, with both flags
            // false.
            page = new ReceiptScreen(*till.container, SaleResult{Receipt::fromServer(pos_pay_test::saleJson(QStringLiteral("sale.json"))), false, false});
        } else if (screen == u"register") {
            page = new RegisterScreen(*till.container);
        } else if (screen == u"offline sales") {
            page = new OutboxScreen(*till.container);
        } else if (screen == u"receipt printer") {
            page = new PrinterScreen(*till.container);
        } else {
            // The scanner's lookup returns the scanned code unchanged.
            page = new ScannerScreen(*till.container, [](QString code) -> QCoro::Task<QString> { co_return code; });
        }
        till.openFullScreen(page);
    }
    QVERIFY(till.waitFor([&] { return nothingTurns(till.window.get()); }));
    till.settle();
    // The held sheet is opened by calling the page's menu handler directly with "held". The picker
    // and the question are opened by pressing their named controls.
    if (screen == u"held sales sheet") sales->_menu(QStringLiteral("held"));
    if (screen == u"customer picker") QVERIFY(till.press(QStringLiteral("Walk-in customer")));
    if (screen == u"discount question") QVERIFY(till.press(QStringLiteral("Add discount")));
    // Only for the three covering rows: the walk waits until a modal is on top and no ring turns,
    // so the tree is read with the cover in place.
    if (onSalesPage && !screen.startsWith(u"sales page")) {
        QVERIFY(till.waitFor([&] { return till.topModal() != nullptr && nothingTurns(till.window.get()); }));
        till.settle();
    }
    checkTree(till.window.get());
}

void PageTreeTest::gatesAndSignIn_data() {
    QTest::addColumn<QString>("screen");
    // The two sign-in rows use a bare window; the other three cover a signed-in more menu.
    for (const char* name : {"sign-in", "sign-in: server address", "lock screen over a page", "update gate over a page", "PIN setup"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Sign-in rows put a LoginScreen in an overlay host inside a plain 1200 by 800 window and return
// after their walk. The other rows open the more menu and cover it with a pushed PIN setup page, a
// lock gate or an update gate. They then require that the covered Sign out cannot be found in the
// tree.
void PageTreeTest::gatesAndSignIn() {
    QFETCH(QString, screen);
    if (screen.startsWith(u"sign-in")) {
        kit_test::AppFixture f;
        f.start();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* host = new kit::OverlayHost(&window);
        layout->addWidget(host);
        host->resetTo(new LoginScreen(*f.container));
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        kit_test::settle();
        // Activates the Server address button and waits until a widget named serverAddressField
        // exists. It then advances the fixture's clock by 300 and settles before the walk.
        if (screen.endsWith(u"server address")) {
            QVERIFY(kit_test::activate(kit_test::findAccessible(&window, QAccessible::Button, QStringLiteral("Server address"))));
            QVERIFY(kit_test::pumpUntil([&] { return kit_test::findByName(&window, QStringLiteral("serverAddressField")) != nullptr; }));
            f.clock.advance(300);
            kit_test::settle();
        }
        checkTree(&window);
        // The host and the login page under it are deleted here, while the window and the fixture
        // are still alive.
        delete host;
        return;
    }
    kit_test::PageFixture ui(kit_test::meWithPermissions({"pos.access"}), {420, 800});
    QVERIFY(ui.signedIn && ui.exposed);
    ui.open(new MoreScreen(ui.container()));
    if (screen == u"PIN setup") {
        ui.host->push(new PinSetupScreen(ui.container(), false));
    } else if (screen.startsWith(u"lock")) {
        // A stored hash of PIN 1234 and pin_lock set to true are put in place before the lock gate
        // is set.
        ui.app.secure->values[QStringLiteral("pin_hash")] = PinCode::hash(QStringLiteral("1234"));
        ui.app.prefs->values[QStringLiteral("pin_lock")] = true;
        ui.host->setGate(kit::Gate::Lock, new LockScreen(ui.container()));
    } else {
        // Any other row name, which here is the update gate row, sets the Update gate.
        ui.host->setGate(kit::Gate::Update, new UpdateRequiredScreen(ui.container()));
    }
    ui.pass(400);
    QVERIFY(ui.waitFor([&] { return nothingTurns(ui.window.get()); }));
    // Under a covering page or gate, the more menu's Sign out must not be reachable through the
    // accessibility tree.
    QVERIFY(!kit_test::findAccessible(ui.window.get(), QStringLiteral("Sign out")));
    checkTree(ui.window.get());
}

void PageTreeTest::supportConsole_data() {
    QTest::addColumn<QString>("screen");
    for (const char* name : {"help chat", "agent sign-in", "agent inbox", "agent conversation"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Registers all three support answers for every row, whichever page is shown. start gets true only
// for agent inbox and agent conversation; help chat and agent sign-in start with false. Animations
// are finished both before and after the wait for the rings.
void PageTreeTest::supportConsole() {
    QFETCH(QString, screen);
    support_ui_test::SupportUiFixture f;
    const Json conversation{{"who", "Ada Obi"},         {"reference", "SUP-12"},         {"status", "awaiting_human"},
                            {"status_label", "Waiting"}, {"assigned_to_me", false},     {"assignee", nullptr},
                            {"ai_paused", false},       {"channel", "In-app"}};
    f.service().on("GET", QStringLiteral("support/chat"),
                   Answer::json(200, {{"welcome", "Hi! Ask me anything about the till."},
                                      {"suggestions", Array{"How do I print a receipt?"}},
                                      {"conversation", {{"with_person", false}, {"reference", "SUP-12"}}},
                                      {"messages", Array{{{"id", 1}, {"from", "assistant"}, {"body", "Happy to help."}}}}}));
    f.service().on("GET", QStringLiteral("support/agent/conversations"),
                   Answer::json(200, {{"counts", {{"attention", 1}, {"mine", 0}}},
                                      {"conversations", Array{{{"id", 12}, {"who", "Ada Obi"}, {"unread", 1}, {"preview", "Hello?"},
                                                                {"reference", "SUP-12"}, {"status_label", "Waiting"},
                                                                {"channel", "In-app"}}}}}));
    f.service().on("GET", QStringLiteral("support/agent/conversations/12"),
                   Answer::json(200, {{"conversation", conversation},
                                      {"messages", Array{{{"id", 1}, {"from", "customer"}, {"body", "Hello?"}}}}}));
    f.start(screen != u"agent sign-in" && screen != u"help chat");
    QWidget* page = nullptr;
    if (screen == u"help chat") page = new SupportChatScreen(f.container());
    else if (screen == u"agent sign-in") page = new AgentLoginScreen(f.container());
    else if (screen == u"agent inbox") page = new AgentInboxScreen(f.container());
    else page = new AgentConversationScreen(f.container(), 12);
    f.show(page);
    f.finishAnimations();
    QVERIFY(f.waitFor([&] { return nothingTurns(&f.window); }));
    f.finishAnimations();
    checkTree(&f.window);
}

void PageTreeTest::homeTabs_data() {
    QTest::addColumn<QSize>("size");
    // Both sizes are 720 high. The row names suggest the tab layout each width should produce.
    QTest::newRow("rail") << QSize(1100, 720);
    QTest::newRow("bottom bar") << QSize(600, 720);
}

// The row of the home tabs is a page tab list holding page tabs, also once the pages whose
// pictures are graphics (the sign-in page, the lock screen) have been made, as they are before
// the shell in every run.
void PageTreeTest::homeTabs() {
    QFETCH(QSize, size);
    {
        kit_test::AppFixture f;
        f.start();
        // Each page is deleted at once, since only its construction before the shell matters. The
        // inner scope ends that fixture before the shell's own starts.
        delete new LoginScreen(*f.container);
        delete new LockScreen(*f.container);
    }
    shell_test::TestRunMarker marker;
    shell_test::ShellApp s;
    s.signedIn(shell_test::meWith({"pos.access", "sales.view_own", "stock.view"}));
    // The dashboard answer is registered before start, so the home page's first load is served.
    s.f.service.on("GET", QStringLiteral("dashboard"), Answer::json(200, dashboardJson()));
    s.start(size);
    QVERIFY(s.reachHome());
    // Waits for the registered answers to be taken and then for every ring to stop before reading
    // the tabs.
    QVERIFY(s.f.waitForAnswers());
    QVERIFY(s.f.waitFor([&] { return nothingTurns(s.app.get()); }));
    QAccessibleInterface* row = kit_test::findAccessible(s.app.get(), QStringLiteral("Home tabs"));
    QVERIFY(row);
    // Compares role names rather than enum values, so a failure prints readable roles.
    QCOMPARE(kit_test::roleName(row->role()), kit_test::roleName(QAccessible::PageTabList));
    QStringList tabs;
    for (int i = 0; i < row->childCount(); ++i) {
        QAccessibleInterface* child = row->child(i);
        // Children that are not PageTab, and hidden tabs, are skipped. The expected list is
        // therefore the visible tabs, in tree order.
        if (child->role() == QAccessible::PageTab && !child->state().invisible) tabs << child->text(QAccessible::Name);
    }
    // The expected five tabs are for a user holding pos.access, sales.view_own and stock.view, at
    // either width.
    QCOMPARE(tabs, (QStringList{"Home", "Sell", "Sales", "Stock", "More"}));
    checkTree(s.app.get());
}

// The PDF share dialog's boxes are named by their labels.
void PageTreeTest::shareDialog() {
    // Opens the share dialog into a temporary folder and checks the two boxes' accessible names
    // and the tree. It then cancels, which must make the share finish with an empty optional.
    QTemporaryDir folder;
    QWidget window;
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    FileDialogPdfShare share(&window, folder.path());
    // The content is only a PDF header, since the test looks at the dialog and never at a written
    // file.
    auto shared = share.share("%PDF-1.4", QStringLiteral("receipt-R-1.pdf"));
    QPointer<QFileDialog> dialog = share.dialog();
    QVERIFY(dialog);
    // On any failed check the slot returns early, and this guard then rejects the dialog. QPointer
    // becomes null if the dialog is destroyed, so the guard does nothing in that case.
    const auto closeOnFailure = qScopeGuard([&] {
        if (dialog) dialog->reject();
    });
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    kit_test::settle();
    // Finds a combo box by its Qt object name and returns its accessible name. A missing box or
    // interface returns "(no box)", so the compare fails with a readable value.
    const auto boxNamed = [&](const char* objectName) {
        auto* box = dialog->findChild<QComboBox*>(QLatin1StringView(objectName));
        QAccessibleInterface* iface = box ? QAccessible::queryAccessibleInterface(box) : nullptr;
        return iface ? iface->text(QAccessible::Name) : QStringLiteral("(no box)");
    };
    // lookInCombo and fileTypeCombo are the object names of QFileDialog's own widget dialog boxes.
    // Each must take its name from the label beside it.
    QCOMPARE(boxNamed("lookInCombo"), QStringLiteral("Look in:"));
    QCOMPARE(boxNamed("fileTypeCombo"), QStringLiteral("Files of type:"));
    checkTree(dialog);
    dialog->reject();
    // Rejecting must leave the share task with no path, so awaiting it gives an empty optional.
    QCOMPARE(kit_test::await(std::move(shared)), std::optional<QString>());
}

MOXA_TEST(PageTreeTest);
#include "tst_accessibility.moc"
