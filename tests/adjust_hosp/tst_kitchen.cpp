// The kitchen board: its columns and cards, moving an order, the 20-second refresh and failures.
#include "accessible_tree.h"
#include "adjust_hosp_fixture.h"
#include "app/features/restaurant/kitchen_screen.h"
#include "app/widgets/error_view.h"
#include "app/widgets/ui.h"
#include "test_registry.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

using adjust_hosp_test::AdjustHospUi;

namespace {

// Three orders that cover the columns. K-1 is pending, so it lands under New, and carries items
// (one with the fractional quantity 1.5), notes and a contact. K-2 takes the status given,
// "confirmed" by default, which puts it under Cooking; it is unpaid by card and has empty notes.
// K-3 is served and counts in no column, which is why columnsAndCards expects New 1, Cooking 1 and
// Ready 0. Passing "ready" gives the board as it reads after K-2 has been moved on.
boost::json::array kitchenOrders(const char* secondStatus = "confirmed") {
    return {
        {{"id", 1}, {"reference", "K-1"}, {"status", "pending"}, {"fulfilment", "table"}, {"table", "T4"}, {"paid", true},
         {"payment_method", "card"}, {"items", boost::json::array{{{"quantity", 2}, {"name", "Jollof rice"}}, {{"quantity", 1.5}, {"name", "Suya"}}}},
         {"notes", "No pepper"}, {"customer", "Ada"}, {"phone", "0803"}},
        {{"id", 2}, {"reference", "K-2"}, {"status", secondStatus}, {"fulfilment", "delivery"}, {"paid", false}, {"payment_method", "card"},
         {"notes", ""}, {"customer", "Ben"}, {"phone", "0805"}},
        {{"id", 3}, {"reference", "K-3"}, {"status", "served"}, {"fulfilment", "pickup"}},
    };
}

// Wraps the orders under "orders" in a 200 JSON answer, the shape every board GET in these tests
// is given.
kit_test::Answer boardAnswer(boost::json::array orders) { return kit_test::Answer::json(200, boost::json::object{{"orders", std::move(orders)}}); }

// Segment labels in button order, each a column name plus its count such as "Cooking · 1", so one
// comparison checks both the columns and their counts.
QStringList segmentTexts(KitchenScreen* board) {
    QStringList texts;
    for (auto* segment : board->segmentButtons()) texts << segment->text();
    return texts;
}

// Chooses a column the way a user does.
void chooseColumn(AdjustHospUi& ui, KitchenScreen* board, int index) {
    // The QVERIFY stops the helper when no segment is found at index, before any click is made.
    auto* segment = board->segmentButtons().value(index);
    QVERIFY(segment);
    // A click at the button's centre goes through the same mouse path as a user's tap, and the 10
    // ms pass comes before the caller checks the board.
    kit_test::clickAt(segment, segment->rect().center());
    ui.pass(10);
}

// The GET route the board loads and polls; moving an order PATCHes this route plus "/" and the
// order id, as in "restaurant/kitchen/2".
const QString kBoardRoute = QStringLiteral("restaurant/kitchen");

// Orders K-1 to K-n, all cooking; K-3 carries the notes given.
boost::json::array cookingOrders(int n, const char* notes = "") {
    // Every order is "confirmed", so all n sit under Cooking, and none has payment keys, so each
    // headline reads like "K-3 · T3 · pay later"; only K-3 gets the notes passed in.
    boost::json::array orders;
    for (int i = 1; i <= n; ++i) {
        orders.push_back({{"id", i}, {"reference", "K-" + std::to_string(i)}, {"status", "confirmed"}, {"fulfilment", "table"},
                          {"table", "T" + std::to_string(i)}, {"items", boost::json::array{{{"quantity", 1}, {"name", "Soup"}}}},
                          {"notes", i == 3 ? notes : ""}});
    }
    return orders;
}

// Finds the "orderAction" button whose accessible name ends in a space and the reference, e.g.
// "Ready K-2" for "K-2"; the space makes the reference the whole last word. Buttons not visible
// within the board are skipped, so nullptr means no shown card for that order, which the tests use
// to see that an order has left the column.
QPushButton* actionOf(KitchenScreen* board, const QString& reference) {
    for (auto* button : board->findChildren<QPushButton*>(QStringLiteral("orderAction")))
        if (button->accessibleName().endsWith(u' ' + reference) && button->isVisibleTo(board)) return button;
    return nullptr;
}

// The card is taken to be the action button's parent widget, so it follows actionOf's rule that
// only shown cards are found.
QWidget* cardOf(KitchenScreen* board, const QString& reference) {
    QPushButton* button = actionOf(board, reference);
    return button ? button->parentWidget() : nullptr;
}

// The headlines of the cards on show, top to bottom.
QStringList cardHeads(KitchenScreen* board) {
    // Only headlines visible within the board count; sorting by each label's y in board
    // coordinates gives screen order, whatever order the widgets were created in, which is what
    // lets the reorder row of pollUpdatesInPlace compare positions.
    QList<QLabel*> heads;
    for (auto* head : board->findChildren<QLabel*>(QStringLiteral("orderHead")))
        if (head->isVisibleTo(board)) heads << head;
    std::sort(heads.begin(), heads.end(), [board](QLabel* a, QLabel* b) { return a->mapTo(board, QPoint()).y() < b->mapTo(board, QPoint()).y(); });
    QStringList texts;
    for (auto* head : heads) texts << head->text();
    return texts;
}

// Counts the style changes a widget and its children go through, those inside `except` aside.
class StyleChanges : public QObject {
public:
    // The filter goes on root and on each descendant that exists at this point, skipping except
    // and everything inside it; widgets created afterwards, such as the card for an added order,
    // are not watched and add nothing to count.
    explicit StyleChanges(QWidget* root, const QWidget* except = nullptr) {
        root->installEventFilter(this);
        for (auto* child : root->findChildren<QWidget*>())
            if (!except || (child != except && !except->isAncestorOf(child))) child->installEventFilter(this);
    }
    int count = 0;

protected:
    // Both StyleChange and Polish are counted, so a widget restyled or polished again counts; the
    // event is handed on to the base filter, which does not consume it, so the watched widgets
    // behave as before.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::Polish) ++count;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

// Each slot builds its own AdjustHospUi, registers answers for the routes it expects, opens a
// KitchenScreen and waits until loaded() holds a value before acting. Where one route is
// registered more than once, the answers are listed in the order the test expects the requests.
class KitchenTest : public QObject {
    Q_OBJECT
private slots:
    void columnsAndCards() {
        AdjustHospUi ui;
        ui.app.service.on("GET", kBoardRoute, boardAnswer(kitchenOrders()));
        auto* board = ui.open(new KitchenScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return board->loaded()->value().has_value(); }));
        ui.pass(10);
        QVERIFY(ui.find(QStringLiteral("Kitchen orders")));
        // From kitchenOrders: pending K-1 counts under New, confirmed K-2 under Cooking and served
        // K-3 under none, giving 1, 1 and 0; New is the column shown first.
        QCOMPARE(segmentTexts(board), (QStringList{"New · 1", "Cooking · 1", "Ready · 0"}));
        // K-1's headline joins its reference, its table and "paid", as it sits at a table and was
        // paid.
        QCOMPARE(adjust_hosp_test::textsNamed(board, "orderHead"), QStringList{"K-1 · T4 · paid"});
        QCOMPARE(adjust_hosp_test::textsNamed(board, "orderItem"), (QStringList{"2 × Jollof rice", "1.5 × Suya"}));
        QCOMPARE(adjust_hosp_test::textsNamed(board, "orderNotes"), QStringList{"No pepper"});
        QCOMPARE(adjust_hosp_test::textsNamed(board, "orderContact"), QStringList{"Ada · 0803"});
        QVERIFY(ui.find(QStringLiteral("Accept & cook K-1")));
        // The accessible name reads "Accept & cook" while the button text holds "Accept && cook":
        // a QPushButton takes a single & as a mnemonic marker, so a literal ampersand is written
        // doubled.
        QCOMPARE(board->findChild<QPushButton*>(QStringLiteral("orderAction"))->text(), QStringLiteral("Accept && cook"));
        QCOMPARE(board->segmentButtons()[0]->isChecked(), true);
        // Light and dark snapshots at 420×760; setDark is called on the class, and it is set back
        // to false so the rest of the test runs in the light theme.
        kit_test::snapshot(ui.window.get(), {420, 760}, QStringLiteral("kitchen_light"));
        AdjustHospUi::setDark(true);
        kit_test::snapshot(ui.window.get(), {420, 760}, QStringLiteral("kitchen_dark"));
        AdjustHospUi::setDark(false);

        // Column 1 is Cooking, whose key is the status "confirmed"; K-2's empty notes give no
        // notes label at all rather than an empty one.
        chooseColumn(ui, board, 1);
        QCOMPARE(board->selected(), QStringLiteral("confirmed"));
        QVERIFY(board->segmentButtons()[1]->isChecked());
        QCOMPARE(adjust_hosp_test::textsNamed(board, "orderHead"), QStringList{"K-2 · Delivery · awaiting payment"});
        QVERIFY(adjust_hosp_test::textsNamed(board, "orderNotes").isEmpty());
        // Column 2, Ready, holds no order in kitchenOrders(), so the board shows the empty text
        // instead of cards.
        chooseColumn(ui, board, 2);
        QCOMPARE(adjust_hosp_test::textsNamed(board, "kitchenEmpty"), QStringList{"Nothing here."});
    }

    // A screen reader's default action on a column choice shows that column, as a click does; the
    // columns read as radio buttons, the shown one checked.
    void columnsByTheAccessibleAction() {
        AdjustHospUi ui;
        ui.app.service.on("GET", kBoardRoute, boardAnswer(kitchenOrders()));
        auto* board = ui.open(new KitchenScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return board->loaded()->value().has_value(); }));
        ui.pass(10);
        // The column is looked up by accessible role and name, so the test fails if the segments
        // stop reading as radio buttons or lose the count from their names.
        QAccessibleInterface* cooking = kit_test::findAccessible(ui.window.get(), QAccessible::RadioButton, QStringLiteral("Cooking · 1"));
        QVERIFY(cooking);
        QVERIFY(kit_test::findAccessible(ui.window.get(), QAccessible::RadioButton, QStringLiteral("New · 1"))->state().checked);
        // activate triggers the interface's default action, the path a screen reader takes, not a
        // mouse click.
        QVERIFY(kit_test::activate(cooking));
        ui.pass(10);
        QCOMPARE(board->selected(), QStringLiteral("confirmed"));
        QCOMPARE(adjust_hosp_test::textsNamed(board, "orderHead"), QStringList{"K-2 · Delivery · awaiting payment"});
        QVERIFY(kit_test::findAccessible(ui.window.get(), QAccessible::RadioButton, QStringLiteral("Cooking · 1"))->state().checked);
        QVERIFY(!kit_test::findAccessible(ui.window.get(), QAccessible::RadioButton, QStringLiteral("New · 1"))->state().checked);
    }

    // The headline is reference, place and payment joined by " · ": a table order shows its table,
    // "delivery" shows Delivery, and both "collect" and a missing fulfilment show Pick-up; paid
    // shows "paid", unpaid by card "awaiting payment", and unpaid by cash or with no method "pay
    // later".
    void headlines_data() {
        QTest::addColumn<QString>("fulfilment");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("headline");
        QTest::newRow("table, paid by card") << "table" << true << "card" << "R · T9 · paid";
        QTest::newRow("delivery, card unpaid") << "delivery" << false << "card" << "R · Delivery · awaiting payment";
        QTest::newRow("pick-up, cash unpaid") << "collect" << false << "cash" << "R · Pick-up · pay later";
        QTest::newRow("no fulfilment") << "" << false << "" << "R · Pick-up · pay later";
    }
    void headlines() {
        QFETCH(QString, fulfilment);
        QFETCH(bool, paid);
        QFETCH(QString, method);
        QFETCH(QString, headline);
        // Every order carries "table": "T9", but only the table row shows it, so the table is used
        // only when fulfilment is "table"; for the last row the fulfilment key is left out rather
        // than set to "".
        boost::json::object order{{"reference", "R"}, {"table", "T9"}, {"paid", paid}, {"payment_method", method.toStdString()}};
        if (!fulfilment.isEmpty()) order["fulfilment"] = fulfilment.toStdString();
        QCOMPARE(kitchen_screen::orderHeadline(KitchenOrder::fromJson(order)), headline);
    }

    // Both rows answer with the same message body; the toast shows "Order K-2 updated." for 200
    // and the server's message only for the refused 409.
    void movingAnOrder_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        QTest::newRow("moved") << 200 << "Order K-2 updated.";
        QTest::newRow("refused") << 409 << "Already served.";
    }
    void movingAnOrder() {
        QFETCH(int, status);
        QFETCH(QString, toast);
        AdjustHospUi ui;
        ui.app.service.on("GET", kBoardRoute, boardAnswer(kitchenOrders()));
        // The first GET answer is the initial load; the second, with K-2 ready, is the reload
        // expected after a successful move.
        ui.app.service.on("GET", kBoardRoute, boardAnswer(kitchenOrders("ready")));
        ui.app.service.on("PATCH", QStringLiteral("restaurant/kitchen/2"),
                          kit_test::Answer::json(status, boost::json::object{{"message", "Already served."}}));
        auto* board = ui.open(new KitchenScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return board->loaded()->value().has_value(); }));
        chooseColumn(ui, board, 1);
        // In the Cooking column a card's action is named "Ready" plus its reference.
        QVERIFY(ui.press(QStringLiteral("Ready K-2")));
        QVERIFY(ui.waitForToast(toast));
        QCOMPARE(ui.lastBody("PATCH", QStringLiteral("restaurant/kitchen/2")), QStringLiteral("{\"action\":\"ready\"}"));
        // A refused move must not reload: after 100 ms only the first GET has been made.
        if (status != 200) {
            ui.pass(100);
            QCOMPARE(ui.count("GET", kBoardRoute), 1);
            return;
        }
        // After a successful move the board reloads and counts K-2 under Ready, while it stays on
        // Cooking, which is now empty.
        QVERIFY(ui.waitForCount("GET", kBoardRoute, 2));
        QVERIFY(ui.waitFor([&] { return segmentTexts(board) == QStringList{"New · 1", "Cooking · 0", "Ready · 1"}; }));
        QCOMPARE(board->selected(), QStringLiteral("confirmed"));
        QCOMPARE(adjust_hosp_test::textsNamed(board, "kitchenEmpty"), QStringList{"Nothing here."});
    }

    // A poll updates the board in place: the card of a changed order shows its new text, an added
    // order appears in its place and a removed one goes, while the other cards are left as they
    // were; the scroll position, the column chosen and the focused order stay.
    void pollUpdatesInPlace_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("heads");  // K-1 to K-8 after the poll, top to bottom
        QTest::addColumn<QString>("changed");    // the card whose order changed
        // Builds the same headlines cookingOrders gives, e.g. heads({8, 1}) is "K-8 · T8 · pay
        // later", "K-1 · T1 · pay later".
        const auto heads = [](std::initializer_list<int> ids) {
            QStringList out;
            for (int id : ids) out << QStringLiteral("K-%1 · T%1 · pay later").arg(id);
            return out;
        };
        QTest::newRow("nothing changed") << "none" << heads({1, 2, 3, 4, 5, 6, 7, 8}) << QString();
        // Only K-3's notes change; naming K-3 as changed keeps its card out of the style count,
        // since its content does change.
        QTest::newRow("a changed order") << "notes" << heads({1, 2, 3, 4, 5, 6, 7, 8}) << "K-3";
        QStringList added = heads({1, 2, 3});
        // K-40 is inserted at index 3, right after K-3, and reads "Delivery · pay later" as it has
        // delivery fulfilment and no payment keys.
        added << QStringLiteral("K-40 · Delivery · pay later") << heads({4, 5, 6, 7, 8});
        QTest::newRow("an added order, in its place") << "add" << added << QString();
        // Erasing index 2 removes K-3; the reorder row moves the last order, K-8, to the front.
        QTest::newRow("a removed order") << "remove" << heads({1, 2, 4, 5, 6, 7, 8}) << QString();
        QTest::newRow("moved up") << "reorder" << heads({8, 1, 2, 3, 4, 5, 6, 7}) << QString();
    }
    void pollUpdatesInPlace() {
        QFETCH(QString, change);
        QFETCH(QStringList, heads);
        QFETCH(QString, changed);
        AdjustHospUi ui;
        ui.app.service.on("GET", kBoardRoute, boardAnswer(cookingOrders(8)));
        // The answer for the poll is built before the screen opens; only the notes row puts "Extra
        // hot" on K-3, and the other rows edit the same eight orders.
        auto later = cookingOrders(8, change == u"notes" ? "Extra hot" : "");
        if (change == u"add")
            later.insert(later.begin() + 3, boost::json::object{{"id", 40}, {"reference", "K-40"}, {"status", "confirmed"}, {"fulfilment", "delivery"}});
        if (change == u"remove") later.erase(later.begin() + 2);
        if (change == u"reorder") {
            boost::json::value last = later.back();
            later.pop_back();
            later.insert(later.begin(), last);
        }
        ui.app.service.on("GET", kBoardRoute, boardAnswer(later));
        auto* board = ui.open(new KitchenScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return board->loaded()->value().has_value(); }));
        chooseColumn(ui, board, 1);
        ui.pass(10);
        QScrollArea* scroll = board->findChild<QScrollArea*>();
        // Eight cards must overflow the view by more than 300 so that half the scroll range leaves
        // the view well away from the top.
        QVERIFY(scroll->verticalScrollBar()->maximum() > 300);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        // Where K-2 shows in the view: the cards in view stay where the cook sees them.
        const auto shownAt = [board, scroll] { return cardOf(board, QStringLiteral("K-2"))->mapTo(scroll->viewport(), QPoint()).y(); };
        // K-2's offset in the viewport, taken before the poll. In the reorder row K-8 lands above
        // K-2, so keeping the same offset requires the scroll value to move with the cards above
        // it.
        const int k2 = shownAt();
        // K-6 is present in every row's result and is never last, so its focus can be checked
        // afterwards and Tab has a next card to reach.
        QPushButton* focused = actionOf(board, QStringLiteral("K-6"));
        QVERIFY(focused);
        focused->setFocus(Qt::OtherFocusReason);
        // Watching starts after the scroll and focus changes, so those do not count; in the notes
        // row K-3's card is left out.
        StyleChanges styles(board, changed.isEmpty() ? nullptr : cardOf(board, changed));

        // Passing kPollMs makes the board poll, which is the second GET.
        ui.pass(kitchen_screen::kPollMs);
        QVERIFY(ui.waitForCount("GET", kBoardRoute, 2));
        QVERIFY(ui.settleAnswers());
        ui.pass(10);
        QCOMPARE(cardHeads(board), heads);
        // The Cooking count follows the heads: 8, 9 with K-40 added and 7 with K-3 removed.
        QCOMPARE(segmentTexts(board), (QStringList{"New · 0", QStringLiteral("Cooking · %1").arg(heads.size()), "Ready · 0"}));
        QCOMPARE(board->selected(), QStringLiteral("confirmed"));
        QCOMPARE(shownAt(), k2);
        QCOMPARE(QApplication::focusWidget(), actionOf(board, QStringLiteral("K-6")));
        // The cards left as they were were not styled again.
        QCOMPARE(styles.count, 0);
        if (change == u"notes") QCOMPARE(adjust_hosp_test::textsNamed(cardOf(board, QStringLiteral("K-3")), "orderNotes"), QStringList{"Extra hot"});
        // Tab goes on through the cards in the order shown.
        const int at = heads.indexOf(QStringLiteral("K-6 · T6 · pay later"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The expected next focus is the reference of the card after K-6 in heads, cut at the
        // first " · "; in every row that is "K-7", e.g. in the reorder row K-6 is at index 6 of
        // {8, 1, …, 7} and K-7 at index 7.
        const QString next = heads.value(at + 1).section(QStringLiteral(" · "), 0, 0);
        QCOMPARE(QApplication::focusWidget(), actionOf(board, next));
    }

    // When the order whose button has the keyboard goes from the column (another cook moved it, or
    // this tap did), the keyboard is on no other order's button: the next Space moves nothing, and
    // Tab goes on to the order that took its place.
    void focusStaysOffOtherOrders_data() {
        QTest::addColumn<bool>("byThisTap");
        QTest::newRow("moved elsewhere, seen by the poll") << false;
        QTest::newRow("moved by this tap, gone with its reload") << true;
    }
    void focusStaysOffOtherOrders() {
        QFETCH(bool, byThisTap);
        AdjustHospUi ui;
        // The first GET gives K-1 to K-3; every later one leaves K-1 out, whether it follows the
        // tap or the poll.
        int loads = 0;
        ui.app.service.on("GET", kBoardRoute, [&](const kit_test::Request&) {
            auto orders = cookingOrders(3);
            if (++loads > 1) orders.erase(orders.begin());  // K-1 went on to "ready"
            return boardAnswer(orders);
        });
        // Every order has a PATCH answer, so a stray press on K-2 or K-3 would be made and counted
        // rather than left unanswered.
        for (const char* id : {"1", "2", "3"})
            ui.app.service.on("PATCH", QStringLiteral("restaurant/kitchen/") + QLatin1StringView(id), kit_test::Answer::json(200, boost::json::object{}));
        auto* board = ui.open(new KitchenScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return board->loaded()->value().has_value(); }));
        chooseColumn(ui, board, 1);
        actionOf(board, QStringLiteral("K-1"))->setFocus(Qt::OtherFocusReason);
        // Space on the focused K-1 button presses it, which PATCHes K-1 and reloads; the other row
        // waits for the poll instead.
        if (byThisTap) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        else ui.pass(kitchen_screen::kPollMs);
        QVERIFY(ui.waitForCount("GET", kBoardRoute, 2));
        QVERIFY(ui.waitFor([&] { return !actionOf(board, QStringLiteral("K-1")); }));
        QVERIFY(ui.settleAnswers());
        ui.pass(10);
        QCOMPARE(cardHeads(board), (QStringList{"K-2 · T2 · pay later", "K-3 · T3 · pay later"}));
        for (const char* other : {"K-2", "K-3"}) QVERIFY(QApplication::focusWidget() != actionOf(board, QLatin1StringView(other)));

        // Space and Return on whatever now has focus must move nothing: K-2 gets no PATCH, and K-1
        // only the one sent by the tap in the byThisTap row.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ui.pass(100);
        QCOMPARE(ui.count("PATCH", QStringLiteral("restaurant/kitchen/2")), 0);
        QCOMPARE(ui.count("PATCH", QStringLiteral("restaurant/kitchen/1")), byThisTap ? 1 : 0);
        // Tab from there reaches K-2, the card now first in the column.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), actionOf(board, QStringLiteral("K-2")));
    }

    // A theme change restyles the cards on show.
    void themeChangeRestylesTheCards() {
        AdjustHospUi ui;
        ui.app.service.on("GET", kBoardRoute, boardAnswer(kitchenOrders()));
        auto* board = ui.open(new KitchenScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return board->loaded()->value().has_value(); }));
        ui.pass(10);
        // The card is looked up again at each call, so every check reads the card currently shown
        // for K-1.
        const auto shownCard = [board] { return qobject_cast<ui::CardFrame*>(cardOf(board, QStringLiteral("K-1"))); };
        const QColor light = shownCard()->background();
        const QString headLight = shownCard()->findChild<QLabel*>(QStringLiteral("orderHead"))->styleSheet();
        // Both the card's background and its headline's style sheet must change with the theme;
        // switching back must restore the exact light values, so both directions are checked.
        AdjustHospUi::setDark(true);
        QCOMPARE(shownCard()->background(), ui::cardColor());
        QVERIFY(shownCard()->background() != light);
        QVERIFY(shownCard()->findChild<QLabel*>(QStringLiteral("orderHead"))->styleSheet() != headLight);
        AdjustHospUi::setDark(false);
        QCOMPARE(shownCard()->background(), light);
        QCOMPARE(shownCard()->findChild<QLabel*>(QStringLiteral("orderHead"))->styleSheet(), headLight);
    }

    // A long column builds the cards that show and a few more; scrolling down builds the rest, and
    // a poll keeps where the cook is.
    void longColumnBuildsWhatShows() {
        AdjustHospUi ui;
        ui.app.service.on("GET", kBoardRoute, boardAnswer(cookingOrders(300)));
        auto* board = ui.open(new KitchenScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return board->loaded()->value().has_value(); }));
        chooseColumn(ui, board, 1);
        ui.pass(10);
        // There are 300 orders, yet more than 3 and fewer than 60 "orderCard" widgets exist after
        // the first layout; the count is printed on failure.
        const int opened = int(board->findChildren<QWidget*>(QStringLiteral("orderCard")).size());
        QVERIFY2(opened > 3 && opened < 60, qPrintable(QString::number(opened)));
        QVERIFY(actionOf(board, QStringLiteral("K-1")));
        QVERIFY(!actionOf(board, QStringLiteral("K-300")));
        // The segment still counts all 300, so counts do not depend on how many cards exist.
        QCOMPARE(segmentTexts(board)[1], QStringLiteral("Cooking · 300"));

        auto* scroll = board->findChild<QScrollArea*>();
        QScrollBar* bar = scroll->verticalScrollBar();
        // More cards raise the scroll maximum, so the bar is pushed to its end again on each pass,
        // at most 400 times, until K-300's card shows.
        for (int i = 0; i < 400 && !actionOf(board, QStringLiteral("K-300")); ++i) {
            bar->setValue(bar->maximum());
            ui.pass(1);
        }
        QVERIFY(actionOf(board, QStringLiteral("K-300")));
        bar->setValue(bar->maximum());
        const int scrolled = bar->value();
        // Even with the last card shown, fewer than 60 cards exist.
        QVERIFY(int(board->findChildren<QWidget*>(QStringLiteral("orderCard")).size()) < 60);

        ui.pass(kitchen_screen::kPollMs);
        QVERIFY(ui.waitForCount("GET", kBoardRoute, 2));
        QVERIFY(ui.settleAnswers());
        ui.pass(10);
        QVERIFY(actionOf(board, QStringLiteral("K-300")));
        // The poll is answered with the same 300 orders; after it the last card is still shown and
        // the scroll value is unchanged.
        QCOMPARE(bar->value(), scrolled);
    }

    // From a tap until its order has moved (the reload included) no card can be pressed: a second
    // tap, on the same card or on the one that slides into its place, moves nothing.
    void oneTapMovesOneOrder() {
        AdjustHospUi ui;
        auto patch = kit_test::Hold::make();
        auto reload = kit_test::Hold::make();
        int loads = 0;
        // The first GET gives K-1 to K-3; each later GET leaves out K-1, and its answer is held
        // until reload->release().
        ui.app.service.on("GET", kBoardRoute, [&](const kit_test::Request&) {
            ++loads;
            auto orders = cookingOrders(3);
            if (loads == 1) return boardAnswer(orders);
            orders.erase(orders.begin());  // K-1 went on to "ready"
            return boardAnswer(orders).heldBy(reload);
        });
        // K-1's PATCH answer is held until patch->release(), keeping the move in flight while the
        // test tries to press again; K-2's PATCH is answered at once, so a stray press on it would
        // be counted.
        ui.app.service.on("PATCH", QStringLiteral("restaurant/kitchen/1"), kit_test::Answer::json(200, boost::json::object{}).heldBy(patch));
        ui.app.service.on("PATCH", QStringLiteral("restaurant/kitchen/2"), kit_test::Answer::json(200, boost::json::object{}));
        auto* board = ui.open(new KitchenScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return board->loaded()->value().has_value(); }));
        chooseColumn(ui, board, 1);
        QPushButton* first = actionOf(board, QStringLiteral("K-1"));
        QVERIFY(first);
        // The spot is in window coordinates and stays fixed, so later clicks land on whatever card
        // then sits where K-1 was, which after the reload is K-2.
        const QPoint spot = first->mapTo(ui.window.get(), first->rect().center());

        QVERIFY(ui.press(QStringLiteral("Ready K-1")));
        QVERIFY(patch->waitForRequest());
        // While the PATCH is outstanding every card's action is disabled, K-2's as well as K-1's.
        QVERIFY(!first->isEnabled());
        QVERIFY(!actionOf(board, QStringLiteral("K-2"))->isEnabled());
        // A second tap, Enter and the accessible press meanwhile do nothing.
        kit_test::clickAt(ui.window.get(), spot);
        QTest::keyClick(first, Qt::Key_Return);
        kit_test::activate(QAccessible::queryAccessibleInterface(first));
        patch->release();
        QVERIFY(reload->waitForRequest());
        // The PATCH has been answered and the reload asked but not answered; the board must still
        // refuse taps in this gap.
        kit_test::clickAt(ui.window.get(), spot);
        QVERIFY(!actionOf(board, QStringLiteral("K-2"))->isEnabled());
        reload->release();
        QVERIFY(ui.waitFor([&] { return !actionOf(board, QStringLiteral("K-1")); }));
        QVERIFY(ui.settleAnswers());
        // Exactly one move for K-1 and none for K-2.
        QCOMPARE(ui.count("PATCH", QStringLiteral("restaurant/kitchen/1")), 1);
        QCOMPARE(ui.count("PATCH", QStringLiteral("restaurant/kitchen/2")), 0);
        // Once the order has moved, the board takes taps again.
        QVERIFY(ui.waitFor([&] { return actionOf(board, QStringLiteral("K-2"))->isEnabled(); }));
    }

    // A poll asked before an order was moved, answered after the move's reload, is dropped: the
    // moved order does not come back to its old column.
    void aLatePollDoesNotPutAMovedOrderBack() {
        AdjustHospUi ui;
        auto late = kit_test::Hold::make();
        int loads = 0;
        // The first GET is the load, the second is the poll held by late with K-2 still cooking,
        // and every later one is the reload after the move, with K-2 ready.
        ui.app.service.on("GET", kBoardRoute, [&](const kit_test::Request&) {
            ++loads;
            if (loads == 1) return boardAnswer(kitchenOrders());
            if (loads == 2) return boardAnswer(kitchenOrders()).heldBy(late);  // the poll: K-2 still cooking
            return boardAnswer(kitchenOrders("ready"));
        });
        ui.app.service.on("PATCH", QStringLiteral("restaurant/kitchen/2"), kit_test::Answer::json(200, boost::json::object{}));
        auto* board = ui.open(new KitchenScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return board->loaded()->value().has_value(); }));
        chooseColumn(ui, board, 1);
        // The poll is asked and held before the press, so the move's reload is the third GET.
        ui.pass(kitchen_screen::kPollMs);
        QVERIFY(late->waitForRequest());

        QVERIFY(ui.press(QStringLiteral("Ready K-2")));
        QVERIFY(ui.waitForCount("GET", kBoardRoute, 3));
        QVERIFY(ui.waitFor([&] { return segmentTexts(board) == QStringList{"New · 1", "Cooking · 0", "Ready · 1"}; }));
        // The old poll is answered only after the reload is on show; the counts must stay as the
        // reload left them.
        late->release();
        QVERIFY(ui.settleAnswers());
        ui.pass(10);
        QCOMPARE(segmentTexts(board), (QStringList{"New · 1", "Cooking · 0", "Ready · 1"}));
        QVERIFY(!actionOf(board, QStringLiteral("K-2")));
    }

    // A failed first load shows the error view, the poll goes on and its answer replaces it; a
    // failed poll over shown orders changes nothing; closing the page ends the polling.
    void refreshEveryTwentySeconds() {
        AdjustHospUi ui;
        // Answers in request order: a 503 with a message, a 200 whose object has no "orders" key,
        // and a 500.
        ui.app.service.on("GET", kBoardRoute, kit_test::Answer::json(503, boost::json::object{{"message", "Kitchen offline."}}));
        ui.app.service.on("GET", kBoardRoute, kit_test::Answer::json(200, boost::json::object{}));
        ui.app.service.on("GET", kBoardRoute, kit_test::Answer::json(500, boost::json::object{}));
        auto* board = ui.open(new KitchenScreen(ui.container()));
        // The error view shows the server's message text.
        QVERIFY(ui.waitFor([&] { return board->loaded()->errorView() != nullptr; }));
        QCOMPARE(board->loaded()->errorView()->message(), QStringLiteral("Kitchen offline."));

        // 400 ms short of kPollMs no poll has been made; 400 ms later the second GET follows, so
        // the poll goes on after a failed first load.
        ui.pass(kitchen_screen::kPollMs - 400);
        QCOMPARE(ui.count("GET", kBoardRoute), 1);
        ui.pass(400);
        QVERIFY(ui.waitForCount("GET", kBoardRoute, 2));
        QVERIFY(ui.waitFor([&] { return board->loaded()->value().has_value(); }));
        ui.pass(10);
        QVERIFY(!board->loaded()->errorView());
        // An answer without "orders" reads as no orders: every count is 0 and the shown column has
        // only the empty text.
        QCOMPARE(segmentTexts(board), (QStringList{"New · 0", "Cooking · 0", "Ready · 0"}));
        QCOMPARE(adjust_hosp_test::textsNamed(board, "kitchenEmpty"), QStringList{"Nothing here."});

        // The third GET fails with 500, and the board keeps its empty board without an error view.
        ui.pass(kitchen_screen::kPollMs);
        QVERIFY(ui.waitForCount("GET", kBoardRoute, 3));
        ui.pass(50);
        QVERIFY(!board->loaded()->errorView());
        QVERIFY(ui.find(QStringLiteral("Nothing here.")));

        // After the page is closed and deletions are flushed, two more poll periods pass without a
        // fourth GET.
        ui.host->closePage(board);
        ui.pass(300);
        AdjustHospUi::flushDeletes();
        ui.pass(kitchen_screen::kPollMs * 2);
        ui.pass(50);
        QCOMPARE(ui.count("GET", kBoardRoute), 3);
    }
};

MOXA_TEST(KitchenTest);
#include "tst_kitchen.moc"
