// Number and date formatting by pattern, for English (United States): the one formatter of the client.
//
// Patterns are written in the usual pattern letters ("#,##0.00", "d MMM y, h:mm a", "EEEE", "yyyy-MM-dd")
// and interpreted here, never handed to Qt (whose letters mean other things: its "a" is lower case,
// its "y" and "EEEE" differ).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <vector>

namespace kit::format {

// A number pattern: an optional literal prefix, the digits part and an optional literal suffix.
// Digits part: '#' and '0' before the point ('0' = a digit always shown; ',' = grouping, the group
// size being the digits after the last ','), then optionally '.' with '0's (always shown) and '#'s
// (shown when not zero). "#,##0.00" gives 1,234.50; "#,##0" gives 1,235; "0.###" gives 2.5.
// Rounding: half away from zero on the exact value of the double (2.5 gives 3 and 0.125 gives 0.13
// with two decimals; 1.005, whose double lies just below the half, gives 1.00).
// A value below zero gets "-" in front, also when it rounds to zero (-0.004 gives -0.00); -0.0 and
// 0 get none. Not a number gives "NaN", an infinity "∞" (with its sign).
// Text between single quotes is literal in prefix and suffix; "''" is one quote.
class NumberFormat {
public:
    explicit NumberFormat(QStringView pattern);
    QString format(double value) const;
    QString operator()(double value) const { return format(value); }

    int minimumFractionDigits() const { return minFrac_; }
    int maximumFractionDigits() const { return maxFrac_; }

private:
    QString prefix_;
    QString suffix_;
    int minInt_ = 1;
    int minFrac_ = 0;
    int maxFrac_ = 0;
    int group_ = 0;  // 0: no grouping
};

// Formats once with a pattern parsed on the spot; hold a NumberFormat where one pattern serves often.
QString number(double value, QStringView pattern);

// The decimal digits of |value| rounded half away from zero to exactly `decimals` fraction digits
// ("1234.50"; no sign, no grouping; `decimals` 0 gives no point). Finite values only.
std::string roundedDecimal(double value, int decimals);

// A date pattern. Letters (repeat count in brackets):
//   y    year: y, yyy, yyyy = the year padded to the count; yy = its last two digits
//   M, L month: M = 3, MM = 03, MMM = Mar, MMMM = March, MMMMM = M
//   d    day of the month: d = 5, dd = 05
//   E    weekday: E, EE, EEE = Thu, EEEE = Thursday, EEEEE = T, EEEEEE = Th
//   a    AM or PM
//   h    hour 1-12, H 0-23, K 0-11, k 1-24 (doubled = padded to 2)
//   m    minute, s second (doubled = padded to 2)
//   S    fraction of the second: S = tenths, SSS = milliseconds, more S = zeros appended
// Text between single quotes is literal ("yyyy-MM-dd'T'HH:mm"), "''" is one quote; any other
// character, letters included, stands for itself. The fields are those of the moment as given:
// convert it to local time or UTC first.
class DateFormat {
public:
    explicit DateFormat(QStringView pattern);
    // An invalid moment gives empty text.
    QString format(const QDateTime& moment) const;
    // A calendar day; time fields read as midnight.
    QString format(QDate day) const;
    QString operator()(const QDateTime& moment) const { return format(moment); }

private:
    struct Token {
        QChar letter;  // null for literal text
        int count = 0;
        QString text;
    };
    QString format(QDate day, QTime time) const;
    std::vector<Token> tokens_;
};

QString date(const QDateTime& moment, QStringView pattern);
QString date(QDate day, QStringView pattern);

}  // namespace kit::format
