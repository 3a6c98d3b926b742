/*
 * Checks the ESC/POS streams that receipt_output builds: the label-and-value layout of textLine,
 * three whole receipts compared byte for byte with hex fixtures, and what receiptEscPos yields for
 * the "fast", "text" and "picture" styles. Streams are read back through decodeEscPos, so most
 * checks and failure messages work on named commands rather than raw bytes. PrintingScope puts the
 * recording printing service in place where the picture style needs a rasteriser, and FakeService
 * serves logos over HTTP. initTestCase must point assets at the bundle before any receipt is
 * built.
 */
#include "app/pos/receipt_output.h"
#include "await.h"
#include "escpos_decoder.h"
#include "fake_service.h"
#include "printing_helpers.h"
#include "receipts_fixture.h"
#include "test_registry.h"

#include <QTest>

using namespace receipts_test;

namespace {

// Each form picks one way of building a stream in bytesOf and is paired with its fixture file in
// fixtures_data.
enum class Form { WideWithLogoAndKick, NarrowTextStyle, WideAccount };

// A logo of 16 x 2 black dots: two bytes a row, easy to spot in a fixture.
QByteArray tinyLogo() { return receipt_output::escPosRaster(filled(16, 2, 0, 0, 0, 255), 16, 2); }

// The row names in fixtures_data tie the last two flags of _textEscPos to the drawer kick and the
// 48-column width.
QByteArray bytesOf(Form form) {
    switch (form) {
    case Form::WideWithLogoAndKick:
        return receipt_output::_textEscPos(sample(), tinyLogo(), true, true);
    case Form::NarrowTextStyle:
        return kit_test::await(receipt_output::receiptEscPos(sample(), false, u"text"_qs, false));
    case Form::WideAccount:
        return receipt_output::_textEscPos(sample(u"credit_sale.json"_qs), std::nullopt, false, true);
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

// Compares the readable lines only, so a mismatch shows as commands such as "feed 3" instead of
// hex.
QStringList decoded(const QByteArray& bytes) { return decodeEscPos(bytes).lines; }

}  // namespace

// Lets Form be a QTest data column.
Q_DECLARE_METATYPE(Form)

class EscPosTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useBundleAssets(); }
    // Clears the asset override so it does not outlive this test class.
    void cleanupTestCase() { assets::setDataDirOverride(QString()); }

    void textLine_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("lines");
        // 8 + 12 characters leave 12 spaces of padding to reach 32.
        QTest::newRow("fits on one line") << u"Subtotal"_qs << u"NGN 1,000.00"_qs << 32
                                          << QStringList{u"Subtotal            NGN 1,000.00"_qs};
        // With its two leading spaces, the label's 19 characters plus the value's 13 would leave
        // no gap at 32. Without them, 17 + 2 spaces + 13 make exactly 32.
        QTest::newRow("item pair wraps at 32, leading spaces dropped")
            << u"  3 x NGN 12,500.00"_qs << u"NGN 37,500.00"_qs << 32 << QStringList{u"3 x NGN 12,500.00  NGN 37,500.00"_qs};
        // At 48 the spaces stay: 19 + 16 spaces + 13 = 48.
        QTest::newRow("item pair keeps its spaces at 48")
            << u"  3 x NGN 12,500.00"_qs << u"NGN 37,500.00"_qs << 48
            << QStringList{u"  3 x NGN 12,500.00                NGN 37,500.00"_qs};
        // The expected output keeps only the first 32 characters of the word, and the value goes
        // right-aligned on a line of its own: 31 spaces, then X.
        QTest::newRow("word longer than the width is cut")
            << u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"_qs << u"X"_qs << 32
            << QStringList{u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"_qs, QString(31, u' ') + u'X'};
        // A value wider than the line is not cut; it follows the label on its own line.
        QTest::newRow("value longer than the width stands alone")
            << u"Total"_qs << QString(40, u'N') << 32 << QStringList{u"Total"_qs, QString(40, u'N')};
        // An empty label still yields an empty first line.
        QTest::newRow("empty label whose value does not fit") << QString() << QString(32, u'V') << 32
                                                              << QStringList{QString(), QString(32, u'V')};
        // At 20 columns the label breaks at spaces (16, 17, 14 characters). 14 + 8 would be 22, so
        // the value gets its own line: 12 spaces, then NGN 5.00.
        QTest::newRow("label over several lines")
            << u"Payment received from the customer account holder"_qs << u"NGN 5.00"_qs << 20
            << QStringList{u"Payment received"_qs, u"from the customer"_qs, u"account holder"_qs, u"            NGN 5.00"_qs};
    }
    void textLine() {
        QFETCH(QString, label);
        QFETCH(QString, value);
        QFETCH(int, width);
        QFETCH(QStringList, lines);
        QCOMPARE(receipt_output::textLine(label, value, width), lines);
    }

    // The whole stream, byte for byte, against the fixture; a difference shows as decoded lines,
    // and the actual stream is written beside the test output in the fixture's format.
    void fixtures_data() {
        QTest::addColumn<Form>("form");
        QTest::addColumn<QString>("file");
        QTest::newRow("48 columns, logo, drawer kick") << Form::WideWithLogoAndKick << u"escpos_wide_logo_kick.hex"_qs;
        QTest::newRow("32 columns, text style") << Form::NarrowTextStyle << u"escpos_narrow_text.hex"_qs;
        QTest::newRow("account block") << Form::WideAccount << u"escpos_wide_account.hex"_qs;
    }
    // The decoded comparison comes first for a readable failure. The hex comparison still catches
    // what the lines hide, such as the dots inside a raster, which decode to their size only.
    void fixtures() {
        QFETCH(Form, form);
        QFETCH(QString, file);
        const QByteArray actual = bytesOf(form);
        // fixtureBytes drops everything after "#" on each line before reading the hex.
        const QByteArray expected = fixtureBytes(readData(file));
        if (actual != expected) keep(file + u".actual"_qs, fixtureText(actual).toUtf8());
        QCOMPARE(decoded(actual), decoded(expected));
        QCOMPARE(hexOf(actual), hexOf(expected));
    }

    // The customer name has no ASCII letters, so "Customer" is padded with 40 spaces to the 48
    // columns. Tab, no-break space and the emoji leave "Teacupset ", and the plain space is kept.
    void textsAreCleanedToPrintableAscii() {
        Receipt r = sample();
        r.customerName = u"ÑÜÉΩμέγα"_qs;
        r.items[0].name = u"Tea\tcup\u00a0set 🍵"_qs;
        const QStringList lines = decoded(receipt_output::_textEscPos(r, std::nullopt, false, true));
        QVERIFY2(lines.contains(u"text +centre +bold +tall |CAF SOLEIL|"_qs), qPrintable(lines.join(u'\n')));
        QVERIFY(lines.contains(u"text |Customer"_qs + QString(40, u' ') + u'|'));
        QVERIFY(lines.contains(u"text +bold |Teacupset |"_qs));
    }

    // 8 + 8 spaces + 16 = 32, the narrow width chosen by the false last argument.
    void walkInCustomerWithoutOne() {
        Receipt r = sample();
        r.customerName.reset();
        const QStringList lines = decoded(receipt_output::_textEscPos(r, std::nullopt, false, false));
        QVERIFY(lines.contains(u"text |Customer        Walk-in customer|"_qs));
    }

    // Six rows: each style with and without the kick.
    void drawerKickComesLast_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("kick");
        for (const QString& style : {u"fast"_qs, u"text"_qs, u"picture"_qs}) {
            QTest::addRow("%s, kick", qPrintable(style)) << style << true;
            QTest::addRow("%s, no kick", qPrintable(style)) << style << false;
        }
    }
    // The printing scope is needed for the picture style. The kick must follow the cut and appear
    // at most once.
    void drawerKickComesLast() {
        QFETCH(QString, style);
        QFETCH(bool, kick);
        PrintingScope printing;
        const QStringList lines = decoded(kit_test::await(receipt_output::receiptEscPos(sample(), kick, style, true), 30000));
        QCOMPARE(lines.first(), u"init"_qs);
        QCOMPARE(lines.last(), kick ? u"drawer kick"_qs : u"cut"_qs);
        QCOMPARE(lines.at(lines.size() - (kick ? 2 : 1)), u"cut"_qs);
        QCOMPARE(lines.count(u"drawer kick"_qs), kick ? 1 : 0);
    }

    // The 72 (48) mm roll at 203.2 dpi: 576 (384) dots a row, in bands of at most 240 rows.
    void pictureStyleRastersTheRoll_data() {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("rowBytes");
        QTest::newRow("80 mm paper") << true << 72;
        QTest::newRow("58 mm paper") << false << 48;
    }
    // 72 bytes a row is 576 dots, and 48 bytes is 384.
    void pictureStyleRastersTheRoll() {
        QFETCH(bool, wide);
        QFETCH(int, rowBytes);
        PrintingScope printing;
        const QByteArray bytes = kit_test::await(receipt_output::receiptEscPos(sample(), false, u"picture"_qs, wide), 30000);
        QCOMPARE(printing->rasterised, 1);
        QCOMPARE(printing->dpis, QList<double>{203.2});
        const QStringList lines = decoded(bytes);
        QCOMPARE(lines.first(), u"init"_qs);
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{u"feed 3"_qs, u"cut"_qs}));
        // Drops the 2-byte ESC @ at the front and the 3-byte feed plus 8-byte cut at the end,
        // leaving only the raster bands.
        const QByteArray bands = bytes.mid(2, bytes.size() - 2 - 3 - 8);
        const RasterDots dots = readRaster(bands);
        QVERIFY(dots.wellFormed);
        QCOMPARE(dots.rowBytes, rowBytes);
        QVERIFY(dots.height() > 300);  // as tall as the receipt
        // Every band but the last must be exactly 240 rows.
        for (qsizetype i = 0; i + 1 < dots.bandRows.size(); ++i) QCOMPARE(dots.bandRows[i], 240);
        keep(wide ? u"picture-80mm.bin"_qs : u"picture-58mm.bin"_qs, bytes);
    }

    void pictureFallsBackToTheFastForm_data() {
        QTest::addColumn<bool>("registered");
        QTest::newRow("rasteriser fails") << true;
        QTest::newRow("no printing service") << false;
    }
    void pictureFallsBackToTheFastForm() {
        QFETCH(bool, registered);
        // Left empty for the "no printing service" row, so nothing is registered.
        std::optional<PrintingScope> printing;
        if (registered) {
            printing.emplace();
            (*printing)->rasteriseFails = true;
        }
        Receipt r = sample();
        r.logo = u"https://cdn.invalid/receipt-logos/cart-4.png"_qs;
        const QByteArray picture = kit_test::await(receipt_output::receiptEscPos(r, true, u"picture"_qs, true), 30000);
        const QByteArray fast = kit_test::await(receipt_output::receiptEscPos(r, true, u"fast"_qs, true), 30000);
        // The picture style must fall back to exactly the fast stream, whose second command is a
        // 72x112 raster.
        QCOMPARE(hexOf(picture), hexOf(fast));
        QCOMPARE(decoded(fast).at(1), u"raster 72x112"_qs);
    }

    // The logo's raster bands come right after ESC @; the text style never asks for the logo.
    void logoOnlyInTheFastStyle() {
        // The text style must make no request and the fast style exactly one.
        kit_test::FakeService service;
        service.on("GET", u"/logo-escpos.png"_qs, kit_test::Answer::raw(200, pngWithBlackColumns(40, 20, 8), "image/png"));
        Receipt r = sample();
        r.logo = service.url() + u"/logo-escpos.png"_qs;

        const QByteArray text = kit_test::await(receipt_output::receiptEscPos(r, false, u"text"_qs, true));
        QCOMPARE(service.requests().size(), 0);
        QCOMPARE(decoded(text).at(1), u"text +centre +bold +tall |CAF SOLEIL|"_qs);

        const QByteArray fast = kit_test::await(receipt_output::receiptEscPos(r, false, u"fast"_qs, true), 30000);
        QCOMPARE(service.requests().size(), 1);
        const auto logo = kit_test::await(receipt_output::_logoDots(r.logo.value(), true));
        QVERIFY(logo);
        // The fast stream is ESC @, then the logo's raster bands, then the same bytes as the text
        // stream after its own ESC @.
        QCOMPARE(fast.mid(2, logo->size()), *logo);
        QCOMPARE(fast.mid(2 + logo->size()), text.mid(2));
    }

    // A 404 for the logo gives the same bytes as the text form built with no logo.
    void missingLogoPrintsWithout() {
        kit_test::FakeService service;
        service.on("GET", u"/gone.png"_qs, kit_test::Answer::json(404, boost::json::object{}));
        Receipt r = sample();
        r.logo = service.url() + u"/gone.png"_qs;
        const QByteArray fast = kit_test::await(receipt_output::receiptEscPos(r, false, u"fast"_qs, true));
        QCOMPARE(hexOf(fast), hexOf(receipt_output::_textEscPos(r, std::nullopt, false, true)));
    }
};

MOXA_TEST(EscPosTest);
#include "tst_escpos.moc"
