/*
 * Tests how receipt_output turns RGBA pixels into ESC/POS raster blocks, how a logo is placed on a
 * printer-wide canvas, which money signs a picture may keep, and how platform::rasterisePdf
 * renders a page. Each case builds pixels with the helpers (filled, grays, pdfWithBar), converts
 * them, and reads the bytes back with readRaster, so the checks speak of dots, rows and bands
 * rather than raw bytes. Pixels are laid over white, a gray level below 128 prints black, and the
 * error of each dot spreads to its neighbours, so neighbouring dots depend on one another.
 */
#include "app/pos/receipt_output.h"
#include "platform/printing.h"
#include "printing_helpers.h"
#include "test_registry.h"

#include <QTest>

namespace {

// Builds one opaque RGBA pixel per level, with red, green and blue all set to the level and alpha
// 255; {90, 110} gives 8 bytes.
QByteArray grays(const QList<int>& levels) {
    QByteArray out;
    for (int v : levels) out.append(char(v)).append(char(v)).append(char(v)).append(char(255));
    return out;
}

// A page of 72 x 30 mm with a black bar from 10 to 20 mm across and 5 to 10 mm down.
QByteArray barPdf() { return pdfWithBar(QSizeF(72, 30), QRect(100, 50, 100, 50)); }

}  // namespace

class RasterTest : public QObject {
    Q_OBJECT
private slots:
    // A row takes ceil(width / 8) bytes and rows are cut into bands of at most 240, so 10 dots
    // need 2 bytes and 500 rows become 240, 240 and 20.
    void bands_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("rowBytes");
        QTest::addColumn<QList<int>>("bands");
        QTest::newRow("one dot") << 1 << 1 << 1 << QList<int>{1};
        QTest::newRow("width not a multiple of 8") << 10 << 3 << 2 << QList<int>{3};
        QTest::newRow("exactly one band") << 8 << 240 << 1 << QList<int>{240};
        QTest::newRow("500 rows") << 12 << 500 << 2 << QList<int>{240, 240, 20};
        QTest::newRow("80 mm page") << 576 << 481 << 72 << QList<int>{240, 240, 1};
    }

    void bands() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, rowBytes);
        QFETCH(QList<int>, bands);
        const QByteArray raster = receipt_output::escPosRaster(filled(width, height, 255, 255, 255, 255), width, height);
        const RasterDots dots = readRaster(raster);
        QVERIFY(dots.wellFormed);
        QCOMPARE(dots.rowBytes, rowBytes);
        QCOMPARE(dots.bandRows, bands);
        // Each band adds an 8-byte header to its rows; the 80 mm page is 3 × 8 + 72 × 481 = 34656
        // bytes.
        QCOMPARE(raster.size(), qsizetype(bands.size()) * 8 + qsizetype(rowBytes) * height);
        // Header bytes, low byte first: 0x48 0x00 for 72 bytes, 0xF0 0x00 for 240 rows.
        QCOMPARE(uchar(raster[4]), uchar(rowBytes & 0xFF));
        QCOMPARE(uchar(raster[6]), uchar(bands[0] & 0xFF));
        QCOMPARE(uchar(raster[7]), uchar(bands[0] >> 8));
    }

    void emptyImageHasNoBands() {
        // A zero width or zero height gives no bytes at all, not a header for an empty band.
        QVERIFY(receipt_output::escPosRaster({}, 0, 10).isEmpty());
        QVERIFY(receipt_output::escPosRaster({}, 10, 0).isEmpty());
    }

    // Ten black dots a row: the first byte full, the second with its two left bits, the rest white.
    void bitsBeyondTheWidthStayWhite() {
        // The leftmost dot is the highest bit, so 10 black dots are 0xFF and then 0xC0, and the 6
        // padding bits stay 0.
        const RasterDots dots = readRaster(receipt_output::escPosRaster(filled(10, 2, 0, 0, 0, 255), 10, 2));
        QCOMPARE(dots.rows, QList<QByteArray>({QByteArray("\xff\xc0"), QByteArray("\xff\xc0")}));
    }

    // Red weighs far less than green in the gray level, 76 against 150, so pure red prints black
    // and pure green white.
    void topLeftPixel_data() {
        QTest::addColumn<QByteArray>("pixel");
        QTest::addColumn<bool>("black");
        QTest::newRow("opaque black") << QByteArray("\x00\x00\x00\xff", 4) << true;
        QTest::newRow("transparent black is white") << QByteArray("\x00\x00\x00\x00", 4) << false;
        QTest::newRow("gray 127 is black") << QByteArray("\x7f\x7f\x7f\xff", 4) << true;
        QTest::newRow("gray 129 is white") << QByteArray("\x81\x81\x81\xff", 4) << false;
        // Black at alpha 127 is (1 - 127/255) x 255 = 128 exactly, and 128 itself is white.
        QTest::newRow("level exactly 128 is white") << QByteArray("\x00\x00\x00\x7f", 4) << false;
        QTest::newRow("pure red, level 76") << QByteArray("\xff\x00\x00\xff", 4) << true;
        QTest::newRow("pure green, level 150") << QByteArray("\x00\xff\x00\xff", 4) << false;
    }

    // The first pixel receives no error: its own gray level decides.
    void topLeftPixel() {
        QFETCH(QByteArray, pixel);
        QFETCH(bool, black);
        // A single pixel, one dot by one row.
        const RasterDots dots = readRaster(receipt_output::escPosRaster(pixel, 1, 1));
        QCOMPARE(dots.black(0, 0), black);
    }

    // Worked by hand, errors to the right 7/16, below-left 3/16, below 5/16, below-right 1/16:
    //   row 0:  90 black (e 90)  |  110 + 39.375 = 149.375 white (e -105.625)
    //           220 - 46.21 = 173.79 white (e -81.21)  |  60 - 35.53 = 24.47 black
    //   row 1:  110 + 28.125 - 19.80 = 118.32 black (e 118.32)
    //           140 + 5.625 - 33.01 - 15.23 + 51.77 = 149.16 white (e -105.84)
    //           100 - 6.60 - 25.38 + 4.59 - 46.31 = 26.30 black
    //           110 - 5.08 + 7.65 + 11.51 = 124.08 black
    void handCheckedFourByTwo() {
        // Row-major: row 0 is 90, 110, 220, 60 and row 1 is 110, 140, 100, 110.
        const QByteArray pixels = grays({90, 110, 220, 60, 110, 140, 100, 110});
        const RasterDots dots = readRaster(receipt_output::escPosRaster(pixels, 4, 2));
        QCOMPARE(dots.picture(0, 0, 4), QByteArray("#..#"));
        QCOMPARE(dots.picture(1, 0, 4), QByteArray("#.##"));
        // "#..#" packs to 1001 0000 = 0x90 and "#.##" to 1011 0000 = 0xB0, with the low four bits
        // padding.
        QCOMPARE(dots.rows, QList<QByteArray>({QByteArray("\x90"), QByteArray("\xb0")}));
    }

    // A mid gray spreads its error: about half the dots of a large patch are black.
    void midGrayIsHalfBlack() {
        const RasterDots dots = readRaster(receipt_output::escPosRaster(filled(64, 64, 128, 128, 128, 255), 64, 64));
        int black = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) black += dots.black(x, y);
        // With 4096 dots the bounds come to 1843 and 2252 in integer arithmetic, and both ends are
        // excluded.
        QVERIFY2(black > 64 * 64 * 45 / 100 && black < 64 * 64 * 55 / 100, QByteArray::number(black));
    }

    void shortBufferCountsAsWhite() {
        // The buffer holds one row of 8 pixels but 3 rows are asked for: the rows it lacks come
        // out as zero bytes, white, rather than failing.
        const RasterDots dots = readRaster(receipt_output::escPosRaster(filled(8, 1, 0, 0, 0, 255), 8, 3));
        QCOMPARE(dots.rows, QList<QByteArray>({QByteArray("\xff"), QByteArray(1, '\0'), QByteArray(1, '\0')}));
    }

    // The margin is (canvas − width) / 2 rounded down: (576 − 200) / 2 = 188, so black ends at
    // 388; (384 − 201) / 2 = 91.5 becomes 91, ending at 292.
    void canvas_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("dots");
        QTest::addColumn<int>("firstBlack");
        QTest::addColumn<int>("endBlack");
        QTest::newRow("narrow logo centred on 576") << 200 << 576 << 188 << 388;
        QTest::newRow("odd margin rounds down") << 201 << 384 << 91 << 292;
        QTest::newRow("as wide as the canvas") << 384 << 384 << 0 << 384;
        QTest::newRow("wider logo loses its right part") << 700 << 576 << 0 << 576;
    }

    // A black logo on the white canvas: where its dots land.
    void canvas() {
        QFETCH(int, width);
        QFETCH(int, dots);
        QFETCH(int, firstBlack);
        QFETCH(int, endBlack);
        // The canvas raster takes the canvas width in dots and keeps the logo's own height of 3
        // rows.
        const RasterDots raster = readRaster(receipt_output::_logoCanvasRaster(filled(width, 3, 0, 0, 0, 255), width, 3, dots));
        QCOMPARE(raster.width(), dots);
        QCOMPARE(raster.height(), 3);
        for (int y = 0; y < 3; ++y) {
            QCOMPARE(raster.picture(y, 0, firstBlack), QByteArray(firstBlack, '.'));
            QCOMPARE(raster.picture(y, firstBlack, endBlack), QByteArray(endBlack - firstBlack, '#'));
            QCOMPARE(raster.picture(y, endBlack, dots), QByteArray(dots - endBlack, '.'));
        }
    }

    // A logo wider than the canvas keeps its left part: left half black, right half white.
    void wideLogoKeepsItsLeftPart() {
        QByteArray logo;
        // 1000 opaque pixels, the first 500 black and the rest white; the 576-dot canvas keeps x 0
        // to 575, which is 500 black and 76 white.
        for (int x = 0; x < 1000; ++x) logo += x < 500 ? QByteArray("\0\0\0\xff", 4) : QByteArray("\xff\xff\xff\xff", 4);
        const RasterDots raster = readRaster(receipt_output::_logoCanvasRaster(logo, 1000, 1, 576));
        QCOMPARE(raster.picture(0, 0, 500), QByteArray(500, '#'));
        QCOMPARE(raster.picture(0, 500, 576), QByteArray(76, '.'));
    }

    // A sign is kept when each of its characters is ASCII below 127 or one of the listed signs;
    // otherwise the code and a space take its place, and an empty sign stays empty.
    void pictureMoney_data() {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("written");
        QTest::newRow("naira stays") << u"₦"_qs << u"NGN"_qs << u"₦"_qs;
        QTest::newRow("ASCII CFA stays") << u"CFA"_qs << u"XOF"_qs << u"CFA"_qs;
        QTest::newRow("tenge becomes the code") << u"₸"_qs << u"KZT"_qs << u"KZT "_qs;
        QTest::newRow("cedi becomes the code") << u"GH₵"_qs << u"GHS"_qs << u"GHS "_qs;
        QTest::newRow("every listed sign") << u"₦€£¥₹₩₺₽₱₫₪₼"_qs << u"XXX"_qs << u"₦€£¥₹₩₺₽₱₫₪₼"_qs;
        QTest::newRow("DEL is not below 127") << u"\u007f"_qs << u"ABC"_qs << u"ABC "_qs;
        QTest::newRow("outside the basic plane") << u"\U0001F4B0"_qs << u"ABC"_qs << u"ABC "_qs;
        QTest::newRow("empty stays empty") << QString() << u"NGN"_qs << QString();
    }

    void pictureMoney() {
        QFETCH(QString, symbol);
        QFETCH(QString, code);
        QFETCH(QString, written);
        QCOMPARE(receipt_output::_pictureMoneySymbol(symbol, code), written);
    }

    // The rasteriser: 72 mm at 203.2 dots per inch is 576 dots; unpainted is transparent, and the
    // raster of it prints only the bar.
    void rasterisesPdfPages() {
        // 72 mm is 72 / 25.4 inch, which at 203.2 dots per inch gives 576 dots; the 30 mm height
        // gives 240 rows.
        const QList<platform::RasterImage> pages = platform::rasterisePdf(barPdf(), 203.2);
        QCOMPARE(pages.size(), 1);
        const platform::RasterImage& page = pages[0];
        QCOMPARE(page.width, 576);
        QCOMPARE(page.height, 240);
        QCOMPARE(page.rgba.size(), qsizetype(576) * 240 * 4);
        // The offset of a pixel is (y × width + x) × 4 bytes into the RGBA buffer.
        const auto pixel = [&](int x, int y) { return page.rgba.mid((qsizetype(y) * page.width + x) * 4, 4); };
        QCOMPARE(pixel(5, 5), QByteArray(4, '\0'));                  // transparent
        QCOMPARE(pixel(120, 60), QByteArray("\x00\x00\x00\xff", 4));  // inside the bar, 15 mm x 7.5 mm
        // The transparent pixels print white once laid over white, and 240 rows fit in a single
        // band.
        const RasterDots dots = readRaster(receipt_output::escPosRaster(page.rgba, page.width, page.height));
        QCOMPARE(dots.bandRows, QList<int>({240}));
        QVERIFY(!dots.black(5, 5));
        QVERIFY(dots.black(120, 60));
        QVERIFY(!dots.black(300, 60));
    }

    void rasteriseRefusesWhatIsNoPdf() {
        // Both bytes that are not a PDF and a resolution of 0 are refused with PrintingError.
        QVERIFY_THROWS_EXCEPTION(platform::PrintingError, platform::rasterisePdf("not a pdf", 203.2));
        QVERIFY_THROWS_EXCEPTION(platform::PrintingError, platform::rasterisePdf(barPdf(), 0));
    }
};

MOXA_TEST(RasterTest);
#include "tst_raster.moc"
