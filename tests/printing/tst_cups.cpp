// The Linux printing backends against a real CUPS scheduler of the test's own.
#include "app/pos/raw_printer.h"
#include "await.h"
#include "platform/desktop_words.h"
#include "platform/platform_services.h"
#include "platform/printing.h"
#include "printing_helpers.h"
#include "private_cupsd.h"
#include "test_registry.h"

#include <QScopeGuard>
#include <QTest>

#include <cups/cups.h>

namespace {

QByteArray everyByteValue() {
    QByteArray bytes;
    for (int round = 0; round < 40; ++round)
        for (int b = 0; b < 256; ++b) bytes.append(char(b));
    return bytes;
}

QByteArray smallPdf() { return pdfWithBar(QSizeF(80, 40), QRect(100, 100, 400, 200)); }

// The jobs of a queue that CUPS knows, with their titles and formats.
struct QueuedJob {
    QString title;
    QString format;
};

QList<QueuedJob> jobsOf(const QString& queue) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    QList<QueuedJob> out;
    for (int i = 0; i < count; ++i) out.append({QString::fromUtf8(jobs[i].title), QString::fromUtf8(jobs[i].format)});
    cupsFreeJobs(count, jobs);
    return out;
}

std::optional<QString> printError(const QString& queue, const QByteArray& bytes) {
    const std::exception_ptr error = kit_test::awaitError(raw_printer::send(WindowsRawPrinter(), queue, bytes, u"Receipt 0042"_qs), 20000);
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const WindowsPrintError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return u"not a WindowsPrintError: "_qs + QString::fromUtf8(e.what());
    }
}

}  // namespace

class CupsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        cupsd_ = std::make_unique<private_cupsd::Cupsd>(QStringLiteral(MOXA_CUPSD_ROOT));
        QString why;
        if (!cupsd_->start(&why)) QSKIP(qPrintable(u"No private CUPS scheduler here ("_qs + why + u"); the CUPS backends are not tested."_qs));
        // Every CUPS call of this process (worker threads included) goes to the private scheduler.
        qputenv("CUPS_SERVER", cupsd_->server().toUtf8());
        cupsSetServer(cupsd_->server().toUtf8().constData());

        const auto admin = [this](const QStringList& args) {
            QString output;
            const bool ok = cupsd_->run(QStringLiteral("lpadmin"), args, &output);
            if (!ok) qWarning("lpadmin %s: %s", qPrintable(args.join(u' ')), qPrintable(output));
            return ok;
        };
        QVERIFY(admin({"-p", "till", "-v", till_.uri(), "-E"}));
        QVERIFY(admin({"-d", "till"}));
        QVERIFY(admin({"-p", "paused", "-v", nowhere_.uri(), "-E"}));
        QVERIFY(admin({"-p", "closed", "-v", nowhere_.uri(), "-E"}));
        QVERIFY(admin({"-p", "office", "-v", office_.uri(), "-m", "drv:///sample.drv/generic.ppd", "-E"}));
        QVERIFY(cupsd_->run(QStringLiteral("cupsdisable"), {"paused"}));
        QVERIFY(cupsd_->run(QStringLiteral("cupsreject"), {"closed"}));
    }

    void cleanupTestCase() {
        cupsd_.reset();
        qunsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }

    // The bytes reach the printer's socket exactly as given, as one job named after the receipt.
    void rawBytesArriveUnchanged() {
        const QByteArray bytes = everyByteValue();
        QCOMPARE(printError(u"till"_qs, bytes), std::nullopt);
        QVERIFY2(kit_test::pumpUntil([&] { return !till_.finished().isEmpty(); }, 30000), qPrintable(cupsd_->logTail()));
        QCOMPARE(till_.finished().size(), 1);
        QCOMPARE(till_.finished().first(), bytes);
        const QList<QueuedJob> jobs = jobsOf(u"till"_qs);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].title, u"Receipt 0042"_qs);
        QCOMPARE(jobs[0].format, u"application/vnd.cups-raw"_qs);
    }

    // A printer that cannot be found is told in the desktop's words: the system's print service
    // on Linux, Windows where its words are registered.
    void refusals_data() {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("message");
        const auto notFound = [](const QString& queue, bool windows) {
            return (windows ? u"Windows"_qs : u"The system's print service"_qs) + u" could not find the printer \""_qs + queue +
                   u"\". Check it is switched on and plugged in."_qs;
        };
        QTest::newRow("unknown printer") << u"nowhere"_qs << false << notFound(u"nowhere"_qs, false);
        QTest::newRow("unknown printer, Windows' words") << u"nowhere"_qs << true << notFound(u"nowhere"_qs, true);
        QTest::newRow("no name asks for no default") << QString() << false << notFound(QString(), false);
        QTest::newRow("no name, Windows' words") << QString() << true << notFound(QString(), true);
        QTest::newRow("disabled queue") << u"paused"_qs << false << notFound(u"paused"_qs, false);
        QTest::newRow("disabled queue, Windows' words") << u"paused"_qs << true << notFound(u"paused"_qs, true);
        QTest::newRow("rejecting queue") << u"closed"_qs << false << u"\"closed\" did not accept the print job."_qs;
        QTest::newRow("rejecting queue, Windows' words") << u"closed"_qs << true << u"\"closed\" did not accept the print job."_qs;
    }

    // Refused jobs leave nothing queued (a job would wait on a disabled queue for ever).
    void refusals() {
        QFETCH(QString, queue);
        QFETCH(bool, windows);
        QFETCH(QString, message);
        if (windows) platform::registry().set<platform::DesktopWords>(std::make_shared<platform::DesktopWords>(platform::windowsWords()));
        const auto forget = qScopeGuard([] { platform::registry().reset<platform::DesktopWords>(); });
        QCOMPARE(printError(queue, "\x1b@refused"), std::optional<QString>(message));
        if (!queue.isEmpty()) QCOMPARE(jobsOf(queue).size(), 0);
        QCOMPARE(jobsOf(u"till"_qs).size(), till_.finished().size());  // the default printer got nothing
    }

    void listsTheSchedulersPrinters() {
        platform::CupsPrinting printing;
        const QList<platform::SystemPrinter> printers = kit_test::await(printing.printers(), 20000);
        const QList<platform::SystemPrinter> expected{
            {u"closed"_qs, false, false},
            {u"office"_qs, false, true},
            {u"paused"_qs, false, false},
            {u"till"_qs, true, true},
        };
        QCOMPARE(printers, expected);
    }

    // Through the queue's driver (PDF to PostScript here): a job reaches the printer.
    void printsPdfThroughTheDriver() {
        platform::CupsPrinting printing;
        QVERIFY(kit_test::await(printing.printPdf(u"office"_qs, smallPdf(), u"Receipt 7"_qs), 20000));
        QVERIFY2(kit_test::pumpUntil([&] { return !office_.finished().isEmpty(); }, 60000), qPrintable(cupsd_->logTail()));
        QVERIFY(!office_.finished().first().isEmpty());
        const QList<QueuedJob> jobs = jobsOf(u"office"_qs);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].title, u"Receipt 7"_qs);
    }

    void pdfOnAPrinterThatCannotTakeItIsFalse_data() {
        QTest::addColumn<QString>("queue");
        QTest::newRow("unknown") << u"nowhere"_qs;
        QTest::newRow("disabled") << u"paused"_qs;
        QTest::newRow("rejecting") << u"closed"_qs;
    }

    void pdfOnAPrinterThatCannotTakeItIsFalse() {
        QFETCH(QString, queue);
        platform::CupsPrinting printing;
        QVERIFY(!kit_test::await(printing.printPdf(queue, smallPdf(), u"Receipt 8"_qs), 20000));
    }

private:
    std::unique_ptr<private_cupsd::Cupsd> cupsd_;
    private_cupsd::SocketPrinter till_;
    private_cupsd::SocketPrinter office_;
    private_cupsd::SocketPrinter nowhere_;
};

MOXA_TEST(CupsTest);
#include "tst_cups.moc"
