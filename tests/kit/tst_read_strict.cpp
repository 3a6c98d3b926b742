/*
 * Tests the JSON readers in kit/json: the ISO date-time parser, and readers that take one key from
 * an object and turn its value into a date, a truncated integer, a list, a flag, a number or a
 * text. Each test parses a JSON literal into an Object through objectOf, then calls a reader on
 * one key. The strict readers must throw kit::RecordError when the value has the wrong JSON kind,
 * while null and absent keys give a default. Other readers give no value or an empty result
 * instead of throwing. Data-driven slots pair a _data table with a body that fetches its columns,
 * and the row names say what each case is.
 */
#include "kit/json/json.h"
#include "kit/json/read.h"
#include "test_registry.h"

#include <QTest>
#include <limits>

using namespace kit::json;

// Declared before any raw string literal: moc 6.4 loses track of classes after one.
class ReadStrictTest : public QObject {
    Q_OBJECT
private slots:
    void isoDates_data();
    void isoDates();
    void localDateNeverFails_data();
    void localDateNeverFails();
    void truncatedInt_data();
    void truncatedInt();
    void lists_data();
    void lists();
    void flagsAndOptionalNumbers();
    void neverFailingReaders();
};

namespace {
// Every test builds its input here, so each test's JSON must have an object at its top.
Object objectOf(const QByteArray& text) { return parse(text).as_object(); }
}  // namespace

void ReadStrictTest::isoDates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");  // invalid: nothing
    // All expected moments fall on one day, so rows vary only the time and whether it is UTC or
    // local time.
    const QDate day(2024, 3, 5);
    auto utc = [&](int h, int m, int s = 0, int ms = 0) { return QDateTime(day, QTime(h, m, s, ms), Qt::UTC); };
    auto local = [&](int h, int m, int s = 0, int ms = 0) { return QDateTime(day, QTime(h, m, s, ms), Qt::LocalTime); };
    // Rows with no zone must come back in local time, and rows with Z or an offset must come back
    // in UTC; isoDates checks both.
    QTest::newRow("date alone is local midnight") << u"2024-03-05"_qs << local(0, 0);
    QTest::newRow("basic date") << u"20240305"_qs << local(0, 0);
    QTest::newRow("T without zone is local") << u"2024-03-05T14:07:09"_qs << local(14, 7, 9);
    QTest::newRow("blank separator") << u"2024-03-05 14:07"_qs << local(14, 7);
    QTest::newRow("hour alone") << u"2024-03-05T14"_qs << local(14, 0);
    QTest::newRow("basic time") << u"2024-03-05T140709"_qs << local(14, 7, 9);
    QTest::newRow("Z is UTC") << u"2024-03-05T14:07:09Z"_qs << utc(14, 7, 9);
    QTest::newRow("lower-case z") << u"2024-03-05t14:07:09z"_qs << utc(14, 7, 9);
    QTest::newRow("fraction cut to ms") << u"2024-03-05T14:07:09.123456Z"_qs << utc(14, 7, 9, 123);
    QTest::newRow("comma fraction") << u"2024-03-05T14:07:09,5Z"_qs << utc(14, 7, 9, 500);
    // An offset is taken away to reach UTC: 14:07 at +01:00 is 13:07 UTC, and 14:07 at -05:30 is
    // 19:37 UTC.
    QTest::newRow("positive offset") << u"2024-03-05T14:07:00+01:00"_qs << utc(13, 7);
    QTest::newRow("basic negative offset") << u"2024-03-05T14:07:00-0530"_qs << utc(19, 37);
    // An offset can carry the moment back over midnight: 01:00 at +02 is 23:00 UTC on the day
    // before.
    QTest::newRow("hour offset") << u"2024-03-05T01:00:00+02"_qs << QDateTime(QDate(2024, 3, 4), QTime(23, 0), Qt::UTC);
    // Every row from here expects an invalid QDateTime, which isoDates reads as: the parser must
    // give no value.
    QTest::newRow("empty") << QString() << QDateTime();
    QTest::newRow("words") << u"yesterday"_qs << QDateTime();
    // Fields that are well formed but name no real day or hour must be rejected, not rolled over
    // into the next month or day.
    QTest::newRow("no such day") << u"2024-02-30"_qs << QDateTime();
    QTest::newRow("month 13") << u"2024-13-01"_qs << QDateTime();
    QTest::newRow("hour 25") << u"2024-03-05T25:00"_qs << QDateTime();
    QTest::newRow("trailing text") << u"2024-03-05T14:07:09Z!"_qs << QDateTime();
    QTest::newRow("dangling separator") << u"2024-03-05T"_qs << QDateTime();
    QTest::newRow("day first") << u"05/03/2024"_qs << QDateTime();
    QTest::newRow("half a minute field") << u"2024-03-05T14:0"_qs << QDateTime();
}

void ReadStrictTest::isoDates() {
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const auto parsed = parseIsoDateTime(text);
    // An invalid expected value means the parse must fail; its text is printed if it does not.
    if (!expected.isValid()) {
        QVERIFY2(!parsed, qPrintable(text));
        return;
    }
    QVERIFY(parsed);
    // Checked apart from equality, because QDateTime equality compares instants, so a UTC result
    // where local time is wanted would otherwise pass.
    QCOMPARE(parsed->timeSpec(), expected.timeSpec());
    QCOMPARE(*parsed, expected);
}

// The reader gives no value, and does not throw, for anything but a parsable text.
void ReadStrictTest::localDateNeverFails_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QDateTime>("expected");
    // Expected is the UTC moment turned to local time, so the row holds in whatever zone the test
    // runs in.
    QTest::newRow("zoned text in local time")
        << QByteArray(R"({"at":"2024-03-05T14:07:00Z"})")
        << QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::UTC).toLocalTime();
    QTest::newRow("number") << QByteArray(R"({"at":20240305})") << QDateTime();
    QTest::newRow("null") << QByteArray(R"({"at":null})") << QDateTime();
    QTest::newRow("absent") << QByteArray(R"({})") << QDateTime();
    QTest::newRow("list") << QByteArray(R"({"at":["2024-03-05"]})") << QDateTime();
    QTest::newRow("unparsable") << QByteArray(R"({"at":"soon"})") << QDateTime();
}

void ReadStrictTest::localDateNeverFails() {
    QFETCH(QByteArray, json);
    QFETCH(QDateTime, expected);
    const auto moment = localDateTime(objectOf(json), "at");
    // Invalid rows need an empty result, and valid ones need a local-time moment at the same
    // instant.
    QCOMPARE(moment.has_value(), expected.isValid());
    if (moment) {
        QCOMPARE(moment->timeSpec(), Qt::LocalTime);
        QCOMPARE(*moment, expected);
    }
}

// Numbers are cut toward zero and held to the qint64 range. Null and absent give 0. Text and flags
// throw, even text that holds a number.
void ReadStrictTest::truncatedInt_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("integer") << QByteArray(R"({"n":12})") << false << qint64(12);
    QTest::newRow("fraction cut") << QByteArray(R"({"n":12.9})") << false << qint64(12);
    QTest::newRow("negative toward zero") << QByteArray(R"({"n":-3.7})") << false << qint64(-3);
    QTest::newRow("null") << QByteArray(R"({"n":null})") << false << qint64(0);
    QTest::newRow("absent") << QByteArray(R"({})") << false << qint64(0);
    // Out-of-range values clamp to the nearest end instead of wrapping: 1e300 gives the largest
    // qint64, and -1e300 gives the smallest.
    QTest::newRow("huge saturates") << QByteArray(R"({"n":1e300})") << false << std::numeric_limits<qint64>::max();
    QTest::newRow("huge negative saturates") << QByteArray(R"({"n":-1e300})") << false << std::numeric_limits<qint64>::min();
    // An integer above the qint64 maximum clamps to that maximum as well.
    QTest::newRow("beyond int64") << QByteArray(R"({"n":18446744073709551615})") << false
                                  << std::numeric_limits<qint64>::max();
    QTest::newRow("numeric text") << QByteArray(R"({"n":"12"})") << true << qint64(0);
    QTest::newRow("flag") << QByteArray(R"({"n":true})") << true << qint64(0);
}

void ReadStrictTest::truncatedInt() {
    QFETCH(QByteArray, json);
    QFETCH(bool, fails);
    QFETCH(qint64, expected);
    const Object o = objectOf(json);
    // The expected column is not used on failing rows.
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, strictIntTruncated(o, "n"));
        return;
    }
    QCOMPARE(strictIntTruncated(o, "n"), expected);
}

// objects is how many elements strictObjectList keeps, and texts is what strictTextList gives.
void ReadStrictTest::lists_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("objects");      // strictObjectList
    QTest::addColumn<QStringList>("texts");  // strictTextList
    // Only the two objects are kept as objects, in order, but every element has a text form:
    // objects as {key: value}, lists as [items], and text without quotes.
    QTest::newRow("mixed elements") << QByteArray(R"({"l":[{"a":1},null,3,"x",{"b":2},[1],2.5,true]})") << false << 2
                                    << QStringList{u"{a: 1}"_qs, u"null"_qs, u"3"_qs, u"x"_qs, u"{b: 2}"_qs,
                                                   u"[1]"_qs, u"2.5"_qs, u"true"_qs};
    // Null and absent give empty results. An object, a text or a number where a list belongs
    // throws.
    QTest::newRow("null") << QByteArray(R"({"l":null})") << false << 0 << QStringList();
    QTest::newRow("absent") << QByteArray(R"({})") << false << 0 << QStringList();
    QTest::newRow("object") << QByteArray(R"({"l":{}})") << true << 0 << QStringList();
    QTest::newRow("text") << QByteArray(R"({"l":"a,b"})") << true << 0 << QStringList();
    QTest::newRow("number") << QByteArray(R"({"l":0})") << true << 0 << QStringList();
}

void ReadStrictTest::lists() {
    QFETCH(QByteArray, json);
    QFETCH(bool, fails);
    QFETCH(int, objects);
    QFETCH(QStringList, texts);
    const Object o = objectOf(json);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, strictObjectList(o, "l"));
        // The overload that takes the value already found under the key must throw just as the one
        // taking the object does.
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, strictObjectList(find(o, "l"), "l"));
        QVERIFY_THROWS_EXCEPTION(kit::RecordError, strictTextList(o, "l"));
        return;
    }
    const auto list = strictObjectList(o, "l");
    QCOMPARE(list.size(), objects);
    // Order is checked only on the mixed row, the only row that has objects.
    if (objects == 2) {
        QVERIFY(list[0]->contains("a"));  // in order
        QVERIFY(list[1]->contains("b"));
    }
    // Both overloads must agree on how many objects they keep.
    QCOMPARE(strictObjectList(find(o, "l"), "l").size(), objects);
    QCOMPARE(strictTextList(o, "l"), texts);
}

void ReadStrictTest::flagsAndOptionalNumbers() {
    const Object o = objectOf(R"({"t":true,"f":false,"n":null,"s":"true","i":1,"d":2.5,"w":7})");
    // strictFlag takes only true or false. Null and absent give the default passed, or false when
    // none is passed.
    QCOMPARE(strictFlag(o, "t"), true);
    QCOMPARE(strictFlag(o, "f", true), false);
    QCOMPARE(strictFlag(o, "n", true), true);
    QCOMPARE(strictFlag(o, "absent", true), true);
    QCOMPARE(strictFlag(o, "absent"), false);
    // A text "true" or a number is not taken as a flag.
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, strictFlag(o, "s"));
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, strictFlag(o, "i"));
    // An integer is read as a double, null and absent give no value, and text or a flag throws.
    QCOMPARE(strictNumberOpt(o, "d"), std::optional<double>(2.5));
    QCOMPARE(strictNumberOpt(o, "w"), std::optional<double>(7.0));
    QCOMPARE(strictNumberOpt(o, "n"), std::nullopt);
    QCOMPARE(strictNumberOpt(o, "absent"), std::nullopt);
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, strictNumberOpt(o, "s"));
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, strictNumberOpt(o, "t"));
}

void ReadStrictTest::neverFailingReaders() {
    const Object o = objectOf(R"({"o":{"k":1},"l":[{"k":1}],"s":"x","n":null,"i":12,"d":12.0,"m":[1,"a"]})");
    // Only a value that is an object is given back. Any other kind, an absent key or a null
    // pointer gives an empty object.
    QCOMPARE(objectOrEmpty(o, "o").size(), size_t(1));
    for (const char* key : {"l", "s", "n", "i", "absent"}) QVERIFY2(objectOrEmpty(o, key).empty(), key);
    QCOMPARE(objectOrEmpty(nullptr).size(), size_t(0));
    // textFormOf never throws: it writes any value as text, keeps the fraction of 12.0, and writes
    // null or an absent key as null.
    QCOMPARE(textFormOf(o, "s"), u"x"_qs);
    QCOMPARE(textFormOf(o, "i"), u"12"_qs);
    QCOMPARE(textFormOf(o, "d"), u"12.0"_qs);
    QCOMPARE(textFormOf(o, "n"), u"null"_qs);
    QCOMPARE(textFormOf(o, "absent"), u"null"_qs);
    QCOMPARE(textFormOf(o, "m"), u"[1, a]"_qs);
}

MOXA_TEST(ReadStrictTest);
#include "tst_read_strict.moc"
