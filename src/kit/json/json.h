// JSON: parsing to Boost.JSON (keeps key order, tells 7 from 7.0) and our own writer.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <atomic>
#include <boost/json.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kit::json {

using Value = boost::json::value;
using Object = boost::json::object;
using Array = boost::json::array;

// Malformed JSON text.
class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value nested more deeply than the parser reads back.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The deepest nesting of lists and objects that is parsed, and written: what is written always
// reads back.
inline constexpr int kMaxDepth = 256;

// What reading one text may hold at once, in bytes, shared by every parse of it (the batches of a
// lifted array are parsed on several workers at once). A parse counts what it allocates as it
// allocates it, before it does: the tree (a value's place in its list's or object's table, a key,
// the characters of a long text; in a document's arena exactly, on the heap with the heap's own
// rounding), the parser's stack (values not yet in their list or object, the characters of a text
// not yet whole, the old stack and the new while it grows), the digits of a number not yet whole
// and the texts of a lifted array's batches waiting for a worker; what it frees no longer counts.
// About what it takes of memory, then. Once the count would pass the limit the parses of that
// text stop, before they take it, and give no value.
class Budget {
public:
    explicit Budget(std::uint64_t limit) : limit_(limit) {}
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;

    std::uint64_t limit() const { return limit_; }
    // Held now, and the most held at once so far.
    std::uint64_t spent() const { return spent_.load(std::memory_order_relaxed); }
    std::uint64_t peak() const { return peak_.load(std::memory_order_relaxed); }
    // Once refused, for good.
    bool exceeded() const { return over_.load(std::memory_order_relaxed); }
    // Counts bytes more; false (and exceeded from then on) when the count passes the limit, and
    // then the caller does not take them.
    bool spend(std::uint64_t bytes);
    // Bytes that went again.
    void release(std::uint64_t bytes) { spent_.fetch_sub(bytes, std::memory_order_relaxed); }

private:
    const std::uint64_t limit_;
    std::atomic<std::uint64_t> spent_{0};
    std::atomic<std::uint64_t> peak_{0};
    std::atomic<bool> over_{false};
};

// Throws ParseError on anything that is not one complete JSON value, or that nests deeper than
// maxDepth. A number beyond the range of a double is kept as text (its digits as written), so
// readers see a type violation rather than an infinity.
Value parse(std::string_view text, int maxDepth = kMaxDepth);
inline Value parse(const char* text) { return parse(std::string_view(text)); }
inline Value parse(const QByteArray& bytes, int maxDepth = kMaxDepth) {
    return parse(std::string_view(bytes.constData(), size_t(bytes.size())), maxDepth);
}
// The value, or nothing when the text is not JSON.
std::optional<Value> tryParse(std::string_view text, int maxDepth = kMaxDepth);
inline std::optional<Value> tryParse(const char* text) { return tryParse(std::string_view(text)); }
inline std::optional<Value> tryParse(const QByteArray& bytes, int maxDepth = kMaxDepth) {
    return tryParse(std::string_view(bytes.constData(), size_t(bytes.size())), maxDepth);
}
// The pieces of one text in order (an answer as it arrived), read as if they were joined. With a
// budget, nothing either when reading it would cost more (budget->exceeded() then says so).
std::optional<Value> tryParse(const QByteArrayList& pieces, int maxDepth = kMaxDepth, Budget* budget = nullptr);
// The object, or nothing when the text is not JSON or not an object.
std::optional<Object> tryParseObject(const QByteArray& bytes);
std::optional<Object> tryParseObject(const QByteArrayList& pieces, Budget* budget = nullptr);

// Reads one text piece by piece into a value of the default storage: what tryParse makes of the
// pieces joined. With a budget, it stops once reading would cost more.
class ValueParser {
public:
    explicit ValueParser(int maxDepth = kMaxDepth, Budget* budget = nullptr);
    ~ValueParser();
    ValueParser(const ValueParser&) = delete;
    ValueParser& operator=(const ValueParser&) = delete;

    // False once the text so far is no JSON, or the budget is spent; what follows is then ignored.
    bool write(std::string_view piece);
    // After the last piece: the value, or nothing when the text was not one complete JSON value.
    std::optional<Value> finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A parsed text whose whole tree lives in one arena that the document owns: building it costs a
// fraction of the allocations of a plain parse, and freeing it is one step, with no walk over the
// tree. Read it in place and share it only once it is complete (std::shared_ptr<const Document>);
// its values are not safe to change from two threads. A part that must outlive the document is
// copied into storage of its own, Value(part, boost::json::storage_ptr()): a plain copy would be
// made in, and point into, the document's arena.
class Document {
public:
    struct Arena;  // made only by the parse below

    // An ordinary value as a document (its tree keeps its own storage).
    explicit Document(Value root = nullptr);
    // An empty document in that arena.
    explicit Document(std::unique_ptr<Arena> arena);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const Value& root() const { return root_; }
    // While the document is not shared yet; what is put here should use root().storage().
    Value& root() { return root_; }

    // The text the root was read from, in its pieces, when whoever made the document kept it
    // (keepText; a parse never does); empty otherwise. Only kept while it still reads as root()
    // does, but for the elements of a lifted array.
    const QByteArrayList& text() const { return text_; }
    void keepText(QByteArrayList pieces) { text_ = std::move(pieces); }

    // The root's member of an ElementReader's key is an array whose elements went to that reader:
    // it is empty here, and only the text (or the reader) holds them.
    bool lifted() const { return lifted_; }

private:
    friend class DocumentParser;
    QByteArrayList text_;
    bool lifted_ = false;
    std::unique_ptr<Arena> arena_;
    Value root_;  // declared after the arena, so it goes first
};

// Throws ParseError as parse does; doubles are read exactly as parse reads them.
std::unique_ptr<Document> parseDocument(std::string_view text);
// Null when the text is not JSON.
std::unique_ptr<Document> tryParseDocument(std::string_view text);
inline std::unique_ptr<Document> tryParseDocument(const QByteArray& bytes) {
    return tryParseDocument(std::string_view(bytes.constData(), size_t(bytes.size())));
}
std::unique_ptr<Document> tryParseDocument(const QByteArrayList& pieces, int maxDepth = kMaxDepth);

// Takes the elements of one array of a root object while the text is parsed, in documents of a
// batch of elements each, so that they can be read while the rest of the text is still on its way.
// Only a member of the root object counts, found by its key as decoded.
class ElementReader {
public:
    explicit ElementReader(std::string key, std::size_t batch = 512)
        : key_(std::move(key)), batch_(batch > 0 ? batch : 1) {}
    virtual ~ElementReader() = default;
    const std::string& key() const { return key_; }
    std::size_t batch() const { return batch_; }  // elements per document taken

    // On the parser's thread: an array of the key begins. Whatever was taken before is dropped, as
    // the last of a key that comes twice is the one kept. Every earlier take has returned.
    virtual void begin() = 0;
    // On a pool worker, several at once (or on the parser's thread, while the workers are behind):
    // the elements of batch `index` (from 0 at each begin), as the root array of a document of their
    // own. Every take has returned when the parser's finish does.
    virtual void take(std::size_t index, std::unique_ptr<Document> elements) = 0;

private:
    std::string key_;
    std::size_t batch_;
};

// Reads a text piece by piece as it arrives (an answer still on its way), into the document
// tryParseDocument makes of the pieces: the same tree, doubles and nesting limit. Use it from one
// thread at a time.
class DocumentParser {
public:
    // sizeHint: the text's expected size, which the arena is sized from (0 when not known). With a
    // budget, the parse (and every batch of a lifted array) stops once it would cost more.
    explicit DocumentParser(std::size_t sizeHint = 0, int maxDepth = kMaxDepth, std::shared_ptr<Budget> budget = nullptr);
    ~DocumentParser();
    DocumentParser(const DocumentParser&) = delete;
    DocumentParser& operator=(const DocumentParser&) = delete;

    // Before the first write: the elements of the reader's array go to it, a batch at a time, and
    // the document is lifted() when the last member of that key was an array. A text that is no
    // JSON gives no document, whatever the reader was given.
    void lift(std::shared_ptr<ElementReader> reader);
    // False once the text so far is no JSON, or the budget is spent; what follows is then ignored.
    bool write(std::string_view piece);
    // After the last piece: the document, or null when the text was not one complete JSON value.
    std::unique_ptr<Document> finish(std::string* error = nullptr);
    // From any thread: the text is not wanted any more. Batches of a lifted array that no worker
    // has begun are not parsed, and finish gives no document.
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Compact JSON text in the form the service and the till folder expect: key order as inserted,
// a whole double written with ".0" (1500.0), text as UTF-8 with only the necessary escapes.
// Throws WriteError for a value nested deeper than kMaxDepth.
QByteArray write(const Value& value);
inline QByteArray write(const Object& object) { return write(Value(object)); }

// How a double is written in JSON and in text forms: the shortest text that reads back the same,
// with ".0" on whole numbers; exponent form below 1e-6 and from 1e21 (1e+21, 1.5e-7).
std::string formatDouble(double value);

QString toQString(std::string_view text);
inline QString toQString(const boost::json::string& text) { return toQString(std::string_view(text)); }
inline QString toQString(boost::json::string_view text) { return toQString(std::string_view(text.data(), text.size())); }
boost::json::string fromQString(const QString& text);

// The text form of any value: text as it is, numbers as formatDouble or decimal digits,
// true/false, "null", and lists and maps as [a, b] and {k: v}. Built in one buffer: linear in the
// size of the result whatever the nesting.
QString textForm(const Value& value);

}  // namespace kit::json
