// The sales page applies a new till state in place: the tiles in view keep their widgets and get
// their new price, stock and badge; a theme change restyles them; a reload that fails over a shown
// catalogue says so; and a press that sends the cart (hold, resume, upload) runs once at a time.
#include "app/features/pos/outbox_screen.h"
#include "file_size_limit.h"
#include "kit/ui/keyed_list_view.h"
#include "pos_sales_fixture.h"
#include "test_registry.h"

#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QWheelEvent>

using kit_test::Answer;
using pos_sales_test::JsonObject;
using pos_sales_test::SalesTill;

class PosSalesInPlaceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tilesChangeInPlace_data();
    void tilesChangeInPlace();
    void aScrollKeepsTheTileWithTheKeyboard();
    void aThemeChangeRestylesTheTiles();
    void aReloadThatFailsSaysSo_data();
    void aReloadThatFailsSaysSo();
    void aSecondPressWhileTheAnswerIsHeldDoesNothing_data();
    void aSecondPressWhileTheAnswerIsHeldDoesNothing();
    void anUploadKeepsTheCardsOfTheSalesStillWaiting();
};

void PosSalesInPlaceTest::initTestCase() { QVERIFY(pos_sales_test::loadSalesIconFont()); }

// A tap, a price level and a change of stock under the tiles: the same tile widgets, new texts.
void PosSalesInPlaceTest::tilesChangeInPlace_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("badge");
    QTest::newRow("a tap") << u"tap"_qs << u"₦100.00"_qs << u"4 pcs left"_qs << u"1"_qs;
    QTest::newRow("wholesale prices") << u"wholesale"_qs << u"₦80.00"_qs << u"5 pcs left"_qs << u"<none>"_qs;
    QTest::newRow("all of it in the cart") << u"all"_qs << u"₦100.00"_qs << u"Out of stock"_qs << u"5"_qs;
}

void PosSalesInPlaceTest::tilesChangeInPlace() {
    QFETCH(QString, change);
    QFETCH(QString, price);
    QFETCH(QString, stock);
    QFETCH(QString, badge);
    SalesTill till;
    QVERIFY(till.openLoaded());
    const QStringList shown = till.tileNames();
    QVERIFY(!shown.isEmpty());
    const QString sugar = till.tileOf(102), water = till.tileOf(104);
    // The keyboard on the sugar's tile.
    auto* grid = till.screen->grid();
    grid->setFocus();
    grid->setCurrentRow(1);

    if (change == u"tap") {
        QVERIFY(till.tapProduct(101));
        grid->setCurrentRow(1);
    } else {
        QVERIFY(!till.pos().change([&](Cart& c) {
            if (change == u"wholesale") c.setPriceLevel(u"wholesale"_qs);
            else c.setQuantity(c.add(*c.catalog->product(101), u"base"_qs), 5);
        }));
    }
    QCoreApplication::processEvents();
    QCOMPARE(till.tileNames(), shown);
    QCOMPARE(till.tileText(101, "tilePrice"), price);
    QCOMPARE(till.tileText(101, "tileStock"), stock);
    QCOMPARE(till.tileText(101, "tileInCart"), badge);
    QVERIFY2(till.tileOf(101).startsWith(u"Rice 5kg, "_qs + price + u", "_qs + stock), qPrintable(till.tileOf(101)));
    // The other tiles say what they said (but for the wholesale price), and the keyboard stays.
    if (change != u"wholesale") {
        QCOMPARE(till.tileOf(102), sugar);
        QCOMPARE(till.tileOf(104), water);
    }
    QVERIFY(grid->hasFocus());
    QVERIFY(grid->currentIndex().data().toString().startsWith(u"Sugar, "_qs));
}

// A scroll of the grid by the wheel keeps the keyboard on its tile, out of view too: Enter adds it.
void PosSalesInPlaceTest::aScrollKeepsTheTileWithTheKeyboard() {
    SalesTill till([](JsonObject& json) {
        auto& products = json["products"].as_array();
        for (int i = 0; i < 60; ++i)
            products.push_back(JsonObject{{"id", 300 + i}, {"name", "Item " + std::to_string(i)}, {"sku", "IT" + std::to_string(i)}, {"price", 10}});
    });
    QVERIFY(till.openLoaded());
    auto* grid = till.screen->grid();
    grid->setFocus();
    grid->setCurrentRow(0);
    QVERIFY(grid->currentIndex().data().toString().startsWith(u"Rice 5kg, "_qs));
    for (int i = 0; i < 6; ++i) {
        const QPoint at = grid->viewport()->rect().center();
        QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(grid->viewport(), &wheel);
        QCoreApplication::processEvents();
    }
    QVERIFY(grid->verticalScrollBar()->value() > 0);
    QVERIFY(!grid->viewport()->rect().intersects(grid->visualRect(grid->model()->index(0, 0))));
    QVERIFY(grid->hasFocus());
    QVERIFY(grid->currentIndex().data().toString().startsWith(u"Rice 5kg, "_qs));
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(till.cart().lines.size(), std::size_t(1));
    QCOMPARE(till.cart().lines.front()->productId, 101);
}

void PosSalesInPlaceTest::aThemeChangeRestylesTheTiles() {
    SalesTill till;
    QVERIFY(till.openLoaded());
    QVERIFY(till.tapProduct(101));
    pos_sales_test::applySalesTheme(true);
    const auto restoreLight = qScopeGuard([] { pos_sales_test::applySalesTheme(false); });
    QCoreApplication::processEvents();
    auto* grid = till.screen->grid();
    const QRect tile = grid->visualRect(grid->model()->index(0, 0));
    // Painted in the dark card colour (above the picture, inside the border).
    QCOMPARE(grid->viewport()->grab().toImage().pixelColor(tile.center().x(), tile.top() + 5).rgb(), ui::cardColor().rgb());
    QCOMPARE(till.tileText(101, "tileInCart"), u"1"_qs);
    QCOMPARE(till.tileText(101, "tileStock"), u"4 pcs left"_qs);
}

// "Reload products" over a shown catalogue that fails keeps the old catalogue, and says why.
void PosSalesInPlaceTest::aReloadThatFailsSaysSo_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("said");
    QTest::newRow("an answer that does not read as a catalogue")
        << u"no catalogue"_qs << u"The product list from the server could not be read, so the copy on this computer is kept."_qs;
    QTest::newRow("a till folder that cannot be written") << u"full disk"_qs << u"catalog-2.json"_qs;
}

void PosSalesInPlaceTest::aReloadThatFailsSaysSo() {
    QFETCH(QString, how);
    QFETCH(QString, said);
    SalesTill till;
    QVERIFY(till.openLoaded());
    const auto shown = till.state().catalog;
    till.service.clear("GET", u"pos/catalog"_qs);
    if (how == u"no catalogue") {
        till.service.on("GET", u"pos/catalog"_qs, Answer::json(200, JsonObject{{"products", 5}}));
    } else {
        JsonObject dearer = pos_sales_test::salesCatalogJson();
        dearer["products"].as_array()[0].as_object()["price"] = 120;
        till.service.on("GET", u"pos/catalog"_qs, Answer::json(200, dearer));
    }
    QVERIFY(till.press(u"menuButton"_qs));
    till.settle();
    {
        std::optional<kit_test::FileSizeLimit> full;
        if (how == u"full disk") full.emplace(1024);  // the catalogue cannot be stored
        QVERIFY(till.press(u"menu:reload"_qs));
        QVERIFY(till.waitFor([&] { return !till.state().loading && !till.toast().isEmpty(); }));
    }
    QVERIFY2(till.toast().startsWith(u"The products were not reloaded. "_qs) && till.toast().contains(said), qPrintable(till.toast()));
    QCOMPARE(till.state().catalog, shown);
    QCOMPARE(till.tileText(101, "tilePrice"), u"₦100.00"_qs);
    QVERIFY(till.find(u"posSearch"_qs));
}

// While what a press sent waits for its answer, the same press (or its menu entry) does nothing:
// the service gets one request.
void PosSalesInPlaceTest::aSecondPressWhileTheAnswerIsHeldDoesNothing_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::newRow("resuming a held sale") << u"resume"_qs << u"DELETE"_qs << u"pos/held/h-1"_qs;
    QTest::newRow("holding the sale") << u"hold"_qs << u"POST"_qs << u"pos/held"_qs;
    QTest::newRow("Upload now") << u"upload"_qs << u"POST"_qs << u"pos/sales"_qs;
}

void PosSalesInPlaceTest::aSecondPressWhileTheAnswerIsHeldDoesNothing() {
    QFETCH(QString, what);
    QFETCH(QString, method);
    QFETCH(QString, path);
    SalesTill till;
    const QByteArray verb = method.toLatin1();
    if (what == u"upload") {
        kit_test::await(till.store->writeOutbox({pos_sales_test::queuedSale(u"q1"_qs)}));
        till.service.on("POST", u"pos/sales"_qs, Answer::json(500, JsonObject{{"message", "Oops."}}));
    }
    QVERIFY(till.openLoaded());
    // The pass after the load has failed: the next one is the press's.
    if (what == u"upload") QVERIFY(till.waitFor([&] { return till.service.count("POST", path) == 1 && !till.state().syncing; }));
    const int before = till.service.count(verb, path);
    auto hold = kit_test::Hold::make();
    till.service.clear(verb, path);
    const JsonObject held{{"held", boost::json::array{JsonObject{{"uuid", "h-1"}, {"label", "Blue shirt"}, {"total", 200},
                                                                  {"cart", JsonObject{{"lines", boost::json::array{JsonObject{{"variant_id", 101}, {"quantity", 2}}}}}}}}}};
    till.service.on("GET", u"pos/held"_qs, Answer::json(200, held));
    till.service.on(verb, path, Answer::json(what == u"upload" ? 500 : 200, JsonObject{}).heldBy(hold));
    if (what != u"resume") QVERIFY(!till.pos().change([](Cart& c) { c.add(*c.catalog->product(104), u"base"_qs); }));

    // The first press, up to its request.
    if (what == u"resume") {
        till.screen->_menu(u"held"_qs);
        till.settle();
        QVERIFY(till.waitFor([&] { return till.find(u"held:h-1"_qs) != nullptr; }));
        QVERIFY(till.press(u"held:h-1"_qs));
    } else if (what == u"hold") {
        till.screen->_menu(u"hold"_qs);
        till.settle();
        QVERIFY(till.press(u"holdConfirm"_qs));
    } else {
        till.screen->_menu(u"outbox"_qs);
        till.settle();
        QVERIFY(till.press(u"Upload now"_qs));
    }
    QVERIFY(hold->waitForRequest());
    till.settle();
    // The second, while the answer is held: nothing opens, nothing is sent.
    if (what == u"upload") {
        QVERIFY(!till.findAs<QWidget>(u"Upload now"_qs)->isEnabled());
        till.press(u"Upload now"_qs);
    } else {
        till.screen->_menu(what == u"resume" ? u"held"_qs : u"hold"_qs);
        till.settle();
        QVERIFY(!till.topModal());
    }
    QCOMPARE(hold->arrived(), 1);
    hold->release();
    QVERIFY(till.waitForAnswers());
    till.settle();
    QCOMPARE(till.service.count(verb, path), before + 1);
}

// The offline sales page follows an upload pass in place: the card of the sale uploaded goes, the
// cards of the sales still waiting are the same cards.
void PosSalesInPlaceTest::anUploadKeepsTheCardsOfTheSalesStillWaiting() {
    SalesTill till;
    kit_test::await(till.store->writeOutbox(
        {pos_sales_test::queuedSale(u"q1"_qs), pos_sales_test::queuedSale(u"q2"_qs), pos_sales_test::queuedSale(u"q3"_qs)}));
    till.service.on("POST", u"pos/sales"_qs, Answer::json(500, JsonObject{{"message", "Oops."}}));
    QVERIFY(till.openLoaded());
    QVERIFY(till.waitFor([&] { return till.service.count("POST", u"pos/sales"_qs) == 1 && !till.state().syncing; }));
    till.screen->_menu(u"outbox"_qs);
    till.settle();
    QPointer<QWidget> second = till.find(u"entry q2"_qs), third = till.find(u"entry q3"_qs);
    QVERIFY(till.find(u"entry q1"_qs) && second && third);

    // The first is taken now; the others are still refused by a failing service.
    till.service.clear("POST", u"pos/sales"_qs);
    till.service.on("POST", u"pos/sales"_qs, kit_test::Handler([](const kit_test::Request& request) {
        if (request.jsonObject().at("uuid").as_string() == "q1")
            return Answer::json(201, JsonObject{{"sale", JsonObject{{"uuid", "q1"}, {"receipt_number", "R-1"}}}});
        return Answer::json(500, JsonObject{{"message", "Oops."}});
    }));
    QVERIFY(till.press(u"Upload now"_qs));
    QVERIFY(till.waitFor([&] { return till.state().outbox->size() == 2 && !till.state().syncing; }));
    QCoreApplication::processEvents();
    QVERIFY(!till.find(u"entry q1"_qs));
    QCOMPARE(till.find(u"entry q2"_qs), second.data());
    QCOMPARE(till.find(u"entry q3"_qs), third.data());
}

MOXA_TEST(PosSalesInPlaceTest);
#include "tst_pos_sales_in_place.moc"
