/*
 * Qt tests for the kit JSON layer: parse and write round trips, refusal of bad text, reading text
 * that arrives in pieces, strict and lenient field readers, text forms, numbers beyond a double,
 * the nesting limit, lifting a top-level "products" array into batches handed to an ElementReader,
 * and memory budgets. Several *_data slots reuse another slot's rows, so one set of texts is
 * checked by every reader. A whole-text parse is the reference that each piecewise, document or
 * lifted reading must match. Trees are compared through write, so two trees count as equal when
 * their serialised text is identical.
 */
#include "kit/json/json.h"
#include "kit/json/read.h"
#include "test_registry.h"

#include <QTest>
#include <limits>
#include <map>
#include <mutex>

using namespace kit::json;

// Declared before any raw string literal: moc 6.4 loses track of classes after one.
class JsonTest : public QObject {
    Q_OBJECT
private slots:
    // QTest pairs each X_data slot with the X slot of the same name and runs X once per row it
    // adds, so renaming one side breaks the pairing.
    void write_data();
    void write();
    void parseRejectsBadText_data();
    void parseRejectsBadText();
    void piecesAndDocumentsReadAsParseDoes_data();
    void piecesAndDocumentsReadAsParseDoes();
    void piecesAndDocumentsRejectBadText_data();
    void piecesAndDocumentsRejectBadText();
    void largeDocumentsKeepTheirOwnMemory();
    void strictReaders();
    void lenientNumbers_data();
    void lenientNumbers();
    void textForms_data();
    void textForms();
    void numbersBeyondADouble_data();
    void numbersBeyondADouble();
    void nestingLimitIsTheSameBothWays();
    void liftedArrayReadsAsTheWholeText_data();
    void liftedArrayReadsAsTheWholeText();
    void budgetBoundsWhatAParseBuilds_data();
    void budgetBoundsWhatAParseBuilds();
    void budgetStopsAParseAsTheTextArrives_data();
    void budgetStopsAParseAsTheTextArrives();
};

// Each row's input must write back as its output. Whole doubles keep ".0" so they stay apart from
// integers, and fractions take their shortest exact digits. Only "large double" changes its text:
// 1e21 writes as 1e+21.
void JsonTest::write_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("key order kept") << QByteArray(R"({"b":1,"a":2})") << QByteArray(R"({"b":1,"a":2})");
    QTest::newRow("whole double keeps .0") << QByteArray("[1500.0]") << QByteArray("[1500.0]");
    QTest::newRow("integer stays integer") << QByteArray("[7]") << QByteArray("[7]");
    QTest::newRow("fraction shortest") << QByteArray("[0.1,2.675]") << QByteArray("[0.1,2.675]");
    QTest::newRow("negative zero") << QByteArray("[-0.0]") << QByteArray("[-0.0]");
    QTest::newRow("large double") << QByteArray("[1e21,123456789012345680000.0]")
                                  << QByteArray("[1e+21,123456789012345680000.0]");
    QTest::newRow("seventeen digits read exactly") << QByteArray("[3313196.3796600006,0.30000000000000004]")
                                                   << QByteArray("[3313196.3796600006,0.30000000000000004]");
    QTest::newRow("small double") << QByteArray("[1.5e-7,0.000001]") << QByteArray("[1.5e-7,0.000001]");
    QTest::newRow("escapes") << QByteArray(R"(["a\"b\\c\n\u0001/é"])") << QByteArray(R"(["a\"b\\c\n\u0001/é"])");
    QTest::newRow("nested") << QByteArray(R"({"x":[{"y":null,"z":true}]})")
                            << QByteArray(R"({"x":[{"y":null,"z":true}]})");
}

void JsonTest::write() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    // Parses, then writes, so a row fails if either direction changes the value.
    QCOMPARE(kit::json::write(parse(input)), output);
}

// Every row must be refused, including empty text and a complete object followed by non-blank
// text.
void JsonTest::parseRejectsBadText_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("truncated") << QByteArray(R"({"a":)");
    QTest::newRow("html") << QByteArray("<html><body>Not Found</body></html>");
    QTest::newRow("trailing garbage") << QByteArray("{} x");
}

void JsonTest::parseRejectsBadText() {
    QFETCH(QByteArray, input);
    // The throwing parse and tryParse must both refuse the same texts; tryParse signals refusal
    // with an empty result.
    QVERIFY_THROWS_EXCEPTION(ParseError, parse(input));
    QVERIFY(!tryParse(input));
}

namespace {

// The text cut at the given places.
QByteArrayList cut(const QByteArray& text, std::initializer_list<qsizetype> at) {
    // Positions must be ascending and within the text. cut("abcd", {1, 3}) gives a|bc|d. A cut at
    // 0 or at the end yields an empty piece, so the readers must accept empty pieces.
    QByteArrayList pieces;
    qsizetype from = 0;
    for (qsizetype to : at) {
        pieces << text.mid(from, to - from);
        from = to;
    }
    pieces << text.mid(from);
    return pieces;
}

// Every way of cutting the text in two, and byte by byte.
QList<QByteArrayList> cuts(const QByteArray& text) {
    QList<QByteArrayList> all;
    // A text of n bytes gives n + 1 two-piece splits, including an empty first and an empty last
    // piece.
    for (qsizetype at = 0; at <= text.size(); ++at) all << cut(text, {at});
    QByteArrayList bytes;
    // One piece per byte puts cuts inside escapes, numbers, keywords and multibyte UTF-8
    // sequences. For "[7]" the function returns four two-way splits and then [|7|].
    for (char c : text) bytes << QByteArray(1, c);
    all << bytes;
    return all;
}

}  // namespace

// Reuses the round-trip rows, so every text parse accepts must also read the same through
// parseDocument and the piecewise readers.
void JsonTest::piecesAndDocumentsReadAsParseDoes_data() { write_data(); }

void JsonTest::piecesAndDocumentsReadAsParseDoes() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QCOMPARE(kit::json::write(parseDocument(std::string_view(input.constData(), size_t(input.size())))->root()), output);
    for (const QByteArrayList& pieces : cuts(input)) {
        const auto value = tryParse(pieces);
        // The failure message joins the pieces with '|' so the failing cut can be seen.
        QVERIFY2(value, qPrintable(pieces.join('|')));
        QCOMPARE(kit::json::write(*value), output);
        const auto document = tryParseDocument(pieces);
        QVERIFY2(document, qPrintable(pieces.join('|')));
        QCOMPARE(kit::json::write(document->root()), output);
    }
}

void JsonTest::piecesAndDocumentsRejectBadText_data() {
    parseRejectsBadText_data();
    // Blanks put the garbage in a later piece than the complete object for most cuts, so the
    // readers must still look at what follows a finished value.
    QTest::newRow("garbage in a later piece") << QByteArray(R"({"a":1}   x)");
}

void JsonTest::piecesAndDocumentsRejectBadText() {
    QFETCH(QByteArray, input);
    QVERIFY_THROWS_EXCEPTION(ParseError, parseDocument(std::string_view(input.constData(), size_t(input.size()))));
    for (const QByteArrayList& pieces : cuts(input)) {
        QVERIFY2(!tryParse(pieces), qPrintable(pieces.join('|')));
        // tryParseObject must refuse these texts just as the general readers do.
        QVERIFY2(!tryParseObject(pieces), qPrintable(pieces.join('|')));
        QVERIFY2(!tryParseDocument(pieces), qPrintable(pieces.join('|')));
    }
    // An empty list of pieces reads as empty text and is refused.
    QVERIFY(!tryParse(QByteArrayList()));
}

// Large documents reuse the memory of freed ones: what one holds is never another's.
void JsonTest::largeDocumentsKeepTheirOwnMemory() {
    auto text = [](const char* word) {
        QByteArray out = "[";
        // 40000 objects, each with one key and a number ending in .25. That fraction is exact in
        // binary, so the written text must equal the input byte for byte.
        for (int i = 0; i < 40000; ++i) out += (i ? ",{\"" : "{\"") + QByteArray(word) + "\":" + QByteArray::number(i) + ".25}";
        return out + "]";
    };
    const QByteArray first = text("first-key-long-enough");
    const QByteArray second = text("second-key-long-enough");
    auto a = tryParseDocument(first);
    // b is built while a still holds its memory, so the two cannot share it.
    auto b = tryParseDocument(second);  // while the first is held
    QVERIFY(a && b);
    QCOMPARE(kit::json::write(a->root()), first);
    // Releasing a lets the next parse take what it held.
    a.reset();
    auto c = tryParseDocument(first);  // may take the first one's memory
    auto d = tryParseDocument(second);
    QVERIFY(c && d);
    // b is checked only after c and d are built, so any of b's memory handed to a new document
    // would show up here as changed text.
    QCOMPARE(kit::json::write(b->root()), second);
    QCOMPARE(kit::json::write(c->root()), first);
    QCOMPARE(kit::json::write(d->root()), second);
}

void JsonTest::strictReaders() {
    // One field of each kind. "d" is a double that happens to be whole, and "ts" is a string, not
    // a boolean.
    auto o = parse(R"({"i":7,"d":7.0,"s":"x","n":null,"t":true,"f":false,"ts":"true","o":{},"l":[]})").as_object();
    QCOMPARE(requireInt(o, "i"), 7);
    // requireInt refuses the whole double 7.0 as well as a missing key, both with RecordError.
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, requireInt(o, "d"));
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, requireInt(o, "missing"));
    // optInt reads null and a missing key alike as no value, but a value of the wrong kind throws.
    QCOMPARE(optInt(o, "n"), std::nullopt);
    QCOMPARE(optInt(o, "missing"), std::nullopt);
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, optInt(o, "s"));
    QCOMPARE(*optString(o, "s"), QStringLiteral("x"));
    // optString refuses a number rather than converting it.
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, optString(o, "i"));
    QVERIFY(optObject(o, "o"));
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, optObject(o, "l"));
    QVERIFY(optArray(o, "l"));
    // isTrue holds only for the boolean true. The string "true" and the number 7 are both false
    // here.
    QVERIFY(isTrue(o, "t"));
    QVERIFY(!isTrue(o, "ts"));
    QVERIFY(!isTrue(o, "i"));
    // isNotFalse fails only on the boolean false, so a missing key and a number both count as
    // true.
    QVERIFY(isNotFalse(o, "missing"));
    QVERIFY(isNotFalse(o, "i"));
    QVERIFY(!isNotFalse(o, "f"));
    QCOMPARE(strictNumber(o, "d"), 7.0);
    // strictNumber reads null as 0.0 but throws on a string.
    QCOMPARE(strictNumber(o, "n"), 0.0);
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, strictNumber(o, "s"));
    // strictInt refuses a double even when its value is whole.
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, strictInt(o, "d"));
}

void JsonTest::lenientNumbers_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("integer") << QByteArray("5") << 5.0;
    QTest::newRow("double") << QByteArray("2.5") << 2.5;
    QTest::newRow("numeric text") << QByteArray(R"(" 12.50 ")") << 12.5;
    QTest::newRow("other text") << QByteArray(R"("abc")") << 0.0;
    QTest::newRow("null") << QByteArray("null") << 0.0;
    QTest::newRow("flag") << QByteArray("true") << 0.0;
    QTest::newRow("list") << QByteArray("[1]") << 0.0;
}

void JsonTest::lenientNumbers() {
    QFETCH(QByteArray, value);
    QFETCH(double, expected);
    auto v = parse(value);
    // This overload takes a pointer to the value itself, not an object and key.
    QCOMPARE(lenientNumber(&v), expected);
}

// textForm leaves strings unquoted and keeps ".0" on whole doubles. It writes arrays as "[a, b]"
// and objects as "{k: v}" with unquoted keys, and nests these forms recursively.
void JsonTest::textForms_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << QByteArray(R"("a b")") << QStringLiteral("a b");
    QTest::newRow("integer") << QByteArray("12") << QStringLiteral("12");
    QTest::newRow("whole double") << QByteArray("12.0") << QStringLiteral("12.0");
    QTest::newRow("flag") << QByteArray("false") << QStringLiteral("false");
    QTest::newRow("null") << QByteArray("null") << QStringLiteral("null");
    QTest::newRow("list") << QByteArray(R"([1,"a"])") << QStringLiteral("[1, a]");
    QTest::newRow("nested map") << QByteArray(R"({"a":[{"b":[2.5,null]},"é"],"c":{}})")
                                << QStringLiteral("{a: [{b: [2.5, null]}, é], c: {}}");
}

void JsonTest::textForms() {
    QFETCH(QByteArray, value);
    QFETCH(QString, text);
    QCOMPARE(textForm(parse(value)), text);
}

// Numbers a double cannot hold are kept as strings of their exact text, whether too large or too
// long. A number too small to represent becomes the double 0.0. The "written" column is what write
// gives after the parse.
void JsonTest::numbersBeyondADouble_data() {
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QByteArray>("written");  // as stored again
    QTest::addColumn<bool>("asText");
    QTest::newRow("too large") << QByteArray("1e999") << QByteArray(R"("1e999")") << true;
    QTest::newRow("too large negative") << QByteArray("-2.5E400") << QByteArray(R"("-2.5E400")") << true;
    QTest::newRow("too many digits") << QByteArray(400, '9') << ('"' + QByteArray(400, '9') + '"') << true;
    QTest::newRow("too small is zero") << QByteArray("1e-999") << QByteArray("0.0") << false;
}

void JsonTest::numbersBeyondADouble() {
    QFETCH(QByteArray, number);
    QFETCH(QByteArray, written);
    QFETCH(bool, asText);
    // The number is spliced in as the value of "price".
    const Object o = parse(R"({"price":)" + number + '}').as_object();
    const QByteArray stored = R"({"price":)" + written + '}';
    QCOMPARE(kit::json::write(o), stored);  // never null, never infinity
    // The stored form must read back and write to the same text, so storing it again is stable.
    QCOMPARE(kit::json::write(parse(stored)), stored);
    if (!asText) return;
    // Where a number belongs it reads as text would: the strict read fails, the lenient one falls back.
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, strictNumber(o, "price"));
    // The three-argument lenientNumber is expected to return its fallback of -1 here, not a value
    // read from the kept text.
    QCOMPARE(lenientNumber(o, "price", -1), -1.0);
}

void JsonTest::nestingLimitIsTheSameBothWays() {
    // nested(2) gives "[[]]", that is depth levels of array.
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    const Value deepest = parse(nested(kMaxDepth));
    QCOMPARE(kit::json::write(deepest), nested(kMaxDepth));
    // kMaxDepth levels are accepted and one more is refused.
    QVERIFY_THROWS_EXCEPTION(ParseError, parse(nested(kMaxDepth + 1)));
    // The second argument lowers the limit for this call, so kMaxDepth - 1 refuses a text
    // kMaxDepth deep.
    QVERIFY(!tryParse(nested(kMaxDepth), kMaxDepth - 1));

    // One level more than is read back is refused by the writer, not stored unreadable.
    Object wrapped{{"data", deepest}};
    // The object adds a level, making kMaxDepth + 1 in all. The writer throws WriteError here, so
    // it never produces text that parse would refuse.
    QVERIFY_THROWS_EXCEPTION(WriteError, kit::json::write(wrapped));
    Value lessDeep = parse(nested(kMaxDepth - 1));
    Object wrappedOnce{{"data", lessDeep}};
    // kMaxDepth - 1 inside one object is exactly kMaxDepth, which writes, reads back and writes
    // the same.
    QCOMPARE(kit::json::write(parse(kit::json::write(wrappedOnce))), kit::json::write(wrappedOnce));
}

namespace {

// Keeps what it is given, by batch.
struct KeptBatches final : ElementReader {
    // Lifts the "products" array with the given number of elements per batch.
    explicit KeptBatches(std::size_t batch) : ElementReader("products", batch) {}
    // begin and take lock the same mutex so that the map stays consistent if batches arrive from
    // other threads.
    std::mutex mutex;
    // Keyed by batch index. The map keeps batches in index order, which the lifted check below
    // relies on.
    std::map<std::size_t, std::unique_ptr<Document>> taken;
    void begin() override {
        std::lock_guard lock(mutex);
        // Clearing on begin makes a reused reader start each parse empty.
        taken.clear();
    }
    void take(std::size_t index, std::unique_ptr<Document> elements) override {
        std::lock_guard lock(mutex);
        // A second batch with the same index replaces the first.
        taken[index] = std::move(elements);
    }
};

// Long elements whose strings hold every mark, some with escapes and some without, so that both
// the fast and the careful scan meet them, across pieces of any size.
QByteArray markedCatalogue() {
    // A head field, 300 products and a tail. The tail holds a nested "products" key that must not
    // be lifted.
    QByteArray text = R"({"head":"x","products":[)";
    for (int n = 0; n < 300; ++n) {
        if (n) text += ',';
        // Every name holds ']', ',' and '{' and is long enough to push each element past 64 bytes.
        text += R"({"id":)" + QByteArray::number(n) + R"(,"name":"a ]] , { name of some length to pass 64 bytes")";
        // Every third element has escaped quotes and a string ending in an escaped backslash, so
        // the quote after a backslash pair closes the string.
        if (n % 3 == 0) text += R"(,"quoted":"say "],[" and \\","path":"C:\\till\\")";
        // Every fifth element has nested arrays and objects with marks inside a string, plus an
        // empty string.
        if (n % 5 == 0) text += R"(,"list":[1,[2,{"k":"v,]"}],{}],"empty":"")";
        text += '}';
    }
    text += R"(],"tail":[{"products":[1]}]})";
    return text;
}

}  // namespace

// maxDepth is given to both the lifting and the plain parser. "lifted" is the expected
// document->lifted() when the text is accepted. The rows after "No JSON" must be refused by both.
void JsonTest::liftedArrayReadsAsTheWholeText_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("batch");
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<bool>("lifted");  // when it is JSON
    // By default a row uses batches of two, expects lifting and keeps the standard depth limit.
    const auto row = [](const char* name, const QByteArray& text, int batch = 2, bool lifted = true,
                        int maxDepth = kMaxDepth) { QTest::newRow(name) << text << batch << maxDepth << lifted; };
    row("three in batches of two", R"({"a":1,"products":[{"id":1},{"id":2},{"id":3}],"b":[1,2]})");
    row("four: two whole batches", R"({"products":[1,2,3,4]})");
    row("empty", R"({"products":[]})");
    row("blank", "{\"products\":[ \n\t ]}");
    row("strings with marks", R"({"products":["],[{", "\\\"", {"a":"}"}, "\\"]})", 1);
    row("numbers read exactly", R"({"products":[0.1,1e400,-0.0,12345678901234567,3.0000000000000004]})");
    row("escaped key", R"({"product\u0073":[1,2]})");
    row("escaped quote in another key", R"({"pro\"ducts":[1],"products":[2]})");
    // With duplicate keys the last one is what the plain parse keeps. Lifting must agree, so it
    // lifts only when the last value is a list.
    row("twice, the last a list", R"({"products":[1,2,3],"products":[4]})");
    row("twice, the last null", R"({"products":[1,2,3],"products":null})", 2, false);
    // Only a "products" key of the root object is lifted, never one found deeper.
    row("nested keys", R"({"x":{"products":[1]},"y":[{"products":[2]}]})", 2, false);
    row("not a list", R"({"products":{"a":[1]}})", 2, false);
    row("root a list", R"([{"products":[1]}])", 2, false);
    // Three levels: the root object, the products list and the inner list.
    row("at the nesting limit", R"({"products":[[1]]})", 2, true, 3);
    const auto nestedIn = [](int depth) {  // the root, the list and the element: depth levels in all
        // nestedIn(4) gives {"products":[[[]]]}: object, list and two nested lists.
        return "{\"products\":[" + QByteArray(depth - 2, '[') + QByteArray(depth - 2, ']') + "]}";
    };
    // Asking for more depth than kMaxDepth still reads a text at kMaxDepth, and the next row shows
    // that kMaxDepth + 1 is refused anyway.
    row("at the deepest level read, more asked for", nestedIn(kMaxDepth), 2, true, kMaxDepth + 44);
    row("long and marked", markedCatalogue(), 7);
    row("a long string of marks", R"({"products":[")" + QByteArray(400, ']') + R"(",")" + QByteArray(300, ',') + R"("]})");
    // No JSON, either way.
    row("deeper than the limit", R"({"products":[[[1]]]})", 2, true, 3);
    row("deeper than is ever read, more asked for", nestedIn(kMaxDepth + 1), 2, true, kMaxDepth + 44);
    // Each of these rows is malformed around commas, closing or end of text, inside or across
    // batches. Both parsers must refuse it the same way.
    row("empty batch at a cut comma", R"({"products":[,1]})", 1);
    row("a cut comma alone", R"({"products":[,]})", 1);
    row("trailing comma after a cut", R"({"products":[1,2,]})");
    row("trailing comma", R"({"products":[1,]})", 5);
    row("empty element", R"({"products":[1,,2]})");
    row("element not closed", R"({"products":[{"a":1]})");
    row("closed by a brace", R"({"products":[1}})");
    row("cut off within", R"({"products":[1,2)");
    row("bad element after a good batch", R"({"products":[1,2,x]})");
}

// Lifted or not, a text reads as the same tree, or is refused the same way.
void JsonTest::liftedArrayReadsAsTheWholeText() {
    QFETCH(QByteArray, input);
    QFETCH(int, batch);
    QFETCH(int, maxDepth);
    QFETCH(bool, lifted);
    QList<QByteArrayList> all;
    // Short texts get every cut. Longer ones get fixed piece sizes of 1, 7, 64 and 4096 bytes and
    // one whole piece.
    if (input.size() < 200) {
        all = cuts(input);
    } else {
        for (qsizetype size : {qsizetype(1), qsizetype(7), qsizetype(64), qsizetype(4096), input.size()}) {
            QByteArrayList pieces;
            for (qsizetype at = 0; at < input.size(); at += size) pieces << input.mid(at, size);
            all << pieces;
        }
    }
    for (const QByteArrayList& pieces : all) {
        // Past eight pieces the label gives only their count.
        const QByteArray cutAt = pieces.size() > 8 ? QByteArray::number(pieces.size()) + " pieces" : pieces.join('|');
        // The plain read with the same depth limit is the reference.
        const auto plain = tryParseDocument(pieces, maxDepth);
        auto reader = std::make_shared<KeptBatches>(std::size_t(batch));
        DocumentParser parser(0, maxDepth);
        parser.lift(reader);
        for (const QByteArray& piece : pieces) parser.write(std::string_view(piece.constData(), size_t(piece.size())));
        const auto document = parser.finish();
        // Both readings must accept the text or both refuse it.
        QVERIFY2(bool(document) == bool(plain), cutAt.constData());
        if (!document) continue;
        QVERIFY2(document->lifted() == lifted, cutAt.constData());
        // Copied into default storage, so elements can be appended without touching the document's
        // own memory.
        Value whole(document->root(), boost::json::storage_ptr());
        if (lifted) {
            // A lifted document keeps "products" as an empty array. The test refills it from the
            // batches in order.
            Array& elements = whole.as_object()["products"].as_array();
            QVERIFY(elements.empty());
            std::size_t next = 0;
            for (const auto& [index, taken] : reader->taken) {
                // Batch indexes must run 0, 1, 2 and so on without gaps.
                QCOMPARE(index, next++);
                const Array& part = taken->root().as_array();
                // Every batch but the last must be full. The last may hold fewer elements but
                // never more.
                if (index + 1 < reader->taken.size()) QCOMPARE(part.size(), std::size_t(batch));
                QVERIFY(part.size() <= std::size_t(batch));
                for (const Value& element : part) elements.push_back(element);
            }
        }
        // After the refill, the lifted tree must write the same as the plain one.
        QCOMPARE(kit::json::write(whole), kit::json::write(plain->root()));
    }
}

namespace {

QByteArrayList piecesOf(const QByteArray& text, qsizetype size) {
    // Consecutive pieces of the given size, with the last one shorter. Empty text gives no pieces.
    QByteArrayList pieces;
    for (qsizetype at = 0; at < text.size(); at += size) pieces << text.mid(at, size);
    return pieces;
}

// The document of the pieces read with that budget, lifting "products" when asked.
std::unique_ptr<Document> readWithBudget(const QByteArrayList& pieces, bool lifted, std::shared_ptr<Budget> budget) {
    // The budget is shared with the parser, so the caller can read its peak and exceeded state
    // afterwards.
    DocumentParser parser(0, kMaxDepth, std::move(budget));
    if (lifted) parser.lift(std::make_shared<KeptBatches>(64));
    for (const QByteArray& piece : pieces)
        if (!parser.write(std::string_view(piece.constData(), size_t(piece.size())))) break;
    return parser.finish();
}

}  // namespace

// Shapes that cost far more than their text: what a parse builds and holds is counted, and a
// budget one byte short of it refuses the text however it is read, while the budget it took reads
// the same tree. Lifted, the batches' parses share the budget (what they hold waiting for a worker
// depends on how fast the workers are, so the bounds there are looser).
void JsonTest::budgetBoundsWhatAParseBuilds_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("lifted");
    // 4001 zeros, one list of numbers.
    const QByteArray numbers = "{\"products\":[" + QByteArray("0,").repeated(4000) + "0]}";
    const QByteArray text = "{\"x\":\"" + QByteArray(100000, 'a') + "\"}";
    // Forty lists, each nested 200 deep, as elements of "products".
    const QByteArray nested = "{\"products\":[" + (QByteArray(200, '[') + QByteArray(200, ']') + ',').repeated(40) + "0]}";
    QByteArray keys = "{";
    // An object with 3000 distinct keys, "k0" to "k2999".
    for (int n = 0; n < 3000; ++n) keys += (n ? ",\"k" : "\"k") + QByteArray::number(n) + "\":" + QByteArray::number(n);
    keys += '}';
    QByteArray catalogue = "{\"head\":1,\"products\":[";
    // 500 products, each with an escaped quote in its name, a price of n * 1.25, one unit object
    // and an empty serials list.
    for (int n = 0; n < 500; ++n)
        catalogue += (n ? "," : "") + QByteArray("{\"id\":") + QByteArray::number(n) + ",\"name\":\"product \\\"" +
                     QByteArray::number(n) + "\\\"\",\"price\":" + QByteArray::number(n * 1.25) +
                     ",\"units\":[{\"key\":\"ctn\",\"factor\":12}],\"serials\":[]}";
    catalogue += "],\"tail\":[2]}";
    // Each shape is read both plain and lifted.
    for (const bool lifted : {false, true}) {
        const char* how = lifted ? ", lifted" : "";
        QTest::addRow("a list of numbers%s", how) << numbers << lifted;
        QTest::addRow("one long text across pieces%s", how) << text << lifted;
        QTest::addRow("lists nested two hundred deep%s", how) << nested << lifted;
        QTest::addRow("an object of many keys%s", how) << keys << lifted;
        QTest::addRow("a catalogue%s", how) << catalogue << lifted;
    }
}

void JsonTest::budgetBoundsWhatAParseBuilds() {
    QFETCH(QByteArray, input);
    QFETCH(bool, lifted);
    // Pieces of 4096 bytes, so the 100000-byte string spans many of them.
    const QByteArrayList pieces = piecesOf(input, 4096);
    const auto plain = tryParseDocument(pieces);
    QVERIFY(plain);
    // A budget far beyond any of these texts. Its peak gives the cost of the parse.
    auto unbounded = std::make_shared<Budget>(std::numeric_limits<std::uint64_t>::max() / 2);
    QVERIFY(readWithBudget(pieces, lifted, unbounded));
    const std::uint64_t cost = unbounded->peak();
    // Each shape must cost more than its own text.
    QVERIFY2(cost > std::uint64_t(input.size()), QByteArray::number(qulonglong(cost)).constData());

    // Plain, the exact peak must be enough and one byte less must refuse. Lifted, the bounds widen
    // to twice and half the peak.
    auto enough = std::make_shared<Budget>(lifted ? 2 * cost : cost);
    const auto read = readWithBudget(pieces, lifted, enough);
    QVERIFY(read);
    QVERIFY(!enough->exceeded());
    // Only the plain tree is compared, since a lifted root lacks the batched elements.
    if (!lifted) QCOMPARE(kit::json::write(read->root()), kit::json::write(plain->root()));
    auto tooLittle = std::make_shared<Budget>(lifted ? cost / 2 : cost - 1);
    QVERIFY(!readWithBudget(pieces, lifted, tooLittle));
    QVERIFY(tooLittle->exceeded());
    if (lifted) return;
    // The plain parses count alike, by what they take of the heap.
    Budget plainUnbounded(std::numeric_limits<std::uint64_t>::max() / 2);
    QVERIFY(tryParse(pieces, kMaxDepth, &plainUnbounded));
    const std::uint64_t plainCost = plainUnbounded.peak();
    QVERIFY(plainCost > std::uint64_t(input.size()));
    Budget plainEnough(plainCost), plainShort(plainCost - 1);
    QVERIFY(tryParse(pieces, kMaxDepth, &plainEnough));
    QVERIFY(!tryParse(pieces, kMaxDepth, &plainShort));
    QVERIFY(plainShort.exceeded());
    // Every piece is fed even after the budget is spent, and finish must still give no value.
    ValueParser values(kMaxDepth, &plainShort);
    for (const QByteArray& piece : pieces) values.write(std::string_view(piece.constData(), size_t(piece.size())));
    QVERIFY(!values.finish());
}

// Text that goes on and on: the parse refuses more once its budget is spent, long before the text
// ends, lifted or not.
void JsonTest::budgetStopsAParseAsTheTextArrives_data() {
    // head opens the products list. filler is repeated until the parser refuses or the test's
    // upper limit is reached.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("filler");
    QTest::addColumn<bool>("lifted");
    for (const bool lifted : {false, true}) {
        const char* how = lifted ? ", lifted" : "";
        QTest::addRow("numbers%s", how) << QByteArray("{\"products\":[") << QByteArray("0,").repeated(2048) << lifted;
        QTest::addRow("nesting%s", how) << QByteArray("{\"products\":[")
                                        << (QByteArray(100, '[') + QByteArray(100, ']') + ',').repeated(20) << lifted;
        QTest::addRow("one text%s", how) << QByteArray("{\"products\":[\"") << QByteArray(4096, 'a') << lifted;
        QTest::addRow("blanks%s", how) << QByteArray("{\"products\":[") << QByteArray(4096, ' ') << lifted;
    }
}

void JsonTest::budgetStopsAParseAsTheTextArrives() {
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, filler);
    QFETCH(bool, lifted);
    // A budget of 1 MiB.
    constexpr std::uint64_t limit = 1 << 20;
    // 64 MiB at most, so a parser that never refuses still ends the loop.
    constexpr qsizetype endless = qsizetype(64) << 20;  // the text the test gives at most
    auto budget = std::make_shared<Budget>(limit);
    DocumentParser parser(0, kMaxDepth, budget);
    if (lifted) parser.lift(std::make_shared<KeptBatches>(512));
    qsizetype fed = head.size();
    // The head alone may already be refused.
    bool refused = !parser.write(std::string_view(head.constData(), size_t(head.size())));
    while (!refused && fed < endless) {
        refused = !parser.write(std::string_view(filler.constData(), size_t(filler.size())));
        fed += filler.size();
    }
    // Blanks alone are not refused by a plain parse, because they build nothing it counts.
    if (filler.trimmed().isEmpty() && !lifted) {  // blanks build nothing: a reader of the text bounds them
        QVERIFY(!refused);
        return;
    }
    // (Lifted, they are part of the batch's text, which is held until its worker parses it.)
    QVERIFY(refused);
    QVERIFY(budget->exceeded());
    // The refusal must come before eight times the budget, 8 MiB, of text has been fed.
    QVERIFY2(fed < qsizetype(8 * limit), QByteArray::number(fed).constData());
    // After a refusal finish gives no document.
    QVERIFY(!parser.finish());
}

MOXA_TEST(JsonTest);
#include "tst_json.moc"
