/*
 * Tests the preferences file, a map of string, integer and boolean values kept in memory and saved
 * as one JSON object through the atomic writer. A change is visible at once, and its returned task
 * finishes when the save does. Values of other JSON kinds are kept but not returned. A file that
 * is not a JSON object reads as empty and is replaced only by a rename. A burst of changes shares
 * one save, and a failed save reaches its caller, while the next save writes the whole map.
 * cleanup resets the process-wide before-rename hook after every case.
 */
#include "platform/atomic_file.h"
#include "platform/preferences_file.h"
#include "await.h"
#include "file_size_limit.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

namespace {

QByteArray readPreferenceFile(const QString& path) {
    QFile f(path);
    // "<missing>" marks an absent file, so it differs from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Truncate replaces any earlier bytes. QVERIFY here only returns from this helper, which is
    // void.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

class PreferencesFileTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function, so a hook left set by a case that failed does not reach the
    // next case.
    void cleanup() { platform::setBeforeRenameHook({}); }

    void readsAtOnceAndSavesTheWholeMap() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        auto prefs = platform::openPreferences(path);
        QVERIFY(!prefs->value(QStringLiteral("name")));

        // The returned task is awaited only after the read below, to show that memory changes
        // before the save.
        auto first = prefs->setString(QStringLiteral("name"), QStringLiteral("Adé"));
        QCOMPARE(prefs->string(QStringLiteral("name")), QStringLiteral("Adé"));  // before the disk has it
        kit_test::await(std::move(first));
        kit_test::await(prefs->setInteger(QStringLiteral("count"), 7));
        kit_test::await(prefs->setBoolean(QStringLiteral("on"), true));
        kit_test::await(prefs->setString(QStringLiteral("gone"), QStringLiteral("x")));
        // remove drops the key from memory at once, before its save finishes.
        auto removal = prefs->remove(QStringLiteral("gone"));
        QVERIFY(!prefs->value(QStringLiteral("gone")));
        kit_test::await(std::move(removal));

        // Keys keep the order they were first set in, the removed key is gone, and é is written as
        // UTF-8.
        QCOMPARE(readPreferenceFile(path), QByteArray("{\"name\":\"Ad\xc3\xa9\",\"count\":7,\"on\":true}"));
        QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));
    }

    void kindsSurviveARestart() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        {
            auto prefs = platform::openPreferences(path);
            kit_test::await(prefs->setString(QStringLiteral("text"), QStringLiteral("12")));
            // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so the integer
            // must survive the round trip through the file without loss.
            kit_test::await(prefs->setInteger(QStringLiteral("number"), 9007199254740993));
            kit_test::await(prefs->setBoolean(QStringLiteral("flag"), false));
        }
        auto prefs = platform::openPreferences(path);
        QCOMPARE(prefs->string(QStringLiteral("text")), QStringLiteral("12"));
        QCOMPARE(prefs->integer(QStringLiteral("number")), qint64(9007199254740993));
        QCOMPARE(prefs->boolean(QStringLiteral("flag")), false);
        // A value of one kind is not read as another.
        QVERIFY(!prefs->integer(QStringLiteral("text")));
        QVERIFY(!prefs->string(QStringLiteral("number")));
        QVERIFY(!prefs->integer(QStringLiteral("flag")));
    }

    void valuesOfOtherKindsAreKeptInTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        // 1.5 and [1] are neither strings, integers nor booleans.
        writeRaw(path, "{\"ratio\":1.5,\"list\":[1],\"a\":\"b\"}");
        auto prefs = platform::openPreferences(path);
        QVERIFY(!prefs->value(QStringLiteral("ratio")));
        QVERIFY(!prefs->value(QStringLiteral("list")));
        QCOMPARE(prefs->string(QStringLiteral("a")), QStringLiteral("b"));
        kit_test::await(prefs->setInteger(QStringLiteral("n"), 1));
        // The values of other kinds are written back unchanged, and the new key is added after
        // them.
        QCOMPARE(readPreferenceFile(path), QByteArray("{\"ratio\":1.5,\"list\":[1],\"a\":\"b\",\"n\":1}"));
    }

    void badFileReadsAsEmptyAndIsReplacedAtomically_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("broken JSON") << QByteArray("{\"server_url\":");
        QTest::newRow("a list") << QByteArray("[{\"server_url\":\"x\"}]");
        QTest::newRow("a number") << QByteArray("7");
        QTest::newRow("empty file") << QByteArray("");
        // The explicit length 4 keeps the embedded zero byte. These bytes are not valid UTF-8.
        QTest::newRow("not text") << QByteArray("\xff\xfe\x00\x01", 4);
    }
    void badFileReadsAsEmptyAndIsReplacedAtomically() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        writeRaw(path, content);
        // Each bad content logs a warning with this text, and the test takes it as expected
        // instead of printing it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not hold a JSON object")));
        auto prefs = platform::openPreferences(path);
        QVERIFY(!prefs->value(QStringLiteral("server_url")));

        QByteArray onDiskBeforeRename;
        platform::setBeforeRenameHook([&](const QString& p) {
            // Other paths are ignored, since a save from an earlier case may still reach the hook.
            if (p == path) onDiskBeforeRename = readPreferenceFile(p);
        });
        kit_test::await(prefs->setString(QStringLiteral("last_login"), QStringLiteral("ada")));
        QCOMPARE(onDiskBeforeRename, content);  // the old file stays whole until the rename
        QCOMPARE(readPreferenceFile(path), QByteArray("{\"last_login\":\"ada\"}"));
        QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));
    }

    void burstOfWritesIsSavedTogether() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        auto prefs = platform::openPreferences(path);
        std::atomic<int> replacements{0};
        // Only this file: a save of an earlier case may still be finishing in a worker.
        platform::setBeforeRenameHook([&](const QString& p) {
            if (p == path) ++replacements;
        });
        std::vector<QCoro::Task<>> writes;
        // The keys cycle n0, n1, n2 through i % 3, so the last values are n0 = 18, n1 = 19 and n2
        // = 17.
        for (int i = 0; i < 20; ++i) writes.push_back(prefs->setInteger(QStringLiteral("n%1").arg(i % 3), i));
        // Memory already holds the final value before any save is awaited.
        QCOMPARE(prefs->integer(QStringLiteral("n0")), qint64(18));
        for (auto& write : writes) kit_test::await(std::move(write));
        // The first write saves at once; the 19 that arrived meanwhile share the second save.
        QCOMPARE(replacements.load(), 2);
        QCOMPARE(readPreferenceFile(path), QByteArray("{\"n0\":18,\"n1\":19,\"n2\":17}"));
    }

    void failedWriteReachesTheCallerAndIsSavedByTheNext() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        auto prefs = platform::openPreferences(path);
        std::exception_ptr error;
        {
            // Eight bytes is less than the smallest file this map gives, {"pin_lock":true} at 16
            // bytes.
            kit_test::FileSizeLimit full(8);  // the disk is full
            error = kit_test::awaitError(prefs->setBoolean(QStringLiteral("pin_lock"), true));
        }
        QVERIFY(error);
        QVERIFY_THROWS_EXCEPTION(platform::PreferencesError, std::rethrow_exception(error));
        QCOMPARE(prefs->boolean(QStringLiteral("pin_lock")), true);  // still changed in memory
        // The first save failed, so no file was created.
        QVERIFY(!QFile::exists(path));

        kit_test::await(prefs->setInteger(QStringLiteral("branch_id"), 3));
        // The next save writes the whole map, including the value whose own save failed.
        QCOMPARE(readPreferenceFile(path), QByteArray("{\"pin_lock\":true,\"branch_id\":3}"));
    }
};

MOXA_TEST(PreferencesFileTest);
#include "tst_preferences.moc"
