/*
 * Reads typed fields out of parsed JSON objects for records from the server. There are three
 * families of readers. require/opt readers and strict readers throw RecordError, naming the key,
 * the kind that was expected and the kind that was found; strict readers give their fallback when
 * isNullOrAbsent holds. Lenient readers also accept numbers written as text, and give a fallback
 * instead of throwing. Timestamps in ISO 8601 form are read by parseIsoDateTime.
 */
#include "kit/json/read.h"

#include <cmath>
#include <limits>

namespace kit {

// For example, key "total", expected "an integer", found "text" gives: Unexpected data from the
// server: "total" should be an integer, not text.
RecordError::RecordError(const std::string& key, const std::string& expected, const std::string& found)
    : std::logic_error("Unexpected data from the server: \"" + key + "\" should be " + expected + ", not " +
                       found + ".") {}

}  // namespace kit

namespace kit::json {

// The phrase used as the found kind in RecordError messages; int64 and uint64 both read "an
// integer".
const char* kindName(const Value& value) {
    switch (value.kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return "a flag";
    case boost::json::kind::int64:
    case boost::json::kind::uint64: return "an integer";
    case boost::json::kind::double_: return "a number";
    case boost::json::kind::string: return "text";
    case boost::json::kind::array: return "a list";
    case boost::json::kind::object: return "an object";
    }
    return "unknown";
}

// A uint64 only counts up to qint64's maximum, so integerOf never wraps: 2^63, stored as uint64,
// is not an integer here.
bool isInteger(const Value& value) {
    if (value.is_int64()) return true;
    return value.is_uint64() && value.get_uint64() <= uint64_t(std::numeric_limits<qint64>::max());
}

// Precondition: isInteger holds; a larger uint64 would wrap to a negative number.
qint64 integerOf(const Value& value) {
    return value.is_int64() ? value.get_int64() : qint64(value.get_uint64());
}

namespace {

// A null found means find gave nothing for the key, which is reported as "missing". It never
// returns, so callers need no value after it.
[[noreturn]] void fail(std::string_view key, const char* expected, const Value* found) {
    throw RecordError(std::string(key), expected, found ? kindName(*found) : "missing");
}

}  // namespace

// An absent key throws with "missing", and a JSON null throws with "null".
qint64 requireInt(const Object& object, std::string_view key) {
    const Value* v = find(object, key);
    if (!v || !isInteger(*v)) fail(key, "an integer", v);
    return integerOf(*v);
}

QString requireString(const Object& object, std::string_view key) {
    const Value* v = find(object, key);
    if (!v || !v->is_string()) fail(key, "text", v);
    return toQString(v->get_string());
}

const Object& requireObject(const Object& object, std::string_view key) {
    const Value* v = find(object, key);
    if (!v || !v->is_object()) fail(key, "an object", v);
    return v->get_object();
}

// Null or absent gives nothing; any other non-integer, a double such as 3.0 included, throws.
std::optional<qint64> optInt(const Object& object, std::string_view key) {
    const Value* v = find(object, key);
    if (isNullOrAbsent(v)) return std::nullopt;
    if (!isInteger(*v)) fail(key, "an integer or null", v);
    return integerOf(*v);
}

std::optional<QString> optString(const Object& object, std::string_view key) {
    const Value* v = find(object, key);
    if (isNullOrAbsent(v)) return std::nullopt;
    if (!v->is_string()) fail(key, "text or null", v);
    return toQString(v->get_string());
}

const Object* optObject(const Object& object, std::string_view key) {
    const Value* v = find(object, key);
    if (isNullOrAbsent(v)) return nullptr;
    if (!v->is_object()) fail(key, "an object or null", v);
    return &v->get_object();
}

const Array* optArray(const Object& object, std::string_view key) {
    const Value* v = find(object, key);
    if (isNullOrAbsent(v)) return nullptr;
    if (!v->is_array()) fail(key, "a list or null", v);
    return &v->get_array();
}

// Only an actual true counts: the text "true", the number 1 or an absent key all give false.
bool isTrue(const Object& object, std::string_view key) {
    const Value* v = find(object, key);
    return v && v->is_bool() && v->get_bool();
}

// Only an actual false gives false; absence, null and every other kind read as true.
bool isNotFalse(const Object& object, std::string_view key) {
    const Value* v = find(object, key);
    return !(v && v->is_bool() && !v->get_bool());
}

// Integers become doubles, so a uint64 above 2^53 may lose its last digits. A number the parser
// kept as text is a string here and so throws.
double strictNumber(const Object& object, std::string_view key, double fallback) {
    const Value* v = find(object, key);
    if (isNullOrAbsent(v)) return fallback;
    if (v->is_double()) return v->get_double();
    if (v->is_int64()) return double(v->get_int64());
    if (v->is_uint64()) return double(v->get_uint64());
    fail(key, "a number or null", v);
}

qint64 strictInt(const Object& object, std::string_view key, qint64 fallback) {
    const Value* v = find(object, key);
    if (isNullOrAbsent(v)) return fallback;
    if (!isInteger(*v)) fail(key, "an integer or null", v);
    return integerOf(*v);
}

QString strictString(const Object& object, std::string_view key, const QString& fallback) {
    const Value* v = find(object, key);
    if (isNullOrAbsent(v)) return fallback;
    if (!v->is_string()) fail(key, "text or null", v);
    return toQString(v->get_string());
}

bool strictFlag(const Object& object, std::string_view key, bool fallback) {
    const Value* v = find(object, key);
    if (isNullOrAbsent(v)) return fallback;
    if (!v->is_bool()) fail(key, "true, false or null", v);
    return v->get_bool();
}

// Null is checked here first, so strictNumber's fallback is never the result.
std::optional<double> strictNumberOpt(const Object& object, std::string_view key) {
    const Value* v = find(object, key);
    if (isNullOrAbsent(v)) return std::nullopt;
    return strictNumber(object, key);
}

// Absent or null gives 0, integers pass unchanged, and doubles are truncated toward zero and
// clamped: -2.7 gives -2, 1e19 gives the maximum.
qint64 strictIntTruncated(const Object& object, std::string_view key) {
    const Value* v = find(object, key);
    if (isNullOrAbsent(v)) return 0;
    if (isInteger(*v)) return integerOf(*v);
    // Reached only by a uint64 above qint64's maximum, which isInteger rejected.
    if (v->is_uint64()) return std::numeric_limits<qint64>::max();
    if (!v->is_double()) fail(key, "a number or null", v);
    const double d = std::trunc(v->get_double());
    // 2^63 is exactly representable; anything at or beyond it would overflow the conversion.
    if (d >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
    // -2^63 itself fits, but clamping it gives the same minimum, so the comparison can include it.
    if (d <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return qint64(d);
}

// Items that are not objects are skipped without an error; name is used only in the error for a
// non-list.
QList<const Object*> strictObjectList(const Value* v, std::string_view name) {
    QList<const Object*> out;
    if (isNullOrAbsent(v)) return out;
    if (!v->is_array()) fail(name, "a list or null", v);
    for (const Value& item : v->get_array())
        if (item.is_object()) out.append(&item.get_object());
    return out;
}

QList<const Object*> strictObjectList(const Object& object, std::string_view key) {
    return strictObjectList(find(object, key), key);
}

// Each item goes through textForm, so numbers and nested lists become text and no item throws;
// only a non-list value does.
QStringList strictTextList(const Object& object, std::string_view key) {
    QStringList out;
    const Array* list = optArray(object, key);
    if (!list) return out;
    out.reserve(qsizetype(list->size()));
    for (const Value& item : *list) out.append(textForm(item));
    return out;
}

// Returns a reference to one static empty object that lives for the whole program, so callers may
// keep it.
const Object& objectOrEmpty(const Value* v) {
    static const Object empty;
    return v && v->is_object() ? v->get_object() : empty;
}

// An absent key gives the text "null", the same text as a JSON null.
QString textFormOf(const Object& object, std::string_view key) {
    const Value* v = find(object, key);
    return v ? textForm(*v) : QStringLiteral("null");
}

namespace {

// Reads exactly `count` digits at `pos`, moving past them.
bool digits(QStringView text, qsizetype& pos, int count, int& out) {
    // On failure neither pos nor out changes; pos only moves once all count digits are read.
    if (pos + count > text.size()) return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    pos += count;
    out = value;
    return true;
}

// Past the end simply gives false, so callers need no separate bounds check.
bool at(QStringView text, qsizetype pos, char16_t c) { return pos < text.size() && text[pos] == c; }

}  // namespace

// The date may be basic (YYYYMMDD) or extended (YYYY-MM-DD). A date alone gives midnight local
// time. Fields are checked by QDate and QTime, so month 13 or hour 25 gives nothing.
std::optional<QDateTime> parseIsoDateTime(QStringView text) {
    qsizetype pos = 0;
    int year = 0, month = 0, day = 0;
    if (!digits(text, pos, 4, year)) return std::nullopt;
    const bool extended = at(text, pos, u'-');
    if (extended) ++pos;
    if (!digits(text, pos, 2, month)) return std::nullopt;
    // In extended form the second dash is required too; mixing the two forms fails.
    if (extended && !at(text, pos++, u'-')) return std::nullopt;
    if (!digits(text, pos, 2, day)) return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;

    int hour = 0, minute = 0, second = 0, msec = 0;
    std::optional<int> offsetSeconds;
    if (pos < text.size()) {
        if (!at(text, pos, u'T') && !at(text, pos, u't') && !at(text, pos, u' ')) return std::nullopt;
        ++pos;
        if (!digits(text, pos, 2, hour)) return std::nullopt;
        // The character after the hour picks the form: "T10:30:00" uses colons, "T103000" does
        // not.
        const bool colons = at(text, pos, u':');
        auto field = [&](int& out) {
            if (colons) {
                if (!at(text, pos, u':')) return false;
                ++pos;
                return digits(text, pos, 2, out);
            }
            return pos < text.size() && text[pos].isDigit() && digits(text, pos, 2, out);
        };
        // A missing minute or second ends the time there, with zeros: "T10Z" is 10:00:00 UTC. A
        // fraction is only read after seconds.
        if (field(minute) && field(second) && (at(text, pos, u'.') || at(text, pos, u','))) {
            ++pos;
            qsizetype start = pos;
            // Only the first three fraction digits count and the rest are skipped: ".1234" gives
            // 100+20+3 = 123 ms, and ".5" gives 500 ms.
            int scale = 100;
            while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
                if (scale > 0) msec += (text[pos].unicode() - u'0') * scale;
                scale /= 10;
                ++pos;
            }
            // A separator with no digits after it is rejected.
            if (pos == start) return std::nullopt;
        }
        if (at(text, pos, u'Z') || at(text, pos, u'z')) {
            ++pos;
            offsetSeconds = 0;
        } else if (at(text, pos, u'+') || at(text, pos, u'-')) {
            const int sign = text[pos] == u'-' ? -1 : 1;
            ++pos;
            int offHours = 0, offMinutes = 0;
            if (!digits(text, pos, 2, offHours)) return std::nullopt;
            if (at(text, pos, u':')) {
                ++pos;
                if (!digits(text, pos, 2, offMinutes)) return std::nullopt;
            } else if (pos < text.size() && !digits(text, pos, 2, offMinutes)) {
                return std::nullopt;
            }
            if (offHours > 23 || offMinutes > 59) return std::nullopt;
            offsetSeconds = sign * (offHours * 3600 + offMinutes * 60);
        }
        // Any text left unread rejects the whole value.
        if (pos != text.size()) return std::nullopt;
    }
    const QTime time(hour, minute, second, msec);
    if (!time.isValid()) return std::nullopt;
    // The wall time minus the offset is UTC: 10:00+02:00 gives 08:00 UTC. Without Z or an offset
    // the time is local.
    QDateTime moment = offsetSeconds ? QDateTime(date, time, Qt::UTC).addSecs(-*offsetSeconds)
                                     : QDateTime(date, time, Qt::LocalTime);
    if (!moment.isValid()) return std::nullopt;
    return moment;
}

// A value that is not text, or that does not parse, gives nothing; a parsed moment is returned in
// local time.
std::optional<QDateTime> localDateTime(const Value* v) {
    if (!v || !v->is_string()) return std::nullopt;
    auto moment = parseIsoDateTime(toQString(v->get_string()));
    if (!moment) return std::nullopt;
    return moment->toLocalTime();
}

std::optional<double> lenientNumberOpt(const Value* v) {
    if (!v) return std::nullopt;
    if (v->is_double()) return v->get_double();
    if (v->is_int64()) return double(v->get_int64());
    if (v->is_uint64()) return double(v->get_uint64());
    if (v->is_string()) {
        bool ok = false;
        double d = toQString(v->get_string()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d)) return d;
    }
    return std::nullopt;
}

double lenientNumber(const Value* v, double fallback) { return lenientNumberOpt(v).value_or(fallback); }

qint64 lenientInt(const Object& object, std::string_view key, qint64 fallback) {
    auto d = lenientNumberOpt(find(object, key));
    // 9e18 lies below 2^63 (about 9.22e18), so the cast cannot overflow; values are truncated, so
    // "3.9" gives 3.
    if (!d || std::abs(*d) > 9.0e18) return fallback;
    return qint64(std::trunc(*d));
}

// Any kind other than null becomes text through textForm: 12 gives "12" and true gives "true".
QString lenientString(const Object& object, std::string_view key, const QString& fallback) {
    const Value* v = find(object, key);
    if (isNullOrAbsent(v)) return fallback;
    return textForm(*v);
}

}  // namespace kit::json
