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
    explicit OwnHome(const QString& serverUrl) {
        dataHome_ = home_.filePath(QStringLiteral("data"));
        const QString support = dataHome_ + QStringLiteral("/Quenbarrow/Moxalune");
        QDir().mkpath(support);
        // The service's address, and the offers after a sign-in answered already.
        boost::json::object preferences{{"server_url", kit::json::fromQString(serverUrl)},
                                        {"server_url_build", kit::json::fromQString(AppStorage::buildDefaultServerUrl())},
                                        {"pin_asked", true},
                                        {"biometric_asked", true}};
        QFile file(support + QStringLiteral("/preferences.json"));
        if (file.open(QIODevice::WriteOnly)) file.write(kit::json::write(preferences));
        till_ = support + QStringLiteral("/till");
    }

    // Runs the program through the steps; the test's loop serves the fake service meanwhile.
    Run run(const QStringList& steps) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
        const bool ended = process.waitForStarted(30000) &&
                           kit_test::pumpUntil([&] { return process.state() == QProcess::NotRunning; }, 180000);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        outcome.exitCode = ended ? process.exitCode() : -1;
        outcome.status = process.exitStatus();
        outcome.errors = QString::fromLocal8Bit(process.readAllStandardError());
        return outcome;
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

private:
    QTemporaryDir home_;
    QString dataHome_;
    QString till_;
};

const QStringList kToTheCount{QStringLiteral("press More"), QStringLiteral("press Stock take, Count with the camera"),
                              QStringLiteral("press ST-0005 · Drinks")};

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

    // A count typed just before the window closes is not lost: the window waits (with "Saving…")
    // until it was sent, or, when it cannot be, keeps it in the till folder, and the next time the
    // stock take opens it is sent and the page says so.
    void closingKeepsTheCounts_data() {
        QTest::addColumn<int>("status");  // of the PUT at closing; 0: no answer at all
        QTest::newRow("sent before the window closes") << 200;
        QTest::newRow("refused: kept, sent next time") << 503;
        QTest::newRow("no answer: kept after the wait, sent next time") << 0;
    }
    void closingKeepsTheCounts() {
        QFETCH(int, status);
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            QSKIP("needs dbus-run-session and gnome-keyring-daemon (scripts/setup.sh --test installs them)");
        kit_test::FakeService service;
        auto me = kit_test::meAnswer("Ada", 2);
        me["permissions"] = boost::json::array{"stock.take"};
        service.on("GET", QStringLiteral("config"), kit_test::Answer::json(200, boost::json::object{}));
        service.on("POST", QStringLiteral("auth/login"), kit_test::Answer::json(200, {{"token", "tok-1"}}));
        service.on("GET", QStringLiteral("me"), kit_test::Answer::json(200, me));
        service.on("GET", QStringLiteral("inventory/stock-takes"),
                   kit_test::Answer::json(200, {{"items", boost::json::array{countedTake()}}, {"has_more", false}}));
        service.on("GET", QStringLiteral("inventory/stock-takes/5"), kit_test::Answer::json(200, {{"stock_take", countedTake()}}));
        const QString counts = QStringLiteral("inventory/stock-takes/5/counts");
        if (status == 0) {
            service.on("PUT", counts, kit_test::Answer::hang());
        } else {
            service.on("PUT", counts, kit_test::Answer::json(status, {{"message", "Down for a moment."}}));
        }
        OwnHome home(service.url());

        QStringList steps{QStringLiteral("focus Email or phone number"), QStringLiteral("type ada@example.com"),
                          QStringLiteral("focus Password"), QStringLiteral("type secret"), QStringLiteral("press Sign In")};
        steps << kToTheCount << QStringLiteral("press Cola 50cl, —") << QStringLiteral("type 7") << QStringLiteral("press Save count")
              << QStringLiteral("close");
        const Run first = home.run(steps);
        QVERIFY2(first.status == QProcess::NormalExit && first.exitCode == 0, qPrintable(first.errors));
        QVERIFY2(!first.errors.contains(QStringLiteral("step failed")), qPrintable(first.errors));
        // The window did not close at once: the count was still waiting.
        QVERIFY2(first.errors.contains(QStringLiteral("moxalune-test: cover=1")), qPrintable(first.errors));
        QCOMPARE(service.count("PUT", counts), 1);
        const QByteArray body("{\"counts\":{\"11\":{\"counted\":7.0}}}");
        QCOMPARE(service.requests("PUT", counts).value(0).body, body);
        if (status == 200) {
            QCOMPARE(home.keptCounts(), QStringList());
            return;
        }
        QCOMPARE(home.keptCounts().size(), 1);
        QVERIFY2(home.keptText().contains("\"counts\":{\"11\":{\"counted\":7.0}}"), home.keptText().constData());

        // The next run: the stock take opens, the kept count goes, and the page says it went.
        service.clear("PUT", counts);
        service.on("PUT", counts, kit_test::Answer::json(200, boost::json::object{}));
        QStringList again = kToTheCount;
        again << QStringLiteral("wait 1 count kept on this computer was sent.") << QStringLiteral("close");
        const Run second = home.run(again);
        QVERIFY2(second.status == QProcess::NormalExit && second.exitCode == 0, qPrintable(second.errors));
        QVERIFY2(!second.errors.contains(QStringLiteral("step failed")), qPrintable(second.errors));
        QCOMPARE(service.count("PUT", counts), 2);
        QCOMPARE(service.requests("PUT", counts).value(1).body, body);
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
