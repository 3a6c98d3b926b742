/*
 * Tests FileTillStore on a temporary folder: offline numbering kept in settings.json, settings
 * reads and merges, catalogue files, the outbox and how it recovers from damaged files, kept
 * carts, and the OutboxEntry helpers. Each test makes a fresh QTemporaryDir and store, runs the
 * store's coroutine tasks to the end with await or awaitError, and then checks the files on disk
 * directly with the two local file helpers. Tests that check kept-aside file names install a
 * FakeClock, so the time written into the name is fixed. The ordering tests start several tasks
 * before awaiting any of them, so they check how the store queues writes to one file.
 */
#include "app/pos/till_store.h"
#include "await.h"
#include "fake_clock.h"
#include "file_size_limit.h"
#include "kit/json/read.h"
#include "platform/atomic_file.h"
#include "pos_fixture.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>

using kit_test::await;
using pos_test::object;

// QtTest runs each private slot as one test; a slot ending in _data fills the table of rows, and
// the slot of the same name runs once for each row.
class TillStoreTest : public QObject {
    Q_OBJECT
private slots:
    void freshFolderNumbersFromOne();
    void numbersKeepOtherKeysAndGrow();
    void counterReadsAsAWholeNumber_data();
    void counterReadsAsAWholeNumber();
    void concurrentNumbersAreDistinct();
    void settingsChangesTakeTurnsAcrossPrograms_data();
    void settingsChangesTakeTurnsAcrossPrograms();
    void updateSettingsMerges();
    void settingsFiles_data();
    void settingsFiles();
    void settingsOfAnotherKindAreKeptAside_data();
    void settingsOfAnotherKindAreKeptAside();
    void catalogueFiles();
    void catalogueWritesKeepTheirOrder();
    void outboxAndSettingsWritesKeepTheirOrder();
    void outboxRoundTrip();
    void outboxEntryReading();
    void damagedOutboxes_data();
    void damagedOutboxes();
    void anUnreadableOutboxFailsTheRead();
    void unreadableOutboxIsKeptAside_data();
    void unreadableOutboxIsKeptAside();
    void outboxWritesKeepTheirOrder();
    void writeFailureReachesTheCaller();
    void referenceAndTotal();
    void deviceCodes();
    void keptCartsAreOneFileEach();
    void anOlderRunsCartIsOneOfThem();
};

namespace {

// Replaces the whole file with the given bytes and creates it if needed; a failed open is reported
// as a test failure from inside this helper.
void writeStoreFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Returns a visible marker when the file cannot be opened, so a missing file fails a comparison
// loudly instead of comparing as empty bytes.
QByteArray readStoreFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Offline numbers have the form OFF-code-counter. Capture 1 is the four-character device code,
// drawn from capitals and digits without I, O, 0 and 1. Capture 2 is the counter: at least four
// digits, zero-padded, as in 0001. The expression is built once and shared by every test.
const QRegularExpression& offlineNumberPattern() {
    static const QRegularExpression re(QStringLiteral("^OFF-([A-HJ-NP-Z2-9]{4})-(\\d{4,})$"));
    return re;
}

}  // namespace

// A store whose folder does not exist yet creates it, including the nested path, when it hands out
// its first number. That number is 0001, and settings.json then holds exactly two keys: the new
// device code and counter 1.
void TillStoreTest::freshFolderNumbersFromOne() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"support/till"_qs);
    FileTillStore store(folder);
    const QString number = await(store.nextOfflineNumber());
    const auto m = offlineNumberPattern().match(number);
    QVERIFY2(m.hasMatch(), qPrintable(number));
    QCOMPARE(m.captured(2), u"0001"_qs);
    QVERIFY(QDir(folder).exists());
    const auto settings = kit::json::parse(readStoreFile(folder + u"/settings.json"_qs)).as_object();
    QCOMPARE(kit::json::toQString(settings.at("device_code").as_string()), m.captured(1));
    QCOMPARE(settings.at("offline_counter").as_int64(), 1);
    QCOMPARE(settings.size(), size_t(2));
}

// Settings that are already there keep their keys and their order, and device_code and
// offline_counter are added after them. The byte-for-byte comparison at the end also checks key
// order and the compact output.
void TillStoreTest::numbersKeepOtherKeysAndGrow() {
    QTemporaryDir dir;
    writeStoreFile(dir.filePath(u"settings.json"_qs), R"({"printer":{"name":"POS-80","paper":80},"auto_print":true})");
    FileTillStore store(dir.path());
    const QString first = await(store.nextOfflineNumber());
    const QString code = offlineNumberPattern().match(first).captured(1);
    // The second call reuses the device code made by the first call and counts on to 0002.
    QCOMPARE(await(store.nextOfflineNumber()), QStringLiteral("OFF-%1-0002").arg(code));
    const QString expected = QStringLiteral(R"({"printer":{"name":"POS-80","paper":80},"auto_print":true,)"
                                            R"("device_code":"%1","offline_counter":2})")
                                 .arg(code);
    QCOMPARE(readStoreFile(dir.filePath(u"settings.json"_qs)), expected.toUtf8());
}

// Whole counters are read exactly, even above 2^53, where a double would round: 9007199254740993
// gives 9007199254740994, and 9000000000000000000 gives 9000000000000000001. Zero gives 0001.
// Fractions, whole-valued doubles such as 12.0, text, negatives, null, flags and 1e999 all block
// numbering. So does 9223372036854775807, because one more than it does not fit in a signed 64-bit
// integer.
void TillStoreTest::counterReadsAsAWholeNumber_data() {
    QTest::addColumn<QByteArray>("counter");
    QTest::addColumn<QString>("number");  // empty: offline numbers are blocked
    QTest::newRow("above 2^53") << QByteArray("9007199254740993") << u"OFF-ZZ99-9007199254740994"_qs;
    QTest::newRow("at 9e18") << QByteArray("9000000000000000000") << u"OFF-ZZ99-9000000000000000001"_qs;
    QTest::newRow("zero") << QByteArray("0") << u"OFF-ZZ99-0001"_qs;
    QTest::newRow("a fraction") << QByteArray("9999.7") << QString();
    QTest::newRow("a whole double") << QByteArray("12.0") << QString();
    QTest::newRow("text") << QByteArray("\"12\"") << QString();
    QTest::newRow("negative") << QByteArray("-3") << QString();
    QTest::newRow("null") << QByteArray("null") << QString();
    QTest::newRow("a flag") << QByteArray("true") << QString();
    QTest::newRow("beyond a double") << QByteArray("1e999") << QString();
    QTest::newRow("at the 64-bit end") << QByteArray("9223372036854775807") << QString();
    QTest::newRow("beyond 64 bits") << QByteArray("18446744073709551615") << QString();
}

void TillStoreTest::counterReadsAsAWholeNumber() {
    QFETCH(QByteArray, counter);
    QFETCH(QString, number);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"settings.json"_qs);
    // The counter bytes go into the JSON unparsed, so each row tests how the store reads that
    // exact literal.
    const QByteArray before = R"({"device_code":"ZZ99","offline_counter":)" + counter + '}';
    writeStoreFile(path, before);
    FileTillStore store(dir.path());
    if (!number.isEmpty()) {
        QCOMPARE(await(store.nextOfflineNumber()), number);
        return;
    }
    // awaitError runs the task and returns the exception it ended with.
    const auto error = kit_test::awaitError(store.nextOfflineNumber());
    QVERIFY(error);
    QCOMPARE(kit::errorText(error), till_store::kOfflineCounterUnreadable);
    // A blocked read must leave the counter as it was on disk; it must never reset the counter.
    QCOMPARE(readStoreFile(path), before);  // nothing numbered, nothing written
}

// Five requests, all started before any is awaited, must come back as 0001 to 0005 in the order
// they were made. right(4) keeps only the counter digits, which stay four wide up to 9999.
void TillStoreTest::concurrentNumbersAreDistinct() {
    QTemporaryDir dir;
    FileTillStore store(dir.path());
    std::vector<QCoro::Task<QString>> tasks;
    for (int i = 0; i < 5; ++i) tasks.push_back(store.nextOfflineNumber());
    QStringList numbers;
    for (auto& t : tasks) numbers << await(std::move(t)).right(4);
    QCOMPARE(numbers, (QStringList{u"0001"_qs, u"0002"_qs, u"0003"_qs, u"0004"_qs, u"0005"_qs}));
}

namespace {

// Wraps nextOfflineNumber in a Task<> so that it can go to whenDone the same way updateSettings
// does. The result is stored through the pointer, so the string must outlive the task.
QCoro::Task<> numberInto(TillStore* store, QString* number) { *number = co_await store->nextOfflineNumber(); }

}  // namespace

// Two programs on one folder (two stores here), one of them held inside its read of the settings:
// the other's change waits for it, however long it takes, so no number is handed out twice and no
// printer change is lost.
void TillStoreTest::settingsChangesTakeTurnsAcrossPrograms_data() {
    // With numberHeld true, the first store's number request is held in its read and the second
    // store sends the printer change; with false, the roles are swapped.
    QTest::addColumn<bool>("numberHeld");
    QTest::newRow("a printer change held in its read") << false;
    QTest::newRow("an offline number held in its read") << true;
}

void TillStoreTest::settingsChangesTakeTurnsAcrossPrograms() {
    QFETCH(bool, numberHeld);
    kit_test::FakeClock clock;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"settings.json"_qs);
    writeStoreFile(path, R"({"device_code":"ZZ99","offline_counter":1})");
    FileTillStore first(dir.path());
    FileTillStore second(dir.path());
    QSemaphore inRead, goOn;
    std::atomic<int> reads = 0;
    // The hook is shared by both stores and fires on every file read. Only the first read of
    // settings.json blocks: it signals inRead and then waits on goOn. The counter is atomic and
    // semaphores are used because the hook blocks off the test's thread while the test keeps
    // pumping events.
    till_store::setBeforeReadHook([&](const QString& read) {
        if (!read.endsWith(u"/settings.json"_qs) || reads++ != 0) return;
        inRead.release();
        goOn.acquire();
    });
    std::function<void(boost::json::object&)> printer = [](boost::json::object& s) { s["printer_paper"] = "58mm"; };
    QString number;
    const auto firstDone = kit_test::whenDone(numberHeld ? numberInto(&first, &number) : first.updateSettings(printer));
    // Pumps events until the first change has reached the hook and is held there.
    QVERIFY(kit_test::pumpUntil([&] { return inRead.tryAcquire(); }));
    // Counts the timers started so far, so that a retry timer armed by the second change can be
    // told apart from earlier ones.
    const auto before = clock.timersStarted();
    const auto secondDone = kit_test::whenDone(numberHeld ? second.updateSettings(printer) : numberInto(&second, &number));
    // It waits for its turn (a try again armed on the clock), or it went ahead.
    QVERIFY(kit_test::pumpUntil([&] { return *secondDone || clock.timersStarted() > before; }));
    // Gives the second change up to twenty poll intervals of tries at the lock. It must still be
    // waiting, because the held read keeps the lock for as long as it lasts.
    for (int i = 0; i < 20 && !*secondDone; ++i) clock.advance(till_store::kLockPollMs);
    QVERIFY(!*secondDone);
    goOn.release();
    // The held one needs no clock to finish; moving the clock before it has would spend the other's
    // tries at the speed of the loop, which a busy machine turns into "being changed by another copy".
    QVERIFY(kit_test::pumpUntil([&] { return *firstDone; }));
    QVERIFY(!*secondDone);
    // Only now does the clock move, one poll interval per pump, until the second change gets its
    // turn.
    QVERIFY(kit_test::pumpUntil([&] {
        clock.advance(till_store::kLockPollMs);
        return *secondDone;
    }));
    // Clears the hook before the follow-up calls so that their reads do not block; the hook
    // applies to every store.
    till_store::setBeforeReadHook({});
    // Only one number was handed out: 0002, after the stored 1. The file holds both changes,
    // whichever ran first. The next two numbers, 0003 from one store and 0004 from the other, show
    // that each store rereads the counter from the file instead of keeping its own copy.
    QCOMPARE(number, u"OFF-ZZ99-0002"_qs);
    const QByteArray settings = readStoreFile(path);
    QVERIFY2(settings.contains(R"("offline_counter":2)") && settings.contains(R"("printer_paper":"58mm")"), settings.constData());
    QCOMPARE(await(second.nextOfflineNumber()), u"OFF-ZZ99-0003"_qs);
    QCOMPARE(await(first.nextOfflineNumber()), u"OFF-ZZ99-0004"_qs);
}

// The number request and the update are both started before either is awaited. The update must
// merge into the settings the numbering wrote, so counter 1 stays beside the printer key.
void TillStoreTest::updateSettingsMerges() {
    QTemporaryDir dir;
    FileTillStore store(dir.path());
    auto number = store.nextOfflineNumber();
    std::function<void(boost::json::object&)> printer = [](boost::json::object& s) { s["printer"] = "POS-58"; };
    auto update = store.updateSettings(printer);
    await(std::move(number));
    await(std::move(update));
    const auto settings = await(store.readSettings());
    QCOMPARE(settings.at("offline_counter").as_int64(), 1);
    QCOMPARE(settings.at("printer").as_string(), "POS-58");
}

// Every settings file that is missing, not valid JSON, empty or not an object reads as an empty
// object. An object comes back as written, with 2.0 kept as a double and the keys kept in order.
void TillStoreTest::settingsFiles_data() {
    QTest::addColumn<QByteArray>("content");  // "<none>": no file
    QTest::addColumn<QByteArray>("read");     // "<error>": fails
    QTest::newRow("absent") << QByteArray("<none>") << QByteArray("{}");
    QTest::newRow("invalid JSON") << QByteArray("{\"a\":") << QByteArray("{}");
    QTest::newRow("empty file") << QByteArray("") << QByteArray("{}");
    QTest::newRow("a list") << QByteArray("[]") << QByteArray("{}");
    QTest::newRow("null") << QByteArray("null") << QByteArray("{}");
    QTest::newRow("object") << QByteArray(R"({"b":1,"a":2.0})") << QByteArray(R"({"b":1,"a":2.0})");
}

void TillStoreTest::settingsFiles() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, read);
    QTemporaryDir dir;
    if (content != "<none>") writeStoreFile(dir.filePath(u"settings.json"_qs), content);
    FileTillStore store(dir.path());
    if (read == "<error>") {
        auto error = kit_test::awaitError(store.readSettings());
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, std::rethrow_exception(error));
        return;
    }
    QCOMPARE(kit::json::write(await(store.readSettings())), read);
}

// Settings that are not an object read as none; the numbering goes on with a new device code,
// and the old file (which holds the old code and counter) is kept aside, never overwritten.
void TillStoreTest::settingsOfAnotherKindAreKeptAside_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("a list") << QByteArray(R"([{"device_code":"ZZ99","offline_counter":41}])");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("text") << QByteArray(R"("ZZ99")");
    QTest::newRow("broken JSON") << QByteArray(R"({"device_code":"ZZ99","offline_coun)");
}

void TillStoreTest::settingsOfAnotherKindAreKeptAside() {
    QFETCH(QByteArray, content);
    // The fake clock fixes the time used in the kept-aside name: the date, then hours, minutes and
    // seconds, then milliseconds.
    kit_test::FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 5, 7), Qt::LocalTime));
    QTemporaryDir dir;
    writeStoreFile(dir.filePath(u"settings.json"_qs), content);
    FileTillStore store(dir.path());
    const QString number = await(store.nextOfflineNumber());
    QVERIFY2(offlineNumberPattern().match(number).hasMatch() && number.endsWith(u"-0001"_qs), qPrintable(number));
    const auto settings = kit::json::parse(readStoreFile(dir.filePath(u"settings.json"_qs))).as_object();
    QCOMPARE(settings.at("offline_counter").as_int64(), 1);
    // The old bytes are kept aside unchanged under that name, while settings.json is rewritten
    // with a new code and counter 1.
    QCOMPARE(readStoreFile(dir.filePath(u"settings-unreadable-20260314-093005-007.json"_qs)), content);

    // The replaced file now reads as an object, so a later update makes no second kept-aside copy
    // and the numbering goes on to 0002.
    await(store.updateSettings([](boost::json::object& s) { s["auto_print"] = true; }));
    QCOMPARE(QDir(dir.path()).entryList({u"settings-unreadable-*"_qs}).size(), 1);
    QCOMPARE(await(store.nextOfflineNumber()).right(4), u"0002"_qs);
}

// readCatalog gives an empty result for a branch with no file and for a file that is not JSON. A
// JSON file that is not an object fails with RecordError. A written catalogue is stored as its
// compact JSON form.
void TillStoreTest::catalogueFiles() {
    QTemporaryDir dir;
    FileTillStore store(dir.path());
    QVERIFY(!await(store.readCatalog(4)));
    const auto answer = pos_test::catalogJson();
    await(store.writeCatalog(4, answer));
    QCOMPARE(readStoreFile(dir.filePath(u"catalog-4.json"_qs)), kit::json::write(answer));
    QCOMPARE(kit::json::write(await(store.readCatalog(4))->root()), kit::json::write(answer));
    QVERIFY(!await(store.readCatalog(5)));

    writeStoreFile(dir.filePath(u"catalog-6.json"_qs), "<html>");
    QVERIFY(!await(store.readCatalog(6)));
    writeStoreFile(dir.filePath(u"catalog-7.json"_qs), "[1]");
    auto error = kit_test::awaitError(store.readCatalog(7));
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, std::rethrow_exception(error));
}

// Two writes to one branch are started back to back; the later, smaller one must be in the file at
// the end, even though the first one has more to encode.
void TillStoreTest::catalogueWritesKeepTheirOrder() {
    QTemporaryDir dir;
    FileTillStore store(dir.path());
    auto big = pos_test::catalogJson();
    auto small = object(R"({"branch":{"id":4}})");
    std::vector<QCoro::Task<>> writes;
    writes.push_back(store.writeCatalog(4, big));
    writes.push_back(store.writeCatalog(4, small));
    for (auto& w : writes) await(std::move(w));
    QCOMPARE(readStoreFile(dir.filePath(u"catalog-4.json"_qs)), kit::json::write(small));
}

// Encoded in a worker, a long list takes longer than a short one: the later write still wins.
void TillStoreTest::outboxAndSettingsWritesKeepTheirOrder() {
    QTemporaryDir dir;
    FileTillStore store(dir.path());
    std::vector<QCoro::Task<>> writes;
    // Version 39 holds 40 entries and version 40 holds one, just as 20000 settings keys face one.
    // In both files the later write must be what remains.
    writes.push_back(store.writeOutbox(pos_test::outboxVersion(39)));  // 40 entries
    writes.push_back(store.writeOutbox(pos_test::outboxVersion(40)));  // 1
    boost::json::object many;
    for (int i = 0; i < 20000; ++i) many[std::to_string(i)] = i;
    writes.push_back(store.writeSettings(many));
    writes.push_back(store.writeSettings(object(R"({"printer_paper":"58mm"})")));
    for (auto& w : writes) await(std::move(w));
    QCOMPARE(readStoreFile(dir.filePath(u"outbox.json"_qs)), pos_test::outboxBytes(40));
    QCOMPARE(readStoreFile(dir.filePath(u"settings.json"_qs)), QByteArray(R"({"printer_paper":"58mm"})"));
}

// Checks that each field survives a write and a read. The expected bytes fix toJson's key order:
// uuid, payload, queued_at, error, attempts, with milliseconds in the time. Writing an empty
// vector leaves "[]" in the file.
void TillStoreTest::outboxRoundTrip() {
    QTemporaryDir dir;
    FileTillStore store(dir.path());
    QVERIFY(await(store.readOutbox()).empty());
    auto entries = pos_test::outboxVersion(3);
    entries[1].error = u"Stock changed."_qs;
    await(store.writeOutbox(entries));
    const auto back = await(store.readOutbox());
    QCOMPARE(back.size(), entries.size());
    for (size_t i = 0; i < back.size(); ++i) {
        QCOMPARE(back[i].uuid, entries[i].uuid);
        QCOMPARE(kit::json::write(back[i].payload), kit::json::write(entries[i].payload));
        QCOMPARE(back[i].queuedAt, entries[i].queuedAt);
        QCOMPARE(back[i].error, entries[i].error);
        QCOMPARE(back[i].attempts, entries[i].attempts);
    }
    const QByteArray expected = QByteArray(R"({"uuid":"sale-3-1","payload":{"uuid":"sale-3-1","version":3,"notes":")") +
                                QByteArray(200, 'b') +
                                R"("},"queued_at":"2026-03-14T09:30:00.001","error":"Stock changed.","attempts":1})";
    QCOMPARE(kit::json::write(entries[1].toJson()), expected);
    await(store.writeOutbox(std::vector<OutboxEntry>{}));
    QCOMPARE(readStoreFile(dir.filePath(u"outbox.json"_qs)), QByteArray("[]"));
}

void TillStoreTest::outboxEntryReading() {
    kit_test::FakeClock clock;
    QTemporaryDir dir;
    writeStoreFile(dir.filePath(u"outbox.json"_qs), R"([
        {"uuid": "a", "payload": {}},
        7, null, "x",
        {"uuid": "b", "payload": {"x": 1}, "queued_at": "2026-01-02T03:04:05.678", "error": null, "attempts": 2.7},
        {"uuid": "c", "payload": {}, "queued_at": "yesterday", "error": "Refused.", "attempts": "3"},
        {"uuid": "d", "payload": {}, "queued_at": "2026-01-02T03:04:05.678912"},
        {"uuid": "e", "payload": {}, "queued_at": "2026-01-02T03:04:05Z", "attempts": -1}
    ])");
    FileTillStore store(dir.path());
    const auto entries = await(store.readOutbox());
    // Items that are not objects (7, null and "x") are dropped, which leaves five entries. A
    // missing or unparseable queued_at falls back to the clock's now. Attempts of 2.7 reads as 2,
    // and -1 or a missing value reads as 0. Microseconds are cut to milliseconds, and a trailing Z
    // is read as UTC and turned into local time. A null error is no error and refused() is false;
    // a text error makes refused() true.
    QCOMPARE(entries.size(), size_t(5));
    QCOMPARE(entries[0].queuedAt, clock.now());
    QCOMPARE(entries[0].attempts, 0);
    QVERIFY(!entries[0].error);
    QCOMPARE(entries[1].queuedAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::LocalTime));
    QCOMPARE(entries[1].attempts, 2);
    QVERIFY(!entries[1].refused());
    QCOMPARE(entries[2].queuedAt, clock.now());
    QCOMPARE(entries[2].error, std::optional(u"Refused."_qs));
    QVERIFY(entries[2].refused());
    QCOMPARE(entries[3].queuedAt.time(), QTime(3, 4, 5, 678));
    QCOMPARE(entries[4].queuedAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC).toLocalTime());
    QCOMPARE(entries[4].attempts, 0);
}

// A damaged outbox gives every entry that reads; its bytes are kept aside, once, and named by
// every read until the file is taken away.
void TillStoreTest::damagedOutboxes_data() {
    // Each row gives the file content, the uuids a read must return, and whether a kept-aside copy
    // must appear. A sound list that holds a stray 7 is not damaged, and blank content is an empty
    // outbox. From a damaged file, every valid entry before and after the damage is returned, even
    // when the file is cut inside a string that holds commas and quotes.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<bool>("damaged");
    const QByteArray a = R"({"uuid":"a","payload":{"n":1}})", b = R"({"uuid":"b","payload":{"n":[1,"]"]}})";
    QTest::newRow("sound") << "[" + a + ",7," + b + "]" << QStringList{u"a"_qs, u"b"_qs} << false;
    QTest::newRow("only blanks") << QByteArray(" \n") << QStringList{} << false;
    QTest::newRow("not a list") << a << QStringList{} << true;
    QTest::newRow("entry without uuid") << "[" + a + R"(,{"payload":{}},)" + b + "]" << QStringList{u"a"_qs, u"b"_qs} << true;
    QTest::newRow("uuid as number") << "[" + a + R"(,{"uuid":5,"payload":{}}])" << QStringList{u"a"_qs} << true;
    QTest::newRow("payload as list") << R"([{"uuid":"x","payload":[]},)" + b + "]" << QStringList{u"b"_qs} << true;
    QTest::newRow("cut inside an entry") << "[" + a + "," + b + R"(,{"uuid":"c","payload":{"note":"a, \"b)" << QStringList{u"a"_qs, u"b"_qs} << true;
    QTest::newRow("cut after an entry") << "[" + a + "," << QStringList{u"a"_qs} << true;
    QTest::newRow("broken in the middle") << "[" + a + R"(,{"uuid":"x",payload},)" + b + "]" << QStringList{u"a"_qs, u"b"_qs} << true;
    QTest::newRow("text after the list") << "[" + a + "]xx" << QStringList{u"a"_qs} << true;
    QTest::newRow("no JSON at all") << QByteArray("<html>") << QStringList{} << true;
    // The list, the entry and its payload take three of the levels a file may nest; what is kept
    // must fit when the outbox is written back.
    const auto nested = [](const char* uuid, int lists) {
        // Builds an entry whose payload value is that many nested empty lists: for example, lists
        // 2 gives "n":[[]].
        return R"({"uuid":")" + QByteArray(uuid) + R"(","payload":{"n":)" + QByteArray(lists, '[') + QByteArray(lists, ']') + "}}";
    };
    // An entry that nests room lists deep is kept. One that nests room+1 lists is dropped, whether
    // the file is cut or whole, and the entries beside it still read.
    const int room = kit::json::kMaxDepth - 3;
    QTest::newRow("cut, an entry as deep as the file holds") << "[" + nested("d", room) + "," + b + R"(,{"uuid":"c")"
                                                             << QStringList{u"d"_qs, u"b"_qs} << true;
    QTest::newRow("cut, an entry deeper than the file holds") << "[" + a + "," + nested("d", room + 1) + "," + b + R"(,{"uuid":"c")"
                                                              << QStringList{u"a"_qs, u"b"_qs} << true;
    QTest::newRow("whole, an entry deeper than the file holds") << "[" + a + "," + nested("d", room + 1) + "]"
                                                                << QStringList{u"a"_qs} << true;
}

void TillStoreTest::damagedOutboxes() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, read);
    QFETCH(bool, damaged);
    kit_test::FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 5, 7), Qt::LocalTime));
    QTemporaryDir dir;
    writeStoreFile(dir.filePath(u"outbox.json"_qs), content);
    FileTillStore store(dir.path());
    const auto uuids = [](const std::vector<OutboxEntry>& entries) {
        QStringList out;
        for (const OutboxEntry& e : entries) out << e.uuid;
        return out;
    };
    // The result names the kept-aside copy that was made, and that copy holds the file's bytes
    // unchanged.
    const OutboxFile file = await(store.readOutboxFile());
    QCOMPARE(uuids(file.entries), read);
    const QString aside = dir.filePath(u"outbox-unreadable-20260314-093005-007.json"_qs);
    QCOMPARE(file.unreadable, damaged ? QStringList{aside} : QStringList{});
    if (damaged) QCOMPARE(readStoreFile(aside), content);

    // Read again, and written with what was read and one sale more: the bytes are kept once.
    clock.advance(1000);
    FileTillStore again(dir.path());
    std::vector<OutboxEntry> entries = await(again.readOutboxFile()).entries;
    entries.push_back(pos_test::outboxVersion(0).front());
    await(again.writeOutbox(entries));
    QCOMPARE(uuids(await(again.readOutbox())), read + QStringList{u"sale-0-0"_qs});
    QCOMPARE(QDir(dir.path()).entryList({u"outbox-unreadable-*"_qs}), damaged ? QStringList{QFileInfo(aside).fileName()} : QStringList{});
    QCOMPARE(await(again.readOutboxFile()).unreadable, file.unreadable);
}

// A file that is there but cannot be read is no empty outbox: the read fails, and a write after it
// keeps the file as it was.
void TillStoreTest::anUnreadableOutboxFailsTheRead() {
    // With a folder in place of outbox.json, the read fails with FileUnreadable, and its text
    // names the path with native separators. A write after it also fails, and it leaves the folder
    // and makes no kept-aside copy.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"outbox.json"_qs);
    QVERIFY(QDir().mkdir(path));  // reading a folder fails
    FileTillStore store(dir.path());
    auto error = kit_test::awaitError(store.readOutbox());
    QVERIFY(error);
    QVERIFY_THROWS_EXCEPTION(till_store::FileUnreadable, std::rethrow_exception(error));
    QVERIFY(kit::errorText(error).startsWith(u"The till could not read "_qs + QDir::toNativeSeparators(path)));
    error = kit_test::awaitError(store.writeOutbox(pos_test::outboxVersion(1)));
    QVERIFY(error);
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(QDir(dir.path()).entryList({u"outbox-unreadable-*"_qs}), QStringList{});
}

// readFirst says whether a read comes before the write. Either way, the write must keep the old
// content aside before it replaces the file. An entry without a payload makes the file unreadable.
void TillStoreTest::unreadableOutboxIsKeptAside_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("readFirst");
    QTest::newRow("invalid JSON, read first") << QByteArray(R"([{"uuid":"lost-sale","payload":{)") << true;
    QTest::newRow("invalid JSON, written at once") << QByteArray(R"([{"uuid":"lost-sale")") << false;
    QTest::newRow("not a list") << QByteArray(R"({"uuid":"lost-sale"})") << true;
    QTest::newRow("entry without payload") << QByteArray(R"([{"uuid":"lost-sale"}])") << true;
    QTest::newRow("entry without payload, written at once") << QByteArray(R"([{"uuid":"lost-sale"}])") << false;
}

void TillStoreTest::unreadableOutboxIsKeptAside() {
    QFETCH(QByteArray, content);
    QFETCH(bool, readFirst);
    kit_test::FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 5, 7), Qt::LocalTime));
    QTemporaryDir dir;
    writeStoreFile(dir.filePath(u"outbox.json"_qs), content);
    FileTillStore store(dir.path());
    if (readFirst) await(store.readOutbox());
    await(store.writeOutbox(pos_test::outboxVersion(0)));
    QCOMPARE(readStoreFile(dir.filePath(u"outbox.json"_qs)), pos_test::outboxBytes(0));
    QCOMPARE(readStoreFile(dir.filePath(u"outbox-unreadable-20260314-093005-007.json"_qs)), content);

    // Once replaced, later writes leave nothing more aside.
    await(store.writeOutbox(pos_test::outboxVersion(1)));
    QCOMPARE(QDir(dir.path()).entryList({u"outbox-unreadable-*"_qs}).size(), 1);

    // A second unreadable file in the same millisecond gets a name of its own.
    writeStoreFile(dir.filePath(u"outbox.json"_qs), "garbage");
    FileTillStore again(dir.path());
    await(again.writeOutbox(pos_test::outboxVersion(2)));
    // The "-2" suffix tells this copy apart from the one already made at the same clock time.
    QCOMPARE(readStoreFile(dir.filePath(u"outbox-unreadable-20260314-093005-007-2.json"_qs)), QByteArray("garbage"));
}

// Ten writes are queued over a damaged file. The last one, version 9, is what remains, and the
// damaged bytes are kept aside only once.
void TillStoreTest::outboxWritesKeepTheirOrder() {
    QTemporaryDir dir;
    writeStoreFile(dir.filePath(u"outbox.json"_qs), "garbage");
    FileTillStore store(dir.path());
    std::vector<QCoro::Task<>> writes;
    for (int n = 0; n < 10; ++n) writes.push_back(store.writeOutbox(pos_test::outboxVersion(n)));
    for (auto& w : writes) await(std::move(w));
    QCOMPARE(readStoreFile(dir.filePath(u"outbox.json"_qs)), pos_test::outboxBytes(9));
    QCOMPARE(QDir(dir.path()).entryList({u"outbox-unreadable-*"_qs}).size(), 1);
}

// The size limit applies only inside its scope. The write that goes over it reaches the caller as
// FileWriteError, and outbox.json still holds version 1.
void TillStoreTest::writeFailureReachesTheCaller() {
    QTemporaryDir dir;
    FileTillStore store(dir.path());
    await(store.writeOutbox(pos_test::outboxVersion(1)));
    std::exception_ptr error;
    {
        kit_test::FileSizeLimit full(pos_test::outboxBytes(1).size() + 100);  // the disk is full
        error = kit_test::awaitError(store.writeOutbox(pos_test::outboxVersion(2)));
    }
    QVERIFY_THROWS_EXCEPTION(platform::FileWriteError, std::rethrow_exception(error));
    QCOMPARE(readStoreFile(dir.filePath(u"outbox.json"_qs)), pos_test::outboxBytes(1));
}

// reference() uses client_reference when it is text, and otherwise the first eight characters of
// the uuid. total() adds up the payment amounts, reading the text "20" as a number and skipping
// the payment with no amount, and then adds store_credit: 100.5 + 20 + 0.1 = 120.6. A payload with
// no payments totals 0.0.
void TillStoreTest::referenceAndTotal() {
    OutboxEntry online;
    online.uuid = u"0123456789abcdef"_qs;
    online.payload = object(R"({"client_reference":null,"payments":[{"amount":100.5},{"method":"card"},{"amount":"20"}],
                                "store_credit":0.1})");
    QCOMPARE(online.reference(), u"01234567"_qs);
    QCOMPARE(online.total(), 120.6);
    OutboxEntry offline;
    offline.uuid = online.uuid;
    offline.payload = object(R"({"client_reference":"OFF-AB2C-0001"})");
    QCOMPARE(offline.reference(), u"OFF-AB2C-0001"_qs);
    QCOMPARE(offline.total(), 0.0);
}

// Each of 200 generated codes must be four characters from the allowed alphabet. With 1048576
// possible codes, the expected number of repeated pairs among 200 is about 19900 / 1048576,
// roughly 0.02, so allowing up to ten repeats leaves a wide margin.
void TillStoreTest::deviceCodes() {
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString code = TillStore::_deviceCode();
        QCOMPARE(code.size(), 4);
        for (QChar c : code) QVERIFY(QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789").contains(c));
        seen.insert(code);
    }
    QVERIFY(seen.size() > 190);  // 32^4 codes: repeats among 200 are rare
}

// Each kept cart is a file of its own, named by its UUID (a UUID that is no plain name is hashed),
// numbered after every cart kept before, also those removed since; a file that does not read is
// listed and left where it is.
void TillStoreTest::keptCartsAreOneFileEach() {
    QTemporaryDir dir;
    FileTillStore store(dir.path());
    KeptCart first;
    first.uuid = u"1b7e0c2a-aaaa"_qs;
    first.cart = object(R"({"lines": []})");
    first.owner = KeptOwner{kept_owner::normalServer(u"https://shop.example"_qs), 3, 2, 7};
    first.run = u"0123456789abcdef"_qs;
    KeptCart odd = first;
    // "../held 2" holds a slash, dots and a space, so it is stored as "cart-x" followed by 32 hex
    // digits. Resetting run checks that a cart without a run is written and read back as without
    // one.
    odd.uuid = u"../held 2"_qs;
    odd.run.reset();
    await(store.writeKeptCart(first));
    await(store.writeKeptCart(odd));
    const QStringList files = QDir(dir.path()).entryList({u"cart-*.json"_qs}, QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    QVERIFY(files.contains(u"cart-1b7e0c2a-aaaa.json"_qs));
    // Names are sorted, so the hashed one can be first or last; this picks whichever is not the
    // plain name.
    const QString hashed = files.front() == u"cart-1b7e0c2a-aaaa.json"_qs ? files.back() : files.front();
    QVERIFY2(QRegularExpression(u"^cart-x[0-9a-f]{32}\\.json$"_qs).match(hashed).hasMatch(), qPrintable(hashed));

    writeStoreFile(dir.filePath(u"cart-broken.json"_qs), "{\"uuid\": ");
    // The broken file is listed by its full path and left in place. The two good carts come back
    // in no fixed order, so they are sorted by sequence, which follows write order: 1, then 2.
    KeptCarts kept = await(store.readKeptCarts());
    QCOMPARE(kept.unreadable, QStringList{dir.filePath(u"cart-broken.json"_qs)});
    QCOMPARE(kept.carts.size(), size_t(2));
    std::sort(kept.carts.begin(), kept.carts.end(), [](const KeptCart& a, const KeptCart& b) { return a.sequence < b.sequence; });
    QCOMPARE(kept.carts[0].uuid, first.uuid);
    QCOMPARE(kept.carts[0].owner, first.owner);
    QCOMPARE(kept.carts[0].run, first.run);
    QCOMPARE(kept.carts[0].sequence, qint64(1));
    QCOMPARE(kept.carts[1].uuid, odd.uuid);
    QCOMPARE(kept.carts[1].run, std::optional<QString>());
    QCOMPARE(kept.carts[1].sequence, qint64(2));

    // Removing a uuid that was never kept is not an error. Removing the odd cart deletes its
    // hashed file.
    await(store.removeKeptCart(odd.uuid));
    await(store.removeKeptCart(u"never-kept"_qs));
    QVERIFY(!QFile::exists(dir.filePath(hashed)));
    await(store.writeKeptCart(odd));  // after the newest, though that one has gone
    kept = await(store.readKeptCarts());
    QCOMPARE(kept.carts.size(), size_t(2));
    // The rewritten cart gets 3, not 2, because numbering goes on past the highest number ever
    // given; the first cart keeps 1.
    for (const KeptCart& cart : kept.carts) QCOMPARE(cart.sequence, cart.uuid == odd.uuid ? qint64(3) : qint64(1));
}

// "cart.json", the one kept cart of older runs, is read as the oldest kept cart, for any user of its
// branch, and goes when its sale's cart is removed.
void TillStoreTest::anOlderRunsCartIsOneOfThem() {
    QTemporaryDir dir;
    FileTillStore store(dir.path());
    // The older single-cart file gives an owner made from server, business_id and branch_id with
    // no fourth value. Its sequence is 0, so it sorts before every numbered cart, and it has no
    // run.
    writeStoreFile(dir.filePath(u"cart.json"_qs),
                   R"({"uuid": "old-1", "cart": {"lines": []}, "server": "https://shop.example/", "business_id": 3, "branch_id": 2})");
    KeptCarts kept = await(store.readKeptCarts());
    QCOMPARE(kept.carts.size(), size_t(1));
    const KeptCart& old = kept.carts.front();
    QCOMPARE(old.uuid, u"old-1"_qs);
    QCOMPARE(old.owner, (KeptOwner{kept_owner::normalServer(u"https://shop.example/"_qs), 3, 2, std::nullopt}));
    QCOMPARE(old.sequence, qint64(0));
    QVERIFY(!old.run);

    // Removing some other uuid leaves cart.json in place. Removing its own uuid deletes it, after
    // which no carts are left.
    await(store.removeKeptCart(u"other"_qs));
    QVERIFY(QFile::exists(dir.filePath(u"cart.json"_qs)));
    await(store.removeKeptCart(u"old-1"_qs));
    QVERIFY(!QFile::exists(dir.filePath(u"cart.json"_qs)));
    QVERIFY(await(store.readKeptCarts()).carts.empty());
}

MOXA_TEST(TillStoreTest);
#include "tst_till_store.moc"
