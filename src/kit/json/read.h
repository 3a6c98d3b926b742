// Named readers for records built from the service's JSON.
//
// Strict readers fail the whole record with RecordError when a key holds a type its rule does not
// allow; a missing key takes the default. Lenient readers never fail: a number or numeric text,
// else the default.
#pragma once

#include "kit/json/json.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace kit {

// A strict read failed. A programming-level error: not shown as a sentence of its own and never
// retried by the container; views show it under "Something went wrong".
class RecordError : public std::logic_error {
public:
    RecordError(const std::string& key, const std::string& expected, const std::string& found);
    explicit RecordError(const std::string& message) : std::logic_error(message) {}
};

}  // namespace kit

namespace kit::json {

// The JSON kind as a word for messages ("text", "integer", "number", "list", "map", ...).
const char* kindName(const Value& value);

// Null when the key is absent.
inline const Value* find(const Object& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &it->value();
}
inline bool isNullOrAbsent(const Value* value) { return !value || value->is_null(); }

// Integers: an int64 or uint64 value (7.0 is a double and no integer).
bool isInteger(const Value& value);
qint64 integerOf(const Value& value);  // requires isInteger

// --- strict ---------------------------------------------------------------------------------
qint64 requireInt(const Object& object, std::string_view key);
QString requireString(const Object& object, std::string_view key);
const Object& requireObject(const Object& object, std::string_view key);
// Absent or null gives nothing; another type fails.
std::optional<qint64> optInt(const Object& object, std::string_view key);
std::optional<QString> optString(const Object& object, std::string_view key);
const Object* optObject(const Object& object, std::string_view key);
const Array* optArray(const Object& object, std::string_view key);
// Only the literal true is true; never fails.
bool isTrue(const Object& object, std::string_view key);
// True unless the literal false; never fails.
bool isNotFalse(const Object& object, std::string_view key);
// A number or null (null and absent give the default); anything else fails.
double strictNumber(const Object& object, std::string_view key, double fallback = 0);
// An integer or null (null and absent give the default); a number with a fraction or any other type fails.
qint64 strictInt(const Object& object, std::string_view key, qint64 fallback = 0);
// Text or null (null and absent give the default); anything else fails.
QString strictString(const Object& object, std::string_view key, const QString& fallback = {});

// A flag or null (null and absent give the default); anything else fails.
bool strictFlag(const Object& object, std::string_view key, bool fallback = false);
// A number or null (null and absent give nothing); anything else fails.
std::optional<double> strictNumberOpt(const Object& object, std::string_view key);
// A number or null cut toward zero to a whole number (12.9 gives 12; beyond the 64-bit range it
// saturates); null and absent give 0; anything else fails.
qint64 strictIntTruncated(const Object& object, std::string_view key);
// A list or null: its elements that are objects, in order (other elements are skipped); null and
// absent give an empty list; anything else fails. The pointers live as long as the value read.
QList<const Object*> strictObjectList(const Object& object, std::string_view key);
// The same for a value on its own (null for absent); `name` names it in the failure.
QList<const Object*> strictObjectList(const Value* value, std::string_view name);
// A list or null: the text form of each element, in order; null and absent give an empty list;
// anything else fails.
QStringList strictTextList(const Object& object, std::string_view key);

// --- never fail -----------------------------------------------------------------------------
// The object under the key, or an empty object when it holds anything else or is absent.
const Object& objectOrEmpty(const Value* value);
inline const Object& objectOrEmpty(const Object& object, std::string_view key) {
    return objectOrEmpty(find(object, key));
}
// The text form of the value under the key (textForm); absent gives "null", like null itself.
QString textFormOf(const Object& object, std::string_view key);

// --- dates ----------------------------------------------------------------------------------
// An ISO 8601 calendar date, optionally with a time after "T" or a blank and a zone: 2024-03-05,
// 20240305, 2024-03-05T14:07, 2024-03-05 14:07:09.123, ...Z, ...+01:00, ...+0100, ...-05.
// Fractions beyond milliseconds are cut. With a zone the moment is in UTC; without one it is that
// wall-clock time in local time. Nothing for any other text, or for out-of-range fields.
std::optional<QDateTime> parseIsoDateTime(QStringView text);
// A text that parses as above, converted to local time; anything else (absent, null, a number, a
// text that does not parse) gives nothing. Never fails.
std::optional<QDateTime> localDateTime(const Value* value);
inline std::optional<QDateTime> localDateTime(const Object& object, std::string_view key) {
    return localDateTime(find(object, key));
}

// --- lenient --------------------------------------------------------------------------------
// A number, or text that reads as a number after trimming; anything else gives the fallback.
double lenientNumber(const Value* value, double fallback = 0);
inline double lenientNumber(const Object& object, std::string_view key, double fallback = 0) {
    return lenientNumber(find(object, key), fallback);
}
// As lenientNumber, but nothing when the value is absent, null or does not read as a number.
std::optional<double> lenientNumberOpt(const Value* value);
// The integer part of lenientNumber (truncated).
qint64 lenientInt(const Object& object, std::string_view key, qint64 fallback = 0);
// Text as it is, numbers and flags in their text form; absent and null give the fallback.
QString lenientString(const Object& object, std::string_view key, const QString& fallback = {});

}  // namespace kit::json
