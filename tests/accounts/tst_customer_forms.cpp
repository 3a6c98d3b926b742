// The customer form (bodies sent for a new and an edited customer, the name rule, the service's
// field errors) and the payment form (amount, methods and accounts, the body, failures).
#include "accounts_fixture.h"
#include "app/features/business/customer_detail_screen.h"
#include "app/features/business/customer_form_screen.h"
#include "app/features/business/payment_form_screen.h"
#include "kit/ui/growing_text_input.h"
#include "message_log.h"
#include "kit/ui/toggle_switch.h"
#include "test_registry.h"

#include <QComboBox>
#include <QPushButton>
#include <QTextEdit>

using accounts_test::AccountsUi;

namespace {

// Drives the customer form and the payment form through a fake service and checks what they send,
// show and close with. The helpers register a canned options answer of groups, payment methods and
// typed money accounts. They open a screen and wait until that answer has reached it. Each test
// then types into fields found by object name, clicks save, and compares the recorded request
// body, the toast and the top page. Answers must be registered on ui.app.service before the screen
// that asks for them is built, since each form asks for customers/options as it opens. Held
// answers (kit_test::Hold) keep a request in flight so the form's busy state can be checked.
boost::json::object customerOptions() {
    return {{"groups", boost::json::array{{{"id", 3}, {"name", "Wholesale"}}, {{"id", 4}, {"name", "Staff"}}, "junk"}},
            {"methods", boost::json::array{{{"key", "cash"}, {"label", "Cash"}, {"account_type", "cash"}},
                                           {{"key", "transfer"}, {"label", "Transfer"}, {"account_type", "bank"}},
                                           {{"key", "pos"}, {"label", "POS"}, {"account_type", "card"}}}},
            {"accounts", boost::json::array{{{"id", 1}, {"name", "Till"}, {"type", "cash"}},
                                            {{"id", 2}, {"name", "GTB"}, {"type", "bank"}},
                                            {{"id", 5}, {"name", "Zenith"}, {"type", "bank"}}}}};
}

// An existing customer for the edit path. Its 5000.75 limit shows in the form as "5001" and goes
// back in the PUT as 5001.0. isActive is false so the body can show the flag is sent as loaded,
// not reset to true.
CustomerDetail editedCustomer() {
    CustomerDetail c;
    c.id = 9;
    c.name = QStringLiteral("Ada Obi");
    c.phone = QStringLiteral("0803");
    c.email = QStringLiteral("ada@example.com");
    c.customerGroupId = 4;
    c.creditLimit = 5000.75;
    c.notes = QStringLiteral("Pays on Fridays");
    c.isActive = false;
    return c;
}

// Returns null when the page has no line edit with that object name; the edit test relies on this
// to check that opening_balance is absent.
QLineEdit* field(QWidget* page, const char* name) { return page->findChild<QLineEdit*>(QString::fromLatin1(name)); }

// The options answer is registered before the screen exists, then the wait lasts until the group
// list is filled, so callers find the group box ready. A failing options answer never satisfies
// this wait; its result is ignored here, so such a form would come back after the wait times out.
CustomerFormScreen* openCustomerForm(AccountsUi& ui, std::optional<CustomerDetail> customer) {
    ui.app.service.on("GET", QStringLiteral("customers/options"), kit_test::Answer::json(200, customerOptions()));
    auto* form = ui.open(new CustomerFormScreen(ui.container(), std::move(customer)));
    ui.waitFor([&] { return !form->groups().isEmpty(); });
    return form;
}

// The customer id (9) and name are fixed, while due, sale id and options vary. Options are taken
// by value so a test can drop keys from its copy.
PaymentFormScreen* openPaymentForm(AccountsUi& ui, double due, std::optional<qint64> saleId = std::nullopt,
                                   boost::json::object options = customerOptions()) {
    ui.app.service.on("GET", QStringLiteral("customers/options"), kit_test::Answer::json(200, options));
    auto* form = ui.open(new PaymentFormScreen(ui.container(), 9, QStringLiteral("Ada Obi"), due, saleId));
    // Counting the GET only proves the service saw it. waitForAnswers then waits for the answer to
    // be delivered, and the 50 ms pass gives the form time to fill its method and account lists.
    ui.waitForRequests("GET", "customers/options", 1);
    ui.app.waitForAnswers();  // the options have reached the form, not only the service
    ui.pass(50);
    return form;
}

// Returns the account box's texts in display order; the list is empty when the box holds no items.
QStringList offeredAccounts(PaymentFormScreen* form) {
    QStringList names;
    for (int i = 0; i < form->accountBox()->count(); ++i) names << form->accountBox()->itemText(i);
    return names;
}

}  // namespace

// Customer form cases: the create and edit bodies, how typed numbers are read, the blank-name
// check, the field errors of a 422, a 201 that names no customer, failed options, and snapshots.
class CustomerFormTest : public QObject {
    Q_OBJECT
private slots:
    // Create path: the POST answers with id 41, and the GET for customers/41 is registered so the
    // detail page the form opens next can load.
    void newCustomerIsPostedThenShown() {
        AccountsUi ui;
        ui.app.service.on("POST", QStringLiteral("customers"), kit_test::Answer::json(201, {{"customer", {{"id", 41}}}}));
        ui.app.service.on("GET", QStringLiteral("customers/41"), kit_test::Answer::json(200, {{"customer", {{"id", 41}, {"name", "Chi"}}}}));
        auto* form = openCustomerForm(ui, std::nullopt);
        QVERIFY(ui.find(QStringLiteral("New customer")));
        QCOMPARE(form->saveButton()->text(), QStringLiteral("Add customer"));
        QCOMPARE(form->groupBox()->itemText(0), QStringLiteral("None"));
        // Three choices: a leading "None" and the two object groups from customerOptions; the bare
        // string entry in that list gives no choice.
        QCOMPARE(form->groupBox()->count(), 3);
        QCOMPARE(QApplication::focusWidget(), field(form, "name"));

        // The typed texts test the body's rules: the name is trimmed, letters typed into
        // credit_limit do not reach it (it reads 250.0), a negative opening balance is kept, and
        // the notes are trimmed to "VIP".
        QTest::keyClicks(field(form, "name"), QStringLiteral("  Chi Eze "));
        QTest::keyClicks(field(form, "phone"), QStringLiteral("0803 111"));
        QTest::keyClicks(field(form, "credit_limit"), QStringLiteral("2a5b0.0"));
        QTest::keyClicks(field(form, "opening_balance"), QStringLiteral("-50"));
        // setCurrentIndex does not emit activated (QComboBox only emits it for a user choice), so
        // the signal is emitted by hand for the form to record the choice. Index 1 is the first
        // real group, id 3.
        form->groupBox()->setCurrentIndex(1);
        emit form->groupBox()->activated(1);
        QTest::keyClicks(form->findChild<kit::ui::GrowingTextInput*>()->editor(), QStringLiteral(" VIP "));
        form->saveButton()->click();
        QVERIFY(ui.waitForRequests("POST", "customers", 1));
        // The untouched email and address are sent as null, not as empty strings. opening_balance
        // appears only in a new customer's body.
        QCOMPARE(ui.lastBody("POST", "customers"),
                 QStringLiteral("{\"name\":\"Chi Eze\",\"phone\":\"0803 111\",\"email\":null,\"address\":null,\"customer_group_id\":3,"
                                "\"credit_limit\":250.0,\"notes\":\"VIP\",\"is_active\":true,\"opening_balance\":-50.0}"));
        QVERIFY(ui.waitFor([&] { return qobject_cast<CustomerDetailScreen*>(ui.top()) != nullptr; }));
        QCOMPARE(ui.toast(), QStringLiteral("Saved."));
        // Lets the page change finish before the top page is read a second time.
        ui.pass(300);
        auto* detail = qobject_cast<CustomerDetailScreen*>(ui.top());
        QVERIFY(detail);
        QCOMPARE(detail->id(), 41);
        QCOMPARE(ui.host->depth(), 2);
    }

    // Two phases. The helper-opened form checks the edit labels and prefilled values; then the
    // stack is reset and a fresh form is pushed with push<bool>, so the value the form closes with
    // can be captured.
    void editSendsEveryField() {
        AccountsUi ui;
        ui.app.service.on("PUT", QStringLiteral("customers/9"), kit_test::Answer::json(200, {{"message", "Customer updated."}}));
        auto* form = openCustomerForm(ui, editedCustomer());
        QVERIFY(ui.find(QStringLiteral("Edit customer")));
        QCOMPARE(form->saveButton()->text(), QStringLiteral("Save changes"));
        // When editing there is no opening balance field at all.
        QVERIFY(!field(form, "opening_balance"));
        QCOMPARE(field(form, "credit_limit")->text(), QStringLiteral("5001"));
        QCOMPARE(form->groupBox()->currentText(), QStringLiteral("Staff"));
        accounts_test::typeInto(field(form, "email"), QString());

        auto closed = std::make_shared<std::optional<bool>>();
        auto done = std::make_shared<bool>(false);
        // Clears the stack down to a plain widget before the form is pushed.
        ui.host->resetTo(new QWidget);
        form = new CustomerFormScreen(ui.container(), editedCustomer());
        auto answer = ui.host->push<bool>(form);
        // The coroutine takes the task and both result holders as parameters, not lambda captures.
        // Parameters are moved into the coroutine frame, while a capturing lambda temporary is
        // destroyed before the coroutine resumes. The shared pointers let the test read what the
        // frame wrote.
        kit::spawn([](QCoro::Task<std::optional<bool>> task, std::shared_ptr<std::optional<bool>> out,
                      std::shared_ptr<bool> finished) -> QCoro::Task<> {
            *out = co_await std::move(task);
            *finished = true;
        }(std::move(answer), closed, done));
        // The options answer registered by openCustomerForm is still on the service, so the pushed
        // form fills its groups during this pause.
        ui.pass(300);
        // A cleared email is sent as null, like an email never typed.
        accounts_test::typeInto(field(form, "email"), QString());
        form->saveButton()->click();
        QVERIFY(ui.waitFor([&] { return *done; }));
        // A successful PUT closes the pushed form with true, and the toast repeats the service's
        // message.
        QCOMPARE(*closed, std::optional<bool>(true));
        QCOMPARE(ui.lastBody("PUT", "customers/9"),
                 QStringLiteral("{\"name\":\"Ada Obi\",\"phone\":\"0803\",\"email\":null,\"address\":null,\"customer_group_id\":4,"
                                "\"credit_limit\":5001.0,\"notes\":\"Pays on Fridays\",\"is_active\":false}"));
        QCOMPARE(ui.toast(), QStringLiteral("Customer updated."));
    }

    // What is typed reaches the draft as the number it reads as, or none (the body written from
    // the draft is the client's, tested beside it).
    void typedTextsReadAsTheServiceExpects_data() {
        // limit and opening are typed into the two number fields; limitRead and openingRead are
        // the values the draft must then hold, where empty means no number.
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("opening");
        QTest::addColumn<std::optional<double>>("limitRead");
        QTest::addColumn<std::optional<double>>("openingRead");
        // "1.2.3" and "abc" do not read as numbers, so the draft holds none. Surrounding spaces
        // are ignored, as " 12.5 " reads 12.5.
        QTest::newRow("two points are no limit") << "1.2.3" << "" << std::optional<double>() << std::optional<double>();
        QTest::newRow("letters are no opening balance") << "" << "abc" << std::optional<double>() << std::optional<double>();
        QTest::newRow("a whole limit and a debt") << "100" << " 12.5 " << std::optional<double>(100) << std::optional<double>(12.5);
    }
    void typedTextsReadAsTheServiceExpects() {
        QFETCH(QString, limit);
        QFETCH(QString, opening);
        QFETCH(std::optional<double>, limitRead);
        QFETCH(std::optional<double>, openingRead);
        AccountsUi ui;
        auto* form = openCustomerForm(ui, std::nullopt);
        QTest::keyClicks(field(form, "name"), QStringLiteral("Chi"));
        QTest::keyClicks(field(form, "credit_limit"), limit);
        QTest::keyClicks(field(form, "opening_balance"), opening);
        QCOMPARE(form->draft().name, QStringLiteral("Chi"));
        QCOMPARE(form->draft().creditLimit, limitRead);
        QCOMPARE(form->draft().openingBalance, openingRead);
    }

    // A name of only spaces counts as blank: the form shows its own error under the name and sends
    // no POST.
    void blankNameIsRefusedOnThePage() {
        AccountsUi ui;
        auto* form = openCustomerForm(ui, std::nullopt);
        QTest::keyClicks(field(form, "name"), QStringLiteral("   "));
        form->saveButton()->click();
        ui.pass(100);
        QCOMPARE(accounts_test::textOf(form, "nameError"), QStringLiteral("Enter the customer's name."));
        QVERIFY(form->findChild<QLabel*>(QStringLiteral("nameError"))->isVisible());
        QCOMPARE(ui.count("POST", "customers"), 0);
    }

    // A 422 with field errors: the hold keeps the answer back so the busy state can be checked
    // while the request is in flight.
    void refusalShowsFieldErrors() {
        AccountsUi ui;
        boost::json::object refusal{{"message", "The given data was invalid."},
                                    {"errors", {{"phone", {"The phone has already been taken.", "Second."}},
                                                {"opening_balance", {"Must be a number."}}}}};
        auto hold = kit_test::Hold::make();
        ui.app.service.on("POST", QStringLiteral("customers"), kit_test::Answer::json(422, refusal).heldBy(hold));
        auto* form = openCustomerForm(ui, std::nullopt);
        QTest::keyClicks(field(form, "name"), QStringLiteral("Chi"));
        QTest::keyClicks(field(form, "phone"), QStringLiteral("0803"));
        form->saveButton()->click();
        // One event pass applies the click's effect on the button before its text is read.
        QCoreApplication::processEvents();
        QCOMPARE(form->saveButton()->text(), QStringLiteral("Saving…"));
        QVERIFY(!form->saveButton()->isEnabled());
        // The button stays disabled for as long as the request is held, not just for the first
        // event pass.
        QVERIFY(hold->waitForRequest());
        QVERIFY(!form->saveButton()->isEnabled());
        hold->release();
        QVERIFY(ui.waitFor([&] { return form->saveButton()->isEnabled(); }));
        // The toast carries the first phone error, not the top-level "invalid" message. Each
        // field's label shows only the first of its messages, so "Second." appears nowhere.
        QCOMPARE(ui.toast(), QStringLiteral("The phone has already been taken."));
        QCOMPARE(accounts_test::textOf(form, "phoneError"), QStringLiteral("The phone has already been taken."));
        QCOMPARE(accounts_test::textOf(form, "opening_balanceError"), QStringLiteral("Must be a number."));
        // No name error shows because the name was valid. The typed phone is kept and the form
        // stays on top.
        QVERIFY(!form->findChild<QLabel*>(QStringLiteral("nameError"))->isVisible());
        QCOMPARE(field(form, "phone")->text(), QStringLiteral("0803"));
        QCOMPARE(ui.top(), form);
    }

    // The name rule changes only the name's line: what the service said under the other fields stays.
    void nameRuleKeepsTheServicesErrors() {
        // The first save gets one phone error from the service. The second save, with a blank
        // name, is stopped on the page and must leave that error showing.
        AccountsUi ui;
        boost::json::object refusal{{"message", "The given data was invalid."},
                                    {"errors", {{"phone", {"The phone has already been taken."}}}}};
        ui.app.service.on("POST", QStringLiteral("customers"), kit_test::Answer::json(422, refusal));
        auto* form = openCustomerForm(ui, std::nullopt);
        QTest::keyClicks(field(form, "name"), QStringLiteral("Chi"));
        QTest::keyClicks(field(form, "phone"), QStringLiteral("0803"));
        form->saveButton()->click();
        QVERIFY(ui.waitFor([&] { return accounts_test::textOf(form, "phoneError") == u"The phone has already been taken."; }));
        QVERIFY(ui.waitFor([&] { return form->saveButton()->isEnabled(); }));

        accounts_test::typeInto(field(form, "name"), QStringLiteral("  "));
        form->saveButton()->click();
        ui.pass(100);
        QCOMPARE(accounts_test::textOf(form, "nameError"), QStringLiteral("Enter the customer's name."));
        QCOMPARE(accounts_test::textOf(form, "phoneError"), QStringLiteral("The phone has already been taken."));
        QVERIFY(form->findChild<QLabel*>(QStringLiteral("phoneError"))->isVisible());
        // Still one POST: the blank-name save never reached the service.
        QCOMPARE(ui.count("POST", "customers"), 1);
    }

    // A 201 that does not name the new customer is no success: nothing says "Saved." (not even for
    // a moment before the warning) and the form stays with what was typed.
    void createdAnswerWithoutTheCustomer_data() {
        // Three bodies that answer 201 yet give no usable id: no customer key, a customer with no
        // id, and an id sent as text. The id must be a JSON number.
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no customer") << QByteArray("{\"message\":\"Customer added.\"}");
        QTest::newRow("customer without id") << QByteArray("{\"customer\":{\"name\":\"Chi\"}}");
        QTest::newRow("id as text") << QByteArray("{\"customer\":{\"id\":\"41\"}}");
    }
    void createdAnswerWithoutTheCustomer() {
        QFETCH(QByteArray, answer);
        AccountsUi ui;
        // MessageLog records every message the host shows. Comparing it to a single text proves
        // "Saved." was never shown, not even briefly before the warning.
        kit_test::MessageLog messages(ui.host);
        // A raw answer sends the bytes exactly as written, with no re-encoding.
        ui.app.service.on("POST", QStringLiteral("customers"), kit_test::Answer::raw(201, answer, "application/json"));
        auto* form = openCustomerForm(ui, std::nullopt);
        QTest::keyClicks(field(form, "name"), QStringLiteral("Chi"));
        form->saveButton()->click();
        QVERIFY(ui.waitForRequests("POST", "customers", 1));
        QVERIFY(ui.waitFor([&] { return form->saveButton()->isEnabled(); }));
        QVERIFY(ui.waitForToast(QStringLiteral("The answer could not be read. The customer may have been added: look in the "
                                               "customers list before you save again.")));
        // The form stays on top with the typed name, so the user can check the list before saving
        // again.
        QCOMPARE(ui.top(), form);
        QCOMPARE(field(form, "name")->text(), QStringLiteral("Chi"));
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("The answer could not be read. The customer may have been added: "
                                                              "look in the customers list before you save again.")});
    }

    // A 500 on the options hides the group box and raises no message at all. The payment form
    // instead reports its options failure with a toast.
    void failedOptionsLeaveNoGroups() {
        AccountsUi ui;
        ui.app.service.on("GET", QStringLiteral("customers/options"), kit_test::Answer::json(500, boost::json::object{}));
        // Built without openCustomerForm, whose wait for groups would never end here.
        auto* form = ui.open(new CustomerFormScreen(ui.container()));
        QVERIFY(ui.waitForRequests("GET", "customers/options", 1));
        ui.pass(100);
        QVERIFY(!form->groupBox()->isVisibleTo(form));
        QVERIFY(!ui.host->messages()->current());
    }

    void pictures() {
        // Each pass builds a fresh UI under the chosen theme. The theme is set back to light
        // afterwards so later tests start from light.
        for (const bool dark : {false, true}) {
            AccountsUi ui;
            accounts_test::applyAccountsTheme(dark);
            auto* form = openCustomerForm(ui, editedCustomer());
            ui.pass(100);
            QVERIFY(ui.find(QStringLiteral("Edit customer")));
            QCOMPARE(field(form, "name")->text(), QStringLiteral("Ada Obi"));
            // Only checks that the snapshot produced an image.
            QVERIFY(!kit_test::snapshot(ui.window.get(), {420, 760}, dark ? "customer_form_dark" : "customer_form_light").isEmpty());
            accounts_test::applyAccountsTheme(false);
        }
    }
};

// Payment form cases: the prefilled amount and credit note, how the account list follows the
// method, the request body, refusals, failed options, and snapshots.
class PaymentFormTest : public QObject {
    Q_OBJECT
private slots:
    // The amount starts at the due value with two decimals. Typing more than is owed raises the
    // credit note: 1500 − 1234.50 = 265.50.
    void amountStartsAtWhatIsOwed() {
        AccountsUi ui;
        auto* form = openPaymentForm(ui, 1234.5);
        QCOMPARE(form->amountField()->text(), QStringLiteral("1234.50"));
        QCOMPARE(accounts_test::textOf(form, "owesLine"), QStringLiteral("Owes ₦1,234.50"));
        QVERIFY(!form->creditNote()->isVisible());
        QCOMPARE(QApplication::focusWidget(), form->amountField());
        accounts_test::typeInto(form->amountField(), QStringLiteral("1500"));
        QVERIFY(form->creditNote()->isVisible());
        QCOMPARE(form->creditNote()->text(), QStringLiteral("₦265.50 more than they owe is kept as store credit."));
    }

    // With nothing owed the amount starts empty and the owes line is absent. No credit note
    // appears, so 900 over a zero due is not treated as credit.
    void nothingOwedShowsNoOwesLine() {
        AccountsUi ui;
        auto* form = openPaymentForm(ui, 0);
        QCOMPARE(form->amountField()->text(), QString());
        QCOMPARE(accounts_test::textOf(form, "owesLine"), QStringLiteral("<none>"));
        accounts_test::typeInto(form->amountField(), QStringLiteral("900"));
        QVERIFY(!form->creditNote()->isVisible());
    }

    void accountsFollowTheMethod_data() {
        // Each method is written "key:type" and each account "name:type", with "-" meaning no
        // type. first and chosen are the list and selection when the form opens; then is the list
        // once method is active.
        QTest::addColumn<QStringList>("methods");   // key:type, type "-" for none
        QTest::addColumn<QStringList>("accounts");  // name:type
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("then");
        // Before any press, the form filters as for cash. A cash method keeps only cash accounts;
        // without one, the untyped accounts are offered, or all when every account is typed. A
        // method whose type matches no account offers all. With no accounts the box stays empty.
        QTest::newRow("cash to bank") << QStringList{"cash:cash", "transfer:bank"} << QStringList{"Till:cash", "GTB:bank", "Zenith:bank"}
                                      << QStringList{"Till"} << "Till" << "transfer" << QStringList{"GTB", "Zenith"};
        QTest::newRow("no cash method: the untyped accounts")
            << QStringList{"transfer:bank"} << QStringList{"Box:-", "GTB:bank"} << QStringList{"Box"} << "Box" << "transfer" << QStringList{"GTB"};
        QTest::newRow("no cash method, every account typed: all")
            << QStringList{"transfer:bank"} << QStringList{"Till:cash", "GTB:bank"} << QStringList{"Till", "GTB"} << "Till" << "transfer"
            << QStringList{"GTB"};
        QTest::newRow("a type without accounts offers all")
            << QStringList{"cash:cash", "pos:card"} << QStringList{"Till:cash", "GTB:bank"} << QStringList{"Till"} << "Till" << "pos"
            << QStringList{"Till", "GTB"};
        QTest::newRow("no accounts") << QStringList{"cash:cash"} << QStringList{} << QStringList{} << "" << "cash" << QStringList{};
    }
    void accountsFollowTheMethod() {
        QFETCH(QStringList, methods);
        QFETCH(QStringList, accounts);
        QFETCH(QStringList, first);
        QFETCH(QString, chosen);
        QFETCH(QString, method);
        QFETCH(QStringList, then);
        boost::json::array methodList;
        for (const QString& m : methods) {
            const QStringList parts = m.split(u':');
            // Each label is the key in capitals, and that label is the button text the test
            // presses.
            boost::json::object item{{"key", parts[0].toStdString()}, {"label", parts[0].toUpper().toStdString()}};
            if (parts[1] != u"-") item["account_type"] = parts[1].toStdString();
            methodList.push_back(item);
        }
        boost::json::array accountList;
        // Account ids run from 1 in list order.
        qint64 id = 1;
        for (const QString& a : accounts) {
            const QStringList parts = a.split(u':');
            boost::json::object item{{"id", id++}, {"name", parts[0].toStdString()}};
            if (parts[1] != u"-") item["type"] = parts[1].toStdString();
            accountList.push_back(item);
        }
        AccountsUi ui;
        auto* form = openPaymentForm(ui, 0, std::nullopt, {{"methods", methodList}, {"accounts", accountList}});
        QCOMPARE(offeredAccounts(form), first);
        QCOMPARE(form->accountBox()->currentText(), chosen);
        // Presses only when the form is not already on that method.
        if (method != form->method()) QVERIFY(ui.press(method.toUpper()));
        QCOMPARE(form->method(), method);
        QCOMPARE(offeredAccounts(form), then);
        // After a method change the first offered account is selected, or none (-1) when the list
        // is empty.
        QCOMPARE(form->accountBox()->currentIndex(), then.isEmpty() ? -1 : 0);
    }

    // Due is 100 and the sale id is 71; both must reach the body. The form is pushed with
    // push<bool> so its close value can be read, as in the customer edit test.
    void paymentBodyAndClose() {
        AccountsUi ui;
        ui.app.service.on("POST", QStringLiteral("customers/9/payments"), kit_test::Answer::json(201, boost::json::object{}));
        ui.host->resetTo(new QWidget);
        ui.app.service.on("GET", QStringLiteral("customers/options"), kit_test::Answer::json(200, customerOptions()));
        auto* form = new PaymentFormScreen(ui.container(), 9, QStringLiteral("Ada Obi"), 100, 71);
        auto closed = std::make_shared<std::optional<bool>>();
        auto done = std::make_shared<bool>(false);
        auto answer = ui.host->push<bool>(form);
        kit::spawn([](QCoro::Task<std::optional<bool>> task, std::shared_ptr<std::optional<bool>> out,
                      std::shared_ptr<bool> finished) -> QCoro::Task<> {
            *out = co_await std::move(task);
            *finished = true;
        }(std::move(answer), closed, done));
        QVERIFY(ui.waitForRequests("GET", "customers/options", 1));
        // A reference typed under a transfer stays in the body after going back to cash.
        ui.pass(300);
        // A reference typed under a transfer stays in the body after going back to cash.
        QVERIFY(ui.press(QStringLiteral("Transfer")));
        QVERIFY(form->referenceField()->isVisible());
        QTest::keyClicks(form->referenceField(), QStringLiteral(" TRF-9 "));
        // Under transfer the accounts are the two bank accounts, so index 1 is id 5. The signal is
        // emitted by hand because setCurrentIndex does not emit activated.
        form->accountBox()->setCurrentIndex(1);
        emit form->accountBox()->activated(1);
        QCOMPARE(*form->account(), 5);
        QVERIFY(ui.press(QStringLiteral("Cash")));
        QVERIFY(!form->referenceField()->isVisible());
        // Going back to cash hides the reference field and moves the account to the cash account,
        // id 1.
        QCOMPARE(*form->account(), 1);
        form->saveButton()->click();
        QVERIFY(ui.waitFor([&] { return *done; }));
        QCOMPARE(*closed, std::optional<bool>(true));
        // The amount is the prefilled due, the reference is trimmed, and sale_id comes from the
        // constructor.
        QCOMPARE(ui.lastBody("POST", "customers/9/payments"),
                 QStringLiteral("{\"money_account_id\":1,\"method\":\"cash\",\"amount\":100.0,\"sale_id\":71,\"payment_reference\":\"TRF-9\"}"));
        // The 201 body is empty, so "Payment saved." is the form's own success text.
        QCOMPARE(ui.toast(), QStringLiteral("Payment saved."));
    }

    void refusedPayments_data() {
        // amount is typed before saving; accounts says whether the options keep their account
        // list; toast is the expected message; sent is how many POSTs must reach the service.
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("accounts");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("sent");
        // Zero, 0.00 and empty all count as no amount, and an amount with no account is stopped on
        // the page. Only the last row reaches the service, which answers 422 with its own message.
        QTest::newRow("zero") << "0" << true << "Enter the amount received." << 0;
        QTest::newRow("zero with decimals") << "0.00" << true << "Enter the amount received." << 0;
        QTest::newRow("empty") << "" << true << "Enter the amount received." << 0;
        QTest::newRow("no account to choose") << "50" << false << "Choose where the money went." << 0;
        QTest::newRow("refused by the service") << "50" << true << "This customer is archived." << 1;
    }
    void refusedPayments() {
        QFETCH(QString, amount);
        QFETCH(bool, accounts);
        QFETCH(QString, toast);
        QFETCH(int, sent);
        AccountsUi ui;
        ui.app.service.on("POST", QStringLiteral("customers/9/payments"),
                          kit_test::Answer::json(422, {{"message", "This customer is archived."}}));
        auto options = customerOptions();
        // Without the accounts key the form has no account to offer.
        if (!accounts) options.erase("accounts");
        auto* form = openPaymentForm(ui, 0, std::nullopt, options);
        accounts_test::typeInto(form->amountField(), amount);
        form->saveButton()->click();
        // Waits for the request only in the row that sends one; the other rows are checked on the
        // next lines without it.
        if (sent) QVERIFY(ui.waitForRequests("POST", "customers/9/payments", 1));
        QVERIFY(ui.waitFor([&] { return form->saveButton()->isEnabled(); }));
        QCOMPARE(ui.toast(), toast);
        QCOMPARE(ui.count("POST", "customers/9/payments"), sent);
        QCOMPARE(ui.top(), form);
        // In each row the form stays on top, and the button returns to its normal text and state.
        QCOMPARE(form->saveButton()->text(), QStringLiteral("Save payment"));
    }

    // A 403 on the options is reported with the permission toast and leaves the account box empty.
    void failedOptionsAreReported() {
        AccountsUi ui;
        ui.app.service.on("GET", QStringLiteral("customers/options"), kit_test::Answer::json(403, boost::json::object{}));
        auto* form = ui.open(new PaymentFormScreen(ui.container(), 9, QStringLiteral("Ada Obi"), 0));
        QVERIFY(ui.waitForRequests("GET", "customers/options", 1));
        QCOMPARE(ui.toast(), QStringLiteral("You don't have permission to do that."));
        QCOMPARE(form->accountBox()->count(), 0);
    }

    void pictures() {
        for (const bool dark : {false, true}) {
            AccountsUi ui;
            accounts_test::applyAccountsTheme(dark);
            auto* form = openPaymentForm(ui, 1234.5);
            // Transfer and an amount above the due are set so the snapshot includes the reference
            // field and the credit note.
            QVERIFY(ui.press(QStringLiteral("Transfer")));
            accounts_test::typeInto(form->amountField(), QStringLiteral("1500"));
            ui.pass(100);
            QVERIFY(ui.find(QStringLiteral("Owes ₦1,234.50")));
            QVERIFY(form->creditNote()->isVisible());
            QVERIFY(!kit_test::snapshot(ui.window.get(), {420, 760}, dark ? "payment_form_dark" : "payment_form_light").isEmpty());
            accounts_test::applyAccountsTheme(false);
        }
    }
};

MOXA_TEST(CustomerFormTest);
MOXA_TEST(PaymentFormTest);
#include "tst_customer_forms.moc"
