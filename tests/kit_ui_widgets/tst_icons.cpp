#include "kit/ui/icons.h"
#include "kit/ui/labels.h"
#include "test_registry.h"
#include "widget_support.h"

#include <QFile>
#include <QRawFont>
#include <QPainter>
#include <QTest>

namespace {

// A table of a TrueType file, found by its tag in the file's table directory.
QByteArray tableOf(const QByteArray& file, const char* tag) {
    const auto word = [&](qsizetype at, int bytes) {
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | quint8(file.at(at + i));
        return value;
    };
    const quint32 tables = word(4, 2);
    for (quint32 i = 0; i < tables; ++i) {
        const qsizetype record = 12 + 16 * qsizetype(i);
        if (file.mid(record, 4) == tag) return file.mid(word(record + 8, 4), word(record + 12, 4));
    }
    return {};
}

// Pixels of the colour (alpha ignored) that are at least half opaque.
int inkPixels(const QImage& image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() >= 128 && c.red() == colour.red() && c.green() == colour.green() && c.blue() == colour.blue()) ++n;
        }
    }
    return n;
}

}  // namespace

class IconsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(widget_support::loadIconFont()); }

    void fontHasEveryGlyphOfTheTable_data() {
        QTest::addColumn<QString>("name");
        for (const QString& name : kit::ui::iconNames()) QTest::newRow(qPrintable(name)) << name;
    }
    void fontHasEveryGlyphOfTheTable() {
        QFETCH(QString, name);
        QCOMPARE(kit::ui::iconFontFamily(), QStringLiteral("Material Icons"));
        const char32_t codepoint = kit::ui::iconCodepoint(name);
        QVERIFY(codepoint != 0);
        QVERIFY(kit::ui::iconRawFont(24).supportsCharacter(codepoint));
    }

    // The glyphs come from the file the program ships, not from a font of the same family that the
    // system has (here its WOFF2, whose header says it was transformed, and whose outlines differ).
    void glyphsComeFromTheBundledFile() {
        QFile file(QStringLiteral(MOXA_ASSETS_DIR "/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        const QRawFont drawn = kit::ui::iconRawFont(24);
        QVERIFY(drawn.isValid());
        for (const char* tag : {"head", "glyf", "cmap"}) QVERIFY2(drawn.fontTable(tag) == tableOf(data, tag), tag);
    }

    void namesAndCodepoints() {
        QCOMPARE(kit::ui::iconCodepoint(u"search"), char32_t(kit::ui::Icon::Search));
        QCOMPARE(kit::ui::iconCodepoint(u"point_of_sale"), char32_t(0xf17e));
        QCOMPARE(kit::ui::iconCodepoint(u"no_such_icon"), char32_t(0));
        // The names the screens use are all in the table.
        for (const char* name : {"search", "add", "remove", "close", "check", "arrow_back", "chevron_right", "open_in_new",
                                 "wifi_off", "error_outline", "refresh", "print", "share", "person", "store", "inventory_2",
                                 "point_of_sale", "receipt_long", "more_horiz", "notifications", "lock", "fingerprint",
                                 "backspace"}) {
            QVERIFY2(kit::ui::iconCodepoint(QString::fromLatin1(name)) != 0, name);
        }
        QVERIFY(kit::ui::icon(QStringLiteral("no_such_icon"), Qt::black).isNull());
        QVERIFY(!kit::ui::icon(QStringLiteral("search"), Qt::black).isNull());
    }

    // The glyph is drawn in the colour asked for, fills a good part of its box, and stays sharp at 2x.
    void pixmapsInColourAndScale() {
        const QColor red(200, 0, 0);
        const QImage normal = kit::ui::iconPixmap(kit::ui::Icon::Check, red, 24).toImage();
        QCOMPARE(normal.size(), QSize(24, 24));
        const int ink = inkPixels(normal, red);
        QVERIFY2(ink > 24 && ink < 24 * 24 / 2, qPrintable(QString::number(ink)));

        const QPixmap sharp = kit::ui::iconPixmap(kit::ui::Icon::Check, red, 24, 2.0);
        QCOMPARE(sharp.size(), QSize(48, 48));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        QVERIFY(inkPixels(sharp.toImage(), red) > ink * 3);

        // Disabled icons are faded, not recoloured.
        const QImage disabled = kit::ui::icon(kit::ui::Icon::Check, red).pixmap(QSize(24, 24), QIcon::Disabled).toImage();
        int maxAlpha = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) maxAlpha = std::max(maxAlpha, disabled.pixelColor(x, y).alpha());
        QVERIFY(maxAlpha > 0 && maxAlpha < 128);
    }

    void plainLabelsNeverRenderMarkup() {
        std::unique_ptr<QLabel> label(kit::ui::plainLabel(QStringLiteral("<b>Ada</b> <a href='x'>link</a>")));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(!label->openExternalLinks());
        QLabel other;
        other.setTextFormat(Qt::RichText);
        kit::ui::setPlainText(&other, QStringLiteral("<i>x</i>"));
        QCOMPARE(other.textFormat(), Qt::PlainText);
        QCOMPARE(other.text(), QStringLiteral("<i>x</i>"));
    }
};

MOXA_TEST(IconsTest);
#include "tst_icons.moc"
