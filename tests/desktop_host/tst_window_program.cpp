// The window program as a user starts it: from its folder, with the application library in data/
// beside it, on the offscreen platform.
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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

}  // namespace

class WindowProgramTest : public QObject {
    Q_OBJECT
private slots:
    // A normal run: the window is shown maximized after the root drew its first frame (by then
    // the application has titled it with the platform's name), and closing it ends the program
    // with 0.
    void normalRunEndsWithZero() {
        const Run run = start(QStringLiteral(MOXA_PROGRAM));
        QVERIFY2(run.status == QProcess::NormalExit, qPrintable(run.errors));
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QVERIFY2(run.errors.contains(QStringLiteral("moxalune-test: shown drewBeforeShow=1 maximized=1 title=Moxalune\n")),
                 qPrintable(run.errors));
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
