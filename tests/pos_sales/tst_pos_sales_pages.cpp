// The sales page's title bar, banners, wide and narrow layouts, Charge, the page menu and the
// camera scanner.
#include "app/features/pos/outbox_screen.h"
#include "app/features/pos/pay_screen.h"
#include "app/features/pos/printer_screen.h"
#include "app/features/pos/register_screen.h"
#include "app/screens/scanner_screen.h"
#include "kit/ui/keyed_list_view.h"
#include "kit/ui/refresh_control.h"
#include "pos_sales_fixture.h"
#include "test_registry.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using kit_test::Answer;
using pos_sales_test::JsonObject;
using pos_sales_test::SalesTill;

// Each private slot is a Qt Test function run in declaration order; a slot ending in _data fills
// the table for the slot of the same name, which then runs once per row and reads the columns with
// QFETCH.
class PosSalesPagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void syncChip_data();
    void syncChip();
    void banners_data();
    void banners();
    void wideAndNarrow_data();
    void wideAndNarrow();
    void cartSheetCharges();
    void charge_data();
    void charge();
    void menuEntries_data();
    void menuEntries();
    void menuPages_data();
    void menuPages();
    void holdSale_data();
    void holdSale();
    void clearSale_data();
    void clearSale();
    void reloads_data();
    void reloads();
    void cameraScan_data();
    void cameraScan();
    void nothingChangesTheCartWhileASaleCompletes();
};

namespace {

// Puts one line of product 101 and one of product 104 into the cart in a single change; a falsy
// result from change is the success case. Processing events afterwards lets the sales page redraw
// for the new cart before the caller checks it.
void addTwoLines(SalesTill& till) {
    QVERIFY(!till.pos().change([](Cart& c) {
        c.add(*c.catalog->product(101), u"base"_qs);
        c.add(*c.catalog->product(104), u"base"_qs);
    }));
    QCoreApplication::processEvents();
}

// Which of the pages the till opens this is (they may still be stand-ins without a meta-object of their own).
QString pageKind(QWidget* page) {
    if (dynamic_cast<PayScreen*>(page)) return u"PayScreen"_qs;
    if (dynamic_cast<RegisterScreen*>(page)) return u"RegisterScreen"_qs;
    if (dynamic_cast<OutboxScreen*>(page)) return u"OutboxScreen"_qs;
    if (dynamic_cast<PrinterScreen*>(page)) return u"PrinterScreen"_qs;
    return QStringLiteral("<%1>").arg(page ? page->metaObject()->className() : "none");
}

// Collects the texts of the push buttons in the top modal whose object names start with "menu:",
// in findChildren order, so the expected lists in menuEntries_data must follow that order. With no
// modal open it gives the single entry "<no menu>", which then fails any compare.
QStringList menuTitles(SalesTill& till) {
    QStringList titles;
    kit::Modal* menu = till.topModal();
    if (!menu) return {u"<no menu>"_qs};
    for (auto* entry : menu->findChildren<QPushButton*>())
        if (entry->objectName().startsWith(u"menu:")) titles << entry->text();
    return titles;
}

}  // namespace

void PosSalesPagesTest::initTestCase() { QVERIFY(pos_sales_test::loadSalesIconFont()); }

// In the upload column, an empty string leaves POST "pos/sales" without a set answer, "fail"
// answers it with 500, and "hang" never answers. Queued entries combined with a failing or hanging
// upload give the two online rows that show an outbox count or an upload.
void PosSalesPagesTest::syncChip_data() {
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<int>("queued");
    QTest::addColumn<QString>("upload");  // how POST "pos/sales" answers
    QTest::addColumn<QString>("text");
    QTest::newRow("online") << true << 0 << "" << "Online";
    QTest::newRow("offline") << false << 0 << "" << "Offline";
    QTest::newRow("offline with two queued") << false << 2 << "" << "Offline · 2";
    QTest::newRow("online with two waiting") << true << 2 << "fail" << "2 waiting";
    QTest::newRow("online while uploading") << true << 2 << "hang" << "Uploading";
}

void PosSalesPagesTest::syncChip() {
    QFETCH(bool, reachable);
    QFETCH(int, queued);
    QFETCH(QString, upload);
    QFETCH(QString, text);
    SalesTill till;
    std::vector<OutboxEntry> entries;
    for (int i = 0; i < queued; ++i) entries.push_back(pos_sales_test::queuedSale(QStringLiteral("uuid-%1").arg(i)));
    kit_test::await(till.store->writeOutbox(entries));
    // For an offline till a catalogue is stored first and the catalogue request answers 503, so
    // the page opens from the stored copy.
    if (!reachable) {
        kit_test::await(till.store->writeCatalog(2, pos_sales_test::salesCatalogJson()));
        till.service.clear("GET", u"pos/catalog"_qs);
        till.service.on("GET", u"pos/catalog"_qs, Answer::json(503, JsonObject{{"message", "Down."}}));
    }
    if (upload == u"fail") till.service.on("POST", u"pos/sales"_qs, Answer::json(500, JsonObject{{"message", "Oops."}}));
    if (upload == u"hang") till.service.on("POST", u"pos/sales"_qs, Answer::hang());
    QVERIFY(till.openLoaded());
    // With "fail", the wait lasts until the first upload pass has sent one sale and finished, so
    // the chip has settled on the waiting count rather than on "Uploading".
    if (upload == u"fail") QVERIFY(till.waitFor([&] { return till.service.count("POST", u"pos/sales"_qs) == 1 && !till.state().syncing; }));
    // A hanging answer leaves the upload pass running, which is the state the "Uploading" row
    // expects.
    if (upload == u"hang") QVERIFY(till.waitFor([&] { return till.state().syncing; }));
    // The chip text is polled, not read once, because it follows the state only after events are
    // processed.
    QVERIFY(till.waitFor([&] { return till.textOf(u"syncChip"_qs) == text; }));
    // A tap opens the offline sales.
    QVERIFY(till.press(u"syncChip"_qs));
    till.settle();
    QCOMPARE(pageKind(till.areaTop()), u"OutboxScreen"_qs);
}

// A row opens a shift unless shiftOpen is false; required sets the business's require_register
// flag. Only "no shift, required" expects the register banner.
void PosSalesPagesTest::banners_data() {
    QTest::addColumn<bool>("shiftOpen");
    QTest::addColumn<bool>("required");
    QTest::addColumn<int>("refused");
    QTest::addColumn<bool>("registerBanner");
    QTest::addColumn<QString>("refusedText");  // empty: no banner
    QTest::newRow("shift open, nothing refused") << true << true << 0 << false << "";
    QTest::newRow("no shift, required") << false << true << 0 << true << "";
    QTest::newRow("no shift, not required") << false << false << 0 << false << "";
    QTest::newRow("one refused") << true << true << 1 << false << "1 offline sale was refused by the server. Check them.";
    QTest::newRow("two refused") << true << true << 2 << false << "2 offline sales were refused by the server. Check them.";
}

void PosSalesPagesTest::banners() {
    QFETCH(bool, shiftOpen);
    QFETCH(bool, required);
    QFETCH(int, refused);
    QFETCH(bool, registerBanner);
    QFETCH(QString, refusedText);
    SalesTill till([&](JsonObject& json) {
        if (!shiftOpen) json["register"] = nullptr;
        json["business"].as_object()["require_register"] = required;
    });
    std::vector<OutboxEntry> entries;
    // Each refused row adds that many entries built with 3, and one entry built with 1 is always
    // added, so the upload pass in the wait below has something to send.
    for (int i = 0; i < refused; ++i) entries.push_back(pos_sales_test::queuedSale(QStringLiteral("refused-%1").arg(i), 3));
    entries.push_back(pos_sales_test::queuedSale(u"waiting"_qs, 1));
    kit_test::await(till.store->writeOutbox(entries));
    till.service.on("POST", u"pos/sales"_qs, Answer::json(500, JsonObject{{"message", "Oops."}}));
    QVERIFY(till.openLoaded());
    // The banners are read only after the failed upload pass has ended, so they reflect the outbox
    // as that pass left it.
    QVERIFY(till.waitFor([&] { return !till.state().syncing && till.service.count("POST", u"pos/sales"_qs) == 1; }));
    QCOMPARE(bool(till.find(u"registerBanner"_qs)), registerBanner);
    // When the register banner shows, the test ends after its button opens the register page; the
    // refused banner is not checked in that row.
    if (registerBanner) {
        QCOMPARE(till.textOf(u"registerBannerText"_qs), u"Open your cash register shift to start selling."_qs);
        QCOMPARE(till.textOf(u"registerBannerButton"_qs), u"Open shift"_qs);
        QVERIFY(till.press(u"registerBannerButton"_qs));
        till.settle();
        QCOMPARE(pageKind(till.areaTop()), u"RegisterScreen"_qs);
        return;
    }
    QCOMPARE(bool(till.find(u"refusedBanner"_qs)), !refusedText.isEmpty());
    if (refusedText.isEmpty()) return;
    QCOMPARE(till.textOf(u"refusedBannerText"_qs), refusedText);
    QCOMPARE(till.textOf(u"refusedBannerButton"_qs), u"Check"_qs);
    QVERIFY(till.press(u"refusedBannerButton"_qs));
    till.settle();
    QCOMPARE(pageKind(till.areaTop()), u"OutboxScreen"_qs);
}

// By the first two rows, 900 pixels is the narrowest wide layout and 899 the widest narrow one.
// The bottom bar is expected only for a narrow page whose cart has lines.
void PosSalesPagesTest::wideAndNarrow_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("lines");
    QTest::addColumn<bool>("panel");
    QTest::addColumn<bool>("bottomBar");
    QTest::newRow("900 is wide") << 900 << true << true << false;
    QTest::newRow("899 is narrow") << 899 << true << false << true;
    QTest::newRow("narrow, empty cart") << 899 << false << false << false;
    QTest::newRow("wide, empty cart") << 1200 << false << true << false;
}

void PosSalesPagesTest::wideAndNarrow() {
    QFETCH(int, width);
    QFETCH(bool, lines);
    QFETCH(bool, panel);
    QFETCH(bool, bottomBar);
    SalesTill till;
    // The window is opened at the row's width with a height of 760.
    QVERIFY(till.openLoaded(QSize(width, 760)));
    QCOMPARE(till.screen->width(), width);
    if (lines) addTwoLines(till);
    QCOMPARE(till.screen->isWide(), panel);
    QCOMPARE(bool(till.find(u"cartView"_qs)), panel);
    QCOMPARE(bool(till.find(u"viewCart"_qs)), bottomBar);
    if (bottomBar) {
        QCOMPARE(till.textOf(u"viewCartText"_qs), u"View cart"_qs);
        QCOMPARE(till.textOf(u"viewCartCount"_qs), u"2"_qs);
        // The total is formatted with Money so that it matches the page text exactly, for example
        // for the two lines added by addTwoLines.
        QCOMPARE(till.textOf(u"viewCartTotal"_qs), Money()(till.cart().totals().total));
    }
    // The layout follows the width.
    till.resize(panel ? 899 : 900);
    QCOMPARE(bool(till.find(u"cartView"_qs)), !panel);
    QCOMPARE(bool(till.find(u"viewCart"_qs)), panel && lines);
}

// At a width of 800 the page is narrow, so the cart is reached through the viewCart bar as a
// sheet. Charge inside the sheet closes it, opens the payment page and adds one cash payment for
// the whole total.
void PosSalesPagesTest::cartSheetCharges() {
    SalesTill till;
    QVERIFY(till.openLoaded(QSize(800, 760)));
    addTwoLines(till);
    QVERIFY(till.press(u"viewCart"_qs));
    till.settle();
    kit::Modal* sheet = till.topModal();
    QVERIFY(sheet && qobject_cast<kit::Sheet*>(sheet));
    QVERIFY(sheet->findChild<QWidget*>(u"cartView"_qs));
    QVERIFY(till.press(u"charge"_qs));
    till.settle();
    QVERIFY(!till.topModal());
    QCOMPARE(pageKind(till.host->top()), u"PayScreen"_qs);
    QCOMPARE(till.cart().payments.size(), std::size_t(1));
    QCOMPARE(till.cart().payments.front()->method, u"cash"_qs);
    QCOMPARE(till.cart().payments.front()->amount, till.cart().totals().total);
}

// pays means that charging pushes a new page on the host and adds one payment; an empty toast
// column expects no message.
void PosSalesPagesTest::charge_data() {
    QTest::addColumn<bool>("shiftOpen");
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("lines");
    QTest::addColumn<bool>("pays");
    QTest::addColumn<QString>("toast");
    QTest::newRow("shift open") << true << true << true << true << "";
    QTest::newRow("no shift, required") << false << true << true << false << "Open your cash register shift first.";
    QTest::newRow("no shift, not required") << false << false << true << true << "";
    QTest::newRow("empty cart") << true << true << false << false << "";
}

void PosSalesPagesTest::charge() {
    QFETCH(bool, shiftOpen);
    QFETCH(bool, required);
    QFETCH(bool, lines);
    QFETCH(bool, pays);
    QFETCH(QString, toast);
    SalesTill till([&](JsonObject& json) {
        if (!shiftOpen) json["register"] = nullptr;
        json["business"].as_object()["require_register"] = required;
    });
    QVERIFY(till.openLoaded());
    if (lines) addTwoLines(till);
    // The host's top page is kept before charging, so that a different top page afterwards shows
    // that a page was pushed.
    QWidget* before = till.host->top();
    till.screen->_charge();
    till.settle();
    QCOMPARE(till.toast(), toast);
    QCOMPARE(till.host->top() != before, pays);
    if (pays) QCOMPARE(pageKind(till.host->top()), u"PayScreen"_qs);
    QCOMPARE(till.cart().payments.size(), std::size_t(pays ? 1 : 0));
}

// Hold this sale and Clear sale are listed only when the cart has lines; the other five entries
// are always there and keep their order.
void PosSalesPagesTest::menuEntries_data() {
    QTest::addColumn<bool>("lines");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("empty cart") << false
                                << QStringList{"Held sales", "Cash register", "Offline sales", "Receipt printer", "Reload products"};
    QTest::newRow("with lines") << true
                                << QStringList{"Held sales", "Hold this sale", "Clear sale", "Cash register", "Offline sales",
                                               "Receipt printer", "Reload products"};
}

void PosSalesPagesTest::menuEntries() {
    QFETCH(bool, lines);
    QFETCH(QStringList, titles);
    SalesTill till;
    QVERIFY(till.openLoaded());
    if (lines) addTwoLines(till);
    QVERIFY(till.press(u"menuButton"_qs));
    till.settle();
    QCOMPARE(menuTitles(till), titles);
    // Escape goes to whichever widget has the focus, which closes the menu, as the check on
    // topModal below confirms.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    till.settle();
    QVERIFY(!till.topModal());
}

void PosSalesPagesTest::menuPages_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("page");
    QTest::newRow("register") << "menu:register" << "RegisterScreen";
    QTest::newRow("outbox") << "menu:outbox" << "OutboxScreen";
    QTest::newRow("printer") << "menu:printer" << "PrinterScreen";
}

// Each entry must close the menu and add exactly one page over the sales page in the shell area,
// which then holds two pages.
void PosSalesPagesTest::menuPages() {
    QFETCH(QString, entry);
    QFETCH(QString, page);
    SalesTill till;
    QVERIFY(till.openLoaded());
    QVERIFY(till.press(u"menuButton"_qs));
    till.settle();
    QVERIFY(till.press(entry));
    till.settle();
    QVERIFY(!till.topModal());
    QCOMPARE(pageKind(till.areaTop()), page);
    QCOMPARE(till.shellArea->pages().size(), 2);
}

// Only a 201 answer empties the cart. A 422 refusal and a 500 error give the same toast and keep
// the cart.
void PosSalesPagesTest::holdSale_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("emptied");
    QTest::newRow("held") << 201 << "Sale held. Resume it from Held sales." << true;
    QTest::newRow("refused") << 422 << "Holding a sale needs internet." << false;
    QTest::newRow("server error") << 500 << "Holding a sale needs internet." << false;
}

void PosSalesPagesTest::holdSale() {
    QFETCH(int, status);
    QFETCH(QString, toast);
    QFETCH(bool, emptied);
    SalesTill till;
    till.service.on("POST", u"pos/held"_qs, Answer::json(status, JsonObject{{"message", "No."}}));
    QVERIFY(till.openLoaded());
    addTwoLines(till);
    const QString uuid = till.cart().uuid;
    QVERIFY(till.press(u"menuButton"_qs));
    till.settle();
    QVERIFY(till.press(u"menu:hold"_qs));
    till.settle();
    auto* label = till.findAs<QLineEdit>(u"holdLabel"_qs);
    QVERIFY(label);
    label->setText(u"Blue shirt"_qs);
    QVERIFY(till.press(u"holdConfirm"_qs));
    QVERIFY(till.waitFor([&] { return !till.toast().isEmpty(); }));
    QCOMPARE(till.toast(), toast);
    // The last request the service saw is the hold POST; it carries the typed label and the cart's
    // own uuid.
    const auto sent = till.service.last().jsonObject();
    QCOMPARE(sent.at("label").as_string(), "Blue shirt");
    QCOMPARE(sent.at("uuid").as_string(), kit::json::fromQString(uuid));
    QCOMPARE(till.cart().isEmpty(), emptied);
}

void PosSalesPagesTest::clearSale_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("emptied");
    QTest::newRow("keep") << "clearKeep" << false;
    QTest::newRow("clear") << "clearConfirm" << true;
}

// The question modal offers Keep and Clear; either button closes it, and only Clear empties the
// cart.
void PosSalesPagesTest::clearSale() {
    QFETCH(QString, button);
    QFETCH(bool, emptied);
    SalesTill till;
    QVERIFY(till.openLoaded());
    addTwoLines(till);
    QVERIFY(till.press(u"menuButton"_qs));
    till.settle();
    QVERIFY(till.press(u"menu:clear"_qs));
    till.settle();
    QCOMPARE(till.textOf(u"questionTitle"_qs), u"Clear this sale?"_qs);
    QCOMPARE(till.textOf(u"clearKeep"_qs), u"Keep"_qs);
    QCOMPARE(till.textOf(u"clearConfirm"_qs), u"Clear"_qs);
    QVERIFY(till.press(button));
    till.settle();
    QVERIFY(!till.topModal());
    QCOMPARE(till.cart().isEmpty(), emptied);
}

void PosSalesPagesTest::reloads_data() {
    QTest::addColumn<bool>("pull");
    QTest::newRow("menu") << false;
    QTest::newRow("pull to refresh") << true;
}

// The outbox gets one queued sale and uploads fail, so once the first pass has ended exactly one
// POST has been counted before the reload.
void PosSalesPagesTest::reloads() {
    QFETCH(bool, pull);
    SalesTill till;
    kit_test::await(till.store->writeOutbox({pos_sales_test::queuedSale(u"q1"_qs)}));
    till.service.on("POST", u"pos/sales"_qs, Answer::json(500, JsonObject{{"message", "Oops."}}));
    QVERIFY(till.openLoaded());
    QVERIFY(till.waitFor([&] { return till.service.count("POST", u"pos/sales"_qs) == 1 && !till.state().syncing; }));
    if (pull) {
        // The RefreshControl is found as a child of the product grid, and triggering its action
        // takes the place of the pull gesture.
        auto* refresh = till.find(u"productGrid"_qs)->findChild<kit::ui::RefreshControl*>();
        QVERIFY(refresh);
        refresh->refreshAction()->trigger();
    } else {
        QVERIFY(till.press(u"menuButton"_qs));
        till.settle();
        QVERIFY(till.press(u"menu:reload"_qs));
    }
    // Two catalogue requests are expected: the one from opening and the reload.
    QVERIFY(till.waitFor([&] { return till.service.count("GET", u"pos/catalog"_qs) == 2 && !till.state().loading; }));
    // Pulling uploads first, then reloads.
    QCOMPARE(till.service.count("POST", u"pos/sales"_qs), pull ? 2 : 1);
    QVERIFY(till.find(u"posSearch"_qs));
}

// The added column holds the product id expected in the cart, and 0 means the cart stays empty.
// The unit barcode row adds product 101 in the ctn unit.
void PosSalesPagesTest::cameraScan_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("error");
    QTest::addColumn<qint64>("added");
    QTest::newRow("unit barcode") << "CTN-6001" << "Rice 5kg added" << false << qint64(101);
    QTest::newRow("unknown") << "nope" << "No product with code nope." << true << qint64(0);
    QTest::newRow("serial numbers") << "PHX" << "Phone X has serial numbers: close the scanner and tap it to choose them." << true
                                    << qint64(0);
}

void PosSalesPagesTest::cameraScan() {
    QFETCH(QString, code);
    QFETCH(QString, result);
    QFETCH(bool, error);
    QFETCH(qint64, added);
    SalesTill till(pos_sales_test::plentyOfRice);
    QVERIFY(till.openLoaded());
    QCOMPARE(till.findAs<QToolButton>(u"scanButton"_qs)->toolTip(), u"Scan with the camera"_qs);
    QVERIFY(till.press(u"scanButton"_qs));
    till.settle();
    auto* scanner = qobject_cast<ScannerScreen*>(till.host->top());
    QVERIFY(scanner);
    auto* field = scanner->findChild<QLineEdit*>(u"barcode"_qs);
    field->setText(code);
    QTest::keyClick(field, Qt::Key_Return);
    // Scanning is asynchronous, so the wait lasts until the scanner has finished handling the code
    // and shows a result.
    QVERIFY(till.waitFor([&] { return !scanner->isHandling() && !scanner->resultText().isEmpty(); }));
    QCOMPARE(scanner->resultText(), result);
    QCOMPARE(scanner->resultIsError(), error);
    if (added) {
        QCOMPARE(till.cart().lines.size(), std::size_t(1));
        QCOMPARE(till.cart().lines.front()->productId, added);
        QCOMPARE(till.cart().lines.front()->unit.key, u"ctn"_qs);
    } else {
        QVERIFY(till.cart().isEmpty());
    }
}

// While a sale completes (the payment page left, say), the sales page shows its cart but no control
// changes it: no product tile, no cart control, no Hold or Clear; Charge says why.
void PosSalesPagesTest::nothingChangesTheCartWhileASaleCompletes() {
    SalesTill till;
    QVERIFY(till.openLoaded());
    addTwoLines(till);
    (void)till.pos().change([](Cart& c) { c.startPayment(); });
    auto hold = kit_test::Hold::make();
    // The sale upload answers 201 only after the hold is released, so complete() stays suspended
    // on its request while the page is checked.
    till.service.on("POST", u"pos/sales"_qs, Answer::json(201, JsonObject{{"sale", JsonObject{{"uuid", "s-1"}, {"receipt_number", "R-9"}}}}).heldBy(hold));
    bool completed = false;
    // The coroutine receives the controller and a flag through pointers, and sets the flag once
    // complete() returns; the task is kept in completing until the test ends.
    auto complete = [](PosController* pos, bool* done) -> QCoro::Task<> {
        co_await pos->complete();
        *done = true;
    };
    auto completing = complete(&till.pos(), &completed);
    QVERIFY(hold->waitForRequest());
    QCoreApplication::processEvents();
    const auto lines = till.cart().lines;
    // For each name prefix, the last visible widget whose object name starts with it is checked;
    // it must exist and be disabled. The "line:" prefix covers the cart line controls.
    for (const char* name : {"charge", "customerChip", "line:"}) {
        QWidget* control = nullptr;
        for (QWidget* w : till.window->findChildren<QWidget*>())
            if (w->isVisible() && w->objectName().startsWith(QLatin1String(name))) control = w;
        QVERIFY2(control, name);
        QVERIFY2(!control->isEnabled(), name);
    }
    // A tile takes taps only while its model index has the ItemIsEnabled flag, which is read
    // afresh each time the lambda is called.
    const auto tileTakesTaps = [&] { return bool(till.screen->grid()->model()->index(0, 0).flags() & Qt::ItemIsEnabled); };
    QVERIFY(!tileTakesTaps());
    // The tap itself succeeds, but the lines stay exactly as they were before it.
    QVERIFY(till.tapProduct(104));
    QCOMPARE(till.cart().lines, lines);
    QVERIFY(till.press(u"menuButton"_qs));
    till.settle();
    QVERIFY(!till.find(u"menu:hold"_qs)->isEnabled());
    QVERIFY(!till.find(u"menu:clear"_qs)->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    till.settle();
    // The host's depth is kept so that the check below can show that charging pushes no page while
    // the sale completes.
    const int depth = till.host->depth();
    till.screen->_charge();
    QVERIFY(till.waitFor([&] { return !till.toast().isEmpty(); }));
    QCOMPARE(till.toast(), u"This sale is being completed. Wait for it to finish."_qs);
    QCOMPARE(till.host->depth(), depth);  // no payment page for it

    // Releasing the held answer lets complete() finish; afterwards the cart is empty and the tiles
    // take taps again.
    hold->release();
    QVERIFY(till.waitFor([&] { return completed; }));
    QVERIFY(till.cart().isEmpty());
    QVERIFY(tileTakesTaps());
}

MOXA_TEST(PosSalesPagesTest);
#include "tst_pos_sales_pages.moc"
