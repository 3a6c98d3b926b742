// The approvals inbox: which groups each permission asks for, what the entries show, the first
// failure, and the page each entry opens.
#include "app/features/business/return_detail_screen.h"
#include "app/features/business/sale_detail_screen.h"
#include "app/features/inventory/adjustment_detail_screen.h"
#include "app/features/inventory/approvals_screen.h"
#include "app/features/inventory/transfers_screen.h"
#include "app/widgets/activity_tile.h"
#include "app/widgets/error_view.h"
#include "app/widgets/section_card.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/refresh_control.h"

#include <QAction>
#include "stock_ops_fixture.h"
#include "test_registry.h"

using stock_ops_test::StockOpsUi;

namespace {

// has_more is false, so the inbox has no further page to ask for; the test also checks that no
// request carries a page parameter.
boost::json::object pageOfItems(boost::json::array items) { return {{"items", std::move(items)}, {"has_more", false}}; }

// The can flags say which action the user may take on the transfer, and that action becomes the
// tile's title suffix. items_count is 1 only for id 31 and 3 otherwise, which gives "1 item" and
// "3 items" in the expected rows.
boost::json::object inboxTransfer(qint64 id, const char* reference, bool approve, bool dispatch, bool receive) {
    return {{"id", id}, {"reference", reference}, {"from", "Main"}, {"to", "Depot"}, {"items_count", id == 31 ? 1 : 3},
            {"can", {{"approve", approve}, {"dispatch", dispatch}, {"receive", receive}}}};
}

// Answers for every group: one adjustment, three transfers (and one the user may not act on),
// one void without a customer, one return.
void scriptInbox(kit_test::FakeService& service) {
    // The same single adjustment answers whatever the query, so the adjustments group always
    // counts 1.
    service.on("GET", QStringLiteral("inventory/adjustments"),
               kit_test::Answer::json(200, pageOfItems({{{"id", 41}, {"reference", "ADJ-41"}, {"reason", "Damaged"}, {"branch", "Depot"},
                                                         {"requested_by", "Ben"}, {"items_count", 1}}})));
    // The answer depends on the status query: "requested" gives 31 (may approve) and 32 (every
    // flag false), "approved" gives 33, and any other status gives 34. Four transfers come back,
    // but the group title expects 3 and no tile for TR-32, so the entry the user cannot act on is
    // neither counted nor shown.
    service.on("GET", QStringLiteral("inventory/transfers"), [](const kit_test::Request& request) {
        const QString status = request.queryValue(QStringLiteral("status"));
        boost::json::array items;
        if (status == u"requested") {
            items.push_back(inboxTransfer(31, "TR-31", true, false, false));
            items.push_back(inboxTransfer(32, "TR-32", false, false, false));
        } else if (status == u"approved") {
            items.push_back(inboxTransfer(33, "TR-33", false, true, false));
        } else {
            items.push_back(inboxTransfer(34, "TR-34", false, false, true));
        }
        return kit_test::Answer::json(200, pageOfItems(std::move(items)));
    });
    // The total is negative and no customer is given, so the expected row reads "Walk-in" with a
    // negative amount, and the tile takes the negative accent colour.
    service.on("GET", QStringLiteral("sales"),
               kit_test::Answer::json(200, pageOfItems({{{"id", 51}, {"receipt_number", "R-0051"}, {"cashier", "Cy"}, {"total", -2500.5}}})));
    service.on("GET", QStringLiteral("returns"),
               kit_test::Answer::json(200, pageOfItems({{{"id", 61}, {"reference", "RET-61"}, {"receipt_number", "R-0040"},
                                                         {"reason", "Faulty"}, {"requested_by", "Dee"}, {"total", 1200}}})));
}

// processEvents first, so pending show and hide changes land before visibility is read. Visibility
// is judged against the window, so a group card hidden by itself or by an ancestor is skipped.
QStringList groupTitles(QWidget* page) {
    QCoreApplication::processEvents();
    QStringList titles;
    for (auto* card : page->findChildren<SectionCard*>(QStringLiteral("approvalGroup"))) {
        if (card->isVisibleTo(page->window())) titles << card->titleLabel()->text();
    }
    return titles;
}

QList<ActivityTile*> shownTiles(QWidget* page) {
    QList<ActivityTile*> tiles;
    for (auto* tile : page->findChildren<ActivityTile*>()) {
        if (tile->isVisibleTo(page->window())) tiles << tile;
    }
    return tiles;
}

// Keeps only the inbox's own routes, so other requests of the fixture do not disturb the
// comparison. Only the first query pair is appended; for example, a transfers request with
// status=requested becomes "inventory/transfers?status=requested".
QStringList routesAsked(StockOpsUi& ui) {
    QStringList routes;
    for (const kit_test::Request& r : ui.app.service.requests()) {
        if (!r.route.startsWith(u"inventory/") && r.route != u"sales" && r.route != u"returns") continue;
        const QString filter = r.query.isEmpty() ? QString() : QLatin1Char('?') + r.query.first().first + QLatin1Char('=') + r.query.first().second;
        routes << r.route + filter;
    }
    return routes;
}

// Returns nullptr when neither an adjustments result nor an error comes in time, so a caller's
// QVERIFY(page) fails instead of reading a half-loaded page.
ApprovalsScreen* openInbox(StockOpsUi& ui) {
    auto* page = ui.open(new ApprovalsScreen(ui.container()));
    if (!ui.waitFor([&] { return page->adjustments().has_value() || page->error(); })) return nullptr;
    QCoreApplication::processEvents();
    return page;
}

}  // namespace

class ApprovalsTest : public QObject {
    Q_OBJECT
private slots:
    // routes lists the requests in the order the page sends them. groups lists each visible group
    // title with its entry count. A user who may approve nothing sends no request and shows no
    // group.
    void groupsFollowPermissions_data() {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("routes");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("everything") << QStringList{"stock.adjust.approve", "stock.transfer.approve", "sales.void.approve", "sales.return.approve"}
                                    << QStringList{"inventory/adjustments?status=pending", "inventory/transfers?status=requested",
                                                   "inventory/transfers?status=approved", "inventory/transfers?status=dispatched",
                                                   "sales?filter=void", "returns?status=pending"}
                                    << QStringList{"Stock adjustments (1)", "Transfers (3)", "Sale voids (1)", "Returns and refunds (1)"};
        QTest::newRow("transfers only") << QStringList{"stock.transfer"}
                                        << QStringList{"inventory/transfers?status=requested", "inventory/transfers?status=approved",
                                                       "inventory/transfers?status=dispatched"}
                                        << QStringList{"Transfers (3)"};
        QTest::newRow("nothing to approve") << QStringList{"stock.view"} << QStringList{} << QStringList{};
    }
    void groupsFollowPermissions() {
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, routes);
        QFETCH(QStringList, groups);
        // The permissions array is replaced as a whole, so the user holds exactly the row's
        // permissions.
        auto me = kit_test::meAnswer("Ada", 2);
        boost::json::array list;
        for (const QString& p : permissions) list.emplace_back(p.toStdString());
        me["permissions"] = std::move(list);
        StockOpsUi ui(me);
        scriptInbox(ui.app.service);
        // Clears requests made before the page opened, so the order compared below starts with the
        // inbox's first request.
        ui.app.service.clearRequests();
        auto* page = openInbox(ui);
        QVERIFY(page);
        QCOMPARE(routesAsked(ui), routes);
        QCOMPARE(groupTitles(page), groups);
        for (const kit_test::Request& r : ui.app.service.requests()) QVERIFY(r.queryValue(QStringLiteral("page")).isNull());
        // No group shown is the caught-up case, and only then do the two empty-state texts appear.
        const bool caughtUp = groups.isEmpty();
        QCOMPARE(ui.find(QStringLiteral("All caught up")) != nullptr, caughtUp);
        QCOMPARE(ui.find(QStringLiteral("Nothing is waiting for you.")) != nullptr, caughtUp);
        if (caughtUp) ui.snapshot(QStringLiteral("approvals_caught_up"));
    }

    void entriesShowTheirRecords() {
        StockOpsUi ui(stock_ops_test::meHolding({"stock.adjust.approve", "stock.transfer", "sales.void.approve", "sales.return.approve"}));
        scriptInbox(ui.app.service);
        auto* page = openInbox(ui);
        QVERIFY(page);
        QStringList rows;
        for (auto* tile : shownTiles(page)) {
            rows << tile->titleText()->text() + QStringLiteral(" | ") + (tile->subtitleText() ? tile->subtitleText()->text() : QString()) +
                        QStringLiteral(" | ") + tile->amountText()->text();
        }
        // Rows are title, subtitle and amount joined by " | ". Each transfer's suffix comes from
        // its one true can flag, so TR-31 shows "approve". The void's negative total is formatted
        // with its sign, a thousands separator and two decimals.
        QCOMPARE(rows, (QStringList{"ADJ-41 · Damaged | Depot · Ben | 1 item", "TR-31 · approve | Main → Depot | 1 item",
                                    "TR-33 · dispatch | Main → Depot | 3 items", "TR-34 · receive | Main → Depot | 3 items",
                                    "R-0051 · Walk-in | Cy | -₦2,500.50", "RET-61 · R-0040 | Faulty · Dee | ₦1,200.00"}));
        // Index 4 is the void tile, following the order of the expected rows.
        QCOMPARE(shownTiles(page)[4]->accentColor(), ActivityTile::kNegativeColor);
        ui.snapshot(QStringLiteral("approvals_light"), 1100);
    }

    void firstFailureShowsTheErrorOnly() {
        StockOpsUi ui(stock_ops_test::meHolding({"stock.adjust.approve", "stock.transfer"}));
        scriptInbox(ui.app.service);
        ui.app.service.clear("GET", QStringLiteral("inventory/transfers"));
        // Adjustments still answer 200 while every transfers request fails with 500.
        ui.app.service.on("GET", QStringLiteral("inventory/transfers"), kit_test::Answer::json(500, boost::json::object{}));
        auto* page = openInbox(ui);
        QVERIFY(page);
        QVERIFY(page->error());
        // The adjustments request was sent and answered, yet one failed group is enough to show
        // only the error view and no groups.
        QCOMPARE(ui.count("GET", QStringLiteral("inventory/adjustments")), 1);
        auto* error = page->findChild<ErrorView*>();
        QVERIFY(error && error->isVisibleTo(page));
        QCOMPARE(error->title(), QStringLiteral("Something went wrong"));
        QVERIFY(groupTitles(page).isEmpty());

        // A good load replaces the error; a later failed one keeps the lists, silently.
        scriptInbox(ui.app.service);
        // Transfers now answer an empty page, so after a good load only the adjustments group
        // remains.
        ui.app.service.clear("GET", QStringLiteral("inventory/transfers"));
        ui.app.service.on("GET", QStringLiteral("inventory/transfers"), kit_test::Answer::json(200, pageOfItems({})));
        QVERIFY(ui.press(QStringLiteral("Try again")));
        QVERIFY(ui.waitFor([&] { return page->transfers().has_value(); }));
        QCOMPARE(groupTitles(page), QStringList{"Stock adjustments (1)"});
        ui.app.service.clear("GET", QStringLiteral("inventory/adjustments"));
        // drop() gives a failed request; after a refresh the page records the error but keeps the
        // groups it had.
        ui.app.service.on("GET", QStringLiteral("inventory/adjustments"), kit_test::Answer::drop());
        page->refreshControl()->refreshAction()->trigger();
        QVERIFY(ui.waitFor([&] { return page->error() != nullptr; }));
        QCOMPARE(groupTitles(page), QStringList{"Stock adjustments (1)"});
    }

    // tile is an index into the shown tiles in the order of the expected rows: 0 adjustment, 1
    // TR-31, 4 void, 5 return.
    void entryOpensItsPageAndReloads_data() {
        QTest::addColumn<int>("tile");
        QTest::addColumn<QString>("route");  // asked again once the page closes
        QTest::newRow("adjustment") << 0 << "inventory/adjustments";
        QTest::newRow("transfer") << 1 << "inventory/transfers";
        QTest::newRow("void") << 4 << "sales";
        QTest::newRow("return") << 5 << "returns";
    }
    void entryOpensItsPageAndReloads() {
        QFETCH(int, tile);
        QFETCH(QString, route);
        StockOpsUi ui(stock_ops_test::meHolding({"stock.adjust.approve", "stock.transfer", "sales.void.approve", "sales.return.approve"}));
        scriptInbox(ui.app.service);
        // The transfer detail page asks for transfer 31 when it opens, so that route needs an
        // answer.
        ui.app.service.on("GET", QStringLiteral("inventory/transfers/31"), kit_test::Answer::json(200, boost::json::object{}));
        auto* page = openInbox(ui);
        QVERIFY(page);
        auto* entry = shownTiles(page).value(tile);
        QVERIFY(entry);
        kit_test::clickAt(entry, entry->rect().center());
        ui.pass(300);
        QWidget* opened = ui.top();
        // Checks the type of the page that opened. For the transfer and the sale, it also checks
        // that the page belongs to the pressed entry (31 and 51).
        switch (tile) {
        case 0: QVERIFY(dynamic_cast<AdjustmentDetailScreen*>(opened)); break;
        case 1: QCOMPARE(qobject_cast<TransferDetailScreen*>(opened)->id(), 31); break;
        case 4: QCOMPARE(qobject_cast<SaleDetailScreen*>(opened)->saleId(), 51); break;
        default: QVERIFY(dynamic_cast<ReturnDetailScreen*>(opened)); break;
        }
        // The decision taken there: the entry is gone once the inbox asks again.
        ui.app.service.clear("GET", route);
        // Replaces the group's answer with an empty page, so the reloaded inbox lacks that entry.
        ui.app.service.on("GET", route, kit_test::Answer::json(200, pageOfItems({})));
        // The count is taken before the pop, so the wait below needs exactly one more request of
        // that route.
        const int before = ui.count("GET", route);
        ui.host->pop();
        QVERIFY(ui.waitForCount("GET", route, before + 1));
        // Six tiles were shown before, so fewer means the decided entry has gone.
        QVERIFY(ui.waitFor([&] { return shownTiles(page).size() < 6; }));
    }

    void snapshotDark() {
        StockOpsUi ui(stock_ops_test::meHolding({"stock.adjust.approve", "stock.transfer", "sales.void.approve", "sales.return.approve"}), true);
        scriptInbox(ui.app.service);
        auto* page = openInbox(ui);
        QVERIFY(page);
        QVERIFY(ui::currentTheme().isDark());
        // Groups are present, so the caught-up text must be absent in the dark theme too.
        QVERIFY(!ui.find(QStringLiteral("All caught up")));
        ui.snapshot(QStringLiteral("approvals_dark"), 1100);
    }
};

MOXA_TEST(ApprovalsTest);
#include "tst_approvals.moc"
