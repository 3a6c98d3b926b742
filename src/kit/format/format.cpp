/*
 * Turns numbers and dates into text from small pattern strings. NumberFormat parses its pattern
 * once into a prefix, minimum integer digits, a group size, minimum and maximum fraction digits,
 * and a suffix. Its format rounds with roundedDecimal (ties away from zero), then trims, pads and
 * groups the digits. DateFormat splits its pattern into runs of one field letter and literal text,
 * and format walks those tokens against a date and time. The free number and date functions build
 * a new format object on each call.
 */
#include "kit/format/format.h"

#include <charconv>
#include <cmath>

namespace kit::format {

namespace {

// Correctly rounded fixed notation (ties to even; the caller settles ties itself).
std::string fixed(double a, int decimals) {
    // The largest finite double has 309 integer digits, so 330 plus the decimals leaves room for
    // the point and every fraction digit.
    std::string buf(size_t(330 + decimals), '\0');
    auto result = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::fixed, decimals);
    buf.resize(size_t(result.ptr - buf.data()));
    return buf;
}

// Adds one unit in the last place of a decimal text ("1.29" -> "1.30", "9.99" -> "10.00").
void increment(std::string& digits) {
    // Walks from the right, turning each 9 into 0 and carrying; all nines grow a leading 1, so
    // "99" becomes "100".
    for (auto i = digits.size(); i-- > 0;) {
        char& c = digits[i];
        if (c == '.') continue;
        if (c != '9') {
            ++c;
            return;
        }
        c = '0';
    }
    digits.insert(digits.begin(), '1');
}

// Reads literal text of a pattern from position i up to (not including) a character in `stops`
// outside quotes; quotes are removed and "''" gives one quote.
QString literal(QStringView pattern, qsizetype& i, QStringView stops) {
    QString out;
    bool quoted = false;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        // A doubled quote gives one quote both inside and outside quoted text; a single quote only
        // toggles quoting.
        if (c == u'\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                out += u'\'';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        // Stops apply only outside quotes; an empty stop set reads to the end of the pattern.
        if (!quoted && stops.contains(c)) break;
        out += c;
        ++i;
    }
    return out;
}

const char* const monthsShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const monthsLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const daysLong[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

QString padded(qint64 value, int width) {
    QString digits = QString::number(value < 0 ? -value : value);
    if (digits.size() < width) digits.prepend(QString(width - digits.size(), u'0'));
    // The sign stays outside the zero padding: -5 at width 3 gives "-005".
    return value < 0 ? u'-' + digits : digits;
}

const QStringView dateLetters = u"yMLdEahHKkmsS";

}  // namespace

// Returns the magnitude only; callers add the sign. Example: 0.125 at 2 decimals: scaled is 1,
// exact is "0.125", which becomes "0.12" and then "0.13". At 0 decimals, 2.5 gives "2.5", then
// "2", then "3".
std::string roundedDecimal(double value, int decimals) {
    const double a = std::fabs(value);
    // A tie at this many decimals needs an exact value with one decimal more, which only a double
    // that is a multiple of 2^-(decimals + 1) has; its text at that length is then exact.
    const double scaled = std::ldexp(a, decimals + 1);
    // The finiteness check covers huge values, where ldexp can overflow to infinity.
    if (std::isfinite(scaled) && scaled == std::floor(scaled)) {
        std::string exact = fixed(a, decimals + 1);
        // The exact text ends in 5 only on a true tie. Any other exact value has a trailing 0, and
        // fixed rounds it without ambiguity.
        if (exact.back() == '5') {
            exact.pop_back();
            if (decimals == 0) exact.pop_back();  // the point
            increment(exact);
            return exact;
        }
    }
    return fixed(a, decimals);
}

NumberFormat::NumberFormat(QStringView pattern) {
    qsizetype i = 0;
    prefix_ = literal(pattern, i, u"#0,.");
    int digits = 0;
    int zeros = 0;
    int lastComma = -1;
    for (; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u',') {
            // The comma position is stored as a digit count, so the group size is the number of
            // digits after the last comma. "#,##0" gives group 3 and one minimum integer digit.
            lastComma = digits;
        } else if (c == u'#' || c == u'0') {
            ++digits;
            if (c == u'0') ++zeros;
        } else {
            break;
        }
    }
    minInt_ = zeros;
    group_ = lastComma >= 0 ? digits - lastComma : 0;
    if (i < pattern.size() && pattern[i] == u'.') {
        ++i;
        for (; i < pattern.size(); ++i) {
            const QChar c = pattern[i];
            if (c == u'0') {
                // A 0 after a # raises only the maximum: "0#" gives a minimum of 1 and a maximum
                // of 2, and "#0" gives 0 and 2.
                if (maxFrac_ == minFrac_) ++minFrac_;
                ++maxFrac_;
            } else if (c == u'#') {
                ++maxFrac_;
            } else {
                break;
            }
        }
    }
    suffix_ = literal(pattern, i, u"");
}

QString NumberFormat::format(double value) const {
    if (std::isnan(value)) return QStringLiteral("NaN");
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    // NaN drops the prefix and suffix; infinity keeps the sign and both affixes.
    if (std::isinf(value)) return sign + prefix_ + QStringLiteral("∞") + suffix_;

    const std::string text = roundedDecimal(value, maxFrac_);
    const auto point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    while (int(fraction.size()) > minFrac_ && fraction.back() == '0') fraction.pop_back();
    if (whole == "0" && minInt_ == 0) whole.clear();
    if (int(whole.size()) < minInt_) whole.insert(0, size_t(minInt_) - whole.size(), '0');
    if (whole.empty() && fraction.empty()) whole = "0";

    QString out = sign + prefix_;
    if (group_ > 0 && int(whole.size()) > group_) {
        const int n = int(whole.size());
        for (int k = 0; k < n; ++k) {
            // A comma goes before each position whose remaining digit count is a multiple of the
            // group size: 1234567 with group 3 gives "1,234,567".
            if (k > 0 && (n - k) % group_ == 0) out += u',';
            out += QLatin1Char(whole[size_t(k)]);
        }
    } else {
        out += QLatin1String(whole.data(), qsizetype(whole.size()));
    }
    if (!fraction.empty()) out += u'.' + QLatin1String(fraction.data(), qsizetype(fraction.size()));
    return out + suffix_;
}

QString number(double value, QStringView pattern) { return NumberFormat(pattern).format(value); }

DateFormat::DateFormat(QStringView pattern) {
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        // Each run of one letter is a single token, so "yyyy-MM-dd" gives y×4, "-", M×2, "-", d×2.
        if (dateLetters.contains(c)) {
            int count = 0;
            while (i < pattern.size() && pattern[i] == c) {
                ++count;
                ++i;
            }
            tokens_.push_back({c, count, {}});
            continue;
        }
        // Literal text up to the next pattern letter outside quotes.
        const QString text = literal(pattern, i, dateLetters);
        tokens_.push_back({QChar(), 0, text});
    }
}

QString DateFormat::format(const QDateTime& moment) const {
    if (!moment.isValid()) return {};
    return format(moment.date(), moment.time());
}

QString DateFormat::format(QDate day) const {
    if (!day.isValid()) return {};
    // A bare date is formatted at midnight, so hour fields give 00 or 12 AM.
    return format(day, QTime(0, 0));
}

QString DateFormat::format(QDate day, QTime time) const {
    QString out;
    for (const Token& t : tokens_) {
        if (t.letter.isNull()) {
            out += t.text;
            continue;
        }
        const int n = t.count;
        switch (t.letter.unicode()) {
        case 'y':
            // Two y's keep the last two digits, and adding 100 keeps negative years non-negative.
            // Any other count pads the full year to that width.
            out += n == 2 ? padded(((day.year() % 100) + 100) % 100, 2) : padded(day.year(), n);
            break;
        case 'M':
        case 'L': {
            const int m = day.month();
            // One or two letters give the number; three the short name, four the full name, five
            // or more the initial.
            if (n <= 2) out += padded(m, n);
            else if (n == 3) out += QLatin1String(monthsShort[m - 1]);
            else if (n == 4) out += QLatin1String(monthsLong[m - 1]);
            else out += QLatin1Char(monthsLong[m - 1][0]);
            break;
        }
        case 'd': out += padded(day.day(), n); break;
        case 'E': {
            const char* name = daysLong[day.dayOfWeek() - 1];
            // One to three letters give three-letter names, four the full name, five the initial,
            // six or more two letters.
            if (n <= 3) out += QLatin1String(name, 3);
            else if (n == 4) out += QLatin1String(name);
            else if (n == 5) out += QLatin1Char(name[0]);
            else out += QLatin1String(name, 2);
            break;
        }
        case 'a': out += time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"); break;
        // h runs 1–12, K runs 0–11 and k runs 1–24.
        case 'h': out += padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, n); break;
        case 'H': out += padded(time.hour(), n); break;
        case 'K': out += padded(time.hour() % 12, n); break;
        case 'k': out += padded(time.hour() == 0 ? 24 : time.hour(), n); break;
        case 'm': out += padded(time.minute(), n); break;
        case 's': out += padded(time.second(), n); break;
        case 'S': {
            QString ms = padded(time.msec(), 3);
            // Milliseconds are cut to n digits or padded with zeros: 45 ms under SS gives "04".
            out += n <= 3 ? ms.left(n) : ms + QString(n - 3, u'0');
            break;
        }
        default: break;
        }
    }
    return out;
}

QString date(const QDateTime& moment, QStringView pattern) { return DateFormat(pattern).format(moment); }
QString date(QDate day, QStringView pattern) { return DateFormat(pattern).format(day); }

}  // namespace kit::format
