#include "kit/json/json.h"

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kit::json {

namespace {

// Builds the value tree like boost::json::parse, but reads every double from its own text with
// std::from_chars: Boost 1.81's fast path can be one unit in the last place off for 17-digit
// numbers, and an amount must read back exactly as it was written.
struct PreciseHandler {
    static constexpr std::size_t max_object_size = boost::json::object::max_size();
    static constexpr std::size_t max_array_size = boost::json::array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();

    boost::json::value_stack stack;
    std::string numberText;

    using ec_t = boost::system::error_code;
    using sv = boost::json::string_view;
    bool on_document_begin(ec_t&) { return true; }
    bool on_document_end(ec_t&) { return true; }
    bool on_object_begin(ec_t&) { return true; }
    bool on_object_end(std::size_t n, ec_t&) {
        stack.push_object(n);
        return true;
    }
    bool on_array_begin(ec_t&) { return true; }
    bool on_array_end(std::size_t n, ec_t&) {
        stack.push_array(n);
        return true;
    }
    bool on_key_part(sv s, std::size_t, ec_t&) {
        stack.push_chars(s);
        return true;
    }
    bool on_key(sv s, std::size_t, ec_t&) {
        stack.push_key(s);
        return true;
    }
    bool on_string_part(sv s, std::size_t, ec_t&) {
        stack.push_chars(s);
        return true;
    }
    bool on_string(sv s, std::size_t, ec_t&) {
        stack.push_string(s);
        return true;
    }
    bool on_number_part(sv s, ec_t&) {
        numberText.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, sv, ec_t&) {
        numberText.clear();
        stack.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, sv, ec_t&) {
        numberText.clear();
        stack.push_uint64(u);
        return true;
    }
    bool on_double(double d, sv s, ec_t&) {
        const char* first = s.data();
        const char* last = s.data() + s.size();
        if (!numberText.empty()) {
            numberText.append(s.data(), s.size());
            first = numberText.data();
            last = numberText.data() + numberText.size();
        }
        double exact = 0;
        auto result = std::from_chars(first, last, exact);
        if (result.ec == std::errc() && result.ptr == last) d = exact;
        if (!std::isfinite(d)) {
            // Beyond a double's range (1e999): kept as its text, never as an infinity that would
            // be written back as null.
            stack.push_string(sv(first, std::size_t(last - first)));
        } else {
            stack.push_double(d);
        }
        numberText.clear();
        return true;
    }
    bool on_bool(bool b, ec_t&) {
        stack.push_bool(b);
        return true;
    }
    bool on_null(ec_t&) {
        stack.push_null();
        return true;
    }
    bool on_comment_part(sv, ec_t&) { return true; }
    bool on_comment(sv, ec_t&) { return true; }
};

std::optional<Value> parseText(std::string_view text, int maxDepth, std::string* error) {
    boost::json::parse_options options;
    options.max_depth = std::size_t(std::clamp(maxDepth, 1, kMaxDepth));
    boost::json::basic_parser<PreciseHandler> parser(options);
    parser.handler().stack.reset();
    boost::system::error_code ec;
    const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
    if (!ec && used < text.size()) ec = boost::json::error::extra_data;
    if (ec) {
        if (error) *error = ec.message();
        return std::nullopt;
    }
    return parser.handler().stack.release();
}

}  // namespace

Value parse(std::string_view text, int maxDepth) {
    std::string error;
    auto value = parseText(text, maxDepth, &error);
    if (!value) throw ParseError("Malformed JSON: " + error);
    return std::move(*value);
}

std::optional<Value> tryParse(std::string_view text, int maxDepth) { return parseText(text, maxDepth, nullptr); }

std::optional<Object> tryParseObject(const QByteArray& bytes) {
    auto value = tryParse(bytes);
    if (!value || !value->is_object()) return std::nullopt;
    return std::move(value->as_object());
}

std::string formatDouble(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    // Shortest round-trip digits in scientific form: d[.ddd]e±x
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, result.ptr);
    bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    auto ePos = sci.find('e');
    int exponent = std::stoi(sci.substr(ePos + 1));
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.') digits.push_back(c);
    std::string out;
    if (exponent >= 21 || exponent < -6) {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(exponent));
    } else if (exponent < 0) {
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        size_t intLen = size_t(exponent) + 1;
        if (digits.size() <= intLen) {
            out = digits + std::string(intLen - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, intLen) + "." + digits.substr(intLen);
        }
    }
    return negative ? "-" + out : out;
}

namespace {

void writeString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out.push_back(char(c));
            }
        }
    }
    out.push_back('"');
}

void writeValue(std::string& out, const Value& value, int depth) {
    switch (value.kind()) {
    case boost::json::kind::null: out += "null"; break;
    case boost::json::kind::bool_: out += value.get_bool() ? "true" : "false"; break;
    case boost::json::kind::int64: out += std::to_string(value.get_int64()); break;
    case boost::json::kind::uint64: out += std::to_string(value.get_uint64()); break;
    case boost::json::kind::double_: {
        double d = value.get_double();
        // JSON has no NaN or infinity; such a value goes out as null rather than as broken JSON.
        out += std::isfinite(d) ? formatDouble(d) : "null";
        break;
    }
    case boost::json::kind::string: writeString(out, value.get_string()); break;
    case boost::json::kind::array: {
        if (depth >= kMaxDepth) throw WriteError("JSON nested deeper than " + std::to_string(kMaxDepth) + " levels");
        out.push_back('[');
        bool first = true;
        for (const auto& item : value.get_array()) {
            if (!first) out.push_back(',');
            first = false;
            writeValue(out, item, depth + 1);
        }
        out.push_back(']');
        break;
    }
    case boost::json::kind::object: {
        if (depth >= kMaxDepth) throw WriteError("JSON nested deeper than " + std::to_string(kMaxDepth) + " levels");
        out.push_back('{');
        bool first = true;
        for (const auto& entry : value.get_object()) {
            if (!first) out.push_back(',');
            first = false;
            writeString(out, entry.key());
            out.push_back(':');
            writeValue(out, entry.value(), depth + 1);
        }
        out.push_back('}');
        break;
    }
    }
}

}  // namespace

QByteArray write(const Value& value) {
    std::string out;
    writeValue(out, value, 0);
    return QByteArray(out.data(), qsizetype(out.size()));
}

QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

boost::json::string fromQString(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return boost::json::string(std::string_view(utf8.constData(), size_t(utf8.size())));
}

namespace {

void appendTextForm(std::string& out, const Value& value) {
    switch (value.kind()) {
    case boost::json::kind::null: out += "null"; break;
    case boost::json::kind::bool_: out += value.get_bool() ? "true" : "false"; break;
    case boost::json::kind::int64: out += std::to_string(value.get_int64()); break;
    case boost::json::kind::uint64: out += std::to_string(value.get_uint64()); break;
    case boost::json::kind::double_: out += formatDouble(value.get_double()); break;
    case boost::json::kind::string: out += std::string_view(value.get_string()); break;
    case boost::json::kind::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& item : value.get_array()) {
            if (!first) out += ", ";
            first = false;
            appendTextForm(out, item);
        }
        out.push_back(']');
        break;
    }
    case boost::json::kind::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& entry : value.get_object()) {
            if (!first) out += ", ";
            first = false;
            out += std::string_view(entry.key());
            out += ": ";
            appendTextForm(out, entry.value());
        }
        out.push_back('}');
        break;
    }
    }
}

}  // namespace

QString textForm(const Value& value) {
    if (value.is_string()) return toQString(value.get_string());
    std::string out;
    appendTextForm(out, value);
    return toQString(std::string_view(out));
}

}  // namespace kit::json
