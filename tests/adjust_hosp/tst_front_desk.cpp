// The hotel front desk and one reservation: the lists, the folio, check-in, check-out and payments.
#include "adjust_hosp_fixture.h"
#include "app/features/hotel/front_desk_screen.h"
#include "app/features/hotel/reservation_screen.h"
#include "app/widgets/error_view.h"
#include "app/widgets/initials_avatar.h"
#include "message_log.h"
#include "test_registry.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>

using adjust_hosp_test::AdjustHospUi;

namespace {

// Front-desk answer with two arrivals, one guest in the hotel and no departures list. showsTheDay
// checks each odd value: the leading spaces and lower case in "  ada obi", the null name and null
// room of id 12, the numeric room 3 and the negative balance of Ben.
boost::json::object deskAnswer() {
    return {{"arrivals", boost::json::array{{{"id", 11}, {"guest_name", "  ada obi"}, {"room_type", "Double"}, {"room", "12"},
                                             {"nights", 1}, {"balance", 15000.5}},
                                            {{"id", 12}, {"guest_name", nullptr}, {"room_type", "Suite"}, {"room", nullptr},
                                             {"nights", 2}, {"balance", 0}}}},
            {"in_house", boost::json::array{{{"id", 13}, {"guest_name", "Ben"}, {"room_type", "Single"}, {"room", 3}, {"nights", 3},
                                             {"balance", -200}}}},
            {"free_tonight", 4},
            {"rooms", 20}};
}

// Full reservation body in which only status and balance vary. The folio holds a payment, a
// charge, and a charge with a null description and a negative amount. Of the two free rooms, id 32
// (number 15) is dirty, so the check-in sheet shows "Needs cleaning" and its third option sends
// room_id 32.
boost::json::object reservationJson(const char* status, double balance = 1500.5) {
    return {{"status", status},
            {"status_label", "Confirmed"},
            {"reference", "BK-7"},
            {"guest_name", "Ada Obi"},
            {"guest_phone", "0803"},
            {"room_type", "Double"},
            {"room", nullptr},
            {"check_in", "2026-03-10"},
            {"check_out", "2026-03-12"},
            {"nights", 2},
            {"adults", 1},
            {"total", 30000},
            {"balance", balance},
            {"folio", boost::json::array{{{"description", "Deposit"}, {"kind", "payment"}, {"amount", 5000}},
                                         {{"description", "Minibar"}, {"kind", "charge"}, {"amount", 1200.0}},
                                         {{"description", nullptr}, {"kind", "charge"}, {"amount", -300}}}},
            {"free_rooms", boost::json::array{{{"id", 31}, {"number", "14"}, {"housekeeping", "clean"}},
                                              {{"id", 32}, {"number", "15"}, {"housekeeping", "dirty"}}}}};
}

// The service answers a reservation under the "reservation" key, so the body is wrapped once here.
boost::json::object reservationAnswer(const char* status, double balance = 1500.5) {
    return {{"reservation", reservationJson(status, balance)}};
}

// Registers the GET for reservation 7 before the page opens, so the page's first load finds an
// answer. It then waits until the loaded value exists, and runs pass(10) so widgets are built
// before tests read them. Every action route used below is hotel/reservations/7/action because of
// this fixed id.
ReservationScreen* openReservation(AdjustHospUi& ui, const char* status, double balance = 1500.5) {
    ui.app.service.on("GET", QStringLiteral("hotel/reservations/7"), kit_test::Answer::json(200, reservationAnswer(status, balance)));
    auto* page = ui.open(new ReservationScreen(ui.container(), 7));
    ui.waitFor([&] { return page->loaded()->value().has_value(); });
    ui.pass(10);
    return page;
}

// n guests in the hotel, ids 101 onwards; the guest of id `owing` still owes 900.
boost::json::object busyDesk(int n, int owing = 0) {
    // Guest i gets id 100 + i and room i. With n = 30 and owing = 120, Guest 20 is the only one
    // with a balance of 900. There is no arrivals or leaving list, which the screen shows as
    // empty.
    boost::json::array guests;
    for (int i = 1; i <= n; ++i)
        guests.push_back({{"id", 100 + i}, {"guest_name", "Guest " + std::to_string(i)}, {"room_type", "Double"}, {"room", i},
                          {"nights", 2}, {"balance", 100 + i == owing ? 900 : 0}});
    return {{"in_house", std::move(guests)}, {"free_tonight", 0}, {"rooms", n}};
}

// Returns the first guestRow whose guestName label matches exactly and that is visible within the
// desk, or nullptr. The visibility check means a wait for nullptr succeeds once a guest's row
// stops showing, not only when it is deleted.
QWidget* guestNamed(QWidget* desk, const QString& name) {
    for (auto* row : desk->findChildren<QWidget*>(QStringLiteral("guestRow"))) {
        auto* label = row->findChild<QLabel*>(QStringLiteral("guestName"));
        if (row->isVisibleTo(desk) && label && label->text() == name) return row;
    }
    return nullptr;
}

// Texts in the order actionButtons returns them, so comparisons also check the button order.
QStringList actionTexts(ReservationScreen* page) {
    QStringList texts;
    for (auto* button : page->actionButtons()) texts << button->text();
    return texts;
}

}  // namespace

// Each slot builds its own AdjustHospUi, so routes, request counts and pages do not carry over
// between tests.
class FrontDeskTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheDay() {
        AdjustHospUi ui;
        ui.app.service.on("GET", QStringLiteral("hotel/front-desk"), kit_test::Answer::json(200, deskAnswer()));
        auto* desk = ui.open(new FrontDeskScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return desk->loaded()->value().has_value(); }));
        ui.pass(10);
        QStringList stats;
        // The stats are read through accessibleName. "Leaving: 0" comes from an answer with no
        // leaving list at all.
        for (auto* w : desk->findChildren<QWidget*>(QStringLiteral("deskStat"))) stats << w->accessibleName();
        QCOMPARE(stats, (QStringList{"Arriving: 2", "Leaving: 0", "Free tonight: 4 of 20"}));
        // Section titles are upper case. Only the empty leaving section shows a deskNone sentence.
        QCOMPARE(adjust_hosp_test::textsNamed(desk, "deskSection"), (QStringList{"ARRIVING TODAY", "LEAVING TODAY", "IN THE HOTEL"}));
        QCOMPARE(adjust_hosp_test::textsNamed(desk, "deskNone"), QStringList{"Nobody is due to leave"});
        // Names are shown as received, with the leading spaces kept. The null name becomes an
        // empty label.
        QCOMPARE(adjust_hosp_test::textsNamed(desk, "guestName"), (QStringList{"  ada obi", "", "Ben"}));
        // The room is left out when it is null, and a numeric room 3 shows as "Room 3". "1 night"
        // is singular and 2 or 3 nights are plural.
        QCOMPARE(adjust_hosp_test::textsNamed(desk, "guestFacts"),
                 (QStringList{"Double · Room 12 · 1 night", "Suite · 2 nights", "Single · Room 3 · 3 nights"}));
        // A balance of 15000.5 shows as "₦15,000.50". Both 0 and -200 show as "Paid".
        QCOMPARE(adjust_hosp_test::textsNamed(desk, "guestBalance"), (QStringList{"₦15,000.50", "Paid", "Paid"}));
        QStringList initials;
        for (auto* avatar : desk->findChildren<InitialsAvatar*>()) initials << avatar->text();
        // Initials are taken after trimming and upper-casing: "  ada obi" gives "A". The null name
        // falls back to "?".
        QCOMPARE(initials, (QStringList{"A", "?", "B"}));
        const auto balances = desk->findChildren<QLabel*>(QStringLiteral("guestBalance"));
        // QColor::name() gives a lowercase #rrggbb value, so the style sheet is searched
        // case-insensitively.
        QVERIFY(balances[0]->styleSheet().contains(front_desk_screen::owedColor().name(), Qt::CaseInsensitive));
        QVERIFY(balances[1]->styleSheet().contains(front_desk_screen::paidColor().name(), Qt::CaseInsensitive));
        kit_test::snapshot(ui.window.get(), {420, 760}, QStringLiteral("front_desk_light"));
        // setDark is static, so it is switched back at once to keep later snapshots and tests in
        // the light theme.
        AdjustHospUi::setDark(true);
        kit_test::snapshot(ui.window.get(), {420, 760}, QStringLiteral("front_desk_dark"));
        AdjustHospUi::setDark(false);

        // A guest opens the reservation; closing it loads the desk again.
        ui.app.service.on("GET", QStringLiteral("hotel/reservations/11"), kit_test::Answer::json(200, reservationAnswer("checked_in")));
        // Pressing "guestRow" hits the first row, arrival id 11, whose reservation route was
        // registered just above. pass(300) lets the page transition finish.
        QVERIFY(ui.press(QStringLiteral("guestRow")));
        ui.pass(300);
        auto* reservation = qobject_cast<ReservationScreen*>(ui.top());
        QVERIFY(reservation);
        QCOMPARE(reservation->id(), 11);
        // Closing the reservation must trigger a second front-desk GET. A count of 2 proves the
        // desk reloaded.
        ui.host->closePage(reservation);
        QVERIFY(ui.waitForCount("GET", QStringLiteral("hotel/front-desk"), 2));
    }

    // Back from a reservation, the reload keeps the place: the scroll position and the focused
    // guest, also when what that guest's row shows changed.
    void reloadKeepsThePlace() {
        AdjustHospUi ui;
        // Several answers registered on one route are served in order. The first load shows 30
        // paid guests, and the reload makes Guest 20 (id 120) owe 900, so that row's content
        // differs after the return.
        ui.app.service.on("GET", QStringLiteral("hotel/front-desk"), kit_test::Answer::json(200, busyDesk(30)));
        ui.app.service.on("GET", QStringLiteral("hotel/front-desk"), kit_test::Answer::json(200, busyDesk(30, 120)));
        ui.app.service.on("GET", QStringLiteral("hotel/reservations/120"), kit_test::Answer::json(200, reservationAnswer("checked_in")));
        auto* desk = ui.open(new FrontDeskScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return desk->loaded()->value().has_value(); }));
        ui.pass(10);
        auto* scroll = desk->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QScrollBar* bar = scroll->verticalScrollBar();
        // A maximum above 600 leaves room to tell a restored position apart from a reset to the
        // top.
        QVERIFY(bar->maximum() > 600);
        bar->setValue(bar->maximum() / 2);
        // Guest 20 is scrolled into view the way a tap would leave it. scrolled must be above 0,
        // otherwise a reset to the top would pass the check.
        QWidget* row = guestNamed(desk, QStringLiteral("Guest 20"));
        QVERIFY(row);
        scroll->ensureWidgetVisible(row);  // as a guest tapped on screen is
        const int scrolled = bar->value();
        QVERIFY(scrolled > 0);
        // Focus and then Return open the row from the keyboard, which also tests that rows react
        // to the Return key.
        row->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(row, Qt::Key_Return);
        ui.pass(300);
        auto* reservation = qobject_cast<ReservationScreen*>(ui.top());
        QVERIFY(reservation);
        QCOMPARE(reservation->id(), 120);

        ui.host->closePage(reservation);
        QVERIFY(ui.waitForCount("GET", QStringLiteral("hotel/front-desk"), 2));
        // Waits until the reload's data is on screen, marked by Guest 20's new "₦900.00", before
        // checking the place is kept.
        QVERIFY(ui.waitFor([&] { return adjust_hosp_test::textsNamed(desk, "guestBalance").contains(QStringLiteral("₦900.00")); }));
        ui.pass(300);
        // The scroll area and the row are looked up again, so the checks hold even if the reload
        // rebuilt these widgets.
        QCOMPARE(desk->findChild<QScrollArea*>()->verticalScrollBar()->value(), scrolled);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QCOMPARE(focused, guestNamed(desk, QStringLiteral("Guest 20")));
    }

    // A check-out whose answer comes after Back: once it has landed, the desk no longer shows the
    // guest in the hotel (and the page that left says nothing).
    void aCheckOutAfterBackLeavesTheDesk() {
        AdjustHospUi ui;
        // Collects the messages shown on the host, so the check at the end can prove the closed
        // page announced nothing.
        kit_test::MessageLog messages(ui.host);
        std::atomic<bool> checkedOut = false;
        // The answer is built per request. Once checkedOut is set, in_house is empty and Ben
        // leaves the desk.
        ui.app.service.on("GET", QStringLiteral("hotel/front-desk"), [&](const kit_test::Request&) {
            auto desk = deskAnswer();
            if (checkedOut) desk["in_house"] = boost::json::array{};
            return kit_test::Answer::json(200, desk);
        });
        ui.app.service.on("GET", QStringLiteral("hotel/reservations/13"), kit_test::Answer::json(200, reservationAnswer("checked_in")));
        // The hold keeps the check-out POST unanswered until release(). waitForRequest confirms
        // the request reached the service first.
        auto hold = kit_test::Hold::make();
        ui.app.service.on("POST", QStringLiteral("hotel/reservations/13/action"),
                          kit_test::Answer::json(200, reservationAnswer("checked_out")).heldBy(hold));
        auto* desk = ui.open(new FrontDeskScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return guestNamed(desk, QStringLiteral("Ben")) != nullptr; }));
        QTest::mouseClick(guestNamed(desk, QStringLiteral("Ben")), Qt::LeftButton);
        ui.pass(300);
        auto* reservation = qobject_cast<ReservationScreen*>(ui.top());
        QVERIFY(reservation);
        QVERIFY(ui.waitFor([&] { return reservation->loaded()->value().has_value(); }));
        ui.pass(10);

        QVERIFY(ui.press(QStringLiteral("Check out")));
        QVERIFY(hold->waitForRequest());
        // Back is pressed while the check-out is still pending, so the reservation closes before
        // its answer arrives.
        QVERIFY(ui.press(QStringLiteral("Back")));
        ui.pass(300);
        QCOMPARE(ui.top(), desk);
        // The desk loads when the reservation closes, before the check-out has landed.
        QVERIFY(ui.waitForCount("GET", QStringLiteral("hotel/front-desk"), 2));
        QVERIFY(ui.settleAnswers());
        // The reload on closing ran with checkedOut false, so Ben is still listed.
        QVERIFY(guestNamed(desk, QStringLiteral("Ben")));

        // The flag is set before the answer is released, so the front-desk GET that follows the
        // landed check-out returns no guests.
        checkedOut = true;
        hold->release();
        QVERIFY(ui.waitFor([&] { return guestNamed(desk, QStringLiteral("Ben")) == nullptr; }));
        QVERIFY(ui.settleAnswers());
        ui.pass(300);
        // Exactly three loads: the first, the one on closing, and one after the check-out landed.
        QCOMPARE(ui.count("GET", QStringLiteral("hotel/front-desk")), 3);
        QVERIFY(!messages.texts().contains(QStringLiteral("Checked out.")));
    }

    void failuresBeforeAndAfterData() {
        AdjustHospUi ui;
        // Three answers in order: a 500 with a message for the error view, an empty 200 object for
        // the empty state, and a 500 for the failed reload.
        ui.app.service.on("GET", QStringLiteral("hotel/front-desk"), kit_test::Answer::json(500, boost::json::object{{"message", "Desk is down."}}));
        ui.app.service.on("GET", QStringLiteral("hotel/front-desk"), kit_test::Answer::json(200, boost::json::object{}));
        ui.app.service.on("GET", QStringLiteral("hotel/front-desk"), kit_test::Answer::json(500, boost::json::object{}));
        auto* desk = ui.open(new FrontDeskScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return desk->loaded()->errorView() != nullptr; }));
        QCOMPARE(desk->loaded()->errorView()->message(), QStringLiteral("Desk is down."));
        // "Try again" on the error view issues the second GET.
        QVERIFY(ui.press(QStringLiteral("Try again")));
        QVERIFY(ui.waitFor([&] { return desk->loaded()->value().has_value(); }));
        ui.pass(10);
        // An answer without lists: zero counts and the empty sentences.
        QCOMPARE(adjust_hosp_test::textsNamed(desk, "deskNone"),
                 (QStringList{"No arrivals today", "Nobody is due to leave", "No guests in the hotel"}));
        QCOMPARE(desk->findChildren<QWidget*>(QStringLiteral("deskStat")).first()->accessibleName(), QStringLiteral("Arriving: 0"));
        // A failed reload keeps what shows.
        kit::spawn(desk->loaded()->reload());
        QVERIFY(ui.waitForCount("GET", QStringLiteral("hotel/front-desk"), 3));
        ui.pass(100);
        // After a failed reload the error view stays hidden and the earlier content stays on
        // screen.
        QVERIFY(!desk->loaded()->errorView());
        QVERIFY(ui.find(QStringLiteral("No arrivals today")));
    }

    void reservationFolio() {
        AdjustHospUi ui;
        // A confirmed reservation with a balance of -2000, that is, paid in excess.
        auto* page = openReservation(ui, "confirmed", -2000);
        QVERIFY(ui.find(QStringLiteral("Ada Obi")));
        QCOMPARE(adjust_hosp_test::textsNamed(page, "bookingHead"), QStringList{"BK-7 · Confirmed"});
        // Only the room type shows because the room is null.
        QCOMPARE(adjust_hosp_test::textsNamed(page, "bookingRoom"), QStringList{"Double"});
        // One adult is shown in the singular, as "1 adult".
        QCOMPARE(adjust_hosp_test::textsNamed(page, "bookingStay"), QStringList{"2026-03-10 → 2026-03-12 · 2 nights · 1 adult"});
        QCOMPARE(adjust_hosp_test::textsNamed(page, "bookingPhone"), QStringList{"0803"});
        QStringList folio;
        for (auto* line : page->findChildren<QWidget*>(QStringLiteral("folioLine"))) folio << line->accessibleName();
        // The room total comes first. The payment is shown with U+2212, while the -300 charge
        // keeps its own sign as "-₦300.00" and has an empty description before the colon.
        QCOMPARE(folio, (QStringList{"Room: ₦30,000.00", "Deposit: \u2212₦5,000.00", "Minibar: ₦1,200.00", ": -₦300.00"}));
        // A balance of -2000 closes the folio as "Settled: ₦2,000.00".
        QCOMPARE(page->findChild<QWidget*>(QStringLiteral("folioClosing"))->accessibleName(), QStringLiteral("Settled: ₦2,000.00"));
        kit_test::snapshot(ui.window.get(), {420, 760}, QStringLiteral("reservation_light"));
        AdjustHospUi::setDark(true);
        kit_test::snapshot(ui.window.get(), {420, 760}, QStringLiteral("reservation_dark"));
        AdjustHospUi::setDark(false);
    }

    // Each status maps to its buttons in order. Cancelled and no-show reservations offer no
    // action.
    void buttonsByStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("pending") << "pending" << QStringList{"Check in", "Take a payment"};
        QTest::newRow("confirmed") << "confirmed" << QStringList{"Check in", "Take a payment"};
        QTest::newRow("checked in") << "checked_in" << QStringList{"Check out", "Take a payment"};
        QTest::newRow("checked out") << "checked_out" << QStringList{"Take a payment"};
        QTest::newRow("cancelled") << "cancelled" << QStringList{};
        QTest::newRow("no show") << "no_show" << QStringList{};
    }
    void buttonsByStatus() {
        QFETCH(QString, status);
        QFETCH(QStringList, buttons);
        AdjustHospUi ui;
        // The pointer from toUtf8() is only used inside this call, where the JSON string copies
        // it.
        auto* page = openReservation(ui, status.toUtf8().constData());
        QCOMPARE(actionTexts(page), buttons);
    }

    void checkIn_data() {
        // Option 0 is "Any clean free room" and sends no room_id. Options 1 and 2 are rooms 14 and
        // 15, taken from free_rooms.
        QTest::addColumn<int>("option");  // position in the sheet after the header
        QTest::addColumn<QString>("body");
        QTest::newRow("booked or any room") << 0 << "{\"action\":\"check_in\"}";
        QTest::newRow("a free room") << 2 << "{\"action\":\"check_in\",\"room_id\":32}";
    }
    void checkIn() {
        QFETCH(int, option);
        QFETCH(QString, body);
        AdjustHospUi ui;
        const QString route = QStringLiteral("hotel/reservations/7/action");
        auto hold = kit_test::Hold::make();
        // The POST is held so the busy state can be checked while it is pending.
        ui.app.service.on("POST", route, kit_test::Answer::json(200, reservationAnswer("checked_in")).heldBy(hold));
        auto* page = openReservation(ui, "confirmed");
        QVERIFY(ui.press(QStringLiteral("Check in")));
        ui.pass(300);
        QVERIFY(ui.find(QStringLiteral("Which room?")));
        QVERIFY(ui.find(QStringLiteral("Any clean free room")));
        QVERIFY(ui.find(QStringLiteral("Needs cleaning")));
        auto options = ui.window->findChildren<QWidget*>(QStringLiteral("roomOption"));
        // The sheet has three options: the "any room" choice plus the two free rooms.
        QCOMPARE(options.size(), 3);
        kit_test::clickAt(options[option], options[option]->rect().center());
        ui.pass(300);
        QVERIFY(hold->waitForRequest());
        // While the request is pending, the page reports busy and every action button is disabled.
        QVERIFY(page->busy());
        for (auto* button : page->actionButtons()) QVERIFY(!button->isEnabled());
        hold->release();
        QVERIFY(ui.waitForToast(QStringLiteral("Checked in.")));
        // The body is compared only after the toast, once the request has surely been recorded.
        QCOMPARE(ui.lastBody("POST", route), body);
        ui.pass(10);
        // The buttons come from the POST's checked_in answer. The GET count of 1 shows the page
        // did not reload.
        QCOMPARE(actionTexts(page), (QStringList{"Check out", "Take a payment"}));
        QVERIFY(!page->busy());
        QCOMPARE(ui.count("GET", QStringLiteral("hotel/reservations/7")), 1);
    }

    void checkOutAndRefusal() {
        AdjustHospUi ui;
        const QString route = QStringLiteral("hotel/reservations/7/action");
        // The first POST is refused with 422, and its message is shown as a toast. The second POST
        // succeeds.
        ui.app.service.on("POST", route, kit_test::Answer::json(422, boost::json::object{{"message", "Settle the bill first."}}));
        ui.app.service.on("POST", route, kit_test::Answer::json(200, reservationAnswer("checked_out")));
        auto* page = openReservation(ui, "checked_in");
        QVERIFY(ui.press(QStringLiteral("Check out")));
        QVERIFY(ui.waitForToast(QStringLiteral("Settle the bill first.")));
        QCOMPARE(ui.lastBody("POST", route), QStringLiteral("{\"action\":\"check_out\"}"));
        // After the refusal the buttons are unchanged and enabled again, so the action can be
        // retried.
        QCOMPARE(actionTexts(page), (QStringList{"Check out", "Take a payment"}));
        for (auto* button : page->actionButtons()) QVERIFY(button->isEnabled());
        // Check out is the first action button for checked_in.
        page->actionButtons().first()->click();
        QVERIFY(ui.waitForToast(QStringLiteral("Checked out.")));
        ui.pass(10);
        QCOMPARE(actionTexts(page), QStringList{"Take a payment"});
    }

    void payment_data() {
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("prefill");
        QTest::addColumn<QString>("typed");  // replaces the prefill; "=" keeps it
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("body");  // "" when nothing is sent
        // A balance of 1500.5 prefills "1501", and "=" keeps that text. Methods 0, 1 and 2 send
        // cash, transfer and pos. The grouping comma in "1,500" is removed before sending. A zero
        // amount, a blank amount and Cancel send nothing.
        QTest::newRow("prefilled balance, cash") << 1500.5 << "1501" << "=" << 0 << "Record"
                                                  << "{\"action\":\"payment\",\"amount\":1501.0,\"method\":\"cash\"}";
        QTest::newRow("grouping removed, transfer") << 0.0 << "" << "1,500" << 1 << "Record"
                                                     << "{\"action\":\"payment\",\"amount\":1500.0,\"method\":\"transfer\"}";
        QTest::newRow("decimals, card") << -10.0 << "" << "250.75" << 2 << "Record"
                                        << "{\"action\":\"payment\",\"amount\":250.75,\"method\":\"pos\"}";
        QTest::newRow("zero") << 0.0 << "" << "0" << 0 << "Record" << "";
        QTest::newRow("blank") << 0.0 << "" << "" << 0 << "Record" << "";
        QTest::newRow("cancel") << 1500.5 << "1501" << "=" << 0 << "Cancel" << "";
    }
    void payment() {
        QFETCH(double, balance);
        QFETCH(QString, prefill);
        QFETCH(QString, typed);
        QFETCH(int, method);
        QFETCH(QString, button);
        QFETCH(QString, body);
        AdjustHospUi ui;
        const QString route = QStringLiteral("hotel/reservations/7/action");
        // One success answer is registered. The rows that expect no request check that it is never
        // used.
        ui.app.service.on("POST", route, kit_test::Answer::json(200, reservationAnswer("confirmed", 0)));
        openReservation(ui, "confirmed", balance);
        QVERIFY(ui.press(QStringLiteral("Take a payment")));
        ui.pass(300);
        auto* amount = ui.window->findChild<QLineEdit*>(QStringLiteral("paymentAmount"));
        QVERIFY(amount);
        QCOMPARE(amount->text(), prefill);
        auto* how = ui.window->findChild<QComboBox*>(QStringLiteral("paymentMethod"));
        QCOMPARE(how->currentText(), QStringLiteral("Cash"));
        // "=" is the marker for keeping the prefilled text. Any other value replaces it by typing.
        if (typed != u"=") {
            amount->clear();
            QTest::keyClicks(amount, typed);
        }
        how->setCurrentIndex(method);
        QVERIFY(ui.press(button));
        ui.pass(300);
        // Extra time passes before checking that no POST was sent and no toast was shown, so a
        // late request would still be caught.
        if (body.isEmpty()) {
            ui.pass(200);
            QCOMPARE(ui.count("POST", route), 0);
            QCOMPARE(ui.toast(), QString());
            return;
        }
        QVERIFY(ui.waitForToast(QStringLiteral("Payment recorded.")));
        QCOMPARE(ui.lastBody("POST", route), body);
    }

    void paymentChoices_data() {
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("prefill");
        QTest::newRow("half up") << 1500.5 << "1501";
        QTest::newRow("below half") << 99.49 << "99";
        QTest::newRow("settled") << 0.0 << "";
        QTest::newRow("paid in excess") << -2000.0 << "";
    }
    // amountPrefill rounds half up, giving 1500.5 → "1501" and 99.49 → "99". A zero or negative
    // balance prefills nothing.
    void paymentChoices() {
        QFETCH(double, balance);
        QFETCH(QString, prefill);
        QCOMPARE(reservation_screen::amountPrefill(balance), prefill);
    }
};

MOXA_TEST(FrontDeskTest);
#include "tst_front_desk.moc"
