// Feeds arbitrary bytes to the JSON parser, every reader and the writer. A finding is a crash, a
// sanitizer report, an exception other than a record's own error, or a value that does not read
// back as it was written.
//
// Built with FUZZ_JSON_LIFTED (the fuzz_json_lifted target), it compares the parse that lifts the
// elements of "products" out of a text fed piece by piece with the plain parse of the same pieces:
// the first bytes of the input choose the batch size, the nesting limit and where the text is cut,
// the rest is the text. A finding is then also a text the two do not refuse alike, or read as
// different trees.
#include "kit/json/json.h"
#include "kit/json/read.h"

#include <QByteArrayList>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>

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

// Keeps the batches it is given, by index.
struct KeptBatches final : kj::ElementReader {
    explicit KeptBatches(std::size_t batch) : ElementReader("products", batch) {}
    std::mutex mutex;
    std::map<std::size_t, std::unique_ptr<kj::Document>> taken;
    void begin() override {
        std::lock_guard lock(mutex);
        taken.clear();
    }
    void take(std::size_t index, std::unique_ptr<kj::Document> elements) override {
        std::lock_guard lock(mutex);
        taken[index] = std::move(elements);
    }
};

[[maybe_unused]] int liftedAgainstPlain(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t batch = 1 + data[0] % 8;
    const int depths[] = {kj::kMaxDepth, kj::kMaxDepth + 1 + data[1] / 4, 1 + data[1] / 4 % 8, kj::kMaxDepth - 1};
    const int maxDepth = depths[data[1] % 4];
    std::size_t at = 3;
    std::vector<std::size_t> lengths;
    for (int n = data[2] % 8; n > 0 && at < size; --n) lengths.push_back(1 + data[at++] % 64);
    QByteArrayList pieces;
    for (const std::size_t length : lengths) {
        if (at >= size) break;
        const std::size_t take = std::min(length, size - at);
        pieces << QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(take));
        at += take;
    }
    if (at < size) pieces << QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(size - at));

    const auto plain = kj::tryParseDocument(pieces, maxDepth);
    auto reader = std::make_shared<KeptBatches>(batch);
    kj::DocumentParser parser(0, maxDepth);
    parser.lift(reader);
    for (const QByteArray& piece : pieces) parser.write(std::string_view(piece.constData(), std::size_t(piece.size())));
    const auto lifted = parser.finish();
    check(bool(lifted) == bool(plain));
    if (!lifted) return 0;

    // Lifted exactly when the plain tree's root holds "products" as a list (the last one of that key).
    const kj::Value& root = plain->root();
    const auto* products = root.is_object() ? root.get_object().if_contains("products") : nullptr;
    check(lifted->lifted() == (products && products->is_array()));
    kj::Value whole(lifted->root(), boost::json::storage_ptr());
    if (lifted->lifted()) {
        kj::Array& elements = whole.as_object()["products"].as_array();
        check(elements.empty());
        std::size_t next = 0;
        for (const auto& [index, taken] : reader->taken) {
            check(index == next++);
            const kj::Array& part = taken->root().as_array();
            check(part.size() <= batch && (index + 1 == reader->taken.size() || part.size() == batch));
            for (const kj::Value& element : part) elements.push_back(element);
        }
    }
    check(kj::write(whole) == kj::write(root));
    return 0;
}

[[maybe_unused]] int everyWay(const std::uint8_t* data, std::size_t size) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#if defined(FUZZ_JSON_LIFTED)
    return liftedAgainstPlain(data, size);
#else
    return everyWay(data, size);
#endif
}
