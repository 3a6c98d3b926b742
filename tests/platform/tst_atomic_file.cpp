/*
 * Tests the atomic file writer: whole-file writes, per-write temporary names, removal of leftovers
 * from writers that have ended, sync failures, the per-path queue of replaceFile, and FileDraft,
 * which streams content in before it commits. Most cases write an "old" version into a
 * QTemporaryDir first. They then cause a failure through FileSizeLimit or the sync hook, and check
 * that the old content stays and that no temporary file remains. The before-rename and sync hooks
 * are process-wide, so each case that sets one resets it before it checks anything.
 * kit_test::await and awaitError run the tasks returned by replaceFile and commit to completion.
 */
#include "platform/atomic_file.h"
#include "await.h"
#include "file_size_limit.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(platform::SyncStep)

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    // "<missing>" stands for an unreadable or absent file, so a comparison can tell it apart from
    // an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden is included so that dot-named files would be listed too. Sorting by name lets the result
// be compared with a sorted expected list.
QStringList filesIn(const QTemporaryDir& dir) { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// At 65536 bytes this is far over the 4096-byte FileSizeLimit used below, so a write of it fails
// partway.
const QByteArray kLarge(64 * 1024, 'x');

// The id of a real process that has ended (and been reaped).
qint64 endedProcessId() {
    // "true" exits at once, and waitForFinished lets QProcess reap it, so the returned id names no
    // running process. It returns 0 if the child never started, which callers reject with ended >
    // 0.
    QProcess child;
    child.start(QStringLiteral("true"), {});
    if (!child.waitForStarted()) return 0;
    const qint64 pid = child.processId();
    child.waitForFinished();
    return pid;
}
}  // namespace

class AtomicFileTest : public QObject {
    Q_OBJECT
private slots:
    void replacesAndLeavesNoTemporary() {
        QTemporaryDir dir;
        // The "sub" folder does not exist yet, so the first write must create it.
        const QString path = dir.filePath(QStringLiteral("sub/outbox.json"));
        platform::writeFileAtomically(path, "old");
        platform::writeFileAtomically(path, "new");
        QCOMPARE(readAll(path), QByteArray("new"));
        // After two writes, only the target is in the folder: neither write left a temporary file.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden), QStringList{u"outbox.json"_qs});
    }

    void oldContentUntilTheRename() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        platform::writeFileAtomically(path, "old");
        QByteArray seenBeforeRename;
        // The hook gets the target path just before the rename, so reading it then shows what
        // readers see during the write.
        platform::setBeforeRenameHook([&](const QString& p) { seenBeforeRename = readAll(p); });
        platform::writeFileAtomically(path, "new");
        platform::setBeforeRenameHook({});
        QCOMPARE(seenBeforeRename, QByteArray("old"));
        QCOMPARE(readAll(path), QByteArray("new"));
    }

    void failureKeepsTheOldFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("catalog.json"));
        platform::writeFileAtomically(path, "old");
        {
            kit_test::FileSizeLimit full(4096);
            // The 64 KiB write breaks the 4096-byte limit partway and must throw FileWriteError.
            // The limit is lifted at the end of the block, before the checks below.
            QVERIFY_THROWS_EXCEPTION(platform::FileWriteError, platform::writeFileAtomically(path, kLarge));
        }
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(filesIn(dir), QStringList{u"catalog.json"_qs});  // no temporary file stays behind
    }

    // Every write has a temporary file of its own, so two writers never rename each other's.
    void temporaryNamesAreUniqueBesideTheFile() {
        // The folder need not exist: temporaryPathFor only builds a name.
        const QString path = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/till/outbox.json"));
        const QString first = platform::temporaryPathFor(path);
        const QString second = platform::temporaryPathFor(path);
        // Two calls in one process must differ, so the name carries a serial after the process id,
        // as the prefix check below requires.
        QVERIFY(first != second);
        for (const QString& tmp : {first, second}) {
            QCOMPARE(QFileInfo(tmp).absolutePath(), QFileInfo(path).absolutePath());
            // The computer as well: two computers may share the folder, and their process ids.
            QVERIFY2(tmp.startsWith(path + u'.' + platform::hostTag() + u'.' + QString::number(QCoreApplication::applicationPid()) + u'-'),
                     qPrintable(tmp));
            QVERIFY(tmp.endsWith(u".tmp"_qs));
        }
        // The host tag is limited to letters, digits, underscore and hyphen, so it cannot bring a
        // dot or a slash into the file name.
        QVERIFY(QRegularExpression(u"^[A-Za-z0-9_-]+$"_qs).match(platform::hostTag()).hasMatch());
    }

    void leftoversOfEndedWritersAreRemoved() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("outbox.json"));
        const qint64 ended = endedProcessId();
        QVERIFY(ended > 0);
        QProcess running;
        // A 600-second sleep stands for a writer that is still running. It is killed once the
        // write is done.
        running.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(running.waitForStarted());
        const auto leftover = [&](qint64 pid, const char* serial) {
            return u"outbox.json."_qs + platform::hostTag() + u'.' + QString::number(pid) + u'-' + QLatin1String(serial) + u".tmp"_qs;
        };
        // Each of these must survive the cleanup for the reason noted beside it.
        const QStringList kept{leftover(running.processId(), "1"),  // a writer that still writes
                               u"outbox.json.tmp"_qs,              // not named after its writer
                               u"settings.json."_qs + platform::hostTag() + u'.' + QString::number(ended) + u"-1.tmp"_qs,  // another file's
                               // another computer's: its process ids say nothing here
                               u"outbox.json."_qs + platform::hostTag() + u"x."_qs + QString::number(ended) + u"-1.tmp"_qs,
                               // no computer in the name: it may be another computer's
                               u"outbox.json."_qs + QString::number(ended) + u"-1.tmp"_qs};
        // Only the two files named after this host, the ended process and outbox.json must go;
        // serials 1 and 27 show that the serial is not used to choose. Each file holds half a JSON
        // value, as a crashed writer would leave.
        for (const QString& name : kept + QStringList{leftover(ended, "1"), leftover(ended, "27")}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[{\"half");
        }
        // The cleanup happens as part of this write to the same path.
        platform::writeFileAtomically(path, "new");
        running.kill();
        running.waitForFinished();
        QStringList expected = kept + QStringList{u"outbox.json"_qs};
        // Sorted so it matches the name order of filesIn.
        expected.sort();
        QCOMPARE(filesIn(dir), expected);
        QCOMPARE(readAll(path), QByteArray("new"));
    }

    // Linux reports a write-back error once per open file: a sync that failed fails the write, even
    // when a later one passes, and the old file stays (after the rename, it is put back).
    void syncFailuresFailTheWrite_data() {
        QTest::addColumn<platform::SyncStep>("step");
        QTest::addColumn<bool>("draft");
        QTest::addColumn<bool>("oldFile");
        using platform::SyncStep;
        QTest::newRow("a draft starts its write-back") << SyncStep::StartWriteBack << true << true;
        QTest::newRow("a draft waits for its write-back") << SyncStep::WaitWriteBack << true << true;
        QTest::newRow("a draft's early sync") << SyncStep::EarlySync << true << true;
        QTest::newRow("a draft's file sync") << SyncStep::FileSync << true << true;
        QTest::newRow("a draft's folder sync") << SyncStep::FolderSync << true << true;
        QTest::newRow("the file sync") << SyncStep::FileSync << false << true;
        QTest::newRow("the folder sync") << SyncStep::FolderSync << false << true;
        // With no old file, a failed first write must leave the target absent, not half written.
        QTest::newRow("the folder sync of a first write") << SyncStep::FolderSync << false << false;
    }
    void syncFailuresFailTheWrite() {
        QFETCH(platform::SyncStep, step);
        QFETCH(bool, draft);
        QFETCH(bool, oldFile);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("catalog-4.json"));
        if (oldFile) platform::writeFileAtomically(path, "old");
        std::atomic<int> failed = 0;
        // failed++ == 0 makes only the first call at the chosen step return EIO; later calls at
        // any step return 0, so the write must still fail from that one report.
        platform::setSyncHook([&](platform::SyncStep at) { return at == step && failed++ == 0 ? EIO : 0; });
        std::exception_ptr error;
        if (draft) {
            platform::FileDraft file(path);
            for (int i = 0; i < 300; ++i) file.append(QByteArray::number(i) + kLarge.left(9000));  // 2.7 MB
            file.flush();
            error = kit_test::awaitError(file.commit());
        } else {
            error = kit_test::awaitError(platform::replaceFile(path, kLarge));
        }
        platform::setSyncHook({});
        // At least one failure proves the chosen step was reached at all.
        QCOMPARE(failed.load() >= 1, true);
        QVERIFY(error);
        QVERIFY_THROWS_EXCEPTION(platform::FileWriteError, std::rethrow_exception(error));
        QCOMPARE(readAll(path), oldFile ? QByteArray("old") : QByteArray("<missing>"));
        // Besides the old file, nothing may stay: neither the temporary file nor the draft.
        QCOMPARE(filesIn(dir), oldFile ? QStringList{u"catalog-4.json"_qs} : QStringList{});
    }

    void queuedWritesOfOnePathKeepTheirOrder() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("outbox.json"));
        std::vector<QCoro::Task<>> writes;
        // All 20 writes are queued before any is awaited. A final "19" shows that the last one
        // queued ran last.
        for (int i = 0; i < 20; ++i) writes.push_back(platform::replaceFile(path, QByteArray::number(i)));
        for (auto& w : writes) kit_test::await(std::move(w));
        QCOMPARE(readAll(path), QByteArray("19"));
    }

    void queuedFailureReachesTheCaller() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.json"));
        std::exception_ptr error;
        {
            kit_test::FileSizeLimit full(4096);
            error = kit_test::awaitError(platform::replaceFile(path, kLarge));
        }
        QVERIFY_THROWS_EXCEPTION(platform::FileWriteError, std::rethrow_exception(error));
        // A failed write must not block later writes to the same path.
        kit_test::await(platform::replaceFile(path, "2"));  // the queue is free again
        QCOMPARE(readAll(path), QByteArray("2"));
    }

    // A file written while its content arrives replaces the old one only once committed, all of it.
    void draftReplacesTheFileOnlyWhenCommitted_data() {
        QTest::addColumn<QString>("end");  // commit, abandon, or let go; "flush, " first for a flush
        QTest::addColumn<int>("pieces");
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("committed") << u"commit"_qs << 600 << false << true;
        // Zero pieces still commit: the old content is replaced by an empty file.
        QTest::newRow("committed with nothing in it") << u"commit"_qs << 0 << false << true;
        QTest::newRow("abandoned") << u"abandon"_qs << 600 << false << false;
        QTest::newRow("let go uncommitted") << u"let go"_qs << 600 << false << false;
        // Three pieces of about 9000 bytes each are over the 4096-byte limit, so an append fails.
        QTest::newRow("a piece fails to be written") << u"commit"_qs << 3 << true << false;
        QTest::newRow("flushed, then committed") << u"flush, commit"_qs << 600 << false << true;
        QTest::newRow("flushed, then abandoned") << u"flush, abandon"_qs << 600 << false << false;
        QTest::newRow("flushed on a full disk") << u"flush, commit"_qs << 3 << true << false;
    }
    void draftReplacesTheFileOnlyWhenCommitted() {
        QFETCH(QString, end);
        QFETCH(int, pieces);
        QFETCH(bool, diskFull);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("catalog-4.json"));
        platform::writeFileAtomically(path, "old");
        QByteArray sent;
        std::exception_ptr error;
        {
            std::optional<kit_test::FileSizeLimit> full;
            if (diskFull) full.emplace(4096);
            auto draft = std::make_unique<platform::FileDraft>(path);
            for (int i = 0; i < pieces; ++i) {
                // Piece i is the decimal i followed by 9000 + i bytes. Every piece has a different
                // length, so a lost or duplicated piece changes the bytes compared.
                const QByteArray piece = QByteArray::number(i) + kLarge.left(9000 + i);  // 5 MB in all
                sent += piece;
                draft->append(piece);
            }
            if (end.startsWith(u"flush, ")) draft->flush();
            // The "let go" row matches neither ending, so the draft is destroyed without a commit
            // or an abandon.
            if (end.endsWith(u"commit")) error = kit_test::awaitError(draft->commit());
            if (end.endsWith(u"abandon")) draft->abandon();
            draft.reset();
            QThreadPool::globalInstance()->waitForDone();  // a draft let go is removed on a worker
        }
        QCOMPARE(readAll(path), replaced ? sent : QByteArray("old"));
        QCOMPARE(filesIn(dir), QStringList{u"catalog-4.json"_qs});  // no temporary file stays behind
        // Only a commit can report an error. Abandoning or letting go reports none, and the
        // full-disk rows are the only ones that fail.
        QCOMPARE(bool(error), diskFull);
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const platform::FileWriteError& e) {
                // The error message must begin with "Could not save ".
                QVERIFY2(QString::fromUtf8(e.what()).startsWith(u"Could not save "_qs), e.what());
            }
        }
    }
};

MOXA_TEST(AtomicFileTest);
#include "tst_atomic_file.moc"
