// The window program as a user starts it: from its folder, with the application library in data/
// beside it, on the offscreen platform.
#include "app/core/app_storage.h"
#include "app_fixture.h"
#include "await.h"
#include "fake_service.h"
#include "kit/json/json.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <sys/types.h>

namespace {

struct Run {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString errors;
};

// Starts the program and waits for it to end by itself (sanitizer builds start slowly).
Run start(const QString& program) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("MOXA_TEST_QUIT_AFTER_MS"), QStringLiteral("300"));
    process.setProcessEnvironment(env);
    process.start(program, {});
    Run run;
    if (!process.waitForStarted(30000) || !process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.errors = QStringLiteral("did not end: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// A copy of the program in a folder of its own, with data/libapp.so copied from library (none:
// no data folder at all).
QString programBeside(const QTemporaryDir& dir, const QString& library) {
    const QString program = dir.filePath(QStringLiteral("moxalune"));
    if (!QFile::copy(QStringLiteral(MOXA_PROGRAM), program)) return {};
    if (!library.isNull()) {
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        if (!QFile::copy(library, dir.filePath(QStringLiteral("data/libapp.so")))) return {};
    }
    return program;
}

// A stock take of three lines, being counted.
boost::json::object countedTake() {
    boost::json::array lines{
        {{"id", 11}, {"name", "Cola 50cl"}, {"barcode", "6001"}, {"unit", "pcs"}, {"expected", 10}},
        {{"id", 12}, {"name", "Rice 5kg"}, {"unit", "bag"}, {"expected", 4}, {"counted", 4}},
    };
    return {{"id", 5},       {"reference", "ST-0005"}, {"status", "counting"}, {"branch", "Depot"}, {"category", "Drinks"},
            {"items_count", 2}, {"counted_count", 1},   {"lines", lines}};
}

// The program of the bundle as a user runs it, in a home of its own: its own data folder (the
// preferences, the till folder) and, inside a session bus of its own, its own unlocked keyring,
// which keeps the token from one run to the next. The service is the fake one on this test's loop.
class OwnHome {
public:
    explicit OwnHome(const QString& serverUrl, boost::json::object more = {}) {
        dataHome_ = home_.filePath(QStringLiteral("data"));
        const QString support = dataHome_ + QStringLiteral("/Quenbarrow/Moxalune");
        QDir().mkpath(support);
        // The service's address, and the offers after a sign-in answered already.
        boost::json::object preferences{{"server_url", kit::json::fromQString(serverUrl)},
                                        {"server_url_build", kit::json::fromQString(AppStorage::buildDefaultServerUrl())},
                                        {"pin_asked", true},
                                        {"biometric_asked", true}};
        for (const auto& [key, value] : more) preferences[key] = value;
        QFile file(support + QStringLiteral("/preferences.json"));
        if (file.open(QIODevice::WriteOnly)) file.write(kit::json::write(preferences));
        till_ = support + QStringLiteral("/till");
    }

    // Runs the program through the steps; the test's loop serves the fake service meanwhile, and
    // onLine hears each line the program says on stderr as it comes (with its process id, once said).
    Run run(const QStringList& steps, std::function<void(const QString& line, qint64 pid)> onLine = {},
            const QStringList& environment = {}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : environment) env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        env.insert(QStringLiteral("TMPDIR"), home_.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome_);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("MOXA_TEST_STEPS"), steps.join(u'\n'));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process.setProcessEnvironment(env);
        const QString script = QStringLiteral(
            "echo -n moxa-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec \"$0\"");
        process.start(QStringLiteral("dbus-run-session"),
                      {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral(MOXA_PROGRAM)});
        Run outcome;
        qint64 pid = 0;
        QByteArray pending;
        QObject::connect(&process, &QProcess::readyReadStandardError, &process, [&] {
            const QByteArray got = process.readAllStandardError();
            outcome.errors += QString::fromLocal8Bit(got);
            pending += got;
            for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
                const QString line = QString::fromLocal8Bit(pending.left(end));
                pending.remove(0, end + 1);
                if (line.startsWith(QStringLiteral("moxalune-test: pid "))) pid = line.section(u' ', 2).toLongLong();
                if (onLine) onLine(line, pid);
            }
        });
        const bool ended = process.waitForStarted(30000) &&
                           kit_test::pumpUntil([&] { return process.state() == QProcess::NotRunning; }, 180000);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        outcome.exitCode = ended ? process.exitCode() : -1;
        outcome.status = process.exitStatus();
        outcome.errors += QString::fromLocal8Bit(process.readAllStandardError());
        return outcome;
    }

    QString path(const QString& name) const { return home_.filePath(name); }

    // The till folder cannot be made: a file stands where it would be.
    bool tillCannotBeWritten() const {
        QFile file(till_);
        return file.open(QIODevice::WriteOnly) && file.write("not a folder") > 0;
    }

    // The files of counts kept in the till folder.
    QStringList keptCounts() const {
        return QDir(till_).entryList({QStringLiteral("pending-counts-*.json")}, QDir::Files);
    }
    QByteArray keptText() const {
        const QStringList names = keptCounts();
        QFile file(QDir(till_).filePath(names.value(0)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The sales the till folder keeps to send.
    QByteArray outboxText() const {
        QFile file(QDir(till_).filePath(QStringLiteral("outbox.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir home_;
    QString dataHome_;
    QString till_;
};

const QStringList kToTheCount{QStringLiteral("press More"), QStringLiteral("press Stock take, Count with the camera"),
                              QStringLiteral("press ST-0005 · Drinks")};
const QStringList kSignIn{QStringLiteral("focus Email or phone number"), QStringLiteral("type ada@example.com"),
                          QStringLiteral("focus Password"), QStringLiteral("type secret"), QStringLiteral("press Sign In")};
const QStringList kTypeTheCount{QStringLiteral("press Cola 50cl, not counted, Expected 10 pcs"), QStringLiteral("type 7"), QStringLiteral("press Save count")};
const QByteArray kCountBody("{\"counts\":{\"11\":{\"counted\":7.0}}}");

bool haveOwnSession() {
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty();
}

// The service of a user who counts stock: the sign-in, the stock takes and the one being counted.
void serveTheCount(kit_test::FakeService& service, boost::json::object config = {}) {
    auto me = kit_test::meAnswer("Ada", 2);
    me["permissions"] = boost::json::array{"stock.take"};
    service.on("GET", QStringLiteral("config"), kit_test::Answer::json(200, config));
    service.on("POST", QStringLiteral("auth/login"), kit_test::Answer::json(200, {{"token", "tok-1"}}));
    service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, me));
    service.on("GET", QStringLiteral("inventory/stock-takes"),
               kit_test::Answer::json(200, {{"items", boost::json::array{countedTake()}}, {"has_more", false}}));
    service.on("GET", QStringLiteral("inventory/stock-takes/5"), kit_test::Answer::json(200, {{"stock_take", countedTake()}}));
}

// The service of a cashier: the sign-in and a catalogue of one product, with the register open.
void serveTheTill(kit_test::FakeService& service) {
    auto me = kit_test::meAnswer("Ada", 2);
    me["permissions"] = boost::json::array{"pos.access"};
    const boost::json::object catalog{
        {"generated_at", "2026-03-14T08:00:00Z"},
        {"business", {{"name", "Corner Shop"}, {"currency", "₦"}, {"currency_code", "NGN"}, {"require_register", true}}},
        {"branch", {{"id", 2}, {"name", "Main"}}},
        {"cashier", {{"id", 7}, {"name", "Ada"}}},
        {"register", {{"id", 3}, {"reference", "REG-3"}, {"opened_at", "2026-03-14T07:00:00Z"}}},
        {"categories", boost::json::array{}},
        {"products", boost::json::array{{{"id", 101}, {"name", "Tea"}, {"sku", "TEA"}, {"price", 100}, {"unit", "pcs"}}}},
    };
    service.on("GET", QStringLiteral("config"), kit_test::Answer::json(200, boost::json::object{}));
    service.on("POST", QStringLiteral("auth/login"), kit_test::Answer::json(200, {{"token", "tok-1"}}));
    service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, me));
    service.on("GET", QStringLiteral("pos/catalog"), kit_test::Answer::json(200, catalog));
}

// The next run opens the stock take: the kept count goes, the page says so and the file goes.
// puts: the PUTs the service has then (-1: it does not matter how many came before).
void sendsNextTime(kit_test::FakeService& service, OwnHome& home, int puts) {
    const QString counts = QStringLiteral("inventory/stock-takes/5/counts");
    const int before = service.count("PUT", counts);
    service.clear("PUT", counts);
    service.on("PUT", counts, kit_test::Answer::json(200, boost::json::object{}));
    QStringList again = kToTheCount;
    again << QStringLiteral("wait 1 count kept on this computer was sent.") << QStringLiteral("close");
    const Run second = home.run(again);
    QVERIFY2(second.status == QProcess::NormalExit && second.exitCode == 0, qPrintable(second.errors));
    QVERIFY2(!second.errors.contains(QStringLiteral("step failed")), qPrintable(second.errors));
    if (puts >= 0) QCOMPARE(service.count("PUT", counts), puts);
    QCOMPARE(service.count("PUT", counts), before + 1);
    QCOMPARE(service.requests("PUT", counts).value(before).body, kCountBody);
    QCOMPARE(home.keptCounts(), QStringList());
}

// The count is typed while its save never ends, then `last` is the next step (if any); the program
// is killed (SIGKILL) once it printed `line` and `beforeKill` returned true. The typed count is
// then on disk, and the next run sends it.
void killedThenSent(const QString& last, const QString& line, const std::function<bool(OwnHome&)>& beforeKill) {
    kit_test::FakeService service;
    serveTheCount(service);
    const QString counts = QStringLiteral("inventory/stock-takes/5/counts");
    service.on("PUT", counts, kit_test::Answer::hang());  // the save never ends
    OwnHome home(service.url());

    QStringList steps = kSignIn;
    steps << kToTheCount << kTypeTheCount;
    if (!last.isEmpty()) steps << last;
    bool killing = false;
    bool killed = false;
    const Run first = home.run(steps, [&](const QString& said, qint64 pid) {
        if (said != line || killing || pid <= 0) return;
        killing = true;  // the wait below hears later lines too
        if (!beforeKill(home)) return;
        killed = ::kill(pid_t(pid), SIGKILL) == 0;
    });
    QVERIFY2(killed, qPrintable(first.errors));
    QVERIFY2(home.keptText().contains("\"counts\":{\"11\":{\"counted\":7.0}}"), home.keptText().constData());

    service.clear("PUT", counts);
    sendsNextTime(service, home, -1);
}

}  // namespace

class WindowProgramTest : public QObject {
    Q_OBJECT
private slots:
    // A normal run: the window is shown maximized after the root drew its first frame, and closing
    // it ends the program with 0.
    void normalRunEndsWithZero() {
        const Run run = start(QStringLiteral(MOXA_PROGRAM));
        QVERIFY2(run.status == QProcess::NormalExit, qPrintable(run.errors));
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QVERIFY2(run.errors.contains(QStringLiteral("moxalune-test: shown drewBeforeShow=1 maximized=1 title=Moxalune - Inventory & POS")),
                 qPrintable(run.errors));
    }

    // A count typed just before the program ends is not lost, however it ends (the window's close,
    // a signal of the system, the desktop session's end): the program waits (with "Saving…") until
    // the count was sent, or, when it cannot be, keeps it in the till folder, and the next time the
    // stock take opens it is sent and the page says so. The program then ends with 0.
    void closingKeepsTheCounts_data() {
        QTest::addColumn<QString>("ending");  // the last step
        QTest::addColumn<QString>("said");    // what the program says once it took the end
        QTest::addColumn<int>("status");      // of the PUT at the end; 0: no answer at all
        const QString closed = QStringLiteral("moxalune-test: cover=1");
        QTest::newRow("close: sent before the window closes") << QStringLiteral("close") << closed << 200;
        QTest::newRow("close: refused: kept, sent next time") << QStringLiteral("close") << closed << 503;
        QTest::newRow("close: no answer: kept after the wait, sent next time") << QStringLiteral("close") << closed << 0;
        const QString term = QStringLiteral("moxalune-test: SIGTERM cover=1");
        QTest::newRow("SIGTERM: sent before the program ends") << QStringLiteral("signal TERM") << term << 200;
        QTest::newRow("SIGTERM: refused: kept, sent next time") << QStringLiteral("signal TERM") << term << 503;
        QTest::newRow("SIGHUP: sent before the program ends") << QStringLiteral("signal HUP") << QStringLiteral("moxalune-test: SIGHUP cover=1") << 200;
        QTest::newRow("SIGINT: no answer: kept after the wait, sent next time")
            << QStringLiteral("signal INT") << QStringLiteral("moxalune-test: SIGINT cover=1") << 0;
        QTest::newRow("the session ends: refused: kept, sent next time")
            << QStringLiteral("session-end") << QStringLiteral("moxalune-test: session cover=1") << 503;
    }
    void closingKeepsTheCounts() {
        QFETCH(QString, ending);
        QFETCH(QString, said);
        QFETCH(int, status);
        if (!haveOwnSession()) QSKIP("needs dbus-run-session and gnome-keyring-daemon (scripts/setup.sh --test installs them)");
        kit_test::FakeService service;
        serveTheCount(service);
        const QString counts = QStringLiteral("inventory/stock-takes/5/counts");
        if (status == 0) {
            service.on("PUT", counts, kit_test::Answer::hang());
        } else {
            service.on("PUT", counts, kit_test::Answer::json(status, {{"message", "Down for a moment."}}));
        }
        OwnHome home(service.url());

        QStringList steps = kSignIn;
        steps << kToTheCount << kTypeTheCount << ending;
        const Run first = home.run(steps);
        QVERIFY2(first.status == QProcess::NormalExit && first.exitCode == 0, qPrintable(first.errors));
        QVERIFY2(!first.errors.contains(QStringLiteral("step failed")), qPrintable(first.errors));
        // The program did not end at once: the count was still waiting.
        QVERIFY2(first.errors.contains(said), qPrintable(first.errors));
        QCOMPARE(service.count("PUT", counts), 1);
        QCOMPARE(service.requests("PUT", counts).value(0).body, kCountBody);
        if (status == 200) {
            QCOMPARE(home.keptCounts(), QStringList());
            return;
        }
        QCOMPARE(home.keptCounts().size(), 1);
        QVERIFY2(home.keptText().contains("\"counts\":{\"11\":{\"counted\":7.0}}"), home.keptText().constData());
        QVERIFY2(home.keptText().contains("\"counted_by\":\"Ada\""), home.keptText().constData());

        // The next run: the stock take opens, the kept count goes, and the page says it went.
        sendsNextTime(service, home, 2);
    }

    // A count is on disk within about a second of its typing, before any save: a program killed
    // then (kill -9, a power cut) has lost nothing of it, and the next start sends it.
    void aKilledProgramKeepsWhatWasTyped() {
        if (!haveOwnSession()) QSKIP("needs dbus-run-session and gnome-keyring-daemon (scripts/setup.sh --test installs them)");
        // Killed as soon as the count is on disk, whatever the save does.
        killedThenSent(QString(), QStringLiteral("moxalune-test: press Save count"), [](OwnHome& home) {
            return kit_test::pumpUntil([&] { return !home.keptCounts().isEmpty(); }, 30000);
        });
    }

    // A desktop's short logout: SIGTERM a moment after a count was typed, and SIGKILL soon after.
    // The signal keeps what waits before anything is sent: the program is killed as soon as it
    // took the signal, and the count is on disk all the same; the next run sends it.
    void aSignalKeepsBeforeItSends() {
        if (!haveOwnSession()) QSKIP("needs dbus-run-session and gnome-keyring-daemon (scripts/setup.sh --test installs them)");
        killedThenSent(QStringLiteral("signal TERM"), QStringLiteral("moxalune-test: SIGTERM cover=1"), [](OwnHome&) { return true; });
    }

    // A count that can be neither sent (the service refuses) nor kept (the till folder cannot be
    // made): the program's end names what is lost before the window closes, and the program ends
    // with 2.
    void whatIsLostIsSaidAndTheExitCodeTellsIt() {
        if (!haveOwnSession()) QSKIP("needs dbus-run-session and gnome-keyring-daemon (scripts/setup.sh --test installs them)");
        kit_test::FakeService service;
        serveTheCount(service);
        const QString counts = QStringLiteral("inventory/stock-takes/5/counts");
        service.on("PUT", counts, kit_test::Answer::json(503, {{"message", "Down for a moment."}}));
        OwnHome home(service.url());
        QVERIFY(home.tillCannotBeWritten());

        QStringList steps = kSignIn;
        steps << kToTheCount << kTypeTheCount << QStringLiteral("close")
              << QStringLiteral("wait Lost when the program closes, as it could be neither sent nor kept on this computer: the "
                                "counts of ST-0005 (Cola 50cl).")
              << QStringLiteral("press Close now");
        const Run run = home.run(steps);
        QVERIFY2(run.status == QProcess::NormalExit && run.exitCode == 2, qPrintable(run.errors));
        QVERIFY2(!run.errors.contains(QStringLiteral("step failed")), qPrintable(run.errors));
        QVERIFY2(run.errors.contains(QStringLiteral("moxalune-test: press Close now")), qPrintable(run.errors));
        QVERIFY(service.count("PUT", counts) >= 1);
    }

    // A sale is on disk before it is sent: a program killed while the service has not answered
    // yet has lost nothing of it, and the next run sends it, the same sale (the service keeps it
    // once by its uuid), and the till says it has nothing waiting.
    void aKilledProgramKeepsTheSaleItWasSending() {
        if (!haveOwnSession()) QSKIP("needs dbus-run-session and gnome-keyring-daemon (scripts/setup.sh --test installs them)");
        kit_test::FakeService service;
        serveTheTill(service);
        const QString sales = QStringLiteral("pos/sales");
        service.on("POST", sales, kit_test::Answer::hang());  // the first run never hears back
        OwnHome home(service.url());

        const QStringList toTheTill{QStringLiteral("press Sell"), QStringLiteral("wait Online")};
        QStringList steps = kSignIn;
        steps << toTheTill << QStringLiteral("press Tea, ₦100.00") << QStringLiteral("press View cart, 1 lines, ₦100.00")
              << QStringLiteral("press Charge ₦100.00")
              << QStringLiteral("press Complete sale");
        bool killing = false;
        bool killed = false;
        const Run first = home.run(steps, [&](const QString& line, qint64 pid) {
            if (line != QStringLiteral("moxalune-test: press Complete sale") || killing || pid <= 0) return;
            killing = true;  // the wait below hears later lines too
            if (!kit_test::pumpUntil([&] { return service.count("POST", sales) == 1; }, 30000)) return;
            killed = ::kill(pid_t(pid), SIGKILL) == 0;
        });
        QVERIFY2(killed, qPrintable(first.errors));
        const QByteArray uuid = kit::json::parse(service.requests("POST", sales).value(0).body).as_object().at("uuid").as_string().c_str();
        QVERIFY(!uuid.isEmpty());
        QVERIFY2(home.outboxText().contains(uuid), home.outboxText().constData());

        service.clear("POST", sales);
        service.on("POST", sales, kit_test::Answer::json(201, {{"sale", {{"id", 1}, {"uuid", uuid.constData()}}}}));
        const Run second = home.run(toTheTill + QStringList{QStringLiteral("close")});
        QVERIFY2(second.status == QProcess::NormalExit && second.exitCode == 0, qPrintable(second.errors));
        QVERIFY2(!second.errors.contains(QStringLiteral("step failed")), qPrintable(second.errors));
        const QList<kit_test::Request> posted = service.requests("POST", sales);
        QCOMPARE(posted.size(), 2);
        QCOMPARE(kit::json::parse(posted.value(1).body).as_object().at("uuid").as_string().c_str(), uuid);
        QVERIFY2(!home.outboxText().contains(uuid), home.outboxText().constData());
    }

    // The update action with a count waiting: the download comes, then the count is sent under
    // "Saving…" before the setup program starts; the program then ends with 0.
    void theUpdateSendsTheCountsFirst() {
        if (!haveOwnSession()) QSKIP("needs dbus-run-session and gnome-keyring-daemon (scripts/setup.sh --test installs them)");
        kit_test::FakeService downloads(kit_test::untrustedIdentity());
        downloads.on("GET", QStringLiteral("/setup.exe"),
                     kit_test::Answer::raw(200, QByteArray("#!/bin/sh\ntouch \"$MOXA_TEST_SETUP_MARK\"\n"), "application/octet-stream"));
        kit_test::FakeService service;
        boost::json::object windows{{"version", "2.1.0"}, {"url", kit::json::fromQString(downloads.url() + QStringLiteral("/setup.exe"))}};
        serveTheCount(service, {{"latest_app", {{"version", "2.1.0"}, {"build", 31}, {"windows", windows}}}});
        const QString counts = QStringLiteral("inventory/stock-takes/5/counts");
        auto hold = kit_test::Hold::make();
        service.on("PUT", counts, kit_test::Answer::json(200, boost::json::object{}).heldBy(hold));
        OwnHome home(service.url(), {{"update_prompt_seen", 31}});  // the banner, not the prompt
        const QString authority = home.path(QStringLiteral("authority.pem"));
        QFile pem(authority);
        QVERIFY(pem.open(QIODevice::WriteOnly));
        pem.write(kit_test::untrustedIdentity().certificate.toPem());
        pem.close();
        const QString mark = home.path(QStringLiteral("setup-ran"));

        QStringList steps = kSignIn;
        steps << kToTheCount << kTypeTheCount << QStringLiteral("press Version 2.1.0 (31) is available., UPDATE") << QStringLiteral("wait Saving…");
        bool startedEarly = false;
        bool releasing = false;
        bool released = false;
        const Run run = home.run(
            steps,
            [&](const QString& line, qint64) {
                if (line != QStringLiteral("moxalune-test: wait Saving…") || releasing) return;
                releasing = true;  // the wait below hears later lines too
                // Downloaded and saving: the count is on its way and held, and no setup runs yet.
                if (!hold->waitForRequest()) return;
                startedEarly = QFile::exists(mark);
                released = true;
                hold->release();
            },
            {QStringLiteral("MOXA_TEST_TRUST_CA=") + authority, QStringLiteral("MOXA_TEST_SETUP_MARK=") + mark});
        QVERIFY2(run.status == QProcess::NormalExit && run.exitCode == 0, qPrintable(run.errors));
        QVERIFY2(!run.errors.contains(QStringLiteral("step failed")), qPrintable(run.errors));
        QVERIFY2(released, qPrintable(run.errors));
        QVERIFY(!startedEarly);
        QCOMPARE(downloads.count("GET", QStringLiteral("/setup.exe")), 1);
        QCOMPARE(service.count("PUT", counts), 1);
        QCOMPARE(service.requests("PUT", counts).value(0).body, kCountBody);
        QVERIFY(kit_test::pumpUntil([&] { return QFile::exists(mark); }));  // the setup program ran
        QCOMPARE(home.keptCounts(), QStringList());
    }

    void refusedLibraryEndsWithOne_data() {
        QTest::addColumn<QString>("library");  // null: no data folder
        QTest::addColumn<QString>("says");
        QTest::newRow("no data folder") << QString() << QStringLiteral("cannot load");
        QTest::newRow("not a library") << QStringLiteral("garbage") << QStringLiteral("cannot load");
        QTest::newRow("another contract") << QStringLiteral(FAKE_APP_OTHER_ABI) << QStringLiteral("is not a matching application library");
        QTest::newRow("no root view") << QStringLiteral(FAKE_APP_NO_ROOT) << QStringLiteral("gave no root view");
    }
    void refusedLibraryEndsWithOne() {
        QFETCH(QString, library);
        QFETCH(QString, says);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString source = library;
        if (library == QStringLiteral("garbage")) {
            source = dir.filePath(QStringLiteral("garbage.bin"));
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not an ELF file at all");
        }
        const QString program = programBeside(dir, source);
        QVERIFY(!program.isEmpty());
        const Run run = start(program);
        QVERIFY2(run.status == QProcess::NormalExit, qPrintable(run.errors));
        QVERIFY2(run.exitCode == 1, qPrintable(run.errors));
        QVERIFY2(run.errors.contains(says), qPrintable(run.errors));
        QVERIFY(!run.errors.contains(QStringLiteral("moxalune-test: shown")));
    }
};

MOXA_TEST(WindowProgramTest);
#include "tst_window_program.moc"
