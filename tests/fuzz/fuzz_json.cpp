// Feeds arbitrary bytes to the JSON parser, every reader and the writer. A finding is a crash, a
// sanitizer report, an exception other than a record's own error, or a value that does not read
// back as it was written.
#include "kit/json/json.h"
#include "kit/json/read.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

namespace kj = kit::json;

void check(bool condition) {
    if (!condition) std::abort();
}

// No infinity or NaN ever reaches the tree.
void checkNumbers(const kj::Value& value) {
    if (value.is_double()) check(std::isfinite(value.get_double()));
    if (value.is_array())
        for (const auto& item : value.get_array()) checkNumbers(item);
    if (value.is_object())
        for (const auto& entry : value.get_object()) checkNumbers(entry.value());
}

template <typename Read>
void strictly(Read read) {
    try {
        read();
    } catch (const kit::RecordError&) {
        // the record's own error: expected for the wrong kind
    }
}

void readEveryWay(const kj::Object& object) {
    for (const auto& entry : object) {
        const std::string_view key(entry.key().data(), entry.key().size());
        strictly([&] { kj::requireInt(object, key); });
        strictly([&] { kj::requireString(object, key); });
        strictly([&] { kj::requireObject(object, key); });
        strictly([&] { kj::optInt(object, key); });
        strictly([&] { kj::optString(object, key); });
        strictly([&] { kj::optObject(object, key); });
        strictly([&] { kj::optArray(object, key); });
        strictly([&] { kj::strictNumber(object, key); });
        strictly([&] { kj::strictInt(object, key); });
        strictly([&] { kj::strictString(object, key); });
        strictly([&] { kj::strictFlag(object, key); });
        strictly([&] { kj::strictNumberOpt(object, key); });
        strictly([&] { kj::strictIntTruncated(object, key); });
        strictly([&] { kj::strictObjectList(object, key); });
        strictly([&] { kj::strictTextList(object, key); });
        kj::isTrue(object, key);
        kj::isNotFalse(object, key);
        kj::objectOrEmpty(object, key);
        kj::textFormOf(object, key);
        kj::localDateTime(object, key);
        check(std::isfinite(kj::lenientNumber(object, key)));
        kj::lenientInt(object, key);
        kj::lenientString(object, key);
        if (entry.value().is_object()) readEveryWay(entry.value().get_object());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = kj::tryParse(text);
    if (!value) return 0;
    checkNumbers(*value);

    // Whatever was read is written, and what is written reads back the same.
    const QByteArray once = kj::write(*value);
    auto again = kj::tryParse(once);
    check(again.has_value());
    check(kj::write(*again) == once);

    kj::textForm(*value);
    if (value->is_object()) readEveryWay(value->get_object());
    if (value->is_string()) kj::parseIsoDateTime(kj::toQString(value->get_string()));
    return 0;
}
