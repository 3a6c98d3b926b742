/*
 * Checks utf16_text::toUtf8 against known UTF-8 bytes. Each row gives a UTF-16 string and its
 * expected encoding, covering the edges of every UTF-8 byte length and malformed surrogates.
 */
#include "desktop_host/win32/utf16_text.h"
#include "test_registry.h"

#include <QTest>

class Utf16TextTest : public QObject {
    Q_OBJECT
private slots:
    void toUtf8_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("empty stays empty") << QString() << QByteArray();
        QTest::newRow("ascii") << QStringLiteral("--verbose") << QByteArray("--verbose");
        QTest::newRow("non-ASCII") << QStringLiteral(u"Caf\u00e9 \u20a6 \u2713")
                                   << QByteArray("Caf\xC3\xA9 \xE2\x82\xA6 \xE2\x9C\x93");
        // These rows hit the first and last code point of each UTF-8 length, one to three bytes.
        QTest::newRow("last one-byte") << QString(QChar(0x7F)) << QByteArray("\x7F");
        QTest::newRow("two-byte edges") << (QString(QChar(0x80)) + QChar(0x7FF)) << QByteArray("\xC2\x80\xDF\xBF");
        QTest::newRow("three-byte edges")
            << (QString(QChar(0x800)) + QChar(0xFFFF)) << QByteArray("\xE0\xA0\x80\xEF\xBF\xBF");
        // U+10000 is the first code point that needs a surrogate pair and four UTF-8 bytes.
        QTest::newRow("first pair") << QString::fromUcs4(U"\U00010000") << QByteArray("\xF0\x90\x80\x80");
        QTest::newRow("pair outside the BMP") << QString::fromUcs4(U"\U0001F600!") << QByteArray("\xF0\x9F\x98\x80!");
        QTest::newRow("last pair") << QString::fromUcs4(U"\U0010FFFF") << QByteArray("\xF4\x8F\xBF\xBF");
        // The explicit length of 3 puts the NUL inside the string on both sides.
        QTest::newRow("embedded NUL is kept")
            << QString(reinterpret_cast<const QChar*>(u"a\0b"), 3) << QByteArray("a\0b", 3);
        // From here on, any unpaired or misordered surrogate empties the whole result, not just
        // the bad unit.
        QTest::newRow("lone high surrogate at the end") << (QStringLiteral("abc") + QChar(0xD800)) << QByteArray();
        QTest::newRow("lone high surrogate before text") << (QString(QChar(0xDBFF)) + u'z') << QByteArray();
        QTest::newRow("lone low surrogate") << (QString(QChar(0xDC00)) + u'x') << QByteArray();
        QTest::newRow("pair in the wrong order") << (QString(QChar(0xDE00)) + QChar(0xD83D)) << QByteArray();
        QTest::newRow("two high surrogates")
            << (QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00)) << QByteArray();
    }
    void toUtf8() {
        QFETCH(QString, text);
        QFETCH(QByteArray, utf8);
        // The view is sized by text.size(), not by a terminator, so embedded NULs reach toUtf8.
        const std::string out = utf16_text::toUtf8(
            std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
        QCOMPARE(QByteArray(out.data(), qsizetype(out.size())), utf8);
    }
};

MOXA_TEST(Utf16TextTest);
#include "tst_utf16_text.moc"
