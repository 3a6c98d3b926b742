// The Linux printing backends against a real CUPS scheduler of the test's own.
#include "app/pos/raw_printer.h"
#include "await.h"
#include "platform/desktop_words.h"
#include "platform/platform_services.h"
#include "platform/printing.h"
#include "printing_helpers.h"
#include "private_cupsd.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cups/cups.h>

namespace {

QByteArray everyByteValue() {
    QByteArray bytes;
    for (int round = 0; round < 40; ++round)
        for (int b = 0; b < 256; ++b) bytes.append(char(b));
    return bytes;
}

QByteArray smallPdf() { return pdfWithBar(QSizeF(80, 40), QRect(100, 100, 400, 200)); }

// The jobs of a queue that CUPS knows, oldest first, with their titles, formats and states.
struct QueuedJob {
    int id = 0;
    QString title;
    QString format;
    ipp_jstate_t state = IPP_JSTATE_PENDING;
};

QList<QueuedJob> jobsOf(const QString& queue) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    QList<QueuedJob> out;
    for (int i = 0; i < count; ++i)
        out.append({jobs[i].id, QString::fromUtf8(jobs[i].title), QString::fromUtf8(jobs[i].format), jobs[i].state});
    cupsFreeJobs(count, jobs);
    std::sort(out.begin(), out.end(), [](const QueuedJob& a, const QueuedJob& b) { return a.id < b.id; });
    return out;
}

// The named attributes of one job or printer as the scheduler tells them: "name=value, ...".
QString attributesOf(ipp_op_t operation, const char* uriName, const QByteArray& uri, const QList<const char*>& names) {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t* answer = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!answer) return u"(not told: "_qs + QString::fromUtf8(cupsLastErrorString()) + u')';
    QStringList told;
    for (const char* name : names) {
        ipp_attribute_t* attribute = ippFindAttribute(answer, name, IPP_TAG_ZERO);
        char value[1024] = "";
        if (attribute) ippAttributeString(attribute, value, sizeof value);
        told << QString::fromLatin1(name) + u'=' + QString::fromUtf8(value);
    }
    ippDelete(answer);
    return told.join(u", "_qs);
}

// Where the scheduler is with a job that did not end as expected: the job, its printer and the
// scheduler's log of it.
QString jobReport(const private_cupsd::Cupsd& cupsd, const QString& queue, int id) {
    const QByteArray job = "ipp://localhost/jobs/" + QByteArray::number(id);
    const QByteArray printer = "ipp://localhost/printers/" + queue.toUtf8();
    return u"job "_qs + QString::number(id) + u" on "_qs + queue + u": "_qs +
           attributesOf(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", job, {"job-state", "job-state-reasons", "job-printer-state-message"}) +
           u"\nprinter: "_qs +
           attributesOf(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", printer,
                        {"printer-state", "printer-state-reasons", "printer-state-message", "printer-is-accepting-jobs"}) +
           u"\nthe scheduler's log of the job:\n"_qs + cupsd.jobLog(id);
}

// The scheduler is done with a job once it is completed, or stopped, cancelled or aborted.
bool ended(ipp_jstate_t state) { return state >= IPP_JSTATE_STOPPED; }

// Only a guard against a hang: a job under way on a loaded machine keeps moving, and the wait
// follows the scheduler's own state, never the clock.
constexpr int kJobLimitMs = 300000;

// The newest job of the queue once the scheduler is done with it; its last known state when it
// did not get there (or none when there is no job).
std::optional<QueuedJob> newestJobWhenEnded(const QString& queue) {
    std::optional<QueuedJob> newest;
    QElapsedTimer asked;
    kit_test::pumpUntil(
        [&] {
            // Ask the scheduler a few times a second, not on every turn of the loop.
            if (asked.isValid() && asked.elapsed() < 100) return false;
            asked.start();
            const QList<QueuedJob> jobs = jobsOf(queue);
            if (!jobs.isEmpty()) newest = jobs.last();
            return newest && ended(newest->state);
        },
        kJobLimitMs);
    return newest;
}

// None once the queue's newest job has completed; else where the scheduler is with it.
std::optional<QString> notCompleted(const private_cupsd::Cupsd& cupsd, const QString& queue) {
    const std::optional<QueuedJob> job = newestJobWhenEnded(queue);
    if (!job) return u"the scheduler has no job on "_qs + queue + u"\n"_qs + cupsd.logTail();
    if (job->state == IPP_JSTATE_COMPLETED) return std::nullopt;
    return jobReport(cupsd, queue, job->id);
}

std::optional<QString> printError(const QString& queue, const QByteArray& bytes) {
    const std::exception_ptr error = kit_test::awaitError(raw_printer::send(WindowsRawPrinter(), queue, bytes, u"Receipt 0042"_qs), kJobLimitMs);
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
        // A failing backend aborts its job, so the job ends and says why; the default policy
        // would stop the printer and keep the job waiting.
        const QString abortJob = QStringLiteral("printer-error-policy=abort-job");
        QVERIFY(admin({"-p", "till", "-v", till_.uri(), "-o", abortJob, "-E"}));
        QVERIFY(admin({"-d", "till"}));
        QVERIFY(admin({"-p", "paused", "-v", nowhere_.uri(), "-E"}));
        QVERIFY(admin({"-p", "closed", "-v", nowhere_.uri(), "-E"}));
        QVERIFY(admin({"-p", "office", "-v", office_.uri(), "-m", "drv:///sample.drv/generic.ppd", "-o", abortJob, "-E"}));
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
        if (const auto problem = notCompleted(*cupsd_, u"till"_qs)) QFAIL(qPrintable(*problem));
        // Completed: the backend has sent every byte and closed its connection.
        QVERIFY(kit_test::pumpUntil([&] { return !till_.finished().isEmpty(); }));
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
        const qsizetype tillJobs = jobsOf(u"till"_qs).size();
        QCOMPARE(printError(queue, "\x1b@refused"), std::optional<QString>(message));
        if (!queue.isEmpty()) QCOMPARE(jobsOf(queue).size(), 0);
        QCOMPARE(jobsOf(u"till"_qs).size(), tillJobs);  // the default printer got nothing
    }

    void listsTheSchedulersPrinters() {
        platform::CupsPrinting printing;
        const QList<platform::SystemPrinter> printers = kit_test::await(printing.printers(), kJobLimitMs);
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
        QVERIFY(kit_test::await(printing.printPdf(u"office"_qs, smallPdf(), u"Receipt 7"_qs), kJobLimitMs));
        if (const auto problem = notCompleted(*cupsd_, u"office"_qs)) QFAIL(qPrintable(*problem));
        QVERIFY(kit_test::pumpUntil([&] { return !office_.finished().isEmpty(); }));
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
        QVERIFY(!kit_test::await(printing.printPdf(queue, smallPdf(), u"Receipt 8"_qs), kJobLimitMs));
    }

private:
    std::unique_ptr<private_cupsd::Cupsd> cupsd_;
    private_cupsd::SocketPrinter till_;
    private_cupsd::SocketPrinter office_;
    private_cupsd::SocketPrinter nowhere_;
};

MOXA_TEST(CupsTest);
#include "tst_cups.moc"
