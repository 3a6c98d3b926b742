// Every form by keyboard alone: from its first field, Tab runs forward on screen (down the form,
// left to right within a row) and reaches the form's button, also where parts of the form come
// later (options that load, a line added, a step's fields, a question over the page). The product
// form has its own rows, with variants and pack sizes, in tests/product_form.
#include "app/business/models.h"
#include "app/features/account/profile_screen.h"
#include "app/features/auth/login_screen.h"
#include "app/features/auth/pin_setup_screen.h"
#include "app/features/auth/server_dialog.h"
#include "app/features/business/customer_form_screen.h"
#include "app/features/business/expense_form_screen.h"
#include "app/features/business/payment_form_screen.h"
#include "app/features/business/returns_screen.h"
#include "app/features/hotel/reservation_screen.h"
#include "app/features/inventory/adjustments_screen.h"
#include "app/features/inventory/transfer_detail_screen.h"
#include "app/features/pos/pos_dialogs.h"
#include "app/features/pos/register_screen.h"
#include "app/features/support_agent/agent_login_screen.h"
#include "app/screens/questions.h"
#include "app_look.h"
#include "kit/async/spawn.h"
#include "kit/ui/progress_ring.h"
#include "page_fixture.h"
#include "sales_returns/sales_returns_fixture.h"
#include "screen_records.h"
#include "tab_order.h"
#include "test_registry.h"

#include <QAbstractButton>
#include <QTest>
#include <functional>

// Holds one data-driven slot that runs every form case by keyboard, with a one-off setup before
// the rows.
class TabOrderTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any row: the icon font must load, or the whole test fails, and the light
    // theme is applied so every form is laid out in the same look.
    void initTestCase();
    // Each row gives the case's key in formCases(), the name of the tab stop to start from, the
    // text of the button Tab must reach, and the window size.
    void tabReachesTheFormsButton_data();
    // Builds the row's form as its case says, lets it settle, then tabs from the first field and
    // fails with the message tabToAction returns.
    void tabReachesTheFormsButton();
};

namespace {

using kit_test::Answer;
using kit_test::PageFixture;
using namespace screen_records;

// How a form is reached: the session's permissions, the service's answers, what opens it (a page
// pushed, then perhaps a press or a question asked over it), and what is changed in it once open.
struct FormCase {
    // These replace the permissions in the signed-in user's "me"; an empty list leaves the user
    // with none.
    QList<const char*> permissions;
    // May be empty, and then no answers are set on the fake service for the case.
    std::function<void(kit_test::FakeService&)> answers;
    // Returns false when a step of opening fails, which fails the row.
    std::function<bool(PageFixture&)> open;
    // Empty by default, so most cases skip it; when set it runs after the first field has
    // appeared, and its result is checked.
    std::function<bool(PageFixture&)> then = {};
};

// Wraps a page factory: the page is built from the fixture's container and opened, and it always
// reports success, since the waiting is done by the test itself.
template <typename Make>
std::function<bool(PageFixture&)> page(Make make) {
    // The factory is captured by value because the returned function outlives this call.
    return [make](PageFixture& ui) {
        ui.open(make(ui.container()));
        return true;
    };
}

// Opens the page, then presses the control named press on it.
std::function<bool(PageFixture&)> pageThenPress(std::function<QWidget*(kit::Container&)> make, QString press) {
    // Fails if the control named press never appears; the extra 100 ms lets the page settle before
    // the press, whose result becomes the case's result.
    return [make, press](PageFixture& ui) {
        ui.open(make(ui.container()));
        if (!ui.waitFor([&] { return ui.find(press) != nullptr; })) return false;
        ui.pass(100);
        return ui.press(press);
    };
}

// A question asked over a blank page; it stays open for the test.
template <typename Ask>
std::function<bool(PageFixture&)> question(Ask ask) {
    // The blank page is opened first so the question has a parent; the task that ask returns is
    // spawned and never awaited, so the question stays open while Tab runs.
    return [ask](PageFixture& ui) {
        QWidget* under = ui.open(new QWidget);
        kit::spawn(ask(under, ui.container()));
        return true;
    };
}

// A product that tracks batches, with one batch of 10 out of 12 available, so the adjustment line
// has batch fields to tab through.
LookupResult milkWithBatches() {
    LookupResult milk;
    milk.id = 7;
    milk.name = QStringLiteral("Milk");
    milk.unit = QStringLiteral("pcs");
    milk.available = 12;
    milk.trackBatches = true;
    milk.batches = {{QStringLiteral("B-1"), QStringLiteral("2026-09-01"), 10}};
    return milk;
}

// The same two tills in both answers; "register" is null when no shift is open, and otherwise a
// shift with its summary figures.
Json registerAnswer(bool shiftOpen) {
    const Array tills{{{"id", 5}, {"name", "Front"}}, {{"id", 6}, {"name", "Back"}}};
    if (!shiftOpen) return {{"register", nullptr}, {"tills", tills}};
    const Json shift{{"id", 3},          {"reference", "REG-3"}, {"opened_at", "2026-03-14T07:00:00"}, {"till", "Front till"},
                     {"summary", {{"float", 5000}, {"cash_sales", 12000}, {"expected", 17000}, {"sales_count", 4}}}};
    return {{"register", shift}, {"tills", tills}};
}

// Built once on first call as a function-local static; its keys must match the row names in
// tabReachesTheFormsButton_data, because the row name is the lookup key.
const QMap<QString, FormCase>& formCases() {
    static const QMap<QString, FormCase> cases{
        {QStringLiteral("customer form"),
         {{"customers.manage"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("customers/options"), Answer::json(200, customerOptions())); },
          page([](kit::Container& c) { return new CustomerFormScreen(c); })}},
        {QStringLiteral("payment form"),
         {{"customer_payments.manage"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("customers/options"), Answer::json(200, customerOptions())); },
          page([](kit::Container& c) { return new PaymentFormScreen(c, 9, QStringLiteral("Ada Obi"), 1500); })}},
        {QStringLiteral("expense form"),
         {{"expenses.manage"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("expenses/options"), Answer::json(200, expenseOptions())); },
          page([](kit::Container& c) { return new ExpenseFormScreen(c); })}},
        {QStringLiteral("return form"),
         {{"sales.return"},
          {},
          page([](kit::Container& c) {
              return new ReturnFormScreen(c, SaleDetail::fromJson(sales_returns_test::saleDetailJson()));
          })}},
        {QStringLiteral("return form, refund by transfer and back"),
         {{"sales.return"},
          {},
          page([](kit::Container& c) { return new ReturnFormScreen(c, SaleDetail::fromJson(sales_returns_test::saleDetailJson())); }),
          [](PageFixture& ui) {
              // The accounts of the way chosen are made anew.
              QWidget* method = kit_test::tabStopNamed(ui.window.get(), QStringLiteral("Refund by"));
              // The case fails if there is no "Refund by" tab stop.
              if (!method) return false;
              // Down then Up moves the choice away and back, so the accounts are rebuilt twice and
              // the order is checked on fields made anew with the first choice.
              QTest::keyClick(method, Qt::Key_Down);
              QTest::keyClick(method, Qt::Key_Up);
              ui.pass(100);
              // Succeeds only if a "Paid from" field exists after the rebuild.
              return kit_test::tabStopNamed(ui.window.get(), QStringLiteral("Paid from")) != nullptr;
          }}},
        {QStringLiteral("find a receipt"),
         {{"sales.return"}, {}, question([](QWidget* under, kit::Container& c) { return returns_screen::findReceipt(under, c); })}},
        {QStringLiteral("adjustment form with a line"),
         {{"stock.adjust"},
          {},
          page([](kit::Container& c) {
              return new AdjustmentFormScreen(c, {{QStringLiteral("damaged"), QStringLiteral("Damaged")}}, milkWithBatches());
          })}},
        {QStringLiteral("adjustment form, its line turned to adding"),
         {{"stock.adjust"},
          {},
          page([](kit::Container& c) {
              return new AdjustmentFormScreen(c, {{QStringLiteral("damaged"), QStringLiteral("Damaged")}}, milkWithBatches());
          }),
          [](PageFixture& ui) {
              // The batch's fields are made anew for the direction.
              auto* add = qobject_cast<QAbstractButton*>(kit_test::tabStopNamed(ui.window.get(), QStringLiteral("Add")));
              // The case fails if there is no "Add" tab stop.
              if (!add) return false;
              // Clicking "Add" turns the line to adding, which rebuilds the batch's fields.
              add->click();
              ui.pass(100);
              // Succeeds only if a "Batch number" field exists after the rebuild.
              return kit_test::tabStopNamed(ui.window.get(), QStringLiteral("Batch number")) != nullptr;
          }}},
        {QStringLiteral("transfer: dispatch"),
         {{"stock.transfer"},
          [](kit_test::FakeService& s) {
              // The transfer's status in this answer decides the form; this row expects "Dispatch
              // goods".
              s.on("GET", QStringLiteral("inventory/transfers/9"), Answer::json(200, {{"transfer", transferJson("approved")}}));
          },
          page([](kit::Container& c) { return new TransferDetailScreen(c, 9); })}},
        {QStringLiteral("transfer: receive"),
         {{"stock.transfer"},
          [](kit_test::FakeService& s) {
              // With this status the same screen is expected to offer "Receive goods" instead.
              s.on("GET", QStringLiteral("inventory/transfers/9"), Answer::json(200, {{"transfer", transferJson("in_transit")}}));
          },
          page([](kit::Container& c) { return new TransferDetailScreen(c, 9); })}},
        {QStringLiteral("transfer: reject"),
         {{"stock.transfer.approve"},
          {},
          question([](QWidget* under, kit::Container&) {
              // The question is asked with no page or service behind it.
              return questions::askText(under, QStringLiteral("Reject"), QStringLiteral("Reject TR-0009?"));
          })}},
        {QStringLiteral("booking: take a payment"),
         {{"hotel.front_desk"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("hotel/reservations/7"), Answer::json(200, reservationJson())); },
          pageThenPress([](kit::Container& c) { return new ReservationScreen(c, 7); }, QStringLiteral("Take a payment"))}},
        {QStringLiteral("booking: check in"),
         {{"hotel.front_desk"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("hotel/reservations/7"), Answer::json(200, reservationJson())); },
          pageThenPress([](kit::Container& c) { return new ReservationScreen(c, 7); }, QStringLiteral("Check in"))}},
        {QStringLiteral("profile: details"), {{}, {}, page([](kit::Container& c) { return new ProfileScreen(c); })}},
        {QStringLiteral("profile: password"), {{}, {}, page([](kit::Container& c) { return new ProfileScreen(c); })}},
        {QStringLiteral("sign-in, wide"), {{}, {}, page([](kit::Container& c) { return new LoginScreen(c); })}},
        {QStringLiteral("sign-in, narrow"), {{}, {}, page([](kit::Container& c) { return new LoginScreen(c); })}},
        {QStringLiteral("server address"),
         {{}, {}, question([](QWidget* under, kit::Container& c) { return server_dialog::showServerDialog(under, c); })}},
        {QStringLiteral("PIN setup"), {{}, {}, page([](kit::Container& c) { return new PinSetupScreen(c, true); })}},
        {QStringLiteral("register: open a shift"),
         {{"pos.access", "registers.use"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("register"), Answer::json(200, registerAnswer(false))); },
          page([](kit::Container& c) { return new RegisterScreen(c); })}},
        {QStringLiteral("register: close the shift"),
         {{"pos.access", "registers.use"},
          [](kit_test::FakeService& s) { s.on("GET", QStringLiteral("register"), Answer::json(200, registerAnswer(true))); },
          page([](kit::Container& c) { return new RegisterScreen(c); })}},
        {QStringLiteral("till: discount"),
         {{"pos.access"},
          {},
          question([](QWidget* under, kit::Container&) {
              return pos_dialogs::askDiscount(under, QStringLiteral("₦"), QStringLiteral("Discount"), std::nullopt, 0);
          })}},
        {QStringLiteral("till: manager approval"),
         {{"pos.access"},
          {},
          question([](QWidget* under, kit::Container& c) { return pos_dialogs::askManagerApproval(under, c, 10, 25); })}},
        {QStringLiteral("till: hold the sale"),
         {{"pos.access"}, {}, question([](QWidget* under, kit::Container&) { return pos_dialogs::askHoldLabel(under); })}},
        {QStringLiteral("till: a quantity"),
         {{"pos.access"},
          {},
          question([](QWidget* under, kit::Container&) {
              return pos_dialogs::askNumber(under, 2, QStringLiteral("Quantity"), {});
          })}},
        {QStringLiteral("till: new customer"),
         {{"pos.access"},
          {},
          [](PageFixture& ui) {
              // The customer picker is opened over a blank page; 400 ms lets it come up before
              // "New customer" is pressed, and the press's result is the case's result.
              QWidget* under = ui.open(new QWidget);
              kit::spawn(pos_dialogs::pickCustomer(under, ui.container()));
              ui.pass(400);
              return ui.press(QStringLiteral("New customer"));
          }}},
        {QStringLiteral("support sign-in"),
         {{}, {}, page([](kit::Container& c) { return new AgentLoginScreen(c); })}},
    };
    // Returned by reference to the static map, so each row reads the same cases.
    return cases;
}

}  // namespace

void TabOrderTest::initTestCase() {
    QVERIFY(kit_test::loadAppIconFont());
    kit_test::applyAppTheme(false);
}

void TabOrderTest::tabReachesTheFormsButton_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("first");   // the first field's name
    QTest::addColumn<QString>("action");  // the text of the form's button
    QTest::addColumn<QSize>("window");
    // Every row uses this narrow window except "sign-in, wide", so the sign-in form is checked in
    // both of its layouts.
    const QSize narrow(420, 800);
    // The row's name is the form key itself, so QTest::newRow and the formCases() lookup share one
    // string.
    const auto row = [](const char* form, const char* first, const char* action, QSize window) {
        QTest::newRow(form) << QString::fromUtf8(form) << QString::fromUtf8(first) << QString::fromUtf8(action) << window;
    };
    row("customer form", "Name", "Add customer", narrow);
    row("payment form", "Amount received", "Save payment", narrow);
    row("expense form", "Amount", "Save expense", narrow);
    // The button is matched by its whole text, amount included.
    row("return form", "One less Rice 5kg", "Refund about ₦0.00", narrow);
    row("return form, refund by transfer and back", "One less Rice 5kg", "Refund about ₦0.00", narrow);
    row("find a receipt", "Receipt number", "Find", narrow);
    row("adjustment form with a line", "Reason", "Save adjustment", narrow);
    row("adjustment form, its line turned to adding", "Reason", "Save adjustment", narrow);
    row("transfer: dispatch", "Quantity of Cola 50cl", "Dispatch goods", narrow);
    row("transfer: receive", "Quantity of Cola 50cl", "Receive goods", narrow);
    row("transfer: reject", "Reason", "Reject", narrow);
    row("booking: take a payment", "Amount", "Record", narrow);
    row("booking: check in", "Any clean free room", "Room 14, Clean", narrow);
    row("profile: details", "Full name", "Save details", narrow);
    row("profile: password", "Current password", "Change password", narrow);
    row("sign-in, wide", "Email or phone number", "Sign In", QSize(1200, 800));
    row("sign-in, narrow", "Email or phone number", "Sign In", narrow);
    row("server address", "Server address", "Save", narrow);
    // Here the button Tab must reach is "Not now".
    row("PIN setup", "PIN", "Not now", narrow);
    row("register: open a shift", "Opening float", "Open shift", narrow);
    row("register: close the shift", "Cash counted", "Close shift", narrow);
    row("till: discount", "Percent %", "Apply", narrow);
    row("till: manager approval", "Manager's email or phone", "Approve", narrow);
    row("till: hold the sale", "Name it (optional)", "Hold", narrow);
    row("till: a quantity", "Quantity", "Save", narrow);
    row("till: new customer", "Name", "Add customer", narrow);
    row("support sign-in", "Email", "Open the support inbox", narrow);
}

void TabOrderTest::tabReachesTheFormsButton() {
    QFETCH(QString, form);
    QFETCH(QString, first);
    QFETCH(QString, action);
    QFETCH(QSize, window);
    // A reference into the static map, valid for the whole row.
    const FormCase& c = formCases()[form];
    Array permissions;
    // The permissions are copied into a JSON array and set over those that meWithPermissions({})
    // put in "me".
    for (const char* p : c.permissions) permissions.emplace_back(p);
    Json me = kit_test::meWithPermissions({});
    me["permissions"] = permissions;
    // The fixture signs in with this "me" at the row's window size; both sign-in and showing the
    // window are checked next.
    PageFixture ui(me, window);
    QVERIFY(ui.signedIn && ui.exposed);
    // The answers are set before the page opens, so its first requests find them.
    if (c.answers) c.answers(ui.app.service);
    QVERIFY(c.open(ui));
    // Options and pages load asynchronously: after 400 ms the test waits until nothing in the
    // window turns and the first field is a tab stop.
    ui.pass(400);
    QVERIFY(ui.waitFor([&] { return nothingTurns(ui.window.get()) && kit_test::tabStopNamed(ui.window.get(), first); }));
    // A further 300 ms lets the layout settle before any change or Tab.
    ui.pass(300);
    if (c.then) {
        QVERIFY(c.then(ui));
        // The change rebuilds fields, so another 300 ms passes before tabbing.
        ui.pass(300);
    }
    // Looked up again because a change in "then" may have rebuilt the first field.
    QWidget* start = kit_test::tabStopNamed(ui.window.get(), first);
    // An empty result means Tab reached the button in order; any other text describes what went
    // wrong and becomes the failure message.
    const QString wrong = kit_test::tabToAction(start, action);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

MOXA_TEST(TabOrderTest);
#include "tst_tab_order.moc"
