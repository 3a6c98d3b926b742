// The receipt printer page: each choice saved to the till folder's settings file, the printer list
// and choosing a printer, test print outcomes, the test receipt, and changing or removing the
// receipt logo on the service.
#include "app/features/pos/printer_screen.h"
#include "platform/desktop_words.h"
#include "snapshot.h"
#include "kit/ui/segmented_choice.h"
#include "kit/ui/toggle_switch.h"
#include "test_registry.h"
#include "till_pages_fixture.h"

#include <QDir>
#include <QPushButton>

// Lets QList<platform::SystemPrinter> be a QTest data column in printerList_data.
Q_DECLARE_METATYPE(QList<platform::SystemPrinter>)

using kit_test::Answer;
using till_pages_test::PagesJson;
using till_pages_test::TillPages;

// Each test builds its own TillPages; most open it with open(false), so only the session is fresh
// and the till is not loaded.
class PrinterScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void choicesAreSaved_data();
    void choicesAreSaved();
    void driverHidesTheReceiptPrinterChoices();
    void aFailedSaveKeepsTheShownValue();
    void printerList_data();
    void printerList();
    void choosingAPrinter_data();
    void choosingAPrinter();
    void testPrint_data();
    void testPrint();
    void testReceipt_data();
    void testReceipt();
    void receiptLogo_data();
    void receiptLogo();
    void quickChangesKeepEachOther();
    void logoTilesComeBackWhenTheReloadFails();
};

namespace {

// Keys of the settings file that are not printer settings; tests check that printer saves keep
// them.
const QByteArray kTillKeys = R"({"device_code":"AB12","offline_counter":7})";

// Written before open() so the till reads these settings; a failing QVERIFY here returns only from
// this helper.
void writePrinterSettings(TillPages& till, const QByteArray& json) {
    QFile file(till.dir.filePath(u"settings.json"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
}

// Waits until the printer settings have been read and the printer list spinner has gone; the
// result of waitFor is not checked, so a later check fails instead.
PrinterScreen* openPrinter(TillPages& till) {
    auto* page = new PrinterScreen(*till.container);
    till.show(page);
    till.waitFor([&] { return till.container->read(printer::printerProvider).hasValue() && !till.find(u"printersSpinner"_qs); });
    return page;
}

// The names of the logo tiles shown, the current one marked with "*".
QStringList logoTiles(TillPages& till) {
    // Direct children of "logoTiles" only; hidden tiles are left out, "logo " is cut off (mid(5))
    // and "*" marks the tile whose "current" property is true.
    QStringList out;
    auto* tiles = till.find(u"logoTiles"_qs);
    // A marker string, so a comparison with expected tiles fails with output that can be read.
    if (!tiles) return {u"<no tiles>"_qs};
    for (QWidget* w : tiles->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible() && w->objectName().startsWith(u"logo "))
            out << w->objectName().mid(5) + (w->property("current").toBool() ? u"*"_qs : QString());
    return out;
}

// Replaces the permissions of a "me" answer and, when logo is not null, the business's
// receipt_logo.
PagesJson meWith(PagesJson me, QStringList permissions, const char* logo) {
    boost::json::array list;
    for (const QString& p : permissions) list.push_back(boost::json::string(p.toStdString()));
    me["permissions"] = list;
    if (logo) me["business"].as_object()["receipt_logo"] = logo;
    return me;
}

}  // namespace

// Icon font and light theme, once for this class.
void PrinterScreenTest::initTestCase() {
    QVERIFY(kit_test::loadAppIconFont());
    till_pages_test::pagesTheme(false);
}

// Each row: the control pressed, the settings key it must change, that key's JSON value, and the
// style hint expected afterwards when the row is about style.
void PrinterScreenTest::choicesAreSaved_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("hint");  // the style hint afterwards, when it matters
    QTest::newRow("58 mm") << u"58 mm"_qs << QByteArray("printer_paper") << QByteArray(R"("58mm")") << QString();
    QTest::newRow("any printer") << u"Any printer"_qs << QByteArray("printer_mode") << QByteArray(R"("driver")") << QString();
    QTest::newRow("picture") << u"Picture"_qs << QByteArray("print_style") << QByteArray(R"("picture")")
                             << u"The full receipt design with the ₦ sign. Takes longer to print over Bluetooth."_qs;
    QTest::newRow("text") << u"Text"_qs << QByteArray("print_style") << QByteArray(R"("text")")
                          << u"Plain text only, for very old printers (no logo; amounts show as NGN)."_qs;
    QTest::newRow("automatic printing") << u"Print every receipt automatically"_qs << QByteArray("auto_print") << QByteArray("true") << QString();
    QTest::newRow("cash drawer") << u"Open the cash drawer after printing"_qs << QByteArray("open_drawer") << QByteArray("true") << QString();
}

// Presses one control and checks that only its setting changed in settings.json, next to the
// till's other keys.
void PrinterScreenTest::choicesAreSaved() {
    QFETCH(QString, control);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, hint);
    TillPages till;
    writePrinterSettings(till, kTillKeys);
    QVERIFY(till.open(false));
    openPrinter(till);
    // The default hints, before anything is pressed.
    QCOMPARE(till.textOf(u"styleHint"_qs), u"Recommended: your logo and a neatly lined-up receipt, printed almost as fast as plain text."_qs);
    QCOMPARE(till.textOf(u"modeHint"_qs), u"For thermal receipt printers (ESC/POS): prints straight away and cuts the paper."_qs);
    QVERIFY(till.press(control));
    const std::string name = key.toStdString();
    // The key's value is compared as JSON text, so "58mm" must be written as a string and true as
    // a boolean.
    QVERIFY(till.waitFor([&] { return kit::json::write(till.fileObject(u"settings.json"_qs)[name]) == value; }));
    const PagesJson file = till.fileObject(u"settings.json"_qs);
    // The device keys written by kTillKeys survive the save.
    QCOMPARE(file.at("device_code"), boost::json::value("AB12"));
    QCOMPARE(file.at("offline_counter"), boost::json::value(7));
    // Only that setting changed.
    PagesJson expected = PrinterSettings{}.toJson();
    expected[name] = kit::json::parse(value);
    for (const auto& [k, v] : expected) QCOMPARE(kit::json::write(file.at(k)), kit::json::write(v));
    if (!hint.isEmpty()) QVERIFY(till.waitFor([&] { return till.textOf(u"styleHint"_qs) == hint; }));
}

// Driver mode hides the style choice and the drawer toggle; going back to the receipt-printer mode
// brings them back with the values kept in the file.
void PrinterScreenTest::driverHidesTheReceiptPrinterChoices() {
    TillPages till;
    writePrinterSettings(till, R"({"printer_mode":"driver","print_style":"picture","open_drawer":true})");
    QVERIFY(till.open(false));
    openPrinter(till);
    QVERIFY(!till.find(u"styleChoice"_qs));
    QVERIFY(!till.find(u"Open the cash drawer after printing"_qs));
    QCOMPARE(till.textOf(u"modeHint"_qs), u"Prints through the printer's driver in the system's print service. Use this if the "
                                          u"printer does not understand receipt-printer commands."_qs);
    // Segment 0 of the mode choice is the receipt-printer mode, as the file check of printer_mode
    // "escpos" below confirms.
    QWidget* escpos = till.findAs<kit::ui::SegmentedChoice>(u"modeChoice"_qs)->segment(0);
    kit_test::clickAt(escpos, escpos->rect().center());
    QVERIFY(till.waitFor([&] { return till.find(u"styleChoice"_qs) != nullptr; }));
    // The choices come back as the file had them: style index 1 and the drawer toggle on.
    QCOMPARE(till.findAs<kit::ui::SegmentedChoice>(u"styleChoice"_qs)->currentIndex(), 1);
    QVERIFY(till.findAs<kit::ui::ToggleSwitch>(u"Open the cash drawer after printing"_qs)->isChecked());
    QCOMPARE(till.fileObject(u"settings.json"_qs).at("printer_mode"), boost::json::value("escpos"));
}

// A save that cannot be written leaves the stored settings and the shown choice as they were, with
// no toast.
void PrinterScreenTest::aFailedSaveKeepsTheShownValue() {
    TillPages till;
    QVERIFY(till.open(false));
    openPrinter(till);
    // A file where the till folder was: nothing can be written there.
    QVERIFY(QDir(till.dir.path()).removeRecursively());
    QFile blocker(till.dir.path());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(till.press(u"58 mm"_qs));
    till.settle();
    // Index 1 is the 80 mm still stored (quickChangesKeepEachOther shows 58 mm at index 0): the
    // page goes back to the stored value.
    QVERIFY(till.waitFor([&] { return till.findAs<kit::ui::SegmentedChoice>(u"paperChoice"_qs)->currentIndex() == 1; }));
    QCOMPARE(till.container->read(printer::printerProvider).requireValue().paper, u"80mm"_qs);
    QCOMPARE(till.toast(), QString());
    // Removes the blocking file so the folder path is free again at teardown.
    QVERIFY(QFile::remove(till.dir.path()));
}

// The page speaks of the system it runs on: the printers come from Windows there, and from the
// system's print service on Linux (the words the platform layer gives; the test runs on Linux).
void PrinterScreenTest::printerList_data() {
    // Each row: the platform words, whether the list call throws, the printers it returns, and the
    // row names or the single message.
    QTest::addColumn<bool>("windows");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QList<platform::SystemPrinter>>("printers");
    QTest::addColumn<QStringList>("rows");  // the rows' names, or the one message
    // Going by the rows: the second flag marks the default printer, a printer with its third flag
    // false is left out, and a nameless one shows as "Unnamed device".
    const QList<platform::SystemPrinter> some{
        {u"Counter 1"_qs, false, true}, {u"Old laser"_qs, false, false}, {u"Office"_qs, true, true}, {QString(), false, true}};
    QTest::newRow("the list fails") << false << true << QList<platform::SystemPrinter>()
                                    << QStringList{u"The system's print service did not list its printers."_qs};
    QTest::newRow("the list fails on Windows") << true << true << QList<platform::SystemPrinter>()
                                               << QStringList{u"Windows did not list its printers."_qs};
    // A list holding only a printer that is left out counts as no printers installed.
    QTest::newRow("no printers") << false << false << QList<platform::SystemPrinter>{{u"Old laser"_qs, false, false}}
                                 << QStringList{u"No printers are installed on this PC yet."_qs};
    QTest::newRow("available ones in order")
        << false << false << some << QStringList{u"Counter 1"_qs, u"Office (System default printer)"_qs, u"Unnamed device"_qs};
    QTest::newRow("available ones on Windows")
        << true << false << some << QStringList{u"Counter 1"_qs, u"Office (Windows default printer)"_qs, u"Unnamed device"_qs};
}

// Checks the list, messages and hints for both platforms, then that "Refresh" asks the service
// again.
void PrinterScreenTest::printerList() {
    QFETCH(bool, windows);
    QFETCH(bool, fails);
    QFETCH(QList<platform::SystemPrinter>, printers);
    QFETCH(QStringList, rows);
    TillPages till;
    // Providing the Windows words switches the messages and hints the page shows.
    if (windows) till.provide<platform::DesktopWords>(std::make_shared<platform::DesktopWords>(platform::windowsWords()));
    till.printing->listFails = fails;
    till.printing->list = printers;
    QVERIFY(till.open(false));
    PrinterScreen* page = openPrinter(till);
    const QString hint = windows ? u"Install the receipt printer in Windows first (Settings → Bluetooth & devices → Printers & "
                                   u"scanners, or the driver that came with it), then choose it here."_qs
                                 : u"Add the receipt printer to the system's print service first (Settings → Printers, or the "
                                   u"driver that came with it), then choose it here."_qs;
    // The hint is searched by object name, for which the page uses the hint's text.
    QVERIFY(kit_test::findByName(page, hint));
    QStringList shown;
    if (auto* message = till.findAs<QLabel>(u"printersMessage"_qs)) shown << message->text();
    // Rows have object names starting with "printer "; mid(8) keeps the printer's name, and a
    // default printer also gets its default line in brackets.
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->objectName().startsWith(u"printer ") || !w->isVisible()) continue;
        auto* line = w->findChild<QLabel*>(u"printerDefault"_qs);
        shown << w->objectName().mid(8) + (line ? u" ("_qs + line->text() + u')' : QString());
    }
    QCOMPARE(shown, rows);
    // The page asks for the list once when it opens.
    QCOMPARE(till.printing->listCalls, 1);

    // "Refresh" asks again and shows the new list.
    till.printing->listFails = false;
    // "Refresh" must ask again and show the new list, even when the first call failed.
    till.printing->list = {{u"New one"_qs, false, true}};
    QVERIFY(till.press(u"Refresh"_qs));
    QVERIFY(till.waitFor([&] { return till.find(u"printer New one"_qs) != nullptr; }));
    QCOMPARE(till.printing->listCalls, 2);
}

// Each row: the row pressed, the name that must be saved, and the toast.
void PrinterScreenTest::choosingAPrinter_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("toast");
    QTest::newRow("named") << u"printer Counter 1"_qs << u"Counter 1"_qs << u"Counter 1 will print your receipts."_qs;
    // The unnamed printer is saved with an empty name, so its toast starts with a space.
    QTest::newRow("unnamed, toasted with its empty name") << u"printer Unnamed device"_qs << QString() << u" will print your receipts."_qs;
}

// Choosing a printer enables "Test print", saves the name as both address and name, keeps the
// other keys, and marks the row.
void PrinterScreenTest::choosingAPrinter() {
    QFETCH(QString, row);
    QFETCH(QString, name);
    QFETCH(QString, toast);
    TillPages till;
    writePrinterSettings(till, kTillKeys);
    till.printing->list = {{u"Counter 1"_qs, true, true}, {QString(), false, true}};
    QVERIFY(till.open(false));
    openPrinter(till);
    // "Test print" stays disabled until a printer is chosen.
    QVERIFY(!till.findAs<QPushButton>(u"Test print"_qs)->isEnabled());
    QVERIFY(!till.find(u"printerChosen"_qs));
    QVERIFY(till.press(row));
    QVERIFY(till.waitFor([&] { return till.findAs<QPushButton>(u"Test print"_qs)->isEnabled(); }));
    QCOMPARE(till.toast(), toast);
    const PagesJson file = till.fileObject(u"settings.json"_qs);
    QCOMPARE(file.at("printer_address"), boost::json::value(name.toStdString()));
    QCOMPARE(file.at("printer_name"), boost::json::value(name.toStdString()));
    QCOMPARE(file.at("device_code"), boost::json::value("AB12"));
    auto* chosen = till.find(u"printerChosen"_qs);
    QVERIFY(chosen);
    // The chosen marker sits inside the row that was pressed.
    QCOMPARE(chosen->parentWidget()->objectName(), row);
}

// Each row: the printer mode, whether the print works, and the toast expected.
void PrinterScreenTest::testPrint_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<bool>("works");
    QTest::addColumn<QString>("toast");
    QTest::newRow("driver prints") << QByteArray("driver") << true << u"Test receipt sent to the printer."_qs;
    QTest::newRow("driver refuses") << QByteArray("driver") << false << u"Counter 1 did not print the receipt."_qs;
    QTest::newRow("raw job prints") << QByteArray("escpos") << true << u"Test receipt sent to the printer."_qs;
    // With the spooler's open scripted to 0, the raw job cannot find the printer.
    QTest::newRow("the spooler cannot find it")
        << QByteArray("escpos") << false
        << u"The system's print service could not find the printer \"Counter 1\". Check it is switched on and plugged in."_qs;
}

// The driver mode prints through PagesPrinting; the raw mode goes through the spooler job counted
// in spool.
void PrinterScreenTest::testPrint() {
    QFETCH(QByteArray, mode);
    QFETCH(bool, works);
    QFETCH(QString, toast);
    TillPages till;
    // The mode is spliced into the JSON text of the settings file.
    writePrinterSettings(till, R"({"printer_address":"Counter 1","printer_name":"Counter 1","print_style":"text","printer_mode":")" + mode + "\"}");
    till.printing->printResult = works;
    // Only failing rows script the spooler to fail; for the driver rows printResult gives the
    // outcome.
    if (!works) till.spool->script.open = 0;
    QVERIFY(till.open(false));
    openPrinter(till);
    // Clicked without turning the event loop: the state right after the press (a raw job waits
    // on its worker until the state is seen).
    till.spool->hold = true;
    // click() sends the press without running the event loop, so the checks below see the state
    // right after it.
    till.findAs<QPushButton>(u"Test print"_qs)->click();
    QCOMPARE(till.textOf(u"Test print"_qs), u"Printing…"_qs);
    QVERIFY(!till.findAs<QPushButton>(u"Test print"_qs)->isEnabled());
    // Releases the held raw job so the print can end.
    till.spool->hold = false;
    // Up to 30 seconds, since the job runs on a worker thread.
    QVERIFY(till.waitFor([&] { return !till.toast().isEmpty(); }, 30000));
    QCOMPARE(till.toast(), toast);
    QCOMPARE(till.textOf(u"Test print"_qs), u"Test print"_qs);
    QVERIFY(till.findAs<QPushButton>(u"Test print"_qs)->isEnabled());
    // The driver path records one PDF job named "Receipt TEST PRINT" for "Counter 1"; the raw path
    // ran one spooler job.
    if (mode == "driver") {
        QCOMPARE(till.printing->printed.size(), 1);
        QCOMPARE(till.printing->printed.first(), std::make_pair(u"Counter 1"_qs, u"Receipt TEST PRINT"_qs));
    } else {
        QCOMPARE(till.spool->jobs, 1);
    }
}

// Each row: business keys laid over the session's, the heading and the currency symbol expected on
// the sample receipt.
void PrinterScreenTest::testReceipt_data() {
    QTest::addColumn<QByteArray>("business");  // laid over the business of the session
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("currency");
    QTest::newRow("the business") << QByteArray(R"({"address":"4 Broad St","currency_symbol":"$","currency_code":"USD","receipt_logo_url":"https://x/l.png"})")
                                  << u"Corner Shop"_qs << u"$"_qs;
    // An empty business name is replaced with a fixed heading and the ₦ symbol.
    QTest::newRow("a business without a name") << QByteArray(R"({"name":""})") << u"Moxalune"_qs << u"₦"_qs;
}

// Checks the sample receipt the page builds for a test print, without printing it.
void PrinterScreenTest::testReceipt() {
    QFETCH(QByteArray, business);
    QFETCH(QString, heading);
    QFETCH(QString, currency);
    const boost::json::value over = kit::json::parse(business);
    // Each key of the row is written over the business of the GET "me" answer.
    TillPages till([&](PagesJson& me) {
        for (const auto& [k, v] : over.as_object()) me["business"].as_object()[k] = v;
    });
    QVERIFY(till.open(false));
    PrinterScreen* page = openPrinter(till);
    // _sample() is called directly and builds the receipt.
    const Receipt r = page->_sample();
    QCOMPARE(r.receiptNumber, std::optional<QString>(u"TEST PRINT"_qs));
    QCOMPARE(r.businessName, heading);
    QCOMPARE(r.currency, currency);
    QCOMPARE(r.branch, std::optional<QString>(u"Depot"_qs));
    QCOMPARE(r.cashier, std::optional<QString>(u"Ada"_qs));
    QCOMPARE(r.poweredBy, std::optional<QString>(u"Shopwise"_qs));
    QCOMPARE(r.footer, std::optional<QString>(u"Your printer is working."_qs));
    // Two items; the second totals 175,000, so with a total of 176,000 the first item adds 1,000.
    QCOMPARE(r.items.size(), size_t(2));
    QCOMPARE(r.items[1].name, u"Network Cable Cat 6, 305 Meters"_qs);
    QCOMPARE(r.items[1].total, 175000.0);
    QCOMPARE(r.total, 176000.0);
    QCOMPARE(r.payments, (std::vector<ReceiptPayment>{{u"Bank transfer"_qs, 176000, std::nullopt}}));
    QVERIFY(!r.isLocal);
    // Only the first row gives an address and a logo, so only it checks them.
    if (currency == u"$") {
        QCOMPARE(r.address, std::optional<QString>(u"4 Broad St"_qs));
        QCOMPARE(r.logo, std::optional<QString>(u"https://x/l.png"_qs));
    }
}

// Each row: the right to change settings, the current logo, the tile tapped, the PUT status (0: no
// PUT), the toast and the tiles afterwards.
void PrinterScreenTest::receiptLogo_data() {
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QString>("tap");
    QTest::addColumn<int>("status");  // of the PUT; 0: none is sent
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QStringList>("after");
    // Eight built-in tiles; every list in "after" has "auto" first and "none" last around them.
    const QStringList builtIn{u"cart-1"_qs, u"cart-2"_qs, u"cart-3"_qs, u"cart-4"_qs, u"cart-5"_qs, u"cart-6"_qs, u"cart-7"_qs, u"cart-8"_qs};
    QTest::newRow("without the right") << false << QByteArray("auto") << u"cart-2"_qs << 0
                                       << u"Ask the CEO or a manager to change the receipt logo."_qs
                                       << (QStringList{u"auto*"_qs} + builtIn + QStringList{u"none"_qs});
    QTest::newRow("the current one does nothing") << true << QByteArray("cart-2") << u"cart-2"_qs << 0 << QString()
                                                  << (QStringList{u"auto"_qs, u"cart-1"_qs, u"cart-2*"_qs} + builtIn.mid(2) + QStringList{u"none"_qs});
    QTest::newRow("no logo") << true << QByteArray("auto") << u"none"_qs << 200 << u"Receipts now print with: No logo."_qs
                             << (QStringList{u"auto"_qs} + builtIn + QStringList{u"none*"_qs});
    // An uploaded logo shows its own "upload" tile, which is gone once a built-in logo replaces
    // it.
    QTest::newRow("own logo gives way to a built-in one") << true << QByteArray("upload") << u"cart-1"_qs << 200
                                                          << u"Receipts now print with: Classic cart."_qs
                                                          << (QStringList{u"auto"_qs, u"cart-1*"_qs} + builtIn.mid(1) + QStringList{u"none"_qs});
    QTest::newRow("refused") << true << QByteArray("auto") << u"cart-3"_qs << 422 << u"Only the owner may change the logo."_qs
                             << (QStringList{u"auto*"_qs} + builtIn + QStringList{u"none"_qs});
}

// A tap saves the logo on the service, then reloads the session and the catalogue; a refusal, a
// missing right or tapping the current tile leaves everything as it was.
void PrinterScreenTest::receiptLogo() {
    QFETCH(bool, allowed);
    QFETCH(QByteArray, current);
    QFETCH(QString, tap);
    QFETCH(int, status);
    QFETCH(QString, toast);
    QFETCH(QStringList, after);
    const QStringList rights = allowed ? QStringList{u"pos.access"_qs, u"settings.manage"_qs} : QStringList{u"pos.access"_qs};
    TillPages till([&](PagesJson& me) { me = meWith(me, rights, current.constData()); });
    // After a successful PUT the reloaded "me" reports the tapped logo, so that tile becomes the
    // current one.
    if (status == 200)
        till.service.on("GET", u"me"_qs, Answer::json(200, meWith(kit_test::meAnswer("Ada", 2), rights, tap.toUtf8().constData())));
    auto hold = kit_test::Hold::make();
    // The PUT answer is held so the saving state can be checked before it arrives.
    if (status)
        till.service.on("PUT", u"business/receipt-logo"_qs,
                        Answer::json(status, status == 200 ? PagesJson{} : PagesJson{{"message", "Only the owner may change the logo."}}).heldBy(hold));
    QVERIFY(till.open());
    openPrinter(till);
    if (current == "upload") QVERIFY(logoTiles(till).contains(u"upload*"_qs));
    const int catalogLoads = till.service.count("GET", u"pos/catalog"_qs);

    // While the PUT is held, "logoSaving" shows and the tiles are disabled, cart-8 standing for
    // them.
    QVERIFY(till.press(u"logo "_qs + tap));
    if (status) {
        QVERIFY(till.find(u"logoSaving"_qs));
        QVERIFY(!till.find(u"logo cart-8"_qs)->isEnabled());
        QVERIFY(hold->waitForRequest());
        QVERIFY(till.find(u"logoSaving"_qs));
        hold->release();
    }
    // Waits for the saving to end and, in rows that expect a toast, for the toast.
    QVERIFY(till.waitFor([&] { return !till.find(u"logoSaving"_qs) && (toast.isEmpty() || till.toast() == toast); }));
    till.settle();
    QCOMPARE(till.toast(), toast);
    const auto puts = till.bodies("PUT", u"business/receipt-logo"_qs);
    QCOMPARE(puts.size(), status ? 1 : 0);
    if (status) QCOMPARE(puts.first(), (PagesJson{{"receipt_logo", tap.toStdString()}}));
    // "me" is fetched once at open and once more after a successful save; the catalogue is loaded
    // one extra time as well.
    QCOMPARE(till.service.count("GET", u"me"_qs), status == 200 ? 2 : 1);
    QCOMPARE(till.service.count("GET", u"pos/catalog"_qs), catalogLoads + (status == 200 ? 1 : 0));
    QCOMPARE(logoTiles(till), after);
}

// Two changes made before the first is stored: both stay, on the page and in the file.
void PrinterScreenTest::quickChangesKeepEachOther() {
    TillPages till;
    writePrinterSettings(till, R"({"device_code":"AB12","printer_address":"counter-1","printer_name":"Counter 1"})");
    QVERIFY(till.open(false));
    openPrinter(till);
    QWidget* narrow = till.find(u"58 mm"_qs);
    QWidget* autoPrint = till.find(u"Print every receipt automatically"_qs);
    QVERIFY(narrow && autoPrint);
    // One click right after the other: the first save has not come back when the second starts.
    for (QWidget* control : {narrow, autoPrint}) {
        QWidget* top = control->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, control->mapTo(top, control->rect().center()));
    }
    // The printer settings as the provider holds them, or nothing while they are not read.
    const auto shown = [&]() -> std::optional<PrinterSettings> {
        const auto value = till.container->read(printer::printerProvider);
        return value.valueOrNull() ? std::optional(*value.valueOrNull()) : std::nullopt;
    };
    // Once automatic printing is held, the paper is still 58 mm, so the second save did not
    // overwrite the first.
    QVERIFY(till.waitFor([&] { return shown() && shown()->autoPrint; }));
    QCOMPARE(shown()->paper, u"58mm"_qs);
    const PagesJson file = till.fileObject(u"settings.json"_qs);
    QCOMPARE(file.at("printer_paper"), boost::json::value("58mm"));
    QCOMPARE(file.at("auto_print"), boost::json::value(true));
    QCOMPARE(file.at("printer_address"), boost::json::value("counter-1"));
    QCOMPARE(file.at("device_code"), boost::json::value("AB12"));
    // Index 0 of the paper choice is 58 mm.
    QCOMPARE(till.findAs<kit::ui::SegmentedChoice>(u"paperChoice"_qs)->currentIndex(), 0);
}

// The new logo is on the service, but the till's reload after it fails with something other than
// a refusal (a catalogue that cannot be read): the tiles come back, and the page says what failed.
void PrinterScreenTest::logoTilesComeBackWhenTheReloadFails() {
    const QStringList rights{u"pos.access"_qs, u"settings.manage"_qs};
    TillPages till([&](PagesJson& me) { me = meWith(me, rights, "auto"); });
    till.service.on("GET", u"me"_qs, Answer::json(200, meWith(kit_test::meAnswer("Ada", 2), rights, "cart-3")));
    till.service.on("PUT", u"business/receipt-logo"_qs, Answer::json(200, PagesJson{}));
    QVERIFY(till.open());
    openPrinter(till);
    // A catalogue whose "products" is a string, not a list, cannot be read, so the reload after
    // the change fails.
    till.service.on("GET", u"pos/catalog"_qs, Answer::json(200, PagesJson{{"products", "none"}}));
    QVERIFY(till.press(u"logo cart-3"_qs));
    const QString start = u"The receipt logo was changed, but the till could not be reloaded: "_qs;
    QVERIFY(till.waitFor([&] { return !till.find(u"logoSaving"_qs) && till.toast().startsWith(start); }));
    // The tiles are drawn anew and show one turn later.
    QVERIFY(till.waitFor([&] {
        QWidget* tile = till.find(u"logo cart-8"_qs);
        return tile && tile->isEnabled();
    }));
    // The logo was sent once; the failed reload does not send it again.
    QCOMPARE(till.bodies("PUT", u"business/receipt-logo"_qs).size(), 1);
}

MOXA_TEST(PrinterScreenTest);
#include "tst_printer_screen.moc"
