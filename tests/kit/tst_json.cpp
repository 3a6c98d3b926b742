#include "kit/json/json.h"
#include "kit/json/read.h"
#include "test_registry.h"

#include <QTest>

using namespace kit::json;

// Declared before any raw string literal: moc 6.4 loses track of classes after one.
class JsonTest : public QObject {
    Q_OBJECT
private slots:
    void write_data();
    void write();
    void parseRejectsBadText_data();
    void parseRejectsBadText();
    void strictReaders();
    void lenientNumbers_data();
    void lenientNumbers();
    void textForms_data();
    void textForms();
    void numbersBeyondADouble_data();
    void numbersBeyondADouble();
    void nestingLimitIsTheSameBothWays();
};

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
    QCOMPARE(kit::json::write(parse(input)), output);
}

void JsonTest::parseRejectsBadText_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("truncated") << QByteArray(R"({"a":)");
    QTest::newRow("html") << QByteArray("<html><body>Not Found</body></html>");
    QTest::newRow("trailing garbage") << QByteArray("{} x");
}

void JsonTest::parseRejectsBadText() {
    QFETCH(QByteArray, input);
    QVERIFY_THROWS_EXCEPTION(ParseError, parse(input));
    QVERIFY(!tryParse(input));
}

void JsonTest::strictReaders() {
    auto o = parse(R"({"i":7,"d":7.0,"s":"x","n":null,"t":true,"f":false,"ts":"true","o":{},"l":[]})").as_object();
    QCOMPARE(requireInt(o, "i"), 7);
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, requireInt(o, "d"));
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, requireInt(o, "missing"));
    QCOMPARE(optInt(o, "n"), std::nullopt);
    QCOMPARE(optInt(o, "missing"), std::nullopt);
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, optInt(o, "s"));
    QCOMPARE(*optString(o, "s"), QStringLiteral("x"));
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, optString(o, "i"));
    QVERIFY(optObject(o, "o"));
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, optObject(o, "l"));
    QVERIFY(optArray(o, "l"));
    QVERIFY(isTrue(o, "t"));
    QVERIFY(!isTrue(o, "ts"));
    QVERIFY(!isTrue(o, "i"));
    QVERIFY(isNotFalse(o, "missing"));
    QVERIFY(isNotFalse(o, "i"));
    QVERIFY(!isNotFalse(o, "f"));
    QCOMPARE(strictNumber(o, "d"), 7.0);
    QCOMPARE(strictNumber(o, "n"), 0.0);
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, strictNumber(o, "s"));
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
    QCOMPARE(lenientNumber(&v), expected);
}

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
    const Object o = parse(R"({"price":)" + number + '}').as_object();
    const QByteArray stored = R"({"price":)" + written + '}';
    QCOMPARE(kit::json::write(o), stored);  // never null, never infinity
    QCOMPARE(kit::json::write(parse(stored)), stored);
    if (!asText) return;
    // Where a number belongs it reads as text would: the strict read fails, the lenient one falls back.
    QVERIFY_THROWS_EXCEPTION(kit::RecordError, strictNumber(o, "price"));
    QCOMPARE(lenientNumber(o, "price", -1), -1.0);
}

void JsonTest::nestingLimitIsTheSameBothWays() {
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    const Value deepest = parse(nested(kMaxDepth));
    QCOMPARE(kit::json::write(deepest), nested(kMaxDepth));
    QVERIFY_THROWS_EXCEPTION(ParseError, parse(nested(kMaxDepth + 1)));
    QVERIFY(!tryParse(nested(kMaxDepth), kMaxDepth - 1));

    // One level more than is read back is refused by the writer, not stored unreadable.
    Object wrapped{{"data", deepest}};
    QVERIFY_THROWS_EXCEPTION(WriteError, kit::json::write(wrapped));
    Value lessDeep = parse(nested(kMaxDepth - 1));
    Object wrappedOnce{{"data", lessDeep}};
    QCOMPARE(kit::json::write(parse(kit::json::write(wrappedOnce))), kit::json::write(wrappedOnce));
}

MOXA_TEST(JsonTest);
#include "tst_json.moc"
