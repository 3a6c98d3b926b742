// The customers list (search, filter, paging, rows) and one customer's account page (figures,
// sections, links, the pages it opens).
#include "accounts_fixture.h"
#include "app/features/business/customer_detail_screen.h"
#include "app/features/business/customer_form_screen.h"
#include "app/features/business/customers_screen.h"
#include "app/features/business/payment_form_screen.h"
#include "app/features/business/sale_detail_screen.h"
#include "app/widgets/account_parts.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/error_view.h"
#include "app/widgets/initials_avatar.h"
#include "app/widgets/section_card.h"
#include "app/widgets/stat_card.h"
#include "kit/ui/chip.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/refresh_control.h"
#include "list_rows.h"
#include "refusals.h"
#include "test_registry.h"

#include <QPushButton>
#include <QToolButton>

using accounts_test::AccountsUi;

namespace {

// Tests the customers list screen and one customer's account page against a fake service. Helpers
// build customer JSON: a list row, a customer with every section, and a plain one with only a
// balance and phone. Other helpers open the account page and wait for its load, and open the
// payment form from that page. The list tests check the query sent as the filter chip, search and
// paging change, and what each row shows and reads aloud. The account page tests check the balance
// wording and colour, sections, call links, which closed pages cause a reload, and how a stored
// payment's new balance reaches the page and the next payment.
boost::json::object customerRow(qint64 id, const char* name, double owed, qint64 points) {
    return {{"id", id}, {"name", name}, {"phone", "0803 555 0101"}, {"group", "Retail"}, {"owed", owed}, {"loyalty_points", points}};
}

// A customer with every section of the page.
boost::json::object fullCustomer(double balance = 1500) {
    // Balance 1500 makes the page show "Owes you". lifetime_value 1250000 shows as "₦1.3m". The
    // second payment has an empty reference and is voided, which changes its tile's subtitle and
    // colour.
    return {{"id", 9},
            {"name", "Ada Obi"},
            {"phone", "+234 803-555 0101"},
            {"email", "ada@example.com"},
            {"address", "4 Marina Road"},
            {"customer_group_id", 3},
            {"group", "Wholesale"},
            {"credit_limit", 50000},
            {"notes", "Pays on Fridays"},
            {"is_active", true},
            {"loyalty_points", 120},
            {"balance", balance},
            {"store_credit", 250},
            {"stats", {{"orders", 14}, {"lifetime_value", 1250000}, {"average_basket", 89285.71}, {"last_purchase", "2024-03-05T10:00:00"}}},
            {"open_sales", boost::json::array{{{"id", 71}, {"receipt_number", "R-71"}, {"sold_at", "2024-03-01T09:00:00"},
                                               {"due_date", "2024-03-15"}, {"total", 2000}, {"balance_due", 1500}}}},
            {"recent_sales", boost::json::array{{{"id", 72}, {"receipt_number", "R-72"}, {"status_label", "Paid"}, {"total", 300}}}},
            {"payments", boost::json::array{{{"id", 1}, {"reference", "PAY-1"}, {"amount", 500}, {"method", "Cash"}, {"paid_on", "2024-03-02"}},
                                            {{"id", 2}, {"reference", ""}, {"amount", 100}, {"voided", true}}}}};
}

boost::json::object plainCustomer(double balance, const char* phone) {
    // Only id, name, phone and balance: no credit limit, stats or sections, so a test sees the
    // balance card and buttons alone.
    return {{"id", 5}, {"name", "Ben"}, {"phone", phone}, {"balance", balance}};
}

// Each tile as "title | subtitle | amount | note".
QStringList tilesOfCard(QWidget* page, const QString& title) {
    QStringList out;
    // Cards are matched by title text, and cards without a title label are skipped. A subtitle
    // counts only while visible to the page, and a missing note becomes an empty part.
    for (auto* card : page->findChildren<SectionCard*>()) {
        if (!card->titleLabel() || card->titleLabel()->text() != title) continue;
        for (auto* tile : card->findChildren<ActivityTile*>()) {
            const QString sub = tile->subtitleText() && tile->subtitleText()->isVisibleTo(page) ? tile->subtitleText()->text() : QString();
            const QString note = tile->noteText() ? tile->noteText()->text() : QString();
            out << QStringList{tile->titleText()->text(), sub, tile->amountText()->text(), note}.join(QStringLiteral(" | "));
        }
    }
    return out;
}

CustomerDetailScreen* openCustomer(AccountsUi& ui, const boost::json::object& customer, qint64 id = 9) {
    // The answer is registered under the given id before the page is built, since the page asks
    // for it as it opens.
    ui.app.service.on("GET", QStringLiteral("customers/") + QString::number(id), kit_test::Answer::json(200, {{"customer", customer}}));
    auto* page = ui.open(new CustomerDetailScreen(ui.container(), id));
    // A load that never arrives is logged rather than failed, so the caller's own checks report
    // it.
    if (!ui.waitFor([&] { return page->loaded()->value().has_value(); }))
        qWarning() << "customer not loaded:" << kit::errorText(page->loaded()->error());
    // One more event pass so the page lays out what was loaded.
    QCoreApplication::processEvents();
    return page;
}

// The options of a payment form with one cash account, so a save goes out.
boost::json::object paymentOptions() {
    return {{"methods", boost::json::array{{{"key", "cash"}, {"label", "Cash"}, {"account_type", "cash"}}}},
            {"accounts", boost::json::array{{{"id", 1}, {"name", "Till"}, {"type", "cash"}}}}};
}

// Presses "Take payment" and answers the form once its options have come (none when none opened).
PaymentFormScreen* openPaymentFrom(AccountsUi& ui, CustomerDetailScreen* page) {
    // Returns null if no payment form ends up on top, or if the form never selects an account. An
    // account is chosen only once the options have been applied.
    page->paymentButton()->click();
    ui.pass(300);
    auto* form = qobject_cast<PaymentFormScreen*>(ui.top());
    if (!form || !ui.waitFor([&] { return form->account().has_value(); })) return nullptr;
    return form;
}

}  // namespace

// Customer list cases: the query as chips and search change, search after Back, paging, row texts,
// the add permission, opening a customer, and snapshots.
class CustomersListTest : public QObject {
    Q_OBJECT
private slots:
    void queryFollowsFilterAndSearch() {
        AccountsUi ui;
        ui.app.service.on("GET", QStringLiteral("customers"), kit_test::Answer::json(200, accounts_test::pageOf({})));
        // true starts the list on the owing filter, so the first query carries show=owing and the
        // empty text speaks of money owed.
        auto* page = ui.open(new CustomersScreen(ui.container(), true));
        QVERIFY(page->owing());
        QVERIFY(ui.waitForRequests("GET", "customers", 1));
        ui.pass(0);
        auto first = ui.app.service.last();
        QCOMPARE(first.query, (QList<std::pair<QString, QString>>{{"page", "1"}, {"show", "owing"}}));
        QVERIFY(ui.waitFor([&] { return page->list()->emptyLabel()->isVisible(); }));
        QCOMPARE(page->list()->emptyLabel()->text(), QStringLiteral("Nobody owes you money."));

        // "All" drops the show parameter, and the empty text changes with it.
        QVERIFY(ui.press(QStringLiteral("All")));
        QVERIFY(ui.waitForRequests("GET", "customers", 2));
        QCOMPARE(ui.app.service.last().query, (QList<std::pair<QString, QString>>{{"page", "1"}}));
        QVERIFY(!page->owing());
        QVERIFY(ui.waitFor([&] { return page->list()->emptyLabel()->isVisible(); }));
        QCOMPARE(page->list()->emptyLabel()->text(), QStringLiteral("No customers found."));

        // Typing waits 400 ms after the last key; the text is sent trimmed.
        page->searchField()->setFocus();
        // 300 ms after " ad" and another 300 after "a " there are still only two requests. 150 ms
        // later, 450 ms after the last key, the search goes out as "ada", the spaces trimmed.
        QTest::keyClicks(page->searchField(), QStringLiteral(" ad"));
        ui.pass(300);
        QTest::keyClicks(page->searchField(), QStringLiteral("a "));
        ui.pass(300);
        QCOMPARE(ui.count("GET", "customers"), 2);
        ui.pass(150);
        QVERIFY(ui.waitForRequests("GET", "customers", 3));
        QCOMPARE(ui.app.service.last().query, (QList<std::pair<QString, QString>>{{"page", "1"}, {"search", "ada"}}));

        // Choosing the chosen chip keeps it chosen and loads again, the search kept.
        QVERIFY(ui.press(QStringLiteral("Owing money")));
        QVERIFY(ui.waitForRequests("GET", "customers", 4));
        // Query order is page, show, search, and a filter change keeps the typed search.
        QCOMPARE(ui.app.service.last().query,
                 (QList<std::pair<QString, QString>>{{"page", "1"}, {"show", "owing"}, {"search", "ada"}}));
        // Pressing the chip already chosen reloads again (a fifth GET) and keeps the owing filter.
        QVERIFY(ui.press(QStringLiteral("Owing money")));
        QVERIFY(ui.waitForRequests("GET", "customers", 5));
        QVERIFY(page->owing());
    }

    // A search typed just before Back: its delay ends while the page slides out, and the list
    // keeps its rows and asks for nothing.
    void aSearchEndingAfterBackSendsNothing() {
        kit_test::Refusals refusals;
        AccountsUi ui;
        ui.app.service.on("GET", QStringLiteral("customers"), kit_test::Answer::json(200, accounts_test::pageOf({customerRow(1, "Ada Obi", 0, 0)})));
        auto* page = ui.open(new CustomersScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return page->list()->rowCount() == 1; }));
        page->searchField()->setFocus();
        QTest::keyClicks(page->searchField(), QStringLiteral("ada"));
        ui.pass(300);
        QVERIFY(ui.host->pop());
        // 150 ms after Back the search delay has passed, yet no second GET goes out and the row
        // stays.
        ui.pass(150);
        QCOMPARE(ui.count("GET", "customers"), 1);
        QCOMPARE(kit_test::listRows(page, QStringLiteral("Customers")), QStringList{"Ada Obi, 0803 555 0101 · Retail"});
        QCOMPARE(refusals.count(QStringLiteral("reload")), 1);
    }

    void loadsTheNextPage() {
        AccountsUi ui;
        // Answers page n with one row of id n*10; has_more is true only for page 1, so the list
        // stops after two pages.
        ui.app.service.on("GET", QStringLiteral("customers"), [](const kit_test::Request& r) {
            const int n = r.queryValue(QStringLiteral("page")).toInt();
            boost::json::array items{customerRow(n * 10, n == 1 ? "First" : "Second", 0, 0)};
            return kit_test::Answer::json(200, {{"items", items}, {"has_more", n == 1}, {"page", n}});
        });
        auto* page = ui.open(new CustomersScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return page->list()->rowCount() == 1; }));
        // Emitted by hand in place of a scroll to the end.
        emit page->list()->refreshControl()->nearEnd();
        QVERIFY(ui.waitFor([&] { return page->list()->rowCount() == 2; }));
        QCOMPARE(ui.app.service.last().queryValue(QStringLiteral("page")), QStringLiteral("2"));
        QCOMPARE(page->list()->state().items[1].name, QStringLiteral("Second"));
    }

    void rowsShowWhatIsOwedOrThePoints() {
        AccountsUi ui;
        // Three cases: an amount owed, nothing owed but points, and a blank name with a null
        // phone.
        boost::json::array rows{customerRow(1, "Ada Obi", 1500, 12), customerRow(2, "Ben", 0, 12), customerRow(3, "  ", 0, 0)};
        rows[2].as_object()["phone"] = nullptr;
        ui.app.service.on("GET", QStringLiteral("customers"), kit_test::Answer::json(200, accounts_test::pageOf(rows)));
        auto* page = ui.open(new CustomersScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return page->list()->rowCount() == 3; }));
        QCoreApplication::processEvents();

        // The initials, then what a reader hears: the name, the facts, and what is owed or the points.
        QStringList seen;
        const QStringList heard = kit_test::listRows(page, QStringLiteral("Customers"));
        // The lead shows initials, and heard is what listRows reads for the same row. A blank name
        // gives "?" and keeps only the group in the text; the owed amount wins over the points,
        // which show only when nothing is owed.
        for (int i = 0; i < 3; ++i) seen << page->list()->lookOf(i).lead.initials + QStringLiteral(" | ") + heard.value(i);
        QCOMPARE(seen, (QStringList{"AO | Ada Obi, 0803 555 0101 · Retail, ₦1,500.00, owes", "B | Ben, 0803 555 0101 · Retail, 12 pts",
                                    "? | Retail"}));
        // The amount in the row that owes uses the owed colour.
        QCOMPARE(page->list()->lookOf(0).end.front().color, account_parts::kOwedColor);
    }

    void addButtonNeedsThePermission_data() {
        QTest::addColumn<bool>("manage");
        QTest::newRow("may manage customers") << true;
        QTest::newRow("may only look") << false;
    }
    void addButtonNeedsThePermission() {
        QFETCH(bool, manage);
        // With only customers.view the list builds no add button; customers.manage adds it.
        AccountsUi ui(manage ? accounts_test::meAllowed({"customers.view", "customers.manage"}) : accounts_test::meAllowed({"customers.view"}));
        ui.app.service.on("GET", QStringLiteral("customers"), kit_test::Answer::json(200, accounts_test::pageOf({})));
        auto* page = ui.open(new CustomersScreen(ui.container()));
        QCOMPARE(page->addButton() != nullptr, manage);
        if (!manage) return;
        QVERIFY(ui.waitForRequests("GET", "customers", 1));
        QVERIFY(ui.press(QStringLiteral("Add customer")));
        ui.pass(300);
        auto* form = qobject_cast<CustomerFormScreen*>(ui.top());
        QVERIFY(form);
        QVERIFY(!form->editing());
        // The list starts again from page 1 once the form has gone, whatever it answered.
        ui.host->closePage(form);
        QVERIFY(ui.waitForRequests("GET", "customers", 2));
    }

    void tappedRowOpensTheCustomer() {
        AccountsUi ui;
        ui.app.service.on("GET", QStringLiteral("customers"),
                          kit_test::Answer::json(200, accounts_test::pageOf({customerRow(9, "Ada Obi", 0, 0)})));
        ui.app.service.on("GET", QStringLiteral("customers/9"), kit_test::Answer::json(200, {{"customer", fullCustomer()}}));
        auto* page = ui.open(new CustomersScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return page->list()->rowCount() == 1; }));
        // Opens the detail page for the row's id, and closing that page reloads the list.
        QVERIFY(kit_test::pressRow(page, QStringLiteral("Customers"), QStringLiteral("Ada Obi")));
        ui.pass(300);
        auto* detail = qobject_cast<CustomerDetailScreen*>(ui.top());
        QVERIFY(detail);
        QCOMPARE(detail->id(), 9);
        ui.host->closePage(detail);
        QVERIFY(ui.waitForRequests("GET", "customers", 2));
    }

    void pictures() {
        for (const bool dark : {false, true}) {
            AccountsUi ui;
            accounts_test::applyAccountsTheme(dark);
            ui.app.service.on("GET", QStringLiteral("customers"),
                              kit_test::Answer::json(200, accounts_test::pageOf({customerRow(1, "Ada Obi", 1500, 0), customerRow(2, "Ben Eze", 0, 12),
                                                                                  customerRow(3, "Chi", 0, 0)})));
            auto* page = ui.open(new CustomersScreen(ui.container()));
            QVERIFY(ui.waitFor([&] { return page->list()->rowCount() == 3; }));
            ui.pass(100);
            QCOMPARE(kit_test::rowStartingWith(page, QStringLiteral("Customers"), QStringLiteral("Ada Obi")), 0);
            QVERIFY(!kit_test::snapshot(ui.window.get(), {420, 760}, dark ? "customers_dark" : "customers_light").isEmpty());
            accounts_test::applyAccountsTheme(false);
        }
    }
};

class CustomerDetailTest : public QObject {
    Q_OBJECT
private slots:
    void balanceCardAndPaymentButton_data() {
        // balance is what the service sends. label, amount and colour are the balance card's text,
        // figure and ink. button is the payment button text, and due is what the payment form
        // receives.
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("button");
        QTest::addColumn<double>("due");
        // Read from the theme when the rows are built; settled balances use this ink.
        const QString ink = ui::currentTheme().scheme.onSurface.name();
        // 0.004 shows as settled ₦0.00 and 0.005 as owed ₦0.01. Either way the form still gets the
        // raw balance as due, while a credit (−25) gives due 0. The button names an amount only
        // when the card says "Owes you".
        QTest::newRow("just under a half kobo is settled") << 0.004 << "Balance" << "₦0.00" << ink << "Take payment" << 0.004;
        QTest::newRow("a half kobo is owed") << 0.005 << "Owes you" << "₦0.01" << "#dc2626" << "Take payment (₦0.01)" << 0.005;
        QTest::newRow("settled still passes what is above 0") << 0.003 << "Balance" << "₦0.00" << ink << "Take payment" << 0.003;
        QTest::newRow("in credit") << -25.0 << "In credit" << "₦25.00" << "#16a34a" << "Take payment" << 0.0;
        QTest::newRow("owes") << 1234.5 << "Owes you" << "₦1,234.50" << "#dc2626" << "Take payment (₦1,234.50)" << 1234.5;
    }
    void balanceCardAndPaymentButton() {
        QFETCH(double, balance);
        QFETCH(QString, label);
        QFETCH(QString, amount);
        QFETCH(QString, colour);
        QFETCH(QString, button);
        QFETCH(double, due);
        AccountsUi ui;
        auto* page = openCustomer(ui, plainCustomer(balance, "0803"), 5);
        QVERIFY(page->loaded()->value());
        QCOMPARE(accounts_test::textOf(page, "balanceLabel"), label);
        auto* shown = page->findChild<QLabel*>(QStringLiteral("balanceAmount"));
        QCOMPARE(shown->text(), amount);
        QCOMPARE(shown->palette().color(QPalette::WindowText).name(), colour);
        // The plain customer has no credit limit, so no label for it is built.
        QVERIFY(!page->findChild<QLabel*>(QStringLiteral("creditLimit")));
        QCOMPARE(page->paymentButton()->text(), button);

        page->paymentButton()->click();
        ui.pass(300);
        auto* form = qobject_cast<PaymentFormScreen*>(ui.top());
        QVERIFY(form);
        // The form gets the page's customer id and name, and no sale id when opened from the
        // balance.
        QCOMPARE(form->customerId(), 5);
        QCOMPARE(form->customerName(), QStringLiteral("Ben"));
        QCOMPARE(form->due(), due);
        QVERIFY(!form->saleId());
    }

    void showsEverySection() {
        AccountsUi ui;
        auto* page = openCustomer(ui, fullCustomer());
        QVERIFY(ui.find(QStringLiteral("Ada Obi")));
        QVERIFY(page->editButton()->isVisible());
        QCOMPARE(accounts_test::textOf(page, "creditLimit"), QStringLiteral("Credit limit ₦50,000.00"));
        QStringList figures;
        for (auto* card : page->findChildren<StatCard*>()) figures << card->labelText()->text() + QStringLiteral(": ") + card->valueText()->text();
        // The stat cards in order: orders, lifetime value shortened to "₦1.3m", then loyalty
        // points.
        QCOMPARE(figures, (QStringList{"Orders: 14", "Spent: ₦1.3m", "Points: 120"}));
        QCOMPARE(kit_test::sectionTitles(page), (QStringList{"Details", "Unpaid sales", "Recent sales", "Payments received"}));
        // Details start with store credit, average basket and last visit, then the group, email,
        // address and notes.
        QCOMPARE(kit_test::sectionRows(page, QStringLiteral("Details")),
                 (QStringList{"Store credit: ₦250.00", "Average basket: ₦89,285.71", "Last visit: 5 Mar 2024", "Group: Wholesale",
                              "Email: ada@example.com", "Address: 4 Marina Road", "Notes: Pays on Fridays"}));
        QCOMPARE(tilesOfCard(page, QStringLiteral("Unpaid sales")), (QStringList{"R-71 | 1 Mar 2024 · due 2024-03-15 | ₦1,500.00 | of ₦2,000.00"}));
        QCOMPARE(tilesOfCard(page, QStringLiteral("Recent sales")), (QStringList{"R-72 | Paid | ₦300.00 | "}));
        // The payment with an empty reference gets an empty title, and "voided" takes the place of
        // its date and method.
        QCOMPARE(tilesOfCard(page, QStringLiteral("Payments received")),
                 (QStringList{"PAY-1 | 2024-03-02 · Cash | +₦500.00 | ", " | voided | +₦100.00 | "}));
        const auto payments = page->findChildren<ActivityTile*>();
        // The last tile, the voided payment, uses the plain ink; the tile before it uses the
        // positive colour.
        QCOMPARE(payments.last()->amountColor(), ui::currentTheme().scheme.onSurface);
        QCOMPARE(payments[payments.size() - 2]->amountColor(), ActivityTile::kPositiveColor);
    }

    void noDetailsCardWithoutCreditOrVisit() {
        AccountsUi ui;
        auto customer = fullCustomer();
        // With no store credit, no last visit, and empty or null lists, the page builds no
        // sections. The email is then shown nowhere, though the customer still has one.
        customer["store_credit"] = 0;
        customer["stats"].as_object().erase("last_purchase");
        customer["open_sales"] = boost::json::array();
        customer["recent_sales"] = nullptr;
        customer["payments"] = boost::json::array();
        auto* page = openCustomer(ui, customer);
        QVERIFY(kit_test::sectionTitles(page).isEmpty());
        QVERIFY(!ui.find(QStringLiteral("ada@example.com")));
    }

    void linksCallAndChat_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QStringList>("opened");
        // The call link keeps the leading + and drops spaces and hyphens. The chat link carries
        // the digits only.
        QTest::newRow("country prefix, spaces and hyphens")
            << "+234 803-555 0101" << QStringList{"tel:+2348035550101", "https://wa.me/2348035550101"};
        // A phone with no digits gives neither button, and nothing is opened.
        QTest::newRow("letters only") << "call me" << QStringList{};
    }
    void linksCallAndChat() {
        QFETCH(QString, phone);
        QFETCH(QStringList, opened);
        AccountsUi ui;
        auto* page = openCustomer(ui, plainCustomer(0, phone.toUtf8().constData()), 5);
        QVERIFY(page->loaded()->value());
        // press is false when no button with that text is shown.
        const bool shown = ui.press(QStringLiteral("Call"));
        QCOMPARE(shown, !opened.isEmpty());
        QCOMPARE(ui.press(QStringLiteral("WhatsApp")), !opened.isEmpty());
        QStringList urls;
        // The launcher records every URL the page asked to open, in order.
        for (const QUrl& url : ui.launcher->opened) urls << url.toString();
        QCOMPARE(urls, opened);
    }

    void pagesItOpensReloadOnlyAfterTrue() {
        AccountsUi ui;
        auto* page = openCustomer(ui, fullCustomer());
        QCOMPARE(ui.count("GET", "customers/9"), 1);

        // Edit closed with no result does not reload the page; only a close with true does, as the
        // payment form shows next.
        QVERIFY(ui.press(QStringLiteral("Edit")));
        ui.pass(300);
        auto* form = qobject_cast<CustomerFormScreen*>(ui.top());
        QVERIFY(form && form->editing());
        ui.host->closePage(form);
        ui.pass(300);
        QCOMPARE(ui.count("GET", "customers/9"), 1);

        page->paymentButton()->click();
        ui.pass(300);
        ui.host->closePage(ui.top(), true);
        QVERIFY(ui.waitForRequests("GET", "customers/9", 2));
        // The taller window brings the unpaid sale tile into view so it can be pressed.
        ui.window->resize(420, 1300);
        ui.pass(300);
        AccountsUi::flushDeletes();

        // Pressing the unpaid sale opens its sale page with that sale's id.
        QVERIFY(ui.press(QStringLiteral("R-71")));
        ui.pass(300);
        auto* sale = qobject_cast<SaleDetailScreen*>(ui.top());
        QVERIFY(sale);
        QCOMPARE(sale->saleId(), 71);
    }

    // A payment on account that lands after Back: the account page shows the stored balance and
    // the next payment starts from it (the old one would record the money twice). One load
    // follows the payment, whether it landed before or after the form closed.
    void aPaymentShowsTheStoredBalance_data() {
        QTest::addColumn<bool>("backFirst");
        QTest::newRow("the answer while the form shows") << false;
        QTest::newRow("the answer after Back") << true;
    }
    void aPaymentShowsTheStoredBalance() {
        QFETCH(bool, backFirst);
        AccountsUi ui;
        auto* page = openCustomer(ui, plainCustomer(15000, "0803"), 5);
        // Loads after the first answer with a zero balance, standing for the balance once the
        // payment is stored.
        ui.app.service.on("GET", QStringLiteral("customers/5"), kit_test::Answer::json(200, {{"customer", plainCustomer(0, "0803")}}));
        ui.app.service.on("GET", QStringLiteral("customers/options"), kit_test::Answer::json(200, paymentOptions()));
        auto hold = kit_test::Hold::make();
        ui.app.service.on("POST", QStringLiteral("customers/5/payments"),
                          kit_test::Answer::json(201, {{"message", "Payment saved."}}).heldBy(hold));
        // The page starts from 15000, so the button names that amount.
        QCOMPARE(page->paymentButton()->text(), QStringLiteral("Take payment (₦15,000.00)"));

        auto* form = openPaymentFrom(ui, page);
        QVERIFY(form);
        QCOMPARE(form->amountField()->text(), QStringLiteral("15000.00"));
        form->saveButton()->click();
        // The POST is held, so in the backFirst row Back can be pressed while it is in flight.
        QVERIFY(hold->waitForRequest());
        if (backFirst) {
            QVERIFY(ui.press(QStringLiteral("Back")));
            ui.pass(300);
            QCOMPARE(ui.top(), page);
        }
        hold->release();
        QVERIFY(ui.waitFor([&] { return accounts_test::textOf(page, "balanceLabel") == u"Balance"; }));
        ui.pass(300);
        QVERIFY(ui.settleAnswers());
        QCOMPARE(ui.top(), page);
        // Exactly one reload follows the payment in both rows: the first load plus one.
        QCOMPARE(ui.count("GET", "customers/5"), 2);
        QCOMPARE(page->paymentButton()->text(), QStringLiteral("Take payment"));

        // The next form starts from the stored balance: due 0 and an empty amount.
        auto* next = openPaymentFrom(ui, page);
        QVERIFY(next);
        QCOMPARE(next->due(), 0.0);
        QCOMPARE(next->amountField()->text(), QString());
    }

    // A press of "Take payment" while the balance a stored payment changed is still on its way:
    // the form waits for a load of the account and starts from what it says.
    void aPaymentPressedBeforeTheNewBalanceWaitsForIt() {
        AccountsUi ui;
        auto* page = openCustomer(ui, plainCustomer(15000, "0803"), 5);
        auto late = kit_test::Hold::make();
        // The test expects this held answer to serve the reload that follows the payment, and the
        // plain one below to serve the load started by the second press.
        ui.app.service.on("GET", QStringLiteral("customers/5"),
                          kit_test::Answer::json(200, {{"customer", plainCustomer(0, "0803")}}).heldBy(late));
        ui.app.service.on("GET", QStringLiteral("customers/5"), kit_test::Answer::json(200, {{"customer", plainCustomer(0, "0803")}}));
        ui.app.service.on("GET", QStringLiteral("customers/options"), kit_test::Answer::json(200, paymentOptions()));
        ui.app.service.on("POST", QStringLiteral("customers/5/payments"), kit_test::Answer::json(201, boost::json::object{}));

        auto* form = openPaymentFrom(ui, page);
        QVERIFY(form);
        form->saveButton()->click();
        // The form has closed, but the reload it caused is still held.
        QVERIFY(ui.waitFor([&] { return ui.top() == page; }));
        QVERIFY(late->waitForRequest());
        page->paymentButton()->click();
        QVERIFY(ui.waitFor([&] { return qobject_cast<PaymentFormScreen*>(ui.top()) != nullptr; }));
        auto* next = qobject_cast<PaymentFormScreen*>(ui.top());
        QCOMPARE(next->due(), 0.0);
        // The second press started its own load, the third GET, and the form opened with what that
        // load said.
        QCOMPARE(ui.count("GET", "customers/5"), 3);
        // The held load answers last: what it brings is older than what shows.
        late->release();
        // settleAnswers waits for every answer to be delivered, the held one included; the balance
        // shown afterwards is still 0.
        QVERIFY(ui.settleAnswers());
        QCOMPARE(page->loaded()->value()->balance, 0.0);
    }

    void withoutPermissionsNoEditAndNoPayment() {
        // With view rights only, the edit button is hidden and the payment button is never built.
        AccountsUi ui(accounts_test::meAllowed({"customers.view"}));
        auto* page = openCustomer(ui, fullCustomer());
        QVERIFY(page->loaded()->value());
        QVERIFY(!page->editButton()->isVisible());
        QVERIFY(!page->paymentButton());
    }

    void failedLoadsShowTryAgain_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("heading");
        // A server error, a customer that is not an object, and a balance sent as text all end in
        // the same error view.
        QTest::newRow("server error") << 500 << "{\"message\":\"Down for maintenance.\"}" << "Something went wrong";
        QTest::newRow("customer is no map") << 200 << "{\"customer\":[1]}" << "Something went wrong";
        QTest::newRow("a balance of text") << 200 << "{\"customer\":{\"id\":9,\"name\":\"Ada\",\"balance\":\"12\"}}" << "Something went wrong";
    }
    void failedLoadsShowTryAgain() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, heading);
        AccountsUi ui;
        ui.app.service.on("GET", QStringLiteral("customers/9"), kit_test::Answer::raw(status, body.toUtf8(), "application/json"));
        auto* page = ui.open(new CustomerDetailScreen(ui.container(), 9));
        QVERIFY(ui.waitFor([&] { return page->loaded()->errorView() != nullptr; }));
        QVERIFY(ui.find(heading));
        QVERIFY(ui.find(QStringLiteral("Try again")));
        // A good answer after "Try again" shows the customer.
        ui.app.service.clear("GET", QStringLiteral("customers/9"));
        ui.app.service.on("GET", QStringLiteral("customers/9"), kit_test::Answer::json(200, {{"customer", fullCustomer()}}));
        QVERIFY(ui.press(QStringLiteral("Try again")));
        QVERIFY(ui.waitFor([&] { return page->loaded()->value().has_value(); }));
        // A failed reload keeps the customer on the page.
        ui.app.service.clear("GET", QStringLiteral("customers/9"));
        ui.app.service.on("GET", QStringLiteral("customers/9"), kit_test::Answer::json(500, boost::json::object{}));
        // Runs a reload to completion. The failed reload shows no error view, and the loaded
        // customer stays, still owing.
        kit_test::await(page->loaded()->reload());
        QVERIFY(!page->loaded()->errorView());
        QVERIFY(ui.find(QStringLiteral("Owes you")));
    }

    void pictures() {
        for (const bool dark : {false, true}) {
            AccountsUi ui;
            accounts_test::applyAccountsTheme(dark);
            openCustomer(ui, fullCustomer());
            // The taller window lets every section fit in the snapshot.
            ui.window->resize(420, 1300);
            ui.pass(100);
            QVERIFY(ui.find(QStringLiteral("Ada Obi")));
            QVERIFY(ui.find(QStringLiteral("Owes you")));
            QVERIFY(!kit_test::snapshot(ui.window.get(), {420, 1300}, dark ? "customer_detail_dark" : "customer_detail_light").isEmpty());
            accounts_test::applyAccountsTheme(false);
        }
    }
};

MOXA_TEST(CustomersListTest);
MOXA_TEST(CustomerDetailTest);
#include "tst_customers.moc"
