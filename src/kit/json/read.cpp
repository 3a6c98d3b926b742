#include "kit/json/read.h"

#include <cmath>
#include <limits>

namespace kit {

RecordError::RecordError(const std::string& key, const std::string& expected, const std::string& found)
    : std::logic_error("Unexpected data from the server: \"" + key + "\" should be " + expected + ", not " +
                       found + ".") {}

}  // namespace kit

namespace kit::json {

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

bool isInteger(const Value& value) {
    if (value.is_int64()) return true;
    return value.is_uint64() && value.get_uint64() <= uint64_t(std::numeric_limits<qint64>::max());
}

qint64 integerOf(const Value& value) {
    return value.is_int64() ? value.get_int64() : qint64(value.get_uint64());
}

namespace {

[[noreturn]] void fail(std::string_view key, const char* expected, const Value* found) {
    throw RecordError(std::string(key), expected, found ? kindName(*found) : "missing");
}

}  // namespace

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

bool isTrue(const Object& object, std::string_view key) {
    const Value* v = find(object, key);
    return v && v->is_bool() && v->get_bool();
}

bool isNotFalse(const Object& object, std::string_view key) {
    const Value* v = find(object, key);
    return !(v && v->is_bool() && !v->get_bool());
}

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
    if (!d || std::abs(*d) > 9.0e18) return fallback;
    return qint64(std::trunc(*d));
}

QString lenientString(const Object& object, std::string_view key, const QString& fallback) {
    const Value* v = find(object, key);
    if (isNullOrAbsent(v)) return fallback;
    return textForm(*v);
}

}  // namespace kit::json
