/*
 * Tests the receipt printer controller: reading and saving its settings in the till's
 * settings.json, and printing in the two modes. PrinterFixture builds a container whose till store
 * points at a temporary folder and whose printer provider wraps a recording spooler. Each test can
 * therefore seed the file, await controller calls, and then inspect the file, the spooler record
 * and the PrintingScope record. Driver mode is expected to hand a roll PDF to the print service
 * and leave the spooler untouched. Escpos mode sends raw bytes through the spooler and prints
 * nothing through the service. Errors are checked by type and by the sentence shown to the user.
 */
#include "app/pos/pos_controller.h"
#include "app/pos/printer.h"
#include "app/pos/receipt_output.h"
#include "await.h"
#include "escpos_decoder.h"
#include "receipts_fixture.h"
#include "test_registry.h"

#include "kit/json/read.h"
#include "platform/desktop_words.h"
#include "platform/platform_services.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace receipts_test;

namespace {

// Used for every await that renders or prints a receipt, directly and through printError.
constexpr int kPrintTimeoutMs = 30000;

// A container whose till folder is a temporary folder and whose raw jobs go to a recording spooler.
struct PrinterFixture {
    // Holds settings.json; the till store and the tests read and write the same file.
    QTemporaryDir dir;
    // Shared with the recording printer so the test can read the job count, the call log, the
    // printer, the document name and the bytes after the controller has used it.
    std::shared_ptr<SpoolRecord> spooled = std::make_shared<SpoolRecord>();
    // Steps of the fake spooler that a test can change before printing; the spooler failure test
    // sets its open entry to 0.
    fake_spooler::Script script;
    std::unique_ptr<kit::Container> container;

    // A null array, the default, writes no file at all. Any other bytes, even invalid JSON, are
    // written as settings.json before the container is built, so the first settings read sees
    // them.
    explicit PrinterFixture(const QByteArray& settingsFile = {}) {
        if (!settingsFile.isNull()) {
            QFile file(dir.filePath(u"settings.json"_qs));
            file.open(QIODevice::WriteOnly);
            file.write(settingsFile);
        }
        auto store = std::make_shared<FileTillStore>(dir.path());
        // The printer provider's factory captures this, so the fixture must stay where it was
        // built for as long as the container lives.
        container = std::make_unique<kit::Container>(std::vector<kit::Override>{
            pos_controller::tillStoreProvider.overrideWithValue(store),
            printer::printerProvider.overrideWith([this] { return std::make_shared<PrinterController>(recordingPrinter(spooled, script)); }),
        });
    }

    // Both the notifier and the awaited settings come from the same provider, so they reflect one
    // shared state.
    PrinterController& controller() { return container->notifier(printer::printerProvider); }
    PrinterSettings settings() { return kit_test::await(container->future(printer::printerProvider)); }
    // Reads the file back as stored, so tests can check the exact keys and their order on disk,
    // not only the settings in memory.
    boost::json::object file() {
        QFile f(dir.filePath(u"settings.json"_qs));
        f.open(QIODevice::ReadOnly);
        return kit::json::parse(f.readAll()).as_object();
    }
    void save(const PrinterSettings& s) { kit_test::await(controller().save(s)); }
    // Awaits the failure of a print and returns the captured exception for checks on its type and
    // text.
    std::exception_ptr printError(const Receipt& r) { return kit_test::awaitError(controller().print(r), kPrintTimeoutMs); }
};

// Settings for a chosen printer: the address is always "counter-1", and the name is "Counter 1"
// unless one is given, with the mode and paper under test.
PrinterSettings chosen(const QString& mode, const QString& paper, std::optional<QString> name = u"Counter 1"_qs) {
    return PrinterSettings{}.copyWith({.address = u"counter-1"_qs, .name = std::move(name), .paper = paper, .mode = mode});
}

}  // namespace

// Needed so PrinterSettings can serve as a column in the data-driven settingsRead test.
Q_DECLARE_METATYPE(PrinterSettings)

class PrinterTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useBundleAssets(); }
    void cleanupTestCase() { assets::setDataDirOverride(QString()); }

    // Every unreadable or irrelevant file gives the defaults: a missing file, bad JSON, a list,
    // null, and a file with only the till's keys. Flags written as the text "true" or the number 1
    // count as false rather than failing, unlike a wrong kind for the paper in the next test. The
    // last row shows that a null address and name read back as empty optionals, while the other
    // five keys are taken as written.
    void settingsRead_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<PrinterSettings>("settings");
        QTest::newRow("no file") << QByteArray() << PrinterSettings{};
        QTest::newRow("not JSON") << QByteArray("{oops") << PrinterSettings{};
        QTest::newRow("a list") << QByteArray("[{\"printer_paper\":\"58mm\"}]") << PrinterSettings{};
        QTest::newRow("null") << QByteArray("null") << PrinterSettings{};
        QTest::newRow("only the till's keys") << QByteArray("{\"device_code\":\"AB12\",\"offline_counter\":7}") << PrinterSettings{};
        QTest::newRow("flags given as text are false")
            << QByteArray("{\"auto_print\":\"true\",\"open_drawer\":1}") << PrinterSettings{};
        QTest::newRow("nulls as written for no printer")
            << QByteArray("{\"printer_address\":null,\"printer_name\":null,\"printer_paper\":\"58mm\",\"auto_print\":true,"
                          "\"printer_mode\":\"driver\",\"open_drawer\":true,\"print_style\":\"picture\"}")
            << PrinterSettings{std::nullopt, std::nullopt, u"58mm"_qs, true, u"driver"_qs, true, u"picture"_qs};
    }
    void settingsRead() {
        QFETCH(QByteArray, file);
        QFETCH(PrinterSettings, settings);
        PrinterFixture f(file);
        QCOMPARE(f.settings(), settings);
    }

    // An integer where the paper text belongs fails the whole read, and the provider's current
    // state holds the error too. The message names the key and both kinds.
    void wrongKindFailsTheSettings() {
        PrinterFixture f("{\"printer_paper\":80}");
        const auto error = kit_test::awaitError(f.container->future(printer::printerProvider));
        QVERIFY(error);
        QVERIFY(f.container->read(printer::printerProvider).hasError());
        // The file is this computer's: the service is not to blame.
        QCOMPARE(kit::errorText(error),
                 u"The receipt printer settings on this computer cannot be read: \"printer_paper\" should be text, not an integer."_qs);
    }

    // Two changes asked for at once: the second goes on what the first stored, so both stay.
    void quickChangesKeepEachOther() {
        // Only the address and name are set, so the paper starts at the default "80mm".
        PrinterFixture f("{\"device_code\":\"AB12\",\"printer_address\":\"counter-1\",\"printer_name\":\"Counter 1\"}");
        QCOMPARE(f.settings().paper, u"80mm"_qs);
        // Three changes are started without waiting in between. Each has to apply on top of what
        // the previous one stored; otherwise a later change would write back a stale paper or
        // mode.
        auto paper = f.controller().change({.paper = u"58mm"_qs});
        auto mode = f.controller().change({.mode = u"driver"_qs});
        auto autoPrint = f.controller().change({.autoPrint = true});
        kit_test::await(std::move(paper));
        kit_test::await(std::move(mode));
        kit_test::await(std::move(autoPrint));
        const PrinterSettings expected = chosen(u"driver"_qs, u"58mm"_qs).copyWith({.autoPrint = true});
        QCOMPARE(f.settings(), expected);
        // A fresh fixture built from the written file shows the merged settings reached disk, and
        // the till key "device_code" survives the saves.
        PrinterFixture again(kit::json::write(f.file()));
        QCOMPARE(again.settings(), expected);
        QCOMPARE(f.file().at("device_code"), boost::json::value("AB12"));
    }

    // Saving writes the seven keys in order and keeps the till's keys and any unknown key.
    void saveKeepsOtherKeys() {
        // Existing keys come first in the written object, including a nested unknown one, and the
        // seven printer keys follow in a fixed order. The expected text also shows the defaults
        // that were not changed: paper "80mm", mode "escpos", drawer off and style "fast".
        PrinterFixture f("{\"device_code\":\"AB12\",\"offline_counter\":7,\"future_key\":{\"a\":[1,2]}}");
        const PrinterSettings next = f.settings().copyWith({.address = u"EPSON TM-T20"_qs, .name = u"EPSON TM-T20"_qs, .autoPrint = true});
        f.save(next);
        QCOMPARE(f.settings(), next);
        const boost::json::object file = f.file();
        QCOMPARE(kit::json::write(file),
                 QByteArray("{\"device_code\":\"AB12\",\"offline_counter\":7,\"future_key\":{\"a\":[1,2]},\"printer_address\":\"EPSON TM-T20\","
                            "\"printer_name\":\"EPSON TM-T20\",\"printer_paper\":\"80mm\",\"auto_print\":true,\"printer_mode\":\"escpos\","
                            "\"open_drawer\":false,\"print_style\":\"fast\"}"));

        PrinterFixture again(kit::json::write(file));
        QCOMPARE(again.settings(), next);
    }

    void copyWithNeverClearsThePrinter() {
        const PrinterSettings s = chosen(u"escpos"_qs, u"80mm"_qs);
        // A nullopt address in the changes means the address was not given, so copyWith keeps
        // "counter-1"; only a value replaces it. Default settings write the address as JSON null.
        QCOMPARE(s.copyWith({.address = std::nullopt, .paper = u"58mm"_qs}).address, std::optional<QString>(u"counter-1"_qs));
        QCOMPARE(s.copyWith({.address = u"other"_qs}).address, std::optional<QString>(u"other"_qs));
        QCOMPARE(PrinterSettings{}.toJson().at("printer_address"), boost::json::value(nullptr));
    }

    void saveFailureKeepsTheState() {
        PrinterFixture f;
        const PrinterSettings before = f.settings();
        // Replacing the temporary folder with a plain file of the same path makes writing
        // settings.json inside it fail.
        QVERIFY(QDir(f.dir.path()).removeRecursively());
        QFile blocker(f.dir.path());  // a file where the folder was: nothing can be written there
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(kit_test::awaitError(f.controller().save(chosen(u"escpos"_qs, u"58mm"_qs))));
        // A failed save leaves the held settings as they were before the call.
        QCOMPARE(f.settings(), before);
        // Removes the blocking file so the path is free again.
        QFile::remove(f.dir.path());
    }

    // Default settings have no address, so printing fails with a plain instruction, and neither
    // the print service nor the spooler is reached.
    void noPrinterChosen() {
        PrinterFixture f;
        PrintingScope printing;
        const auto error = f.printError(sample());
        QCOMPARE(kit::errorText(error), u"Choose a receipt printer first."_qs);
        QVERIFY(printing->printed.isEmpty());
        QCOMPARE(f.spooled->jobs, 0);
    }

    // Expected widths in points: 58 mm is 164.4 points and reads as 164, and 80 mm is 226.8 points
    // and reads as 227. A paper such as "a4" in driver mode still yields the 80 mm roll.
    void driverModePrintsTheRollPdf_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<double>("width");
        QTest::newRow("58 mm") << u"58mm"_qs << 164.0;
        QTest::newRow("80 mm") << u"80mm"_qs << 227.0;
        QTest::newRow("a document format is still a roll") << u"a4"_qs << 227.0;
    }
    void driverModePrintsTheRollPdf() {
        QFETCH(QString, paper);
        QFETCH(double, width);
        PrinterFixture f;
        PrintingScope printing;
        f.save(chosen(u"driver"_qs, paper));
        kit_test::await(f.controller().print(sample()), kPrintTimeoutMs);
        QCOMPARE(printing->printed.size(), 1);
        // The job goes to the stored address, not the display name, and is titled from the receipt
        // number.
        QCOMPARE(printing->printed[0].printer, u"counter-1"_qs);
        QCOMPARE(printing->printed[0].job, u"Receipt R-000123"_qs);
        QCOMPARE(readPdf(printing->printed[0].pdf).size.width(), width);
        QCOMPARE(f.spooled->jobs, 0);
    }

    // A refusal from the driver names the printer when a non-empty name is stored; a missing or
    // empty name gives the generic sentence.
    void driverRefusal_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("named") << std::optional<QString>(u"Counter 1"_qs) << u"Counter 1 did not print the receipt."_qs;
        QTest::newRow("no name stored") << std::optional<QString>() << u"The printer did not print the receipt."_qs;
        QTest::newRow("empty name") << std::optional<QString>(QString()) << u"The printer did not print the receipt."_qs;
    }
    void driverRefusal() {
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, message);
        PrinterFixture f;
        PrintingScope printing;
        // Makes the print service report that it did not print the job.
        printing->printResult = false;
        f.save(chosen(u"driver"_qs, u"80mm"_qs, name));
        const auto error = f.printError(sample());
        QVERIFY(isError<PrinterProblem>(error));
        QCOMPARE(kit::errorText(error), message);
    }

    // Raw bytes: wide for every paper but "58mm", sent to the stored address under the job name.
    void escposModeSendsRawBytes_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<int>("columns");
        QTest::newRow("58 mm is narrow") << u"58mm"_qs << 32;
        QTest::newRow("80 mm is wide") << u"80mm"_qs << 48;
        QTest::newRow("anything else is wide") << u"76mm"_qs << 48;
    }
    void escposModeSendsRawBytes() {
        QFETCH(QString, paper);
        QFETCH(int, columns);
        PrinterFixture f;
        PrintingScope printing;
        // Style "text" selects the text encoding. The expected bytes below come from the same
        // encoder, called with the wide flag set from the column count.
        f.save(chosen(u"escpos"_qs, paper).copyWith({.openDrawer = true, .style = u"text"_qs}));
        Receipt r = sample();
        // Without a receipt number, the job name falls back to the client reference, "WEB-7781".
        r.receiptNumber.reset();
        kit_test::await(f.controller().print(r), kPrintTimeoutMs);
        QCOMPARE(f.spooled->jobs, 1);
        // The spooler sees exactly one complete job: open, one document, one page, one write, and
        // the matching ends and close.
        QCOMPARE(f.spooled->calls, (fake_spooler::Log{"open", "startDocument", "startPage", "write", "endPage", "endDocument", "close"}));
        QCOMPARE(f.spooled->printer, u"counter-1"_qs);
        QCOMPARE(f.spooled->document, u"Receipt WEB-7781"_qs);
        QCOMPARE(hexOf(f.spooled->bytes), hexOf(receipt_output::_textEscPos(r, std::nullopt, true, columns == 48)));
        // The decoded lines include a dash rule sized to the column count, 32 or 48 dashes between
        // bars, which shows the width reached the printer.
        QVERIFY(decodeEscPos(f.spooled->bytes).lines.contains(u"text |"_qs + QString(columns, u'-') + u'|'));
        QVERIFY(printing->printed.isEmpty());
    }

    // The spooler's failure comes back as a PrinterProblem with the same sentence, in the words of
    // the desktop: the system's print service on Linux, Windows where its words are registered.
    void spoolerFailureBecomesAPrinterProblem_data() {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("message");
        QTest::newRow("this desktop's words")
            << false << u"The system's print service could not find the printer \"Back office\". Check it is switched on and plugged in."_qs;
        QTest::newRow("Windows' words") << true << u"Windows could not find the printer \"Back office\". Check it is switched on and plugged in."_qs;
    }
    void spoolerFailureBecomesAPrinterProblem() {
        QFETCH(bool, windows);
        QFETCH(QString, message);
        // Windows wording is registered only for its row. The guard below removes the registered
        // words afterwards, so the next row and later tests see this desktop's wording.
        if (windows) platform::registry().set<platform::DesktopWords>(std::make_shared<platform::DesktopWords>(platform::windowsWords()));
        const auto forget = qScopeGuard([] { platform::registry().reset<platform::DesktopWords>(); });
        PrinterFixture f;
        // The scripted failure at open stops the job there: the call log expects nothing after
        // "open".
        f.script.open = 0;
        // The address is changed while the name stays "Counter 1", and the expected message quotes
        // "Back office", so the printer is named by its address here.
        f.save(chosen(u"escpos"_qs, u"80mm"_qs).copyWith({.address = u"Back office"_qs, .style = u"text"_qs}));
        const auto error = f.printError(sample());
        QVERIFY(isError<PrinterProblem>(error));
        QCOMPARE(kit::errorText(error), message);
        QCOMPARE(f.spooled->calls, (fake_spooler::Log{"open"}));
    }

    void printWaitsForTheSettings() {
        // Print is called before anything has read the settings. It must wait for that read and
        // use the escpos address, rather than fail as if no printer were chosen.
        PrinterFixture f("{\"printer_address\":\"counter-1\",\"printer_mode\":\"escpos\",\"print_style\":\"text\"}");
        kit_test::await(f.controller().print(sample()), kPrintTimeoutMs);  // the first read, started by the print
        QCOMPARE(f.spooled->jobs, 1);
    }

    void pairedListsAvailablePrinters() {
        PrinterFixture f;
        PrintingScope printing;
        // Each listed entry has a name and two flags. Entries whose last flag is false are left
        // out. The name fills both of the first two fields of the result, and the middle flag is
        // carried over beside it.
        printing->list = {{u"Counter 1"_qs, false, true}, {u"Old laser"_qs, true, false}, {u"Kitchen"_qs, true, true}};
        QCOMPARE(kit_test::await(f.controller().paired()),
                 (QList<PairedPrinter>{{u"Counter 1"_qs, u"Counter 1"_qs, false}, {u"Kitchen"_qs, u"Kitchen"_qs, true}}));
        printing->list.clear();
        // An empty list gives an empty result, and the call count of 2 shows each paired() call
        // asks the service again.
        QCOMPARE(kit_test::await(f.controller().paired()), QList<PairedPrinter>());
        QCOMPARE(printing->listCalls, 2);
        printing->listFails = true;
        // A failing listing surfaces as a PrintingError, not an empty list.
        QVERIFY(isError<platform::PrintingError>(kit_test::awaitError(f.controller().paired())));
    }
};

MOXA_TEST(PrinterTest);
#include "tst_printer.moc"
