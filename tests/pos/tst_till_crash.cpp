#include "app/pos/till_store.h"
#include "await.h"
#include "platform/atomic_file.h"
#include "pos_fixture.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// The outbox is written by a child process that is killed mid-write: the file must always be one
// complete version, never a mix, never empty.
class TillCrashTest : public QObject {
    Q_OBJECT
private slots:
    void killedJustBeforeTheRename();
    void killedAtRandomMoments();
    void diskFullKeepsTheOldFile();
    void twoProgramsWriteOneFileAtOnce();
};

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool waitForLine(QProcess& process, const QByteArray& line, QByteArray* seen = nullptr) {
    QByteArray out;
    QDeadlineTimer deadline(60000);
    while (!out.contains(line + '\n')) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning) break;
        process.waitForReadyRead(200);
        out += process.readAllStandardOutput();
    }
    if (seen) *seen = out;
    return out.contains(line + '\n');
}

// Temporary files in the folder, by name.
QStringList temporaries(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList({u"*.tmp"_qs}, QDir::Files | QDir::Hidden, QDir::Name);
}

void startWriter(QProcess& process, const QStringList& arguments) {
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(TILL_OUTBOX_WRITER), arguments);
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
}

void kill(QProcess& process) {
    process.kill();  // SIGKILL: no clean-up of any kind
    QVERIFY(process.waitForFinished(30000));
}

// The version a complete outbox file holds; -1 when it is not exactly one of the written versions.
int versionOf(const QByteArray& bytes) {
    const auto value = kit::json::tryParse(bytes);
    if (!value || !value->is_array() || value->as_array().empty()) return -1;
    const auto& first = value->as_array()[0].as_object().at("payload").as_object();
    const int version = int(first.at("version").as_int64());
    return bytes == pos_test::outboxBytes(version) ? version : -1;
}

}  // namespace

void TillCrashTest::killedJustBeforeTheRename() {
    QTemporaryDir dir;
    QProcess writer;
    startWriter(writer, {u"block"_qs, dir.path()});
    QVERIFY(waitForLine(writer, "rename"));
    const qint64 writerPid = writer.processId();
    {
        // A writer that lives keeps its temporary file, however long it takes.
        FileTillStore store(dir.path());
        kit_test::await(store.writeSettings({{"device_code", "ABCD"}}));
        kit_test::await(store.writeOutbox(pos_test::outboxVersion(1)));
        QCOMPARE(temporaries(dir).size(), qsizetype(1));
    }
    kill(writer);
    const QString outbox = dir.filePath(u"outbox.json"_qs);
    QCOMPARE(readFile(outbox), pos_test::outboxBytes(1));
    const QStringList left = temporaries(dir);
    QCOMPARE(left.size(), qsizetype(1));
    const QString writers = u"outbox.json."_qs + platform::hostTag() + u'.' + QString::number(writerPid) + u'-';
    QVERIFY2(left.front().startsWith(writers), qPrintable(left.front()));
    QCOMPARE(readFile(dir.filePath(left.front())), pos_test::outboxBytes(2));  // complete, but never renamed

    // The next run reads the old outbox, writes its own, and removes what the dead writer left.
    FileTillStore store(dir.path());
    QCOMPARE(kit_test::await(store.readOutbox()).size(), pos_test::outboxVersion(1).size());
    kit_test::await(store.writeOutbox(pos_test::outboxVersion(3)));
    QCOMPARE(readFile(outbox), pos_test::outboxBytes(3));
    QCOMPARE(temporaries(dir), QStringList{});
}

void TillCrashTest::killedAtRandomMoments() {
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    QTemporaryDir dir;
    const QString outbox = dir.filePath(u"outbox.json"_qs);
    QSet<int> versions;
    for (int round = 0; round < 20; ++round) {
        QProcess writer;
        startWriter(writer, {u"loop"_qs, dir.path()});
        QVERIFY(waitForLine(writer, "ready"));
        QThread::usleep(random.bounded(40000));
        kill(writer);
        const int version = versionOf(readFile(outbox));
        QVERIFY2(version >= 1, qPrintable(QStringLiteral("round %1, seed %2").arg(round).arg(seed)));
        versions.insert(version);
    }
    qInfo("killed 20 writers at random: %lld different complete versions found (seed %u)",
          qint64(versions.size()), seed);
}

void TillCrashTest::diskFullKeepsTheOldFile() {
    QTemporaryDir dir;
    const QString outbox = dir.filePath(u"outbox.json"_qs);
    const qint64 limit = pos_test::outboxBytes(1).size() + 100;
    QVERIFY(pos_test::outboxBytes(39).size() > limit);
    QProcess writer;
    startWriter(writer, {u"short"_qs, dir.path(), QString::number(limit)});
    QVERIFY(writer.waitForFinished(60000));
    const QByteArray out = writer.readAllStandardOutput();
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 3);
    QVERIFY2(out.startsWith("failed: Could not save") && out.contains("outbox.json"), out.constData());
    QCOMPARE(readFile(outbox), pos_test::outboxBytes(1));
    QCOMPARE(temporaries(dir), QStringList{});
}

// Two programs on one till folder store the catalogue at the same moment: neither breaks the
// other's write, and the file is always one complete catalogue.
void TillCrashTest::twoProgramsWriteOneFileAtOnce() {
    QTemporaryDir dir;
    QProcess other;
    startWriter(other, {u"catalog"_qs, dir.path(), u"100"_qs});
    QVERIFY(waitForLine(other, "ready"));
    FileTillStore store(dir.path());
    const QByteArray expected = kit::json::write(boost::json::value(pos_test::catalogJson()));
    // This program writes for as long as the other one does.
    for (int round = 0; round < 20 || other.state() != QProcess::NotRunning; ++round) {
        kit_test::await(store.writeCatalog(2, pos_test::catalogJson()), 60000);
        QCOMPARE(readFile(dir.filePath(u"catalog-2.json"_qs)), expected);
        QVERIFY(round < 100000);
    }
    if (other.state() != QProcess::NotRunning) QVERIFY(other.waitForFinished(30000));
    const QByteArray said = other.readAllStandardOutput();
    QVERIFY2(other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0, said.constData());
    QCOMPARE(readFile(dir.filePath(u"catalog-2.json"_qs)), expected);
    QCOMPARE(temporaries(dir), QStringList{});
}

MOXA_TEST(TillCrashTest);
#include "tst_till_crash.moc"
