// Counts kept on this computer until the service has them: written within a second of a change,
// never left stale by a save that overtook the keeping, shared line by line by two programs on one
// till folder, and given way to a count the service got since. Real files, the fake service over
// real HTTP, the fake clock.
#ifndef Q_MOC_RUN  // moc 6.4 cannot read <coroutine>, which these bring
#include "app/inventory/count_saves.h"
#include "app/inventory/pending_counts.h"
#endif
#include "app_fixture.h"
#include "await.h"
#include "kit/json/json.h"
#include "platform/atomic_file.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <condition_variable>
#include <mutex>

class KeptCountsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void keptWithinASecond();
    void keptFileRaces_data();
    void keptFileRaces();
    void aPageLeftAfterAnotherOpenedStillSends();
    void twoPrograms_data();
    void twoPrograms();
    void newerOnTheService_data();
    void newerOnTheService();
    void keptAtOnceIsTheNewest_data();
    void keptAtOnceIsTheNewest();
};

namespace {

using kit_test::Answer;

const QString kTake = QStringLiteral("inventory/stock-takes/5");
const QString kCounts = QStringLiteral("inventory/stock-takes/5/counts");

// Cola (11) and Rice (12, counted 4 on the service) by quantity, Phone (13) by serial.
boost::json::object takeJson(std::optional<double> colaOnService = std::nullopt, boost::json::array phoneSerials = {}) {
    boost::json::object cola{{"id", 11}, {"name", "Cola 50cl"}, {"barcode", "6001"}, {"unit", "pcs"}, {"expected", 10}};
    if (colaOnService) cola["counted"] = *colaOnService;
    boost::json::object phone{{"id", 13}, {"name", "Phone X"}, {"track_serials", true}, {"expected", 2},
                              {"expected_serials", boost::json::array{"SN-A", "SN-B"}}, {"counted_serials", std::move(phoneSerials)}};
    boost::json::array lines{std::move(cola),
                             {{"id", 12}, {"name", "Rice 5kg"}, {"unit", "bag"}, {"expected", 4}, {"counted", 4}},
                             std::move(phone)};
    return {{"stock_take", {{"id", 5}, {"reference", "ST-0005"}, {"status", "counting"}, {"lines", std::move(lines)}}}};
}

// Holds the rename of the kept file (in its worker) until released.
class RenameGate {
public:
    explicit RenameGate(QString path) : path_(std::move(path)) {
        platform::setBeforeRenameHook([this](const QString& p) {
            if (p != path_) return;
            std::unique_lock lock(mutex_);
            ++arrived_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
        });
    }
    ~RenameGate() {
        release();
        platform::setBeforeRenameHook({});
    }
    void release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Runs the event loop until a write of the file waits at its rename.
    bool waitForWrite() {
        return kit_test::pumpUntil([this] {
            std::lock_guard lock(mutex_);
            return arrived_ > 0;
        });
    }

private:
    QString path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool open_ = false;
};

struct KeptFixture {
    kit_test::AppFixture app;
    QTemporaryDir till;
    std::shared_ptr<PendingCounts> store = std::make_shared<PendingCounts>(till.path());

    // Opens the stock take as a counting page does; the service answers it with take.
    std::shared_ptr<CountSaves> open(std::shared_ptr<PendingCounts> on = nullptr, CountSaves::Opened* opened = nullptr) {
        auto saves = CountSaves::make(app.api, on ? on : store, 5);
        saves->setCounter(QStringLiteral("Ada"));
        const CountSaves::Opened answer = kit_test::await(saves->open());
        if (opened) *opened = answer;
        return saves;
    }
    // Counts the line by hand, as the page does.
    static void count(CountSaves& saves, qint64 id, double value) {
        const auto& lines = saves.count()->take().lines;
        const auto line = std::find_if(lines.begin(), lines.end(), [id](const StockTakeLine& l) { return l.id == id; });
        saves.count()->setCount(*line, value);
        saves.noteChanged(id);
    }
    QString path() const { return store->pathOf(app.api->serverUrl(), 5); }
    QByteArray file() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The kept counts as "id=count" in the file's order, by the file's own reader.
    QStringList kept() {
        const auto found = kit_test::await(store->read(app.api->serverUrl(), 5));
        QStringList out;
        if (found)
            for (const auto& line : found->lines) out << QString::number(line.id) + u'=' + QString::fromUtf8(kit::json::write(line.count));
        return out;
    }
    void settle(CountSaves& saves) {
        kit_test::await(saves.settled());
        QThreadPool::globalInstance()->waitForDone();
    }
};

}  // namespace

void KeptCountsTest::cleanup() { platform::setBeforeRenameHook({}); }

// A count is on disk within a second of its change, before any save, with when and by whom it was
// counted and what the service had of the line then; the save that takes it removes it again.
void KeptCountsTest::keptWithinASecond() {
    KeptFixture f;
    f.app.service.on("GET", kTake, Answer::json(200, takeJson()));
    auto hold = kit_test::Hold::make();
    f.app.service.on("PUT", kCounts, Answer::json(200, boost::json::object{}).heldBy(hold));
    auto saves = f.open();
    f.app.clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(14, 5), Qt::UTC));
    KeptFixture::count(*saves, 11, 7);
    f.app.clock.advance(CountSaves::kKeepWithinMs - 1);
    kit_test::settle();
    QVERIFY(f.file().isEmpty());
    f.app.clock.advance(1);
    QVERIFY(kit_test::pumpUntil([&] { return !f.file().isEmpty(); }));
    f.settle(*saves);
    const auto json = kit::json::parse(f.file()).as_object();
    QCOMPARE(kit::json::write(json.at("counts")), QByteArray("{\"11\":{\"counted\":7.0}}"));
    QCOMPARE(kit::json::write(json.at("lines").at("11")),
             QByteArray("{\"counted_at\":\"2026-03-10T14:05:00.000Z\",\"counted_by\":\"Ada\",\"service_had\":{\"counted\":null}}"));
    QCOMPARE(json.at("reference"), "ST-0005");
    QCOMPARE(f.app.service.count("PUT", kCounts), 0);

    auto saving = saves->save();
    QVERIFY(hold->waitForRequest());
    hold->release();
    QVERIFY(kit_test::await(std::move(saving)).saved);
    f.settle(*saves);
    QVERIFY(!QFile::exists(f.path()));
}

// A save that succeeds while an older failed save's kept write is still on its way leaves no file
// behind, and neither does a page left during a failing save and opened again before it ended.
void KeptCountsTest::keptFileRaces_data() {
    QTest::addColumn<QString>("race");
    QTest::newRow("a save succeeds while the failed one's kept write waits") << QStringLiteral("overtaken");
    QTest::newRow("opened again while the left page's save fails") << QStringLiteral("reopened");
    QTest::newRow("opened again while the left page's kept write waits") << QStringLiteral("reopened, writing");
}

void KeptCountsTest::keptFileRaces() {
    QFETCH(QString, race);
    KeptFixture f;
    f.app.service.on("GET", kTake, Answer::json(200, takeJson()));
    auto refusal = kit_test::Hold::make();
    f.app.service.on("PUT", kCounts, Answer::json(503, {{"message", "Down for a moment."}}).heldBy(refusal));
    f.app.service.on("PUT", kCounts, Answer::json(200, boost::json::object{}));
    auto first = f.open();
    KeptFixture::count(*first, 11, 7);
    auto failing = first->save();
    QVERIFY(refusal->waitForRequest());

    if (race == u"overtaken") {
        RenameGate gate(f.path());
        refusal->release();
        QVERIFY(!kit_test::await(std::move(failing)).saved);
        QVERIFY(gate.waitForWrite());  // the failed save's kept write waits at its rename
        const CountSaves::Outcome again = kit_test::await(first->save());
        QVERIFY(again.saved);
        gate.release();
        f.settle(*first);
        QVERIFY2(!QFile::exists(f.path()), f.file().constData());
        QCOMPARE(f.app.service.requests("PUT", kCounts).value(1).body, QByteArray("{\"counts\":{\"11\":{\"counted\":7.0}}}"));
        return;
    }

    // The page is left while its save is on its way, and the stock take is opened again.
    first->leave();
    std::optional<RenameGate> gate;
    if (race == u"reopened, writing") gate.emplace(f.path());
    auto second = CountSaves::make(f.app.api, f.store, 5);
    bool done = false;
    CountSaves::Opened opened;
    auto opening = [](QCoro::Task<CountSaves::Opened> task, bool* done, CountSaves::Opened* out) -> QCoro::Task<> {
        *out = co_await std::move(task);
        *done = true;
    }(second->open(), &done, &opened);
    kit_test::settle();
    QCOMPARE(f.app.api->underWay(), 1);  // the held save only: the opening waits for it to end
    refusal->release();
    QVERIFY(!kit_test::await(std::move(failing)).saved);
    if (gate) {
        // It reads what is kept only once the left page's keeping has landed.
        QVERIFY(gate->waitForWrite());
        kit_test::settle();
        QVERIFY(!done);
        gate->release();
    }
    kit_test::await(std::move(opening));
    QVERIFY(done);
    QVERIFY(!opened.failure);
    QVERIFY(opened.restored);
    QCOMPARE(opened.restored->applied, 1);
    // What the left page held is the new opening's now: it is sent once, by the new one.
    QVERIFY(!first->waiting());
    QVERIFY(second->waiting());
    QVERIFY(kit_test::await(second->save()).saved);
    f.settle(*second);
    f.settle(*first);
    QVERIFY2(!QFile::exists(f.path()), f.file().constData());
    QCOMPARE(f.app.service.count("PUT", kCounts), 2);
    QCOMPARE(f.app.service.requests("PUT", kCounts).value(1).body, QByteArray("{\"counts\":{\"11\":{\"counted\":7.0}}}"));
}

// Two pages of one stock take open at once (a notification's link over the list's): the one left
// last still sends what it counted, since no opening came after it was left.
void KeptCountsTest::aPageLeftAfterAnotherOpenedStillSends() {
    KeptFixture f;
    f.app.service.on("GET", kTake, Answer::json(200, takeJson()));
    f.app.service.on("PUT", kCounts, Answer::json(200, boost::json::object{}));
    auto first = f.open();
    auto second = f.open();
    KeptFixture::count(*first, 11, 7);
    first->leave();
    QVERIFY(first->waiting());
    QVERIFY(kit_test::await(first->save()).saved);
    QCOMPARE(f.app.service.last().body, QByteArray("{\"counts\":{\"11\":{\"counted\":7.0}}}"));
    f.settle(*first);
}

// Two programs count one stock take on one till folder (two stores, each with its own lock of the
// file): the kept file holds what each has not sent, line by line, and of two counts of one line
// the later one.
void KeptCountsTest::twoPrograms_data() {
    QTest::addColumn<QList<qint64>>("firstCounts");   // lines the first program counts (to 7)
    QTest::addColumn<QList<qint64>>("secondCounts");  // lines the second counts later (to 8)
    QTest::addColumn<bool>("firstSends");             // the first then sends its counts
    QTest::addColumn<bool>("firstKeepsAgain");        // the first keeps its (older) counts once more
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("other lines: both stay") << QList<qint64>{11} << QList<qint64>{12} << false << false
                                            << QStringList{QStringLiteral("11={\"counted\":7.0}"), QStringLiteral("12={\"counted\":8.0}")};
    QTest::newRow("one line: the later count stays") << QList<qint64>{11} << QList<qint64>{11} << false << true
                                                     << QStringList{QStringLiteral("11={\"counted\":8.0}")};
    QTest::newRow("one sends: only its lines go") << QList<qint64>{11} << QList<qint64>{12} << true << false
                                                  << QStringList{QStringLiteral("12={\"counted\":8.0}")};
    QTest::newRow("one sends an older count: the later one stays") << QList<qint64>{11} << QList<qint64>{11} << true << false
                                                                   << QStringList{QStringLiteral("11={\"counted\":8.0}")};
}

void KeptCountsTest::twoPrograms() {
    QFETCH(QList<qint64>, firstCounts);
    QFETCH(QList<qint64>, secondCounts);
    QFETCH(bool, firstSends);
    QFETCH(bool, firstKeepsAgain);
    QFETCH(QStringList, kept);
    KeptFixture f;
    f.app.service.on("GET", kTake, Answer::json(200, takeJson()));
    f.app.service.on("PUT", kCounts, Answer::json(503, {{"message", "Down for a moment."}}));
    auto otherStore = std::make_shared<PendingCounts>(f.till.path());
    auto first = f.open();
    auto second = f.open(otherStore);
    for (qint64 id : firstCounts) KeptFixture::count(*first, id, 7);
    f.app.clock.advance(CountSaves::kKeepWithinMs);
    f.settle(*first);
    for (qint64 id : secondCounts) KeptFixture::count(*second, id, 8);
    // The second program changes the file while the first holds its lock: it waits its turn.
    QLockFile held(f.path() + QStringLiteral(".lock"));
    QVERIFY(held.tryLock(0));
    auto keeping = second->keep();
    kit_test::settle();
    QCOMPARE(f.kept().size(), firstCounts.size());
    held.unlock();
    f.app.clock.advance(pending_counts::kLockPollMs);
    kit_test::await(std::move(keeping));
    if (firstKeepsAgain) kit_test::await(first->keep());
    if (firstSends) {
        f.app.service.clear("PUT", kCounts);
        f.app.service.on("PUT", kCounts, Answer::json(200, boost::json::object{}));
        QVERIFY(kit_test::await(first->save()).saved);
    }
    f.settle(*first);
    f.settle(*second);
    QCOMPARE(f.kept(), kept);
}

// Opening the stock take takes in what is kept, except where the service has a count of the line
// made since: that one stays, the kept one is said and leaves the file.
void KeptCountsTest::newerOnTheService_data() {
    QTest::addColumn<QByteArray>("lines");          // the kept file's "lines"; empty: a file of an older version
    QTest::addColumn<std::optional<double>>("cola");  // Cola's count on the service now
    QTest::addColumn<QStringList>("phone");         // Phone's serials on the service now
    QTest::addColumn<int>("applied");
    QTest::addColumn<QStringList>("newer");         // name and kept count of those not used
    QTest::addColumn<QByteArray>("sent");
    const QByteArray marks("{\"11\":{\"counted_at\":\"2026-03-10T14:05:00.000Z\",\"counted_by\":\"Ada\",\"service_had\":{\"counted\":null}},"
                           "\"13\":{\"counted_at\":\"2026-03-10T14:06:00.000Z\",\"counted_by\":\"Ada\",\"service_had\":{\"counted\":null,\"serials\":[]}}}");
    const QByteArray both("{\"counts\":{\"11\":{\"counted\":7.0},\"13\":{\"serials\":[\"SN-A\"]}}}");
    QTest::newRow("nobody counted since: both go") << marks << std::optional<double>() << QStringList() << 2 << QStringList() << both;
    QTest::newRow("Cola counted on the service since: its count stays")
        << marks << std::optional<double>(9) << QStringList() << 1 << QStringList{QStringLiteral("Cola 50cl 7 Ada")}
        << QByteArray("{\"counts\":{\"13\":{\"serials\":[\"SN-A\"]}}}");
    QTest::newRow("the service has the kept count already: nothing is lost")
        << marks << std::optional<double>(7) << QStringList() << 2 << QStringList() << both;
    QTest::newRow("a serial ticked on the service since: its serials stay")
        << marks << std::optional<double>() << QStringList{QStringLiteral("SN-B")} << 1 << QStringList{QStringLiteral("Phone X 1 serial Ada")}
        << QByteArray("{\"counts\":{\"11\":{\"counted\":7.0}}}");
    QTest::newRow("an older version's file: taken as it is") << QByteArray() << std::optional<double>(9) << QStringList() << 2 << QStringList()
                                                             << both;
}

void KeptCountsTest::newerOnTheService() {
    QFETCH(QByteArray, lines);
    QFETCH(std::optional<double>, cola);
    QFETCH(QStringList, phone);
    QFETCH(int, applied);
    QFETCH(QStringList, newer);
    QFETCH(QByteArray, sent);
    KeptFixture f;
    boost::json::array serials;
    for (const QString& serial : phone) serials.push_back(kit::json::fromQString(serial));
    f.app.service.on("GET", kTake, Answer::json(200, takeJson(cola, serials)));
    f.app.service.on("PUT", kCounts, Answer::json(200, boost::json::object{}));
    QDir().mkpath(f.till.path());
    QFile file(f.path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray text = "{\"server\":\"" + f.app.api->serverUrl().toUtf8() +
                      "\",\"stock_take_id\":5,\"counts\":{\"11\":{\"counted\":7.0},\"13\":{\"serials\":[\"SN-A\"]}}";
    if (!lines.isEmpty()) text += ",\"reference\":\"ST-0005\",\"lines\":" + lines;
    file.write(text + "}");
    file.close();

    CountSaves::Opened opened;
    auto saves = f.open(nullptr, &opened);
    QVERIFY(opened.restored);
    QCOMPARE(opened.restored->applied, applied);
    QStringList notUsed;
    for (const auto& line : opened.restored->newer)
        notUsed << (line.name + u' ' + (line.count ? QString::number(*line.count) : QStringLiteral("%1 serial").arg(line.serials)) + u' ' +
                    line.countedBy);
    QCOMPARE(notUsed, newer);
    QVERIFY(kit_test::await(saves->save()).saved);
    QCOMPARE(f.app.service.last().body, sent);
    f.settle(*saves);
    // Sent or given way to: nothing stays kept.
    QVERIFY2(!QFile::exists(f.path()), f.file().constData());
}

// An end that cannot wait (the desktop session's) keeps the newest counts before keepNow returns,
// also while a change of the kept file is on its way (here waiting for another program's lock),
// and that change, landing later with what it held, does not put an older count back.
void KeptCountsTest::keptAtOnceIsTheNewest_data() {
    QTest::addColumn<bool>("countedAgain");  // Cola counted again after the change on its way was asked
    QTest::addColumn<QString>("kept");
    QTest::newRow("the change on its way holds an older count") << true << QStringLiteral("11={\"counted\":8.0}");
    QTest::newRow("the change on its way holds the newest") << false << QStringLiteral("11={\"counted\":7.0}");
}

void KeptCountsTest::keptAtOnceIsTheNewest() {
    QFETCH(bool, countedAgain);
    QFETCH(QString, kept);
    KeptFixture f;
    f.app.service.on("GET", kTake, Answer::json(200, takeJson()));
    auto saves = f.open();
    KeptFixture::count(*saves, 11, 7);
    QLockFile held(f.path() + QStringLiteral(".lock"));
    QVERIFY(held.tryLock(0));
    auto keeping = saves->keep();
    kit_test::settle();
    QVERIFY(f.store->changing(f.app.api->serverUrl(), 5));
    f.app.clock.advance(10);
    if (countedAgain) KeptFixture::count(*saves, 11, 8);
    held.unlock();  // let go before the change on its way tries again

    QVERIFY(saves->keepNow());
    const auto onDisk = [&] {
        const QByteArray text = f.file();
        if (text.isEmpty()) return QString();
        const auto counts = kit::json::parse(text).as_object().at("counts").as_object();
        QStringList lines;
        for (const auto& [id, count] : counts) lines << QString::fromUtf8(id.data(), qsizetype(id.size())) + u'=' + QString::fromUtf8(kit::json::write(count));
        return lines.join(u' ');
    };
    QCOMPARE(onDisk(), kept);

    f.app.clock.advance(pending_counts::kLockPollMs);
    kit_test::await(std::move(keeping));
    f.settle(*saves);
    QCOMPARE(f.kept(), QStringList{kept});
}

MOXA_TEST(KeptCountsTest);
#include "tst_kept_counts.moc"
