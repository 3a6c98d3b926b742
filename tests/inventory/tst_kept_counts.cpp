// Counts kept on this computer until the service has them: written within a second of a change,
// ordered by the program's own changes whatever the wall clock does, never left stale by a save
// that overtook the keeping, kept and opened only under their owner, shared line by line by two
// programs on one till folder, given way to a count the service got since, and said when they
// cannot be kept. Real files, the fake service over real HTTP, the fake clock.
#ifndef Q_MOC_RUN  // moc 6.4 cannot read <coroutine>, which these bring
#include "app/inventory/count_saves.h"
#include "app/inventory/pending_counts.h"
#endif
#include "app_fixture.h"
#include "await.h"
#include "file_size_limit.h"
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
    void clockSteps_data();
    void clockSteps();
    void owners_data();
    void owners();
    void aFailedKeepIsSaid();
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
    // The signed-in user's: user 7 of business 3, at branch 1, on the fake service.
    KeptOwner owner{kept_owner::normalServer(app.api->serverUrl()), 3, 1, 7};
    std::shared_ptr<PendingCounts> store = std::make_shared<PendingCounts>(till.path(), QStringLiteral("run-a"));

    // Opens the stock take as a counting page does; the service answers it with take.
    std::shared_ptr<CountSaves> open(std::shared_ptr<PendingCounts> on = nullptr, CountSaves::Opened* opened = nullptr,
                                     std::shared_ptr<ApiClient> api = nullptr) {
        auto client = api ? api : app.api;
        auto saves = CountSaves::make(client, on ? on : store, 5, {kept_owner::normalServer(client->serverUrl()), 3, 1, 7});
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
    QString path() const { return store->pathOf(owner, 5); }
    QByteArray file() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The kept counts as "id=count" in the file's order, by the file's own reader.
    QStringList kept(std::shared_ptr<PendingCounts> by = nullptr) {
        const auto found = kit_test::await((by ? by : store)->read(owner, 5, QStringLiteral("Ada")));
        QStringList out;
        if (found)
            for (const auto& line : found->lines) out << QString::number(line.id) + u'=' + QString::fromUtf8(kit::json::write(line.count));
        return out;
    }
    void settle(CountSaves& saves) {
        kit_test::await(saves.settled());
        QThreadPool::globalInstance()->waitForDone();
    }
    // Writes a kept file as it stands.
    bool write(const QString& at, const QByteArray& text) {
        QDir().mkpath(till.path());
        QFile f(at);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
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
             QByteArray("{\"run\":\"run-a\",\"revision\":1,\"order\":1,\"counted_at\":\"2026-03-10T14:05:00.000Z\",\"counted_by\":\"Ada\","
                        "\"service_had\":{\"counted\":null}}"));
    QCOMPARE(json.at("reference"), "ST-0005");
    // Whose counts they are.
    QCOMPARE(KeptOwner::readFrom(json), f.owner);
    QCOMPARE(f.app.service.count("PUT", kCounts), 0);

    auto saving = saves->save();
    QVERIFY(hold->waitForRequest());
    hold->release();
    QVERIFY(kit_test::await(std::move(saving)).saved);
    f.settle(*saves);
    QVERIFY(!QFile::exists(f.path()));
}

// A failed save tells its outcome once its counts are kept, and a save asked meanwhile goes after
// it and leaves no file behind; neither does a page left during a failing save and opened again
// before it ended.
void KeptCountsTest::keptFileRaces_data() {
    QTest::addColumn<QString>("race");
    QTest::newRow("a save asked while the failed one's kept write waits") << QStringLiteral("overtaken");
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
        bool told = false;
        auto telling = [](QCoro::Task<CountSaves::Outcome> task, bool* told) -> QCoro::Task<CountSaves::Outcome> {
            CountSaves::Outcome outcome = co_await std::move(task);
            *told = true;
            co_return outcome;
        }(std::move(failing), &told);
        auto again = first->save();  // asked while the failed save keeps: it goes after it
        refusal->release();
        QVERIFY(gate.waitForWrite());  // the failed save's kept write waits at its rename
        kit_test::settle();
        // Its outcome says whether the counts are kept, so it is told once they are.
        QVERIFY(!told);
        QCOMPARE(f.app.service.count("PUT", kCounts), 1);
        gate.release();
        const CountSaves::Outcome failed = kit_test::await(std::move(telling));
        QVERIFY(!failed.saved);
        QVERIFY(!failed.notKept);
        QVERIFY(kit_test::await(std::move(again)).saved);
        f.settle(*first);
        QVERIFY2(!QFile::exists(f.path()), f.file().constData());
        QCOMPARE(f.app.service.requests("PUT", kCounts).value(1).body, QByteArray("{\"counts\":{\"11\":{\"counted\":7.0}}}"));
        return;
    }

    // The page is left while its save is on its way, and the stock take is opened again.
    first->leave();
    std::optional<RenameGate> gate;
    if (race == u"reopened, writing") gate.emplace(f.path());
    auto second = CountSaves::make(f.app.api, f.store, 5, f.owner);
    bool done = false;
    CountSaves::Opened opened;
    auto opening = [](QCoro::Task<CountSaves::Opened> task, bool* done, CountSaves::Opened* out) -> QCoro::Task<> {
        *out = co_await std::move(task);
        *done = true;
    }(second->open(), &done, &opened);
    kit_test::settle();
    QCOMPARE(f.app.api->underWay(), 1);  // the held save only: the opening waits for it to end
    refusal->release();
    if (gate) {
        // It reads what is kept only once the left page's keeping has landed.
        QVERIFY(gate->waitForWrite());
        kit_test::settle();
        QVERIFY(!done);
        gate->release();
    }
    QVERIFY(!kit_test::await(std::move(failing)).saved);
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

// Two programs of one user count one stock take on one till folder (two stores, each with its own
// lock of the file): the kept file holds what each has not sent, line by line, and of two counts of
// one line the one kept later; keeping an older count again does not put it back.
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
    auto otherStore = std::make_shared<PendingCounts>(f.till.path(), QStringLiteral("run-b"));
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

// Opening the stock take takes in what is kept. Where the service has another count of the line
// than the kept one was based on, the service's stays when that base was read after the count (an
// opening had taken it in), so its change surely came later: the kept one is said and leaves the
// file. When the base was read before the count (the page's load), which came last cannot be told:
// the kept one waits for the user, who may send it or leave it kept.
void KeptCountsTest::newerOnTheService_data() {
    QTest::addColumn<QByteArray>("lines");            // the kept file's "lines"; empty: a file of an older version
    QTest::addColumn<std::optional<double>>("cola");  // Cola's count on the service now
    QTest::addColumn<QStringList>("phone");           // Phone's serials on the service now
    QTest::addColumn<int>("applied");
    QTest::addColumn<QStringList>("newer");    // name and kept count of those not used
    QTest::addColumn<QStringList>("unsure");   // ... of those left to the user
    QTest::addColumn<bool>("chosen");          // the user sends those
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QStringList>("keptAfter");
    const auto marks = [](bool colaAfter, bool phoneAfter) {
        const QByteArray a = colaAfter ? ",\"service_had_after_count\":true" : "";
        const QByteArray b = phoneAfter ? ",\"service_had_after_count\":true" : "";
        return "{\"11\":{\"revision\":1,\"run\":\"run-0\",\"counted_at\":\"2026-03-10T14:05:00.000Z\",\"counted_by\":\"Ada\","
               "\"service_had\":{\"counted\":null}" + a + "},"
               "\"13\":{\"revision\":1,\"run\":\"run-0\",\"counted_at\":\"2026-03-10T14:06:00.000Z\",\"counted_by\":\"Ada\","
               "\"service_had\":{\"counted\":null,\"serials\":[]}" + b + "}}";
    };
    const QByteArray both("{\"counts\":{\"11\":{\"counted\":7.0},\"13\":{\"serials\":[\"SN-A\"]}}}");
    const QByteArray phoneOnly("{\"counts\":{\"13\":{\"serials\":[\"SN-A\"]}}}");
    const QStringList cola{QStringLiteral("Cola 50cl 7 Ada")};
    QTest::newRow("nobody counted since: both go")
        << marks(false, false) << std::optional<double>() << QStringList() << 2 << QStringList() << QStringList() << false << both
        << QStringList();
    QTest::newRow("Cola counted on the service after an opening took it in: its count stays")
        << marks(true, false) << std::optional<double>(9) << QStringList() << 1 << cola << QStringList() << false << phoneOnly
        << QStringList();
    QTest::newRow("Cola counted on the service since its base, maybe first: the user sends the kept one")
        << marks(false, false) << std::optional<double>(9) << QStringList() << 1 << QStringList() << cola << true
        << QByteArray("{\"counts\":{\"13\":{\"serials\":[\"SN-A\"]},\"11\":{\"counted\":7.0}}}") << QStringList();
    QTest::newRow("Cola counted on the service since its base, maybe first: the user leaves it kept")
        << marks(false, false) << std::optional<double>(9) << QStringList() << 1 << QStringList() << cola << false << phoneOnly
        << QStringList{QStringLiteral("11={\"counted\":7.0}")};
    QTest::newRow("the service has the kept count already: nothing is lost")
        << marks(false, false) << std::optional<double>(7) << QStringList() << 2 << QStringList() << QStringList() << false << both
        << QStringList();
    QTest::newRow("a serial ticked on the service after an opening took it in: its serials stay")
        << marks(false, true) << std::optional<double>() << QStringList{QStringLiteral("SN-B")} << 1
        << QStringList{QStringLiteral("Phone X 1 serial Ada")} << QStringList() << false << QByteArray("{\"counts\":{\"11\":{\"counted\":7.0}}}")
        << QStringList();
    QTest::newRow("an older version's file: taken as it is")
        << QByteArray() << std::optional<double>(9) << QStringList() << 2 << QStringList() << QStringList() << false << both
        << QStringList();
}

void KeptCountsTest::newerOnTheService() {
    QFETCH(QByteArray, lines);
    QFETCH(std::optional<double>, cola);
    QFETCH(QStringList, phone);
    QFETCH(int, applied);
    QFETCH(QStringList, newer);
    QFETCH(QStringList, unsure);
    QFETCH(bool, chosen);
    QFETCH(QByteArray, sent);
    QFETCH(QStringList, keptAfter);
    KeptFixture f;
    boost::json::array serials;
    for (const QString& serial : phone) serials.push_back(kit::json::fromQString(serial));
    f.app.service.on("GET", kTake, Answer::json(200, takeJson(cola, serials)));
    f.app.service.on("PUT", kCounts, Answer::json(200, boost::json::object{}));
    const QByteArray counts(",\"stock_take_id\":5,\"counts\":{\"11\":{\"counted\":7.0},\"13\":{\"serials\":[\"SN-A\"]}}");
    if (lines.isEmpty()) {
        // An older version named the server only, in its own file.
        QVERIFY(f.write(f.store->olderPathOf(f.app.api->serverUrl(), 5),
                        "{\"server\":\"" + f.app.api->serverUrl().toUtf8() + '"' + counts + '}'));
    } else {
        boost::json::object owner;
        f.owner.writeInto(owner);
        QByteArray text = kit::json::write(owner);
        text.chop(1);
        QVERIFY(f.write(f.path(), text + counts + ",\"reference\":\"ST-0005\",\"lines\":" + lines + '}'));
    }

    CountSaves::Opened opened;
    auto saves = f.open(nullptr, &opened);
    QVERIFY(!opened.keptProblem);
    QVERIFY(opened.restored);
    QCOMPARE(opened.restored->applied, applied);
    const auto said = [](const QList<CountSaves::NotUsed>& lines) {
        QStringList out;
        for (const auto& line : lines)
            out << (line.name + u' ' + (line.count ? QString::number(*line.count) : QStringLiteral("%1 serial").arg(line.serials)) + u' ' +
                    line.countedBy);
        return out;
    };
    QCOMPARE(said(opened.restored->newer), newer);
    QCOMPARE(said(opened.restored->unsure), unsure);
    if (chosen) QCOMPARE(saves->takeUnsure(), unsure.size());
    QVERIFY(kit_test::await(saves->save()).saved);
    QCOMPARE(f.app.service.last().body, sent);
    f.settle(*saves);
    // Sent or given way to: only what waits for the user stays kept.
    QCOMPARE(f.kept(), keptAfter);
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
    QVERIFY(f.store->changing(f.owner, 5));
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

// Counts are ordered by the program's own changes, never by the wall clock: however the clock steps
// between two counts of a line (time sync correcting a fast computer, the hour repeated in autumn,
// a day's jump), the later count is what is kept, what a run opened after a kill takes in and
// counts over, and nothing saved comes back from the kept file. Stored times carry their offset.
void KeptCountsTest::clockSteps_data() {
    QTest::addColumn<qint64>("secondMs");  // the wall clock at the second count, from the first
    QTest::addColumn<qint64>("thirdMs");   // at the count after the kill, from the first
    QTest::newRow("back 2 minutes") << qint64(-120'000) << qint64(-119'000);
    QTest::newRow("the repeated hour") << qint64(-3'600'000) << qint64(-3'540'000);
    QTest::newRow("forward a day, then set right") << qint64(86'400'000) << qint64(1'000);
}

void KeptCountsTest::clockSteps() {
    QFETCH(qint64, secondMs);
    QFETCH(qint64, thirdMs);
    KeptFixture f;
    f.app.service.on("GET", kTake, Answer::json(200, takeJson()));
    f.app.service.on("PUT", kCounts, Answer::json(503, {{"message", "Down for a moment."}}));
    const QDateTime start = f.app.clock.now();
    auto first = f.open();
    KeptFixture::count(*first, 11, 6);
    f.app.clock.advance(CountSaves::kKeepWithinMs);
    f.settle(*first);
    QCOMPARE(f.kept(), QStringList{QStringLiteral("11={\"counted\":6.0}")});
    f.app.clock.setNow(start.addMSecs(secondMs));
    KeptFixture::count(*first, 11, 7);
    f.app.clock.advance(CountSaves::kKeepWithinMs);
    f.settle(*first);
    QCOMPARE(f.kept(), QStringList{QStringLiteral("11={\"counted\":7.0}")});
    const QString at = QString::fromUtf8(kit::json::parse(f.file()).as_object().at("lines").at("11").at("counted_at").as_string().c_str());
    QVERIFY2(QDateTime::fromString(at, Qt::ISODateWithMs).timeSpec() != Qt::LocalTime, qPrintable(at));

    // Killed: nothing more is written. The next run opens the stock take and counts over it.
    first.reset();
    f.app.clock.setNow(start.addMSecs(thirdMs));
    auto nextRun = std::make_shared<PendingCounts>(f.till.path(), QStringLiteral("run-b"));
    CountSaves::Opened opened;
    auto second = f.open(nextRun, &opened);
    QVERIFY(opened.restored);
    QCOMPARE(opened.restored->applied, 1);
    QCOMPARE(second->count()->countOf(second->count()->take().lines[0]), std::optional<double>(7));
    KeptFixture::count(*second, 11, 8);
    f.app.clock.advance(CountSaves::kKeepWithinMs);
    f.settle(*second);
    QCOMPARE(f.kept(nextRun), QStringList{QStringLiteral("11={\"counted\":8.0}")});

    // Saved: nothing stale is left to come back.
    f.app.service.clear("PUT", kCounts);
    f.app.service.on("PUT", kCounts, Answer::json(200, boost::json::object{}));
    QVERIFY(kit_test::await(second->save()).saved);
    QCOMPARE(f.app.service.last().body, QByteArray("{\"counts\":{\"11\":{\"counted\":8.0}}}"));
    f.settle(*second);
    QVERIFY2(!QFile::exists(f.path()), f.file().constData());
}

// Kept counts belong to the server, business, branch and user they were counted under: only that
// owner's opening takes them in and sends them, and the stock takes list names them as that
// owner's, apart as another user's of the branch, or not at all. The server is one address however
// it is typed. A file of an older version (the server only) goes to the user it names as counter.
void KeptCountsTest::owners_data() {
    QTest::addColumn<QString>("keptBy");    // whose file it is
    QTest::addColumn<QString>("openedAt");  // the address the opening's client was given; empty: the service's own
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("listed");    // "mine", "apart" or "none"
    QTest::newRow("the same user") << "same" << QString() << true << "mine";
    QTest::newRow("the address typed in another form") << "same" << "HTTP://127.0.0.1:%1/" << true << "mine";
    QTest::newRow("another user of the branch") << "user 8" << QString() << false << "apart";
    QTest::newRow("another branch") << "branch 2" << QString() << false << "none";
    QTest::newRow("another business") << "business 9" << QString() << false << "none";
    QTest::newRow("another server") << "server" << QString() << false << "none";
    QTest::newRow("an older version's, counted by this user") << "older Ada" << QString() << true << "mine";
    QTest::newRow("an older version's, counted by another") << "older Bola" << QString() << false << "apart";
}

void KeptCountsTest::owners() {
    QFETCH(QString, keptBy);
    QFETCH(QString, openedAt);
    QFETCH(bool, taken);
    QFETCH(QString, listed);
    KeptFixture f;
    f.app.service.on("GET", kTake, Answer::json(200, takeJson()));
    f.app.service.on("PUT", kCounts, Answer::json(200, boost::json::object{}));
    KeptOwner by = f.owner;
    if (keptBy == u"user 8") by.userId = 8;
    if (keptBy == u"branch 2") by.branchId = 2;
    if (keptBy == u"business 9") by.businessId = 9;
    if (keptBy == u"server") by.server = kept_owner::normalServer(QStringLiteral("https://another.example"));
    const QString counter = keptBy == u"older Bola" ? QStringLiteral("Bola") : QStringLiteral("Ada");
    QString file;
    if (keptBy.startsWith(u"older")) {
        file = f.store->olderPathOf(f.app.api->serverUrl(), 5);
        QVERIFY(f.write(file, "{\"server\":\"" + f.app.api->serverUrl().toUtf8() +
                                  "\",\"stock_take_id\":5,\"reference\":\"ST-0005\",\"counts\":{\"11\":{\"counted\":7.0}},"
                                  "\"lines\":{\"11\":{\"counted_at\":\"2026-03-10T14:05:00.000\",\"counted_by\":\"" +
                                  counter.toUtf8() + "\",\"service_had\":{\"counted\":null}}}}"));
    } else {
        PendingCounts::Change change;
        change.reference = QStringLiteral("ST-0005");
        PendingCounts::Line line;
        line.id = 11;
        line.count = {{"counted", 7}};
        line.countedBy = counter;
        change.keep.append(line);
        kit_test::await(f.store->update(by, 5, change));
        file = f.store->pathOf(by, 5);
    }
    QVERIFY(QFile::exists(file));

    const auto summaries = kit_test::await(f.store->summaries(f.owner, QStringLiteral("Ada")));
    QStringList shown;
    for (const auto& summary : summaries)
        shown << (summary.mine ? QStringLiteral("mine") : QStringLiteral("apart")) + u' ' + summary.reference + u' ' + summary.countedBy;
    QCOMPARE(shown, listed == u"none" ? QStringList() : QStringList{listed + QStringLiteral(" ST-0005 ") + counter});

    std::shared_ptr<ApiClient> api;
    if (!openedAt.isEmpty()) api = std::make_shared<ApiClient>(openedAt.arg(QUrl(f.app.api->serverUrl()).port()));
    CountSaves::Opened opened;
    auto saves = f.open(nullptr, &opened, api);
    QVERIFY(!opened.keptProblem);
    QCOMPARE(opened.restored.has_value(), taken);
    QCOMPARE(saves->waiting(), taken);
    QVERIFY(kit_test::await(saves->save()).saved);
    f.settle(*saves);
    QCOMPARE(f.app.service.count("PUT", kCounts), taken ? 1 : 0);
    // Sent and gone, or left for its owner.
    QCOMPARE(QFile::exists(file), !taken);
    QVERIFY(!QFile::exists(f.path()));
}

// A keep that fails (a full disk here) is said, naming the counts, until a keep works again; a
// failed save says that its counts could not be kept either, and the program's end hears what is
// lost.
void KeptCountsTest::aFailedKeepIsSaid() {
    KeptFixture f;
    f.app.service.on("GET", kTake, Answer::json(200, takeJson()));
    f.app.service.on("PUT", kCounts, Answer::json(503, {{"message", "Down for a moment."}}));
    auto saves = f.open();
    {
        kit_test::FileSizeLimit full(0);
        KeptFixture::count(*saves, 11, 7);
        f.app.clock.advance(CountSaves::kKeepWithinMs);
        QVERIFY(kit_test::pumpUntil([&] { return saves->keepProblem().has_value(); }));
        const QString said = *saves->keepProblem();
        QVERIFY2(said.startsWith(QStringLiteral("The counts of Cola 50cl could not be kept on this computer: ")), qPrintable(said));
        QVERIFY2(said.endsWith(QStringLiteral(" Keep the program open until they are saved.")), qPrintable(said));
        const CountSaves::Outcome outcome = kit_test::await(saves->save());
        QVERIFY(!outcome.saved);
        QCOMPARE(outcome.failure, std::optional<QString>(QStringLiteral("Down for a moment.")));
        QCOMPARE(outcome.notKept, saves->keepProblem());
        QVERIFY(!saves->keepNow());
        QCOMPARE(saves->what(), QStringLiteral("the counts of ST-0005 (Cola 50cl)"));
    }
    kit_test::await(saves->keep());
    QVERIFY(!saves->keepProblem());
    f.settle(*saves);
    QCOMPARE(f.kept(), QStringList{QStringLiteral("11={\"counted\":7.0}")});
}

MOXA_TEST(KeptCountsTest);
#include "tst_kept_counts.moc"
