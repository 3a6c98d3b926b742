#include "platform/atomic_file.h"
#include "await.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
}  // namespace

class AtomicFileTest : public QObject {
    Q_OBJECT
private slots:
    void replacesAndLeavesNoTemporary() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/outbox.json"));
        platform::writeFileAtomically(path, "old");
        platform::writeFileAtomically(path, "new");
        QCOMPARE(readAll(path), QByteArray("new"));
        QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));
    }

    void oldContentUntilTheRename() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        platform::writeFileAtomically(path, "old");
        QByteArray seenBeforeRename;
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
        QDir().mkpath(path + QStringLiteral(".tmp"));  // the temporary name is taken by a folder
        QVERIFY_THROWS_EXCEPTION(platform::FileWriteError, platform::writeFileAtomically(path, "new"));
        QCOMPARE(readAll(path), QByteArray("old"));
    }

    void queuedWritesOfOnePathKeepTheirOrder() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("outbox.json"));
        std::vector<QCoro::Task<>> writes;
        for (int i = 0; i < 20; ++i) writes.push_back(platform::replaceFile(path, QByteArray::number(i)));
        for (auto& w : writes) kit_test::await(std::move(w));
        QCOMPARE(readAll(path), QByteArray("19"));
    }

    void queuedFailureReachesTheCaller() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.json"));
        QDir().mkpath(path + QStringLiteral(".tmp"));
        auto error = kit_test::awaitError(platform::replaceFile(path, "1"));
        QVERIFY_THROWS_EXCEPTION(platform::FileWriteError, std::rethrow_exception(error));
        QDir(path + QStringLiteral(".tmp")).removeRecursively();
        kit_test::await(platform::replaceFile(path, "2"));  // the queue is free again
        QCOMPARE(readAll(path), QByteArray("2"));
    }
};

MOXA_TEST(AtomicFileTest);
#include "tst_atomic_file.moc"
