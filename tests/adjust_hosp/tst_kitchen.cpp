// The kitchen board: its columns and cards, moving an order, the 20-second refresh and failures.
#include "accessible_tree.h"
#include "adjust_hosp_fixture.h"
#include "app/features/restaurant/kitchen_screen.h"
#include "app/widgets/error_view.h"
#include "test_registry.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using adjust_hosp_test::AdjustHospUi;

namespace {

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

kit_test::Answer boardAnswer(boost::json::array orders) { return kit_test::Answer::json(200, boost::json::object{{"orders", std::move(orders)}}); }

QStringList segmentTexts(KitchenScreen* board) {
    QStringList texts;
    for (auto* segment : board->segmentButtons()) texts << segment->text();
    return texts;
}

// Chooses a column the way a user does.
void chooseColumn(AdjustHospUi& ui, KitchenScreen* board, int index) {
    auto* segment = board->segmentButtons().value(index);
    QVERIFY(segment);
    kit_test::clickAt(segment, segment->rect().center());
    ui.pass(10);
}

const QString kBoardRoute = QStringLiteral("restaurant/kitchen");

// Orders K-1 to K-n, all cooking; K-3 carries the notes given.
boost::json::array cookingOrders(int n, const char* notes = "") {
    boost::json::array orders;
    for (int i = 1; i <= n; ++i) {
        orders.push_back({{"id", i}, {"reference", "K-" + std::to_string(i)}, {"status", "confirmed"}, {"fulfilment", "table"},
                          {"table", "T" + std::to_string(i)}, {"items", boost::json::array{{{"quantity", 1}, {"name", "Soup"}}}},
                          {"notes", i == 3 ? notes : ""}});
    }
    return orders;
}

QPushButton* actionOf(KitchenScreen* board, const QString& reference) {
    for (auto* button : board->findChildren<QPushButton*>(QStringLiteral("orderAction")))
        if (button->accessibleName().endsWith(u' ' + reference) && button->isVisibleTo(board)) return button;
    return nullptr;
}

}  // namespace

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
        QCOMPARE(segmentTexts(board), (QStringList{"New · 1", "Cooking · 1", "Ready · 0"}));
        QCOMPARE(adjust_hosp_test::textsNamed(board, "orderHead"), QStringList{"K-1 · T4 · paid"});
        QCOMPARE(adjust_hosp_test::textsNamed(board, "orderItem"), (QStringList{"2 × Jollof rice", "1.5 × Suya"}));
        QCOMPARE(adjust_hosp_test::textsNamed(board, "orderNotes"), QStringList{"No pepper"});
        QCOMPARE(adjust_hosp_test::textsNamed(board, "orderContact"), QStringList{"Ada · 0803"});
        QVERIFY(ui.find(QStringLiteral("Accept & cook K-1")));
        QCOMPARE(board->findChild<QPushButton*>(QStringLiteral("orderAction"))->text(), QStringLiteral("Accept && cook"));
        QCOMPARE(board->segmentButtons()[0]->isChecked(), true);
        kit_test::snapshot(ui.window.get(), {420, 760}, QStringLiteral("kitchen_light"));
        AdjustHospUi::setDark(true);
        kit_test::snapshot(ui.window.get(), {420, 760}, QStringLiteral("kitchen_dark"));
        AdjustHospUi::setDark(false);

        chooseColumn(ui, board, 1);
        QCOMPARE(board->selected(), QStringLiteral("confirmed"));
        QVERIFY(board->segmentButtons()[1]->isChecked());
        QCOMPARE(adjust_hosp_test::textsNamed(board, "orderHead"), QStringList{"K-2 · Delivery · awaiting payment"});
        QVERIFY(adjust_hosp_test::textsNamed(board, "orderNotes").isEmpty());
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
        QAccessibleInterface* cooking = kit_test::findAccessible(ui.window.get(), QAccessible::RadioButton, QStringLiteral("Cooking · 1"));
        QVERIFY(cooking);
        QVERIFY(kit_test::findAccessible(ui.window.get(), QAccessible::RadioButton, QStringLiteral("New · 1"))->state().checked);
        QVERIFY(kit_test::activate(cooking));
        ui.pass(10);
        QCOMPARE(board->selected(), QStringLiteral("confirmed"));
        QCOMPARE(adjust_hosp_test::textsNamed(board, "orderHead"), QStringList{"K-2 · Delivery · awaiting payment"});
        QVERIFY(kit_test::findAccessible(ui.window.get(), QAccessible::RadioButton, QStringLiteral("Cooking · 1"))->state().checked);
        QVERIFY(!kit_test::findAccessible(ui.window.get(), QAccessible::RadioButton, QStringLiteral("New · 1"))->state().checked);
    }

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
        boost::json::object order{{"reference", "R"}, {"table", "T9"}, {"paid", paid}, {"payment_method", method.toStdString()}};
        if (!fulfilment.isEmpty()) order["fulfilment"] = fulfilment.toStdString();
        QCOMPARE(kitchen_screen::orderHeadline(order), headline);
    }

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
        ui.app.service.on("GET", kBoardRoute, boardAnswer(kitchenOrders("ready")));
        ui.app.service.on("PATCH", QStringLiteral("restaurant/kitchen/2"),
                          kit_test::Answer::json(status, boost::json::object{{"message", "Already served."}}));
        auto* board = ui.open(new KitchenScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return board->loaded()->value().has_value(); }));
        chooseColumn(ui, board, 1);
        QVERIFY(ui.press(QStringLiteral("Ready K-2")));
        QVERIFY(ui.waitForToast(toast));
        QCOMPARE(ui.lastBody("PATCH", QStringLiteral("restaurant/kitchen/2")), QStringLiteral("{\"action\":\"ready\"}"));
        if (status != 200) {
            ui.pass(100);
            QCOMPARE(ui.count("GET", kBoardRoute), 1);
            return;
        }
        QVERIFY(ui.waitForCount("GET", kBoardRoute, 2));
        QVERIFY(ui.waitFor([&] { return segmentTexts(board) == QStringList{"New · 1", "Cooking · 0", "Ready · 1"}; }));
        QCOMPARE(board->selected(), QStringLiteral("confirmed"));
        QCOMPARE(adjust_hosp_test::textsNamed(board, "kitchenEmpty"), QStringList{"Nothing here."});
    }

    // A cook working down a long column keeps the place across a poll: the scroll position, the
    // column chosen and the focused order stay, while the orders on show follow the answer.
    void pollKeepsThePlace() {
        AdjustHospUi ui;
        ui.app.service.on("GET", kBoardRoute, boardAnswer(cookingOrders(30)));
        auto later = cookingOrders(30, "Extra hot");
        later.pop_back();  // K-30 has gone
        later.push_back({{"id", 31}, {"reference", "K-31"}, {"status", "confirmed"}, {"fulfilment", "delivery"}});
        ui.app.service.on("GET", kBoardRoute, boardAnswer(later));
        auto* board = ui.open(new KitchenScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return board->loaded()->value().has_value(); }));
        chooseColumn(ui, board, 1);
        QPointer<QScrollArea> scroll = board->findChild<QScrollArea*>();
        QVERIFY(scroll);
        ui.pass(10);
        QPointer<QScrollBar> bar = scroll->verticalScrollBar();
        QVERIFY(bar->maximum() > 600);
        bar->setValue(bar->maximum() / 2);
        const int scrolled = bar->value();
        QPointer<QPushButton> focused = actionOf(board, QStringLiteral("K-20"));
        QVERIFY(focused);
        focused->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), focused.data());

        ui.pass(kitchen_screen::kPollMs);
        QVERIFY(ui.waitForCount("GET", kBoardRoute, 2));
        QVERIFY(ui.waitFor([&] { return actionOf(board, QStringLiteral("K-31")) != nullptr; }));
        ui.pass(10);
        QVERIFY2(scroll && bar, "the board was built anew");
        QCOMPARE(board->selected(), QStringLiteral("confirmed"));
        QVERIFY(board->segmentButtons()[1]->isChecked());
        QCOMPARE(segmentTexts(board), (QStringList{"New · 0", "Cooking · 30", "Ready · 0"}));
        QCOMPARE(bar->value(), scrolled);
        QVERIFY(focused);  // the same card, untouched
        QCOMPARE(QApplication::focusWidget(), focused.data());
        QVERIFY(!actionOf(board, QStringLiteral("K-30")));
        QVERIFY(adjust_hosp_test::textsNamed(board, "orderNotes").contains(QStringLiteral("Extra hot")));
        // Tab goes on through the cards in the order shown.
        QTest::keyClick(focused, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), actionOf(board, QStringLiteral("K-21")));
    }

    // A failed first load shows the error view, the poll goes on and its answer replaces it; a
    // failed poll over shown orders changes nothing; closing the page ends the polling.
    void refreshEveryTwentySeconds() {
        AdjustHospUi ui;
        ui.app.service.on("GET", kBoardRoute, kit_test::Answer::json(503, boost::json::object{{"message", "Kitchen offline."}}));
        ui.app.service.on("GET", kBoardRoute, kit_test::Answer::json(200, boost::json::object{}));
        ui.app.service.on("GET", kBoardRoute, kit_test::Answer::json(500, boost::json::object{}));
        auto* board = ui.open(new KitchenScreen(ui.container()));
        QVERIFY(ui.waitFor([&] { return board->loaded()->errorView() != nullptr; }));
        QCOMPARE(board->loaded()->errorView()->message(), QStringLiteral("Kitchen offline."));

        ui.pass(kitchen_screen::kPollMs - 400);
        QCOMPARE(ui.count("GET", kBoardRoute), 1);
        ui.pass(400);
        QVERIFY(ui.waitForCount("GET", kBoardRoute, 2));
        QVERIFY(ui.waitFor([&] { return board->loaded()->value().has_value(); }));
        ui.pass(10);
        QVERIFY(!board->loaded()->errorView());
        QCOMPARE(segmentTexts(board), (QStringList{"New · 0", "Cooking · 0", "Ready · 0"}));
        QCOMPARE(adjust_hosp_test::textsNamed(board, "kitchenEmpty"), QStringList{"Nothing here."});

        ui.pass(kitchen_screen::kPollMs);
        QVERIFY(ui.waitForCount("GET", kBoardRoute, 3));
        ui.pass(50);
        QVERIFY(!board->loaded()->errorView());
        QVERIFY(ui.find(QStringLiteral("Nothing here.")));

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
