// The till's sheets: held sales with their resumption, serial numbers, units and customers.
#include "app/features/pos/pos_dialogs.h"
#include "app/features/pos/pos_pickers.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/search_field.h"
#include "list_rows.h"
#include "test_registry.h"
#include "till_ui_fixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QPushButton>

using kit_test::Answer;
using till_ui_test::JsonObject;
using till_ui_test::TillUi;

// Qt Test runs each private slot as one test, and a slot with a _data companion runs once for each
// row that companion adds. Each test builds its own TillUi, so no till state carries over from one
// test to the next.
class TillPickersTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void heldSalesListAndResume_data();
    void heldSalesListAndResume();
    void heldSalesStates_data();
    void heldSalesStates();
    void resumeFailureKeepsTheCart();
    void serialPicker();
    void serialPickerWithoutSerials();
    void unitPickerPrices_data();
    void unitPickerPrices();
    void customerPickerSearch_data();
    void customerPickerSearch();
    void customerPickerByKeys();
    void customerPickerShowsFifty();
    void addCustomer();
    void addCustomerFailures_data();
    void addCustomerFailures();
};

namespace {

// Two held sales. The first is complete, with a cart of two of variant 101 for customer 7. The
// second has a blank label, a negative total, an empty cart and no "by" or "at", so the sheet's
// fallbacks are exercised.
JsonObject heldAnswer() {
    boost::json::array held;
    held.push_back(JsonObject{{"uuid", "h-1"}, {"label", "Blue shirt"}, {"total", 1250.5},
                              {"cart", JsonObject{{"customer_id", 7}, {"lines", boost::json::array{JsonObject{{"variant_id", 101}, {"quantity", 2}}}}}},
                              {"by", "Tola"}, {"at", "9:12 AM"}});
    held.push_back(JsonObject{{"uuid", "h-2"}, {"label", ""}, {"total", -3}, {"cart", JsonObject{}}});
    return JsonObject{{"held", held}};
}

// The texts of a picker row, by its object name.
QString rowText(TillUi& till, const QString& row, const char* part) {
    // "<no row>" marks a missing row so a failed comparison says why. A row without the named
    // label gives an empty string, so comparing with an empty string cannot tell an absent label
    // from an empty one.
    QWidget* w = till.find(row);
    if (!w) return QStringLiteral("<no row>");
    auto* label = w->findChild<QLabel*>(QLatin1StringView(part));
    return label ? label->text() : QString();
}

}  // namespace

// Runs once before every other slot. The icon font and the theme are process-wide, so each TillUi
// built later sees them.
void TillPickersTest::initTestCase() {
    QVERIFY(till_ui_test::loadIconFont());
    till_ui_test::applyTheme(false);
}

// Resuming over a cart with lines asks first: the held sale takes the cart's place, and the lines
// there now are not kept. An empty cart is replaced without a question.
void TillPickersTest::heldSalesListAndResume_data() {
    // Whether a line of product 102 is put in the cart before the sheet opens.
    QTest::addColumn<bool>("lines");
    QTest::addColumn<QString>("answer");  // to "Replace the sale in the cart?"; empty: not asked
    QTest::newRow("an empty cart") << false << QString();
    QTest::newRow("a cart with lines: Resume") << true << u"Resume"_qs;
    QTest::newRow("a cart with lines: Cancel keeps it") << true << u"Cancel"_qs;
}

void TillPickersTest::heldSalesListAndResume() {
    QFETCH(bool, lines);
    QFETCH(QString, answer);
    TillUi till;
    QVERIFY(till.open());
    // The test expects change to return a false value when the edit goes through.
    if (lines) QVERIFY(!till.pos().change([](Cart& c) { c.add(*c.catalog->product(102), u"base"_qs); }));
    // Kept so the Cancel row can prove the cart was not swapped for the held sale.
    const QString before = till.cart().uuid;
    till.show();
    // Both answers are registered before the sheet opens, so the GET sent on opening finds its
    // answer. The 204 to DELETE is the successful claim of h-1.
    till.service.on("GET", u"pos/held"_qs, Answer::json(200, heldAnswer()));
    till.service.on("DELETE", u"pos/held/h-1"_qs, Answer::empty(204));
    // The task finishes only when the sheet closes; it is awaited after the question, if any, has
    // been answered.
    auto task = pos_dialogs::showHeldSales(till.page, *till.container, Money(u"₦"_qs));
    till.settle();
    // Rows are named "held:" followed by the held sale's uuid.
    QVERIFY(till.waitFor([&] { return till.find(u"held:h-1"_qs) != nullptr; }));
    // A sheet of the shell's page area, not of the whole window.
    QVERIFY(qobject_cast<kit::Sheet*>(till.shellArea->top()));
    QCOMPARE(rowText(till, u"held:h-1"_qs, "rowTitle"), u"Blue shirt"_qs);
    QCOMPARE(rowText(till, u"held:h-1"_qs, "rowSubtitle"), u"Tola · 9:12 AM"_qs);
    // 1250.5 shows with a thousands separator and two decimals. The -3 of h-2 shows as "-₦3.00",
    // with the sign before the currency symbol.
    QCOMPARE(rowText(till, u"held:h-1"_qs, "rowTrailing"), u"₦1,250.50"_qs);
    // A blank label falls back to "Held sale", and with no "by" or "at" the subtitle is empty.
    QCOMPARE(rowText(till, u"held:h-2"_qs, "rowTitle"), u"Held sale"_qs);
    QCOMPARE(rowText(till, u"held:h-2"_qs, "rowSubtitle"), QString());
    QCOMPARE(rowText(till, u"held:h-2"_qs, "rowTrailing"), u"-₦3.00"_qs);

    QVERIFY(till.press(u"held:h-1"_qs));
    till.settle();
    // Only the rows with a non-empty answer have lines in the cart, so only they see the question.
    if (!answer.isEmpty()) {
        QVERIFY(till.waitFor([&] { return till.find(u"questionTitle"_qs) != nullptr; }));
        QCOMPARE(till.textOf(u"questionTitle"_qs), u"Replace the sale in the cart?"_qs);
        QCOMPARE(till.textOf(u"questionMessage"_qs), u"The cart holds a sale that is not finished. The held sale takes its "
                                                     u"place, and what the cart holds now is not kept."_qs);
        // The held sale is claimed on the service only after the question is answered, so Cancel
        // leaves nothing to undo.
        QCOMPARE(till.service.count("DELETE", u"pos/held/h-1"_qs), 0);  // nothing asked of the service yet
        // The answer's text doubles as the name of the button to press.
        QVERIFY(till.press(answer));
    }
    kit_test::await(std::move(task));
    // On Cancel nothing was deleted, and the cart still has its own uuid and its line of product
    // 102.
    if (answer == u"Cancel") {
        QCOMPARE(till.service.count("DELETE", u"pos/held/h-1"_qs), 0);
        QCOMPARE(till.cart().uuid, before);
        QCOMPARE(till.cart().lines.front()->productId, 102);
        return;
    }
    // Resuming deletes h-1 exactly once, and the cart takes h-1's uuid, its single line of two of
    // variant 101, and customer 7, all from the cart object in heldAnswer.
    QCOMPARE(till.service.count("DELETE", u"pos/held/h-1"_qs), 1);
    QCOMPARE(till.cart().uuid, u"h-1"_qs);
    QCOMPARE(till.cart().lines.size(), size_t(1));
    QCOMPARE(till.cart().lines.front()->productId, 101);
    QCOMPARE(till.cart().lines.front()->quantity, 2.0);
    QVERIFY(till.cart().customer && till.cart().customer->id == 7);
}

void TillPickersTest::heldSalesStates_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("shown");  // empty: any text
    QTest::newRow("none held") << 200 << QByteArray(R"({"held": []})") << u"heldEmpty"_qs << u"No sales on hold at this branch."_qs;
    QTest::newRow("the service refuses") << 403 << QByteArray(R"({"message": "You may not see held sales."})") << u"heldFailure"_qs
                                         << u"You may not see held sales."_qs;
    // A held entry without a uuid makes the whole answer unreadable. Only the failure part is
    // required, with any non-empty text.
    QTest::newRow("an answer that cannot be read") << 200 << QByteArray(R"({"held": [{"label": "no uuid"}]})") << u"heldFailure"_qs << QString();
}

void TillPickersTest::heldSalesStates() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, part);
    QFETCH(QString, shown);
    TillUi till;
    QVERIFY(till.open());
    till.show();
    // The hold keeps the GET answer back until release, so the loading state can be seen while the
    // request is pending.
    auto hold = kit_test::Hold::make();
    till.service.on("GET", u"pos/held"_qs, Answer::raw(status, body, "application/json").heldBy(hold));
    auto task = pos_dialogs::showHeldSales(till.page, *till.container, Money(u"₦"_qs));
    // A spinner while the answer is awaited.
    QVERIFY(hold->waitForRequest());
    QVERIFY(till.waitFor([&] { return till.find(u"heldLoading"_qs) != nullptr; }));
    auto* ring = qobject_cast<kit::ui::ProgressRing*>(till.find(u"heldLoading"_qs));
    QVERIFY(ring && ring->isIndeterminate());
    hold->release();
    // After release the spinner gives way to either the empty message or the failure message.
    QVERIFY(till.waitFor([&] { return till.find(part) != nullptr; }));
    if (shown.isEmpty()) QVERIFY(!till.textOf(part).isEmpty());
    else QCOMPARE(till.textOf(part), shown);
    QVERIFY(!till.find(u"heldLoading"_qs));
    // With no row pressed, dismissing must not claim any held sale, hence the zero DELETE count.
    kit_test::clickAt(till.window.get(), {5, 60});  // above the sheet: dismissed
    kit_test::await(std::move(task));
    QCOMPARE(till.service.count("DELETE", u"pos/held/h-1"_qs), 0);
}

void TillPickersTest::resumeFailureKeepsTheCart() {
    TillUi till;
    QVERIFY(till.open());
    QVERIFY(!till.pos().change([](Cart& c) { c.add(*c.catalog->product(102), u"base"_qs); }));
    const QString before = till.cart().uuid;
    till.show();
    till.service.on("GET", u"pos/held"_qs, Answer::json(200, heldAnswer()));
    // The service refuses the claim with 409 and a message. The cart holds a line, so the Resume
    // question is asked first.
    till.service.on("DELETE", u"pos/held/h-1"_qs, Answer::json(409, JsonObject{{"message", "This sale was resumed on another till."}}));
    auto task = pos_dialogs::showHeldSales(till.page, *till.container, Money(u"₦"_qs));
    till.settle();
    QVERIFY(till.waitFor([&] { return till.find(u"held:h-1"_qs) != nullptr; }));
    QVERIFY(till.press(u"held:h-1"_qs));
    till.settle();
    QVERIFY(till.waitFor([&] { return till.find(u"questionTitle"_qs) != nullptr; }));
    QVERIFY(till.press(u"Resume"_qs));
    kit_test::await(std::move(task));
    // A refused claim leaves the cart's uuid and its line of product 102 as they were.
    QCOMPARE(till.cart().uuid, before);
    QCOMPARE(till.cart().lines.front()->productId, 102);
    // The toast may appear after the task has finished, so it is waited for.
    QVERIFY(till.waitFor([&] { return !till.toast().isEmpty(); }));
    QCOMPARE(till.toast(), u"This sale was resumed on another till."_qs);
}

void TillPickersTest::serialPicker() {
    TillUi till;
    QVERIFY(till.open());
    till.show();
    const auto phone = till.state().catalog->product(103);
    // Three serial numbers are offered for product 103. The result is the ticked ones, or nothing
    // if the sheet is dismissed.
    auto task = pos_dialogs::pickSerials(till.page, phone, {u"SN-A1"_qs, u"SN-B2"_qs, u"SN-C3"_qs});
    till.settle();
    QVERIFY(qobject_cast<kit::Sheet*>(till.shellArea->top()));
    auto* add = till.findAs<QPushButton>(u"serialsAdd"_qs);
    QVERIFY(add);
    QCOMPARE(add->text(), u"Choose serial numbers"_qs);
    // The button stays disabled and keeps its prompt text until at least one serial is ticked.
    QVERIFY(!add->isEnabled());
    auto* search = till.findAs<QLineEdit>(u"serialSearch"_qs);
    QVERIFY(search && search->hasFocus());
    QCOMPARE(search->placeholderText(), u"Search serial numbers"_qs);

    // Pressing a row toggles its tick, and the button's text counts the ticked serials.
    QVERIFY(till.press(u"serial:SN-C3"_qs));
    QVERIFY(till.press(u"serial:SN-A1"_qs));
    QCOMPARE(add->text(), u"Add 2"_qs);
    // Not case-sensitive; a ticked serial hidden by the search stays ticked.
    QTest::keyClicks(search, u"b2"_qs);
    QVERIFY(!till.find(u"serial:SN-A1"_qs));
    QVERIFY(!till.find(u"serial:SN-C3"_qs));
    QVERIFY(till.find(u"serial:SN-B2"_qs));
    QCOMPARE(add->text(), u"Add 2"_qs);
    QVERIFY(till.press(u"serialsAdd"_qs));
    // The result keeps the order of ticking, C3 then A1, not the order of the list.
    QCOMPARE(kit_test::await(std::move(task)), std::optional(QStringList{u"SN-C3"_qs, u"SN-A1"_qs}));
}

void TillPickersTest::serialPickerWithoutSerials() {
    TillUi till;
    QVERIFY(till.open());
    till.show();
    // With an empty list the empty message shows, the button cannot be pressed, and Escape in the
    // search closes the sheet with no result.
    auto task = pos_dialogs::pickSerials(till.page, till.state().catalog->product(103), {});
    till.settle();
    QCOMPARE(till.textOf(u"serialsEmpty"_qs), u"No serial numbers in stock at this branch."_qs);
    QVERIFY(!till.findAs<QPushButton>(u"serialsAdd"_qs)->isEnabled());
    QTest::keyClick(till.findAs<QLineEdit>(u"serialSearch"_qs), Qt::Key_Escape);
    QCOMPARE(kit_test::await(std::move(task)), std::optional<QStringList>());
}

void TillPickersTest::unitPickerPrices_data() {
    // Customer 7 gets the special price set in the constructor below; the other rows have no
    // customer.
    QTest::addColumn<qint64>("customer");  // 0: none
    QTest::addColumn<bool>("wholesale");
    QTest::addColumn<QString>("bag");
    QTest::addColumn<QString>("carton");
    QTest::newRow("retail") << qint64(0) << false << u"₦100.00"_qs << u"₦550.00"_qs;
    QTest::newRow("wholesale") << qint64(0) << true << u"₦80.00"_qs << u"₦480.00"_qs;
    QTest::newRow("a customer's special price") << qint64(7) << false << u"₦90.00"_qs << u"₦540.00"_qs;
}

void TillPickersTest::unitPickerPrices() {
    QFETCH(qint64, customer);
    QFETCH(bool, wholesale);
    QFETCH(QString, bag);
    QFETCH(QString, carton);
    // The fixture's JSON is edited before the till opens: customer 7 gets a special price of 90 on
    // product key "101".
    TillUi till([](JsonObject& json) { json["special_prices"].as_object()["customers"].as_object()["7"].as_object()["101"] = 90; });
    QVERIFY(till.open());
    QVERIFY(!till.pos().change([&](Cart& c) {
        // Customer and price level are set in one change, before the sheet reads the cart's
        // prices.
        if (customer) c.setCustomer(c.catalog->customerById(customer));
        if (wholesale) c.setPriceLevel(u"wholesale"_qs);
    }));
    till.show();
    auto task = pos_dialogs::pickUnit(till.page, till.state().catalog->product(101), till.state().cart, Money(u"₦"_qs));
    till.settle();
    QCOMPARE(rowText(till, u"unit:base"_qs, "rowTitle"), u"Bag"_qs);
    // The base unit row has no subtitle label at all, while the carton row shows its size, "6
    // pcs".
    QVERIFY(!till.find(u"unit:base"_qs)->findChild<QLabel*>(u"rowSubtitle"_qs));
    QCOMPARE(rowText(till, u"unit:base"_qs, "rowTrailing"), bag);
    QCOMPARE(rowText(till, u"unit:ctn"_qs, "rowTitle"), u"Carton"_qs);
    QCOMPARE(rowText(till, u"unit:ctn"_qs, "rowSubtitle"), u"6 pcs"_qs);
    QCOMPARE(rowText(till, u"unit:ctn"_qs, "rowTrailing"), carton);
    QVERIFY(till.press(u"unit:ctn"_qs));
    // Pressing a unit row ends the task with that unit's key.
    QCOMPARE(kit_test::await(std::move(task)), std::optional(u"ctn"_qs));
}

void TillPickersTest::customerPickerSearch_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("shown");  // the rows, as a reader hears them
    // Row texts join the name and phone with a comma, and the group, points and credit with " · ".
    const QString ada = u"Ada Obi, 08031234567 · Friends · 500 pts · credit ₦300.00"_qs;
    // Bola has no phone, group or points, and a credit below 0: nothing under the name.
    QTest::newRow("empty lists everybody") << QString() << QStringList{ada, u"Bola"_qs};
    QTest::newRow("by name") << u"bol"_qs << QStringList{u"Bola"_qs};
    QTest::newRow("0803: the leading 0 dropped, 3 digits in the phone") << u"0803"_qs << QStringList{ada};
    QTest::newRow("08: too few digits, names only") << u"08"_qs << QStringList{};
}

void TillPickersTest::customerPickerSearch() {
    QFETCH(QString, search);
    QFETCH(QStringList, shown);
    TillUi till;
    QVERIFY(till.open());
    till.show();
    auto task = pos_dialogs::pickCustomer(till.page, *till.container);
    till.settle();
    auto* field = till.findAs<QLineEdit>(u"customerSearch"_qs);
    QVERIFY(field && field->hasFocus());
    QCOMPARE(field->placeholderText(), u"Name or phone"_qs);
    QTest::keyClicks(field, search);
    // The empty message is present exactly when no rows are expected.
    QCOMPARE(till.find(u"customersEmpty"_qs) != nullptr, shown.isEmpty());
    if (shown.isEmpty()) {
        QCOMPARE(till.textOf(u"customersEmpty"_qs), u"No customers found."_qs);
        // With no matches the list itself is removed, not just emptied, and dismissing yields no
        // customer.
        QVERIFY(!kit_test::listNamed(till.window.get(), u"customers"_qs));
        kit_test::clickAt(till.window.get(), {5, 60});
        QVERIFY(!kit_test::await(std::move(task)));
        return;
    }
    // listRows reads the rows' texts as a screen reader hears them, so it compares against the
    // joined texts above.
    QCOMPARE(kit_test::listRows(till.window.get(), u"customers"_qs), shown);
    QVERIFY(kit_test::pressRow(till.window.get(), u"customers"_qs, shown.front()));
    const auto chosen = kit_test::await(std::move(task));
    QVERIFY(chosen);
    // The row text starts with the chosen customer's name, and the result equals the catalog's
    // customer of the same id.
    QVERIFY(shown.front().startsWith(chosen->name));
    QCOMPARE(chosen, till.state().catalog->customerById(chosen->id));
}

// By keys alone: Tab from the search reaches the list, the arrows move through it and Enter picks
// the row the list has; typing meanwhile keeps that row while it still matches.
void TillPickersTest::customerPickerByKeys() {
    TillUi till;
    QVERIFY(till.open());
    till.show();
    auto task = pos_dialogs::pickCustomer(till.page, *till.container);
    till.settle();
    auto* field = till.findAs<QLineEdit>(u"customerSearch"_qs);
    QTest::keyClick(field, Qt::Key_Tab);  // "New customer"
    // The second Tab leaves the "New customer" button for the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* list = kit_test::listNamed(till.window.get(), u"customers"_qs);
    QVERIFY(list && list->hasFocus());
    // Down then Up lands back on the first row, Ada Obi.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Up);
    QVERIFY(list->currentIndex().data().toString().startsWith(u"Ada Obi, "_qs));
    // Typing goes to the search field while the list's current row is kept, since "ad" still
    // matches Ada.
    QTest::keyClicks(field, u"ad"_qs);
    QCOMPARE(kit_test::listRows(till.window.get(), u"customers"_qs).size(), 1);
    QVERIFY(list->currentIndex().data().toString().startsWith(u"Ada Obi, "_qs));
    // Focus is put back on the list so Return picks its current row, not anything in the search
    // field.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    const auto chosen = kit_test::await(std::move(task));
    // Ada Obi is customer 7.
    QVERIFY(chosen && chosen->id == 7);
}

void TillPickersTest::customerPickerShowsFifty() {
    // Sixty customers, "Customer 01" to "Customer 60", with zero-padded numbers and ids 1001 to
    // 1060, replace the fixture's customers.
    TillUi till([](JsonObject& json) {
        boost::json::array customers;
        for (int i = 1; i <= 60; ++i)
            customers.push_back(JsonObject{{"id", 1000 + i}, {"name", QStringLiteral("Customer %1").arg(i, 2, 10, QChar(u'0')).toStdString()}});
        json["customers"] = customers;
    });
    QVERIFY(till.open());
    till.show();
    auto task = pos_dialogs::pickCustomer(till.page, *till.container);
    till.settle();
    // Fifty are listed, and a reader is told so; the last one is reached by keys.
    const QStringList rows = kit_test::listRows(till.window.get(), u"customers"_qs);
    // Only the first fifty are listed, ending at "Customer 50".
    QCOMPARE(rows.size(), 50);
    QCOMPARE(rows.back(), u"Customer 50"_qs);
    auto* list = kit_test::listNamed(till.window.get(), u"customers"_qs);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(list);
    QVERIFY(reader && reader->tableInterface());
    // The accessible table reports the same fifty rows that are shown.
    QCOMPARE(reader->tableInterface()->rowCount(), 50);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentIndex().data().toString(), u"Customer 50"_qs);
    // End must scroll the last row into the viewport, not just make it current.
    QVERIFY(list->viewport()->rect().contains(list->visualRect(list->currentIndex())));
    // "customer 6" matches only "Customer 60", which was beyond the first fifty, so the search
    // covers all sixty customers and not just the listed ones.
    QTest::keyClicks(till.findAs<QLineEdit>(u"customerSearch"_qs), u"customer 6"_qs);
    QCOMPARE(kit_test::listRows(till.window.get(), u"customers"_qs), QStringList{u"Customer 60"_qs});
    kit_test::clickAt(till.window.get(), {5, 60});
    QVERIFY(!kit_test::await(std::move(task)));
}

void TillPickersTest::addCustomer() {
    TillUi till;
    QVERIFY(till.open());
    till.show();
    // The POST answer is held so the button's busy state can be checked while the request is
    // pending.
    auto hold = kit_test::Hold::make();
    till.service.on("POST", u"pos/customers"_qs,
                    Answer::json(201, JsonObject{{"customer", JsonObject{{"id", 55}, {"name", "Chidi Eze"}, {"phone", "0809"}}}}).heldBy(hold));
    auto task = pos_dialogs::pickCustomer(till.page, *till.container);
    till.settle();
    QVERIFY(till.press(u"newCustomer"_qs));
    auto* name = till.findAs<QLineEdit>(u"customerName"_qs);
    QVERIFY(name && name->hasFocus());
    QCOMPARE(name->accessibleName(), u"Name"_qs);
    // A blank name does nothing.
    QTest::keyClicks(name, u"   "_qs);
    QVERIFY(till.press(u"addCustomer"_qs));
    // A name of spaces only sends no request.
    QCOMPARE(till.service.count("POST", u"pos/customers"_qs), 0);

    // Words start in capitals as they are typed; the fields survive a trip to the list.
    name->clear();
    QTest::keyClicks(name, u" chidi eze "_qs);
    // Capitals are applied as the words are typed, while the spaces around the name are kept in
    // the field.
    QCOMPARE(name->text(), u" Chidi Eze "_qs);
    QTest::keyClicks(till.findAs<QLineEdit>(u"customerPhone"_qs), u" 0809 "_qs);
    // Going back to the list puts focus on the search, and opening the form again shows the same
    // fields with their text.
    QVERIFY(till.press(u"backToList"_qs));
    QVERIFY(till.findAs<QLineEdit>(u"customerSearch"_qs)->hasFocus());
    QVERIFY(till.press(u"newCustomer"_qs));
    QCOMPARE(name->text(), u" Chidi Eze "_qs);

    QVERIFY(till.press(u"addCustomer"_qs));
    auto* add = till.findAs<QPushButton>(u"addCustomer"_qs);
    // While adding, the button shows "Adding…" and is disabled, and it stays disabled until the
    // answer arrives.
    QCOMPARE(add->text(), u"Adding…"_qs);
    QVERIFY(!add->isEnabled());
    QVERIFY(hold->waitForRequest());
    QVERIFY(!add->isEnabled());
    hold->release();
    const auto added = kit_test::await(std::move(task));
    QVERIFY(added);
    QCOMPARE(added->id, 55);
    // The added customer is put on the cart as well as returned.
    QCOMPARE(till.cart().customer, added);
    const auto body = till.service.last().jsonObject();
    // The spaces typed around the name and phone are trimmed before sending.
    QCOMPARE(body.at("name"), "Chidi Eze");
    QCOMPARE(body.at("phone"), "0809");
    // The blank attempt earlier sent nothing, so this is the only POST.
    QCOMPARE(till.service.count("POST", u"pos/customers"_qs), 1);
}

void TillPickersTest::addCustomerFailures_data() {
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("toast");
    QTest::newRow("offline") << true << u"Adding a customer needs internet. Pick an existing customer or sell as walk-in."_qs;
    QTest::newRow("refused") << false << u"The phone number is not valid."_qs;
}

void TillPickersTest::addCustomerFailures() {
    QFETCH(bool, offline);
    QFETCH(QString, toast);
    TillUi till;
    QVERIFY(till.open());
    till.show();
    // Both rows register the same 422 answer. In the offline row the server URL is changed to one
    // that refuses connections, so the request never reaches that answer and the offline message
    // is shown instead.
    till.service.on("POST", u"pos/customers"_qs, Answer::json(422, JsonObject{{"message", "The phone number is not valid."}}));
    auto task = pos_dialogs::pickCustomer(till.page, *till.container);
    till.settle();
    QVERIFY(till.press(u"newCustomer"_qs));
    QTest::keyClicks(till.findAs<QLineEdit>(u"customerName"_qs), u"Chidi"_qs);
    QTest::keyClicks(till.findAs<QLineEdit>(u"customerPhone"_qs), u"12"_qs);
    if (offline) till.api->setServerUrl(kit_test::refusedUrl());
    QVERIFY(till.press(u"addCustomer"_qs));
    QVERIFY(till.waitFor([&] { return !till.toast().isEmpty(); }));
    QCOMPARE(till.toast(), toast);
    auto* add = till.findAs<QPushButton>(u"addCustomer"_qs);
    // After either failure the button is enabled again with its original text, the typed name is
    // kept, and the cart has no customer.
    QVERIFY(add && add->isEnabled());
    QCOMPARE(add->text(), u"Add customer"_qs);
    QCOMPARE(till.findAs<QLineEdit>(u"customerName"_qs)->text(), u"Chidi"_qs);
    QVERIFY(!till.cart().customer);
    // Dismissing after a failed add ends the task with no customer.
    kit_test::clickAt(till.window.get(), {5, 60});
    QVERIFY(!kit_test::await(std::move(task)));
}

MOXA_TEST(TillPickersTest);
#include "tst_till_pickers.moc"
