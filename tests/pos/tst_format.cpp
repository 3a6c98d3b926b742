/*
 * Table-driven Qt tests for the kit::format number and date pattern formatters. Each `_data` slot
 * fills a table, and QTest runs the matching slot once per row, fetching the columns by name. The
 * remaining slots loop over every month and weekday name, and check formatting from a plain QDate
 * and through a reusable DateFormat object.
 */
#include "kit/format/format.h"
#include "test_registry.h"

#include <QTest>
#include <cmath>
#include <limits>

class FormatTest : public QObject {
    Q_OBJECT
private slots:
    void numbers_data();
    void numbers();
    void dates_data();
    void dates();
    void everyMonthAndWeekday();
    void calendarDays();
};

// Two number patterns are shared by most rows: `full` has grouped thousands and exactly two
// decimals, and `whole` has no fraction digits.
void FormatTest::numbers_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    const QString full = QStringLiteral("#,##0.00");
    const QString whole = QStringLiteral("#,##0");
    QTest::newRow("grouping and padding") << 1234.5 << full << u"1,234.50"_qs;
    QTest::newRow("millions") << 1234567.891 << full << u"1,234,567.89"_qs;
    QTest::newRow("below a thousand has no separator") << 999.0 << full << u"999.00"_qs;
    QTest::newRow("zero") << 0.0 << full << u"0.00"_qs;
    // Together with the next row, the sign follows the input value rather than the rounded digits:
    // -0.004 still prints "-0.00", but negative zero prints no minus sign.
    QTest::newRow("negative zero has no sign") << -0.0 << full << u"0.00"_qs;
    QTest::newRow("tiny negative keeps its sign") << -0.004 << full << u"-0.00"_qs;
    QTest::newRow("negative") << -1234.5 << full << u"-1,234.50"_qs;
    // 0.125 is exact in binary, so it is a true tie, and the expected "0.13" means ties round away
    // from zero, not to even.
    QTest::newRow("exact tie rounds away from zero") << 0.125 << full << u"0.13"_qs;
    QTest::newRow("exact tie 0.375") << 0.375 << full << u"0.38"_qs;
    QTest::newRow("negative exact tie") << -0.125 << full << u"-0.13"_qs;
    // These rows round the exact binary value of the double: 1.005 is stored slightly below 1.005,
    // so it becomes "1.00", while 999.995 is stored slightly above and carries to "1,000.00",
    // gaining a digit and a separator.
    QTest::newRow("1.005 lies below the half") << 1.005 << full << u"1.00"_qs;
    QTest::newRow("999.995 lies above the half, carry over a group") << 999.995 << full << u"1,000.00"_qs;
    QTest::newRow("9.995 lies below the half") << 9.995 << full << u"9.99"_qs;
    QTest::newRow("whole: 2.5 away from zero") << 2.5 << whole << u"3"_qs;
    QTest::newRow("whole: 3.5 not to even") << 3.5 << whole << u"4"_qs;
    QTest::newRow("whole: -2.5") << -2.5 << whole << u"-3"_qs;
    QTest::newRow("whole: 999.6 carries into a group") << 999.6 << whole << u"1,000"_qs;
    QTest::newRow("whole: 1234567") << 1234567.0 << whole << u"1,234,567"_qs;
    // 1e21 is an exact integer in a double, and the row expects every digit grouped rather than
    // exponent notation.
    QTest::newRow("whole: 1e21") << 1e21 << whole << u"1,000,000,000,000,000,000,000"_qs;
    QTest::newRow("optional decimals dropped") << 123.0 << u"0.###"_qs << u"123"_qs;
    QTest::newRow("optional decimals kept") << 2.5 << u"0.###"_qs << u"2.5"_qs;
    QTest::newRow("optional decimals rounded") << 0.1256 << u"0.###"_qs << u"0.126"_qs;
    QTest::newRow("0.0625 tie at three decimals") << 0.0625 << u"0.###"_qs << u"0.063"_qs;
    QTest::newRow("one decimal") << 9.96 << u"0.0"_qs << u"10.0"_qs;
    QTest::newRow("minimum integer digits") << 5.0 << u"00"_qs << u"05"_qs;
    // With only `#` before the point, no leading zero is printed.
    QTest::newRow("no integer digit") << 0.5 << u"#.##"_qs << u".5"_qs;
    QTest::newRow("literal prefix and suffix") << 1500.0 << u"₦#,##0' pcs'"_qs << u"₦1,500 pcs"_qs;
    // Quoted text is copied literally, so `#` here is output instead of acting as a digit
    // placeholder.
    QTest::newRow("quoted pattern characters") << 7.0 << u"'#'0"_qs << u"#7"_qs;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << full << u"NaN"_qs;
    QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << full << u"-∞"_qs;
}

void FormatTest::numbers() {
    QFETCH(double, value);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QCOMPARE(kit::format::number(value, pattern), text);
    // The free function and a NumberFormat built from the same pattern must give identical text
    // for every row.
    QCOMPARE(kit::format::NumberFormat(pattern)(value), text);
}

void FormatTest::dates_data() {
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    // The 45 milliseconds drive the fraction rows: SSS gives "045".
    const QDateTime afternoon(QDate(2026, 3, 5), QTime(14, 7, 9, 45), Qt::LocalTime);  // a Thursday
    const QDateTime night(QDate(2026, 12, 31), QTime(0, 30), Qt::LocalTime);
    const QDateTime noon(QDate(987, 1, 2), QTime(12, 0), Qt::LocalTime);
    QTest::newRow("short date and time") << afternoon << u"d MMM y, h:mm a"_qs << u"5 Mar 2026, 2:07 PM"_qs;
    QTest::newRow("weekday and day") << afternoon << u"EEE d MMM"_qs << u"Thu 5 Mar"_qs;
    QTest::newRow("weekday, day and time") << afternoon << u"EEE d MMM, h:mm a"_qs << u"Thu 5 Mar, 2:07 PM"_qs;
    QTest::newRow("calendar day") << afternoon << u"yyyy-MM-dd"_qs << u"2026-03-05"_qs;
    QTest::newRow("time") << afternoon << u"h:mm a"_qs << u"2:07 PM"_qs;
    QTest::newRow("weekday") << afternoon << u"EEEE"_qs << u"Thursday"_qs;
    QTest::newRow("month and year") << afternoon << u"MMM y"_qs << u"Mar 2026"_qs;
    QTest::newRow("long month") << afternoon << u"MMMM y"_qs << u"March 2026"_qs;
    QTest::newRow("long date") << afternoon << u"EEEE, d MMMM y"_qs << u"Thursday, 5 March 2026"_qs;
    QTest::newRow("day and month") << afternoon << u"d MMM, h:mm a"_qs << u"5 Mar, 2:07 PM"_qs;
    QTest::newRow("four-digit year") << afternoon << u"d MMM yyyy, h:mm a"_qs << u"5 Mar 2026, 2:07 PM"_qs;
    QTest::newRow("iso with milliseconds") << afternoon << u"yyyy-MM-dd'T'HH:mm:ss.SSS'Z'"_qs
                                           << u"2026-03-05T14:07:09.045Z"_qs;
    QTest::newRow("two-digit year and padded fields") << afternoon << u"dd/MM/yy HH:mm:ss"_qs
                                                      << u"05/03/26 14:07:09"_qs;
    QTest::newRow("half past midnight") << night << u"h:mm a"_qs << u"12:30 AM"_qs;
    QTest::newRow("padded 12-hour") << night << u"hh:mm a"_qs << u"12:30 AM"_qs;
    // At 00:30, K counts hours 0–11 and gives 0, while k counts 1–24 and gives 24.
    QTest::newRow("0-11 and 1-24 hours") << night << u"K k"_qs << u"0 24"_qs;
    QTest::newRow("noon") << noon << u"h:mm a"_qs << u"12:00 PM"_qs;
    QTest::newRow("short year unpadded") << noon << u"d MMM y"_qs << u"2 Jan 987"_qs;
    // A lone `y` prints 987 unpadded, but `yyyy` pads the year to four digits.
    QTest::newRow("yyyy pads the year") << noon << u"yyyy-MM-dd"_qs << u"0987-01-02"_qs;
    // Five letters give the narrow form, and six letters give the two-letter weekday form.
    QTest::newRow("narrow and two-letter weekday") << afternoon << u"EEEEE EEEEEE MMMMM"_qs << u"T Th M"_qs;
    // Fractions are truncated, not rounded: 0.045 s gives "0" for S and "04" for SS, and is
    // zero-filled to "045000" for six letters.
    QTest::newRow("fractions of a second") << afternoon << u"s.S s.SS s.SSSSSS"_qs << u"9.0 9.04 9.045000"_qs;
    // A doubled quote gives one literal quote, both inside and outside quoted text.
    QTest::newRow("quotes") << afternoon << u"h 'o''clock' ''"_qs << u"2 o'clock '"_qs;
    QTest::newRow("other letters stand for themselves") << afternoon << u"'at' h:mm a z"_qs << u"at 2:07 PM z"_qs;
    // A default-constructed QDateTime is invalid, and the row expects an empty string.
    QTest::newRow("invalid moment") << QDateTime() << u"d MMM y"_qs << QString();
}

void FormatTest::dates() {
    QFETCH(QDateTime, moment);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QCOMPARE(kit::format::date(moment, pattern), text);
}

void FormatTest::everyMonthAndWeekday() {
    const QStringList months{u"January"_qs, u"February"_qs, u"March"_qs,     u"April"_qs,   u"May"_qs,      u"June"_qs,
                             u"July"_qs,    u"August"_qs,   u"September"_qs, u"October"_qs, u"November"_qs, u"December"_qs};
    // Each month is checked in long and three-letter forms, plus the number unpadded and
    // zero-padded to two digits, for example "3 03".
    for (int m = 1; m <= 12; ++m) {
        const QDate day(2026, m, 1);
        QCOMPARE(kit::format::date(day, u"MMMM"), months[m - 1]);
        QCOMPARE(kit::format::date(day, u"MMM"), months[m - 1].left(3));
        QCOMPARE(kit::format::date(day, u"M MM"), QStringLiteral("%1 %2").arg(m).arg(m, 2, 10, QLatin1Char('0')));
    }
    const QStringList days{u"Monday"_qs, u"Tuesday"_qs,  u"Wednesday"_qs, u"Thursday"_qs,
                           u"Friday"_qs, u"Saturday"_qs, u"Sunday"_qs};
    // Index d lines up with the Monday-first `days` list because the start date is a Monday.
    for (int d = 0; d < 7; ++d) {
        const QDate day = QDate(2026, 3, 2).addDays(d);  // 2 March 2026 is a Monday
        QCOMPARE(kit::format::date(day, u"EEEE"), days[d]);
        QCOMPARE(kit::format::date(day, u"EEE"), days[d].left(3));
    }
}

void FormatTest::calendarDays() {
    QCOMPARE(kit::format::date(QDate(2026, 1, 4), u"EEE, d MMM y"), u"Sun, 4 Jan 2026"_qs);
    // A bare QDate formats as midnight, so the time fields read "12:00 AM".
    QCOMPARE(kit::format::date(QDate(2026, 1, 4), u"h:mm a"), u"12:00 AM"_qs);
    // An invalid QDate yields an empty string, as the invalid QDateTime does.
    QCOMPARE(kit::format::date(QDate(), u"yyyy-MM-dd"), QString());
    const kit::format::DateFormat iso(u"yyyy-MM-dd");
    // A DateFormat built once can be reused, and 29 February of a leap year formats normally.
    QCOMPARE(iso.format(QDate(2024, 2, 29)), u"2024-02-29"_qs);
}

MOXA_TEST(FormatTest);
#include "tst_format.moc"
