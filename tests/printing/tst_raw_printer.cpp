/*
 * Tests raw_printer_job::run, which drives a Spooler through open, startDocument, startPage,
 * write, endPage, endDocument and close, against a FakeSpooler scripted by each row of the shared
 * table fake_spooler::jobCases. It also tests WindowsRawPrinter through raw_printer::send, which
 * builds its spooler and runs the job on another thread and hands the failure back to the awaiting
 * caller. In the table an empty message means success and "!" means the spooler itself threw a
 * std::runtime_error. Any other message is the sentence the job's error must carry.
 */
#include "app/pos/raw_printer.h"
#include "await.h"
#include "fake_spooler.h"
#include "platform/desktop_words.h"
#include "platform/platform_services.h"
#include "test_registry.h"

#include <QScopeGuard>
#include <QTest>
#include <QThread>

namespace {

// Turns the log's std::string steps into a QStringList so QCOMPARE can compare whole call
// sequences.
QStringList toList(const fake_spooler::Log& log) {
    QStringList out;
    for (const auto& step : log) out << QString::fromStdString(step);
    return out;
}

// The length is given so the embedded 0x00 is kept; the 0x00 and 0xFF bytes check that binary data
// reaches the spooler unchanged.
const QByteArray kBytes("\x1b\x40Total\x00\xff\x0a\x1d\x56\x30", 12);

// One row per case of the shared table, by its index.
void addJobCaseRows() {
    QTest::addColumn<int>("index");
    const auto cases = fake_spooler::jobCases();
    // Each row's name comes from its case and its data is only the index, so both tests fetch the
    // same case from the table.
    for (int i = 0; i < int(cases.size()); ++i) QTest::newRow(cases[size_t(i)].name) << i;
}

}  // namespace

class RawJobTest : public QObject {
    Q_OBJECT
private slots:
    void steps_data() { addJobCaseRows(); }

    // Every failing step: the calls made, in order (the arena released last), and the sentence.
    void steps() {
        QFETCH(int, index);
        const fake_spooler::JobCase c = fake_spooler::jobCases()[size_t(index)];
        fake_spooler::Log log;
        // The resource writes to the same log as the spooler, which lets the expected sequence
        // place the arena's release after the spooler's calls.
        fake_spooler::LoggingResource resource(log);
        fake_spooler::FakeSpooler spooler(c.script, log);
        const auto* bytes = reinterpret_cast<const unsigned char*>(kBytes.constData());
        std::optional<std::u16string> message;
        bool spoolerFailure = false;
        try {
            // JobError is caught before std::runtime_error, which keeps the job's own errors apart
            // from failures of the spooler.
            raw_printer_job::run(spooler, fake_spooler::kPrinter, bytes, size_t(kBytes.size()), u"Receipt 0042", &resource);
        } catch (const raw_printer_job::JobError& e) {
            message = e.message();
        } catch (const std::runtime_error&) {
            spoolerFailure = true;
        }
        QCOMPARE(toList(log), toList(c.calls));
        if (c.message == u"!") {
            QVERIFY(spoolerFailure);
            QVERIFY(!message);
        } else if (c.message.empty()) {
            QVERIFY(!message);
        } else {
            QVERIFY(message);
            QCOMPARE(QString::fromStdU16String(*message), QString::fromStdU16String(c.message));
        }
        QCOMPARE(QString::fromStdU16String(spooler.printer), QString::fromStdU16String(fake_spooler::kPrinter));
        if (c.script.open != 0) {
            QCOMPARE(QString::fromStdU16String(spooler.document), u"Receipt 0042"_qs);
            QCOMPARE(QString::fromStdU16String(spooler.dataType), u"RAW"_qs);
        }
        if (!spooler.bytes.empty()) {
            QCOMPARE(spooler.bytes.size(), size_t(1));  // one write, all bytes in order
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(spooler.bytes[0].data()), qsizetype(spooler.bytes[0].size())), kBytes);
        }
    }

    void emptyStreamIsOneEmptyWrite() {
        fake_spooler::Log log;
        fake_spooler::FakeSpooler spooler({}, log);
        // A null pointer with length 0 still goes through every step and makes one write of zero
        // bytes.
        raw_printer_job::run(spooler, u"P", nullptr, 0, u"");
        QCOMPARE(toList(log), QStringList({"open", "startDocument", "startPage", "write", "endPage", "endDocument", "close"}));
        QCOMPARE(spooler.bytes.size(), size_t(1));
        QVERIFY(spooler.bytes[0].empty());
    }

    void failureCrossesTheWorker_data() { addJobCaseRows(); }

    // The job runs in a worker of its own; its WindowsPrintError arrives with the same sentence,
    // and a failure of the spooler itself arrives as it is. The table speaks Windows' words.
    void failureCrossesTheWorker() {
        QFETCH(int, index);
        const fake_spooler::JobCase c = fake_spooler::jobCases()[size_t(index)];
        // The Windows words are registered so the messages match the table; the scope guard
        // removes them on every way out, including a failed check.
        platform::registry().set<platform::DesktopWords>(std::make_shared<platform::DesktopWords>(platform::windowsWords()));
        const auto forget = qScopeGuard([] { platform::registry().reset<platform::DesktopWords>(); });
        auto log = std::make_shared<fake_spooler::Log>();
        auto jobThread = std::make_shared<QThread*>(nullptr);
        // The factory runs on the job's thread and records that thread, so the test can show the
        // job did not run on its own thread.
        WindowsRawPrinter printer([c, log, jobThread]() -> std::unique_ptr<raw_printer_job::Spooler> {
            *jobThread = QThread::currentThread();
            return std::make_unique<fake_spooler::FakeSpooler>(c.script, *log);
        });
        const std::exception_ptr error = kit_test::awaitError(
            raw_printer::send(printer, QString::fromStdU16String(fake_spooler::kPrinter), kBytes, u"Receipt 0042"_qs));
        QVERIFY(*jobThread && *jobThread != QThread::currentThread());
        if (c.message.empty()) {
            QVERIFY(!error);
            return;
        }
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const WindowsPrintError& e) {
            QVERIFY2(c.message != u"!", "the spooler's own failure must not become a WindowsPrintError");
            QCOMPARE(e.message(), QString::fromStdU16String(c.message));
            QCOMPARE(kit::errorText(error), e.message());
        } catch (const std::runtime_error& e) {
            QCOMPARE(c.message, std::u16string(u"!"));
            // The spooler's own failure reaches the caller with its text unchanged.
            QCOMPARE(QByteArray(e.what()), QByteArray("WritePrinter is missing"));
        }
    }
};

MOXA_TEST(RawJobTest);
#include "tst_raw_printer.moc"
