/*
 * Data-driven QtTest cases for StockCount, which wraps a StockTake parsed from the count_take.json
 * fixture and records per-line counts by scanning codes, setting quantities or setting serial
 * sets. Every test builds its own count through freshCount, so no change carries over between
 * rows. The helpers read per-line counts and the exact save body. The cases check three things: a
 * refused change leaves the counts, the dirty set and the body as they were; the body lists
 * changed lines in first-change order; and markSaved keeps any line changed after the body was
 * built.
 */
#include "app/inventory/stock_count.h"
#include "json_fixture.h"
#include "kit/json/json.h"
#include "test_registry.h"

#include <QTest>

// QtTest runs each private slot as a test, and each `_data` slot supplies the rows for the slot
// with the same name minus that suffix.
class StockCountTest : public QObject {
    Q_OBJECT
private slots:
    void scan_data();
    void scan();
    void serialScannedTwice();
    void setCount_data();
    void setCount();
    void countedAndVariance_data();
    void countedAndVariance();
    void filter_data();
    void filter();
    void payloadInChangeOrder();
    void savedIdsLeaveDirty();
    void countersFollowEveryChange();
    void restoreTakesKeptCounts_data();
    void restoreTakesKeptCounts();
};

namespace {

// Loads and parses the fixture again on each call, so every row starts from what the service
// recorded, with an empty save body.
StockCount freshCount() { return StockCount(StockTake::fromJson(fixture::load(u"count_take.json"_qs))); }

// Linear search by id; a missing id stops the run through qFatal instead of returning. The
// reference points into the count's take, so it is only usable while that count lives.
const StockTakeLine& line(const StockCount& count, qint64 id) {
    for (const auto& l : count.take().lines)
        if (l.id == id) return l;
    qFatal("no line %lld", id);
}

// Snapshot of every line's countOf in take order, turned into variants, so one comparison shows
// that a refused change altered no line.
QVariantList allCounts(const StockCount& count) {
    QVariantList out;
    for (const auto& l : count.take().lines) out << fixture::variant(count.countOf(l));
    return out;
}

// The exact bytes the save would send, which the tests compare byte for byte.
QByteArray body(const StockCount& count) { return kit::json::write(count.payload()); }

}  // namespace

// A lineId of 0 marks a row that must be refused. The rows also fix lookup precedence: a unit
// barcode beats a line's SKU, a later line beats an earlier one, and a serial beats another line's
// barcode.
void StockCountTest::scan_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<qint64>("lineId");  // 0: the scan is refused
    QTest::addColumn<QString>("text");   // the confirmation, or the refusal's sentence
    QTest::addColumn<double>("countAfter");
    auto ok = [](const char* name, const QString& code, qint64 id, const QString& text, double count) {
        QTest::newRow(name) << code << id << text << count;
    };
    auto refused = [](const char* name, const QString& code, const QString& text) {
        QTest::newRow(name) << code << qint64(0) << text << 0.0;
    };
    // Cola starts at 3, so its own barcode gives 4, the unit with factor 12 gives 15, factor 6
    // gives 9, and factor 0.5 gives 3.5 with no rounding.
    ok("own barcode adds one, no increment", u"5000112"_qs, 1, u"Cola: 4 bottle"_qs, 4);
    ok("unit barcode adds its factor", u"5000112-12"_qs, 1, u"Cola: 15 bottle (+12)"_qs, 15);
    ok("unit barcode wins over the line's SKU", u"COL-PACK"_qs, 1, u"Cola: 9 bottle (+6)"_qs, 9);
    ok("fractional factor, no rounding", u"half"_qs, 1, u"Cola: 3.5 bottle (+0.5)"_qs, 3.5);
    ok("trimmed and upper-cased; no unit ends with the count", u"  rice\t"_qs, 3, u"Rice: 5"_qs, 5);
    ok("a later line wins", u"shared"_qs, 5, u"Cola Zero: 1"_qs, 1);
    ok("a serial wins over another line's barcode", u"SN-002"_qs, 2, u"Phone X: SN-002 found (2 of 3)"_qs, 2);
    // Lookup ignores case and surrounding blanks, but the confirmation echoes the serial as the
    // service spelled it.
    ok("serial kept as the service sent it", u" sN-003 "_qs, 2, u"Phone X: Sn-003 found (2 of 3)"_qs, 2);
    ok("serial of a line counted at zero", u"tb-2"_qs, 6, u"Tablet: TB-2 found (1 of 2)"_qs, 1);
    // This line already holds sn-001 from the fixture, and the message uses that stored spelling
    // rather than the scanned one.
    refused("serial already counted", u"SN-001"_qs, u"sn-001 was already counted."_qs);
    refused("barcode of a line counted by serial", u"phx"_qs,
            u"Phone X is counted by serial number. Scan each unit's serial."_qs);
    // The unknown code is quoted untrimmed, so the blank before the period comes from the scanned
    // text.
    refused("unknown code, exactly as scanned", u" zz-9 "_qs, u" zz-9  is not in this stock take."_qs);
    refused("empty", u""_qs, u"Nothing was scanned."_qs);
    refused("blank", u" \t "_qs, u"Nothing was scanned."_qs);
}

void StockCountTest::scan() {
    QFETCH(QString, code);
    QFETCH(qint64, lineId);
    QFETCH(QString, text);
    QFETCH(double, countAfter);
    StockCount count = freshCount();
    const QVariantList before = allCounts(count);
    // On a refusal, the test checks the message and then that no count, dirty id or body entry
    // appeared.
    if (lineId == 0) {
        try {
            count.scan(code);
            QFAIL("the scan was not refused");
        } catch (const CountProblem& problem) {
            QCOMPARE(problem.message(), text);
        }
        QCOMPARE(allCounts(count), before);  // nothing changed
        QVERIFY(count.dirty().isEmpty());
        QCOMPARE(body(count), QByteArray(R"({"counts":{}})"));
        return;
    }
    const auto result = count.scan(code);
    QCOMPARE(result.line.id, lineId);
    QCOMPARE(result.text, text);
    QCOMPARE(count.countOf(line(count, lineId)), countAfter);
    // Only the scanned line becomes dirty.
    QCOMPARE(count.dirty().values(), QList<qint64>{lineId});
}

// Scanning sn-002 appends the service's spelling SN-002 after sn-001. A second scan of the same
// serial is refused, and the count stays at 2.
void StockCountTest::serialScannedTwice() {
    StockCount count = freshCount();
    count.scan(u"sn-002"_qs);
    QCOMPARE(count.serials().value(2).values(), (QList<QString>{u"sn-001"_qs, u"SN-002"_qs}));
    try {
        count.scan(u"SN-002"_qs);
        QFAIL("a serial counted twice");
    } catch (const CountProblem& problem) {
        QCOMPARE(problem.message(), u"SN-002 was already counted."_qs);
    }
    QCOMPARE(count.countOf(line(count, 2)), 2.0);
}

void StockCountTest::setCount_data() {
    QTest::addColumn<qint64>("lineId");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("problem");  // empty: stored
    // The rows fix the order of checks: the serial rule comes first, even for a negative value,
    // then the sign, then whole units. An empty problem means the value is stored.
    QTest::newRow("line counted by serial") << qint64(2) << 1.0 << u"Phone X is counted by serial number."_qs;
    QTest::newRow("serial rule before the sign") << qint64(2) << -1.0 << u"Phone X is counted by serial number."_qs;
    QTest::newRow("negative") << qint64(1) << -1.0 << u"A count cannot be negative."_qs;
    QTest::newRow("negative on a decimal line") << qint64(3) << -0.5 << u"A count cannot be negative."_qs;
    // The wording names the line's unit where it has one and falls back to "units" otherwise.
    QTest::newRow("fraction names the unit") << qint64(1) << 2.5 << u"Count Cola in whole bottle."_qs;
    QTest::newRow("fraction without a unit") << qint64(5) << 2.5 << u"Count Cola Zero in whole units."_qs;
    QTest::newRow("whole") << qint64(1) << 7.0 << QString();
    QTest::newRow("fraction on a decimal line") << qint64(3) << 2.5 << QString();
    QTest::newRow("zero is a count") << qint64(5) << 0.0 << QString();
}

void StockCountTest::setCount() {
    QFETCH(qint64, lineId);
    QFETCH(double, value);
    QFETCH(QString, problem);
    StockCount count = freshCount();
    const QVariantList before = allCounts(count);
    // The reference is taken before the change, so a row that passes shows setCount updates the
    // count through that same line.
    const auto& target = line(count, lineId);
    if (!problem.isEmpty()) {
        try {
            count.setCount(target, value);
            QFAIL("the count was not refused");
        } catch (const CountProblem& refused) {
            QCOMPARE(refused.message(), problem);
        }
        QCOMPARE(allCounts(count), before);
        QVERIFY(count.dirty().isEmpty());
        return;
    }
    count.setCount(target, value);
    QVERIFY(count.isCounted(target));
    QCOMPARE(count.countOf(target), value);
    QCOMPARE(count.dirty().values(), QList<qint64>{lineId});
}

// An invalid variant means the line is not counted, and its variance is invalid too. Variance is
// count minus the expected quantity, so Cola at 3 with -7 implies an expected 10, and rice at 4
// with +1.5 implies 2.5.
void StockCountTest::countedAndVariance_data() {
    QTest::addColumn<qint64>("lineId");
    QTest::addColumn<QVariant>("countOf");  // invalid: not counted
    QTest::addColumn<QVariant>("variance");
    QTest::newRow("counted by quantity") << qint64(1) << QVariant(3.0) << QVariant(-7.0);
    QTest::newRow("counted serials") << qint64(2) << QVariant(1.0) << QVariant(-2.0);
    QTest::newRow("over") << qint64(3) << QVariant(4.0) << QVariant(1.5);
    // The variance of 0.0004 is still reported here, but it falls within the 0.0005 tolerance, so
    // varianceLines leaves it out.
    QTest::newRow("within the tolerance") << qint64(4) << QVariant(5.0004) << QVariant(5.0004 - 5);
    QTest::newRow("not counted") << qint64(5) << QVariant() << QVariant();
    QTest::newRow("zero serials the service recorded") << qint64(6) << QVariant(0.0) << QVariant(-2.0);
    QTest::newRow("no serials, no count") << qint64(7) << QVariant() << QVariant();
}

void StockCountTest::countedAndVariance() {
    QFETCH(qint64, lineId);
    QFETCH(QVariant, countOf);
    QFETCH(QVariant, variance);
    const StockCount count = freshCount();
    const auto& l = line(count, lineId);
    QCOMPARE(count.isCounted(l), countOf.isValid());
    QCOMPARE(fixture::variant(count.countOf(l)), countOf);
    QCOMPARE(fixture::variant(count.varianceOf(l)), variance);
    QCOMPARE(count.countedLines(), 5);
    QCOMPARE(count.varianceLines(), 4);  // the line within 0.0005 and the lines not counted have none
}

void StockCountTest::filter_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("everything") << QString() << QString() << QList<qint64>{1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("query trimmed, any case") << u"  COLA "_qs << QString() << QList<qint64>{1, 5};
    QTest::newRow("query in the SKU") << u"col-pack"_qs << QString() << QList<qint64>{1};
    QTest::newRow("query in the barcode") << u"sn-002"_qs << QString() << QList<qint64>{4};
    QTest::newRow("no match") << u"zzz"_qs << QString() << QList<qint64>{};
    QTest::newRow("uncounted") << QString() << u"uncounted"_qs << QList<qint64>{5, 7};
    QTest::newRow("variance") << QString() << u"variance"_qs << QList<qint64>{1, 2, 3, 6};
    QTest::newRow("query and variance") << u"tablet"_qs << u"variance"_qs << QList<qint64>{6};
    QTest::newRow("query and uncounted") << u"tablet"_qs << u"uncounted"_qs << QList<qint64>{7};
    QTest::newRow("unknown mode keeps all") << u"tablet"_qs << u"other"_qs << QList<qint64>{6, 7};
}

void StockCountTest::filter() {
    QFETCH(QString, query);
    QFETCH(QString, mode);
    QFETCH(QList<qint64>, ids);
    QList<qint64> shown;
    for (const auto& l : freshCount().filter(query, mode)) shown << l.id;
    QCOMPARE(shown, ids);
}

// The body holds only changed lines, keyed by id as a string, in the order of each line's first
// change. Quantities are written as decimals, e.g. 3 + 1 + 1 = 5.0.
void StockCountTest::payloadInChangeOrder() {
    StockCount count = freshCount();
    QCOMPARE(body(count), QByteArray(R"({"counts":{}})"));  // what the service holds counts as saved
    count.scan(u"5000112"_qs);
    count.setSerials(line(count, 2), OrderedSet<QString>{u"sn-001"_qs, u"SN-002"_qs});
    count.setCount(line(count, 3), 2.5);
    count.scan(u"5000112"_qs);  // a second change keeps the line's first place
    // An empty serial set still goes into the body, but it does not make the line counted.
    count.setSerials(line(count, 7), {});
    const QByteArray expected =
        R"({"counts":{"1":{"counted":5.0},"2":{"serials":["sn-001","SN-002"]},"3":{"counted":2.5},"7":{"serials":[]}}})";
    QCOMPARE(body(count), expected);
    QCOMPARE(body(count), expected);  // building the body changes nothing
    QVERIFY(!count.isCounted(line(count, 7)));  // an empty set with no recorded count
}

void StockCountTest::savedIdsLeaveDirty() {
    StockCount count = freshCount();
    count.scan(u"5000112"_qs);
    count.setCount(line(count, 3), 1);
    const QList<qint64> sent = count.dirty().values();
    // The revision is taken together with the ids before the body is built, as a save in flight
    // would be.
    const quint64 builtAt = count.revision();
    const QByteArray sentBody = body(count);
    count.scan(u"5000112"_qs);  // changed again while the save runs
    count.markSaved(sent, builtAt);
    QCOMPARE(count.dirty().values(), QList<qint64>{1});
    QCOMPARE(body(count), QByteArray(R"({"counts":{"1":{"counted":5.0}}})"));
    QVERIFY(sentBody != body(count));
    count.markSaved(count.dirty().values(), count.revision());
    QVERIFY(count.dirty().isEmpty());
}

// The counters are kept as lines change; they must say what a walk over the lines says.
void StockCountTest::countersFollowEveryChange() {
    StockCount count = freshCount();
    // Recomputes both totals from scratch with isCounted and hasDifference, as the reference for
    // the kept counters.
    const auto walk = [&count] {
        qsizetype counted = 0;
        qsizetype differing = 0;
        for (const auto& l : count.take().lines) {
            counted += count.isCounted(l);
            differing += StockCount::hasDifference(count.varianceOf(l));
        }
        return std::pair(counted, differing);
    };
    QCOMPARE(std::pair(count.countedLines(), count.varianceLines()), walk());
    count.setCount(line(count, 5), 0);                   // counted, matches
    count.setCount(line(count, 1), 10);                  // now matches
    count.scan(u"tp-1"_qs);                              // a serial line gets counted
    count.setSerials(line(count, 6), {});                // still counted: the service recorded 0
    count.setSerials(line(count, 2), {u"sn-001"_qs, u"SN-002"_qs, u"Sn-003"_qs});
    QCOMPARE(std::pair(count.countedLines(), count.varianceLines()), walk());
    QCOMPARE(count.countedLines(), 7);
    QCOMPARE(count.varianceLines(), 2);  // rice over, the tablet short
}

// The kept object maps line ids to a count or a serial list. Applied entries land in the body in
// their kept order, and each rejected entry adds to skipped.
void StockCountTest::restoreTakesKeptCounts_data() {
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<int>("applied");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QByteArray>("expected");  // the save body afterwards
    QTest::newRow("a count and serials, in their order")
        << QByteArray(R"({"3":{"counted":1.5},"2":{"serials":["SN-002"]}})") << 2 << 0
        << QByteArray(R"({"counts":{"3":{"counted":1.5},"2":{"serials":["SN-002"]}}})");
    // Id 99 is absent from the take and is skipped, while the integer 4 is written back as 4.0.
    QTest::newRow("a line the stock take no longer has") << QByteArray(R"({"99":{"counted":1},"1":{"counted":4}})") << 1 << 1
                                                         << QByteArray(R"({"counts":{"1":{"counted":4.0}}})");
    // These four are skipped: a fraction on a whole line, a count on a serial line, serials on a
    // quantity line, and a non-numeric id.
    QTest::newRow("a fraction on a whole line, and the wrong kind")
        << QByteArray(R"({"1":{"counted":2.5},"2":{"counted":1},"3":{"serials":[]},"x":{}})") << 0 << 4 << QByteArray(R"({"counts":{}})");
}

void StockCountTest::restoreTakesKeptCounts() {
    QFETCH(QByteArray, kept);
    QFETCH(int, applied);
    QFETCH(int, skipped);
    QFETCH(QByteArray, expected);
    StockCount count = freshCount();
    // Applied entries become changes, which is why they show up in the save body.
    const StockCount::Restored restored = count.restore(fixture::object(kept));
    QCOMPARE(restored.applied, applied);
    QCOMPARE(restored.skipped, skipped);
    QCOMPARE(body(count), expected);
}

MOXA_TEST(StockCountTest);
#include "tst_stock_count.moc"
