/*
 * Tests receipt PDF output at two levels. ReceiptPdfTest renders receipts through
 * receipt_output::receiptPdf in each format. It checks page size, title and author, the order of
 * the extracted text, and the absence of text that must not appear. ReceiptLayoutTest works on the
 * layout blocks beneath: text wrapping and shrinking, rows sharing a width, page height from
 * content, rasterising to ESC/POS dots, and rewriting a PDF's title and author. The text checks
 * use firstOutOfOrder and lacking, both of which answer empty when all is well, so a failure
 * prints the offending item.
 */
#include "app/pos/receipt_document.h"
#include "app/pos/receipt_layout.h"
#include "app/pos/receipt_output.h"
#include "await.h"
#include "printing_helpers.h"
#include "receipts_fixture.h"
#include "test_registry.h"

#include <QPdfWriter>
#include <QTest>

using namespace receipts_test;
namespace rl = receipt_layout;

namespace {

// Rendering is asynchronous; each await on a PDF gets up to 30 seconds.
constexpr int kPdfTimeoutMs = 30000;

// Renders and waits, so tests can treat PDF creation as a plain call.
QByteArray pdfOf(const Receipt& r, const QString& format) {
    return kit_test::await(receipt_output::receiptPdf(r, format), kPdfTimeoutMs);
}

// A credit sale with its payments removed but with points earned and a balance due, for checking
// which sections the document leaves out when nothing was paid.
Receipt withoutPayments() {
    Receipt r = sample(u"credit_sale.json"_qs);
    r.payments.clear();
    r.earned = 12;
    r.balanceDue = 4200;
    return r;
}

// Returns the items that are present: each unwanted text is looked for after squeezing both sides,
// and any item found is listed, so an empty list means all are absent.
QStringList lacking(const QString& text, const QStringList& absent) {
    QStringList found;
    for (const QString& item : absent)
        if (squeezed(text).contains(squeezed(item))) found << item;
    return found;
}

}  // namespace

class ReceiptPdfTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useBundleAssets(); }
    void cleanupTestCase() { assets::setDataDirOverride(QString()); }

    // Page widths in whole points: 58 mm 164, 80 mm 227, 105 mm 298, A4 595 x 842.
    void pageSizes_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("width");
        QTest::newRow("58mm") << u"58mm"_qs << 164.0;
        QTest::newRow("80mm") << u"80mm"_qs << 227.0;
        // Conversions behind the widths: 58 mm is 164.4 points, 80 mm is 226.8, 105 mm is 297.6,
        // and the readings are whole points. Unknown and empty formats both fall back to the 80 mm
        // roll.
        QTest::newRow("unknown format is the 80 mm roll") << u"roll"_qs << 227.0;
        QTest::newRow("empty format is the 80 mm roll") << QString() << 227.0;
        QTest::newRow("document") << u"document"_qs << 298.0;
        QTest::newRow("a4") << u"a4"_qs << 595.0;
    }
    void pageSizes() {
        QFETCH(QString, format);
        QFETCH(double, width);
        const QByteArray pdf = pdfOf(sample(), format);
        // The empty format is saved under "default" so each row gets a distinct name.
        keep(u"sale-"_qs + (format.isEmpty() ? u"default"_qs : format) + u".pdf"_qs, pdf);
        const PdfRead read = readPdf(pdf);
        QCOMPARE(read.pages, 1);
        QCOMPARE(read.size.width(), width);
        // Only A4 has a fixed height; roll pages grow with their content, so for them only a lower
        // bound is checked.
        if (format == u"a4") QCOMPARE(read.size.height(), 842.0);
        else QVERIFY(read.size.height() > 400);
        // The title is "Receipt " plus the number. The author is the business name as written, not
        // upper-cased as in the roll header.
        QCOMPARE(read.title, u"Receipt R-000123"_qs);
        QCOMPARE(read.author, u"Café Soleil"_qs);
    }

    void rollTextInOrder() {
        const PdfRead read = readPdf(pdfOf(sample(), u"80mm"_qs));
        // The sequence walks the whole 80 mm roll from top to bottom. The figures must agree:
        // items of 175,000 and 12,000 after its 500 discount; subtotal 187,500.00 less 500.00
        // gives TOTAL 187,000.00. Cash of 100,000.00 plus a 87,500.00 transfer gives AMOUNT PAID
        // 187,500.00, with 500.00 change.
        const QStringList order{
            u"CAFÉ SOLEIL"_qs, u"12 Marina Road, Lagos"_qs, u"Tel: +234 801 234 5678"_qs, u"TIN: TIN-998877"_qs,
            u"SALES RECEIPT"_qs, u"Receipt No."_qs, u"R-000123"_qs, u"Date"_qs, u"3 Mar 2026"_qs, u"Time"_qs,
            u"4:05 PM"_qs, u"Cashier"_qs, u"Ada Obi"_qs, u"Customer"_qs, u"Tunde Bello"_qs, u"Branch"_qs,
            u"Marina"_qs, u"ITEMS PURCHASED"_qs, u"Item"_qs, u"Qty"_qs, u"Price"_qs, u"Amount"_qs,
            u"Network Cable Cat 6, 305 Meters"_qs, u"2"_qs, u"₦87,500"_qs, u"₦175,000"_qs, u"Wireless Mouse"_qs,
            u"Discount -₦500"_qs, u"S/N: SN-1, SN-2"_qs, u"1"_qs, u"₦12,500"_qs, u"₦12,000"_qs, u"Subtotal"_qs,
            u"₦187,500.00"_qs, u"Discount"_qs, u"-₦500.00"_qs, u"Includes tax"_qs, u"₦1,250.50"_qs, u"TOTAL"_qs,
            u"₦187,000.00"_qs, u"Cash"_qs, u"₦100,000.00"_qs, u"Bank transfer (TRX-55)"_qs, u"₦87,500.00"_qs,
            u"AMOUNT PAID"_qs, u"₦187,500.00"_qs, u"Change"_qs, u"₦500.00"_qs, u"Balance due"_qs, u"₦0.00"_qs,
            u"Points earned"_qs, u"18"_qs, u"Points balance"_qs, u"240"_qs, u"Thanks for shopping with us!"_qs,
            u"* R-000123 *"_qs, u"Please keep this receipt for your records."_qs, u"POWERED BY MOXALUNE"_qs};
        QCOMPARE(firstOutOfOrder(read.text, order), QString());
        // A fully paid, numbered sale with a named customer shows no credit section, no offline
        // note and no walk-in label.
        QCOMPARE(lacking(read.text, {u"Balance owed"_qs, u"CUSTOMER ACCOUNT"_qs, u"Saved offline"_qs, u"Walk-in"_qs}), QStringList());
    }

    void rollCreditSale() {
        // On the credit sale's narrow roll, the balance owed is 4,200.00 total less 3,000.00 paid,
        // which gives 1,200.00. The customer account section follows it. The roll has no balance
        // due row, branch, footer or points line.
        const PdfRead read = readPdf(pdfOf(sample(u"credit_sale.json"_qs), u"58mm"_qs));
        const QStringList order{u"MAMA PUT STORES"_qs, u"SALES RECEIPT"_qs, u"R-000124"_qs, u"Rice 50kg"_qs,
                                u"₦4,200"_qs, u"TOTAL"_qs, u"₦4,200.00"_qs, u"Cash"_qs, u"₦3,000.00"_qs,
                                u"AMOUNT PAID"_qs, u"₦3,000.00"_qs, u"Balance owed"_qs, u"₦1,200.00"_qs,
                                u"Due date"_qs, u"31 Mar 2026"_qs, u"CUSTOMER ACCOUNT"_qs, u"Previous credit"_qs,
                                u"₦500.00"_qs, u"Current purchase"_qs, u"₦4,200.00"_qs, u"Payment received"_qs,
                                u"₦3,000.00"_qs, u"TOTAL AMOUNT OWED"_qs, u"₦700.00"_qs,
                                u"Thank you for your patronage!"_qs, u"* R-000124 *"_qs};
        QCOMPARE(firstOutOfOrder(read.text, order), QString());
        QCOMPARE(lacking(read.text, {u"Balance due"_qs, u"Branch"_qs, u"POWERED BY"_qs, u"Points earned"_qs}), QStringList());
    }

    // A receipt with no number: no number row, the number line is "*  *", the title "Receipt ".
    void rollWithoutNumber() {
        Receipt r = sample();
        r.receiptNumber.reset();
        r.clientReference.reset();
        // A date that is not a timestamp is shown as given in the Date row, and no Time row
        // follows it.
        r.soldAt = u"yesterday"_qs;
        // Without a customer name, the row reads "Walk-in customer".
        r.customerName.reset();
        // A local receipt carries the offline note in place of a number.
        r.isLocal = true;
        r.payments.clear();
        const QByteArray pdf = pdfOf(r, u"80mm"_qs);
        keep(u"sale-without-number.pdf"_qs, pdf);
        const PdfRead read = readPdf(pdf);
        // The title here is "Receipt " with a trailing space, hence the trim.
        QCOMPARE(read.title.trimmed(), u"Receipt"_qs);
        QCOMPARE(firstOutOfOrder(read.text, {u"Date"_qs, u"yesterday"_qs, u"Customer"_qs, u"Walk-in customer"_qs,
                                             u"Saved offline. It will be numbered when it uploads."_qs,
                                             u"AMOUNT PAID"_qs, u"₦0.00"_qs, u"**"_qs}),
                 QString());
        // With no number there is no number row, and with no parsed time there is no Time row.
        QCOMPARE(lacking(read.text, {u"Receipt No."_qs, u"Time"_qs}), QStringList());
    }

    void documentTextInOrder() {
        // The document layout uses the business name as written and upper-case labels. It joins
        // date with time, and name with phone, using " · ". It shows units with quantities ("2
        // box") and labels the total TOTAL PAID.
        const QByteArray pdf = pdfOf(sample(), u"document"_qs);
        const PdfRead read = readPdf(pdf);
        const QStringList order{
            u"Café Soleil"_qs, u"12 Marina Road, Lagos"_qs, u"Tel: +234 801 234 5678"_qs, u"TIN: TIN-998877"_qs,
            u"SALES RECEIPT"_qs, u"R-000123"_qs, u"DATE"_qs, u"3 Mar 2026 · 4:05 PM"_qs, u"BRANCH"_qs, u"Marina"_qs,
            u"CASHIER"_qs, u"Ada Obi"_qs, u"CUSTOMER"_qs, u"Tunde Bello · 0803 555 1212"_qs, u"SALES REF."_qs,
            u"WEB-7781"_qs, u"PURCHASE DETAILS"_qs, u"ITEM"_qs, u"QTY"_qs, u"PRICE"_qs, u"AMOUNT"_qs,
            u"Network Cable Cat 6, 305 Meters"_qs, u"2 box"_qs, u"₦87,500"_qs, u"₦175,000"_qs, u"Wireless Mouse"_qs,
            u"Discount -₦500"_qs, u"S/N: SN-1, SN-2"_qs, u"1"_qs, u"₦12,500"_qs, u"₦12,000"_qs, u"Subtotal"_qs,
            u"₦187,500.00"_qs, u"Discount"_qs, u"-₦500.00"_qs, u"Includes tax"_qs, u"₦1,250.50"_qs, u"TOTAL PAID"_qs,
            u"₦187,000.00"_qs, u"PAYMENT BREAKDOWN"_qs, u"Cash"_qs, u"₦100,000.00"_qs, u"Bank transfer (TRX-55)"_qs,
            u"₦87,500.00"_qs, u"Change"_qs, u"₦500.00"_qs, u"Loyalty points earned"_qs, u"18"_qs, u"Points balance"_qs,
            u"240"_qs, u"Thanks for shopping with us!"_qs, u"We look forward to serving you again."_qs, u"R-000123"_qs,
            u"Please keep this receipt for your records."_qs, u"POWERED BY MOXALUNE"_qs};
        QCOMPARE(firstOutOfOrder(read.text, order), QString());
        // A fully paid sale leaves out the amount-paid line, the balance owed and the customer
        // account.
        QCOMPARE(lacking(read.text, {u"Amount paid"_qs, u"BALANCE OWED"_qs, u"CUSTOMER ACCOUNT"_qs}), QStringList());
    }

    void documentCreditSale() {
        const QByteArray pdf = pdfOf(sample(u"credit_sale.json"_qs), u"document"_qs);
        keep(u"credit-sale-document.pdf"_qs, pdf);
        const PdfRead read = readPdf(pdf);
        // On the credit sale the total is labelled TOTAL rather than TOTAL PAID, and the balance
        // owed carries its due date. The account heading includes the customer's name in capitals.
        QCOMPARE(firstOutOfOrder(read.text, {u"Mama Put Stores"_qs, u"DATE"_qs, u"4 Mar 2026 · 9:30 AM"_qs, u"CASHIER"_qs,
                                             u"CUSTOMER"_qs, u"Chika Eze"_qs, u"1"_qs, u"TOTAL"_qs, u"₦4,200.00"_qs,
                                             u"PAYMENT BREAKDOWN"_qs, u"Cash"_qs, u"₦3,000.00"_qs, u"Amount paid"_qs,
                                             u"₦3,000.00"_qs, u"BALANCE OWED"_qs, u"Due by 31 Mar 2026"_qs, u"₦1,200.00"_qs,
                                             u"CUSTOMER ACCOUNT: CHIKA EZE"_qs, u"Previous credit"_qs, u"₦500.00"_qs,
                                             u"Current purchase"_qs, u"₦4,200.00"_qs, u"Payment received"_qs,
                                             u"₦3,000.00"_qs, u"TOTAL AMOUNT OWED"_qs, u"₦700.00"_qs,
                                             u"Thank you for your patronage!"_qs}),
                 QString());
        // The credit sale has no sales reference, branch or footer line.
        QCOMPARE(lacking(read.text, {u"TOTAL PAID"_qs, u"SALES REF."_qs, u"BRANCH"_qs, u"POWERED BY"_qs}), QStringList());
    }

    void documentWithoutPayments() {
        // With no payments, the document keeps TOTAL and BALANCE OWED but drops the payment
        // breakdown, the amount paid and the loyalty line, even though the receipt records 12
        // points earned.
        const PdfRead read = readPdf(pdfOf(withoutPayments(), u"document"_qs));
        QCOMPARE(firstOutOfOrder(read.text, {u"TOTAL"_qs, u"BALANCE OWED"_qs}), QString());
        QCOMPARE(lacking(read.text, {u"PAYMENT BREAKDOWN"_qs, u"Amount paid"_qs, u"Loyalty points earned"_qs}), QStringList());
    }

    void documentOfALocalReceipt() {
        Receipt r = sample();
        r.receiptNumber.reset();
        // A local receipt with a client reference uses that reference as its number, both in the
        // title and in the number line.
        r.clientReference = u"OFF-AB12-0007"_qs;
        r.isLocal = true;
        r.soldAt = u"5 Mar 2026"_qs;
        const PdfRead read = readPdf(pdfOf(r, u"document"_qs));
        QCOMPARE(read.title, u"Receipt OFF-AB12-0007"_qs);
        QCOMPARE(firstOutOfOrder(read.text, {u"SALES RECEIPT"_qs, u"OFF-AB12-0007"_qs, u"DATE"_qs, u"5 Mar 2026"_qs,
                                             u"Saved offline. It will be numbered when it uploads."_qs}),
                 QString());
        // The reference is not repeated as SALES REF., and the date has no time joined to it.
        QCOMPARE(lacking(read.text, {u"SALES REF."_qs, u"·4:05"_qs}), QStringList());
    }

    // The logo's box: 52 + 4 on the wide roll, 42 + 4 on the narrow one, 36 + 10 + 7 on the document;
    // bytes that are no picture leave it out.
    void logoOnTop_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("extra");
        QTest::newRow("80mm") << u"80mm"_qs << 56.0;
        QTest::newRow("58mm") << u"58mm"_qs << 46.0;
        QTest::newRow("document") << u"document"_qs << 53.0;
    }
    // Heights are compared with the same receipt without a logo. A logo must add its box to within
    // one point, and a logo that yields no bytes must leave the height unchanged.
    void logoOnTop() {
        QFETCH(QString, format);
        QFETCH(double, extra);
        // Three copies of the sample differ only in their logo.
        Receipt plain = sample(), logo = sample(), broken = sample();
        logo.logo = u"https://cdn.invalid/receipt-logos/cart-3.png"_qs;
        broken.logo = u"https://cdn.invalid/receipt-logos/cart-9.png"_qs;  // no such picture: no bytes
        const double without = readPdf(pdfOf(plain, format)).size.height();
        const QByteArray pdf = pdfOf(logo, format);
        keep(u"sale-logo-"_qs + format + u".pdf"_qs, pdf);
        QVERIFY(std::abs(readPdf(pdf).size.height() - without - extra) <= 1);
        QCOMPARE(readPdf(pdfOf(broken, format)).size.height(), without);

        // Bytes that are not an image decode to a null image.
        const receipt_pdf::Assets garbage{receipt_pdf::faces(), QByteArray("not a picture")};
        QVERIFY(garbage.image().isNull());
    }

    // A long name wraps: the roll grows by its extra lines, and an A4 document flows onto pages.
    void longItemNamesMakeTheRollTaller() {
        Receipt shortName = sample(), longName = sample();
        // Four copies of a phrase make a name far wider than the 58 mm roll, so it must wrap over
        // several lines.
        longName.items[1].name = QString(u"Wireless mouse with a very long description "_qs).repeated(4).trimmed();
        const double shortHeight = readPdf(pdfOf(shortName, u"58mm"_qs)).size.height();
        const QByteArray pdf = pdfOf(longName, u"58mm"_qs);
        keep(u"long-item-name-58mm.pdf"_qs, pdf);
        const PdfRead read = readPdf(pdf);
        // Must be more than 30 points taller; on failure the message prints both heights.
        QVERIFY2(read.size.height() > shortHeight + 30, qPrintable(QString::number(read.size.height()) + u" vs "_qs + QString::number(shortHeight)));
        // The whole long name still comes before its discount line, so wrapping keeps the item's
        // text together.
        QCOMPARE(firstOutOfOrder(read.text, {longName.items[1].name, u"Discount -₦500"_qs}), QString());
    }

    void a4FlowsOntoMorePages() {
        Receipt r = sample();
        // Sixty extra copies of the first item push the A4 document past one page. The pages keep
        // the A4 size, and the header and footer still appear in order.
        for (int i = 0; i < 60; ++i) r.items.push_back(r.items[0]);
        const PdfRead read = readPdf(pdfOf(r, u"a4"_qs));
        QVERIFY(read.pages > 1);
        QCOMPARE(read.size, QSizeF(595, 842));
        QCOMPARE(firstOutOfOrder(read.text, {u"SALES RECEIPT"_qs, u"POWERED BY MOXALUNE"_qs}), QString());
    }
};

class ReceiptLayoutTest : public QObject {
    Q_OBJECT
private slots:
    // Fonts are loaded once, after the bundled assets are selected, and shared by the layout
    // tests.
    void initTestCase() {
        useBundleAssets();
        faces_ = receipt_pdf::faces();
    }
    void cleanupTestCase() { assets::setDataDirOverride(QString()); }

    void longTextWrapsAndOneLineDoesNot() {
        // The writer gives the layout a device to measure text against; its resolution is set to
        // rl::kDpi so measured sizes agree with the layout's units.
        QPdfWriter writer(&buffer_);
        writer.setResolution(int(rl::kDpi));
        const rl::Context context{&writer, 1};
        const QString words = u"Network Cable Cat 6, 305 Meters, grey, outdoor grade"_qs;
        const rl::TextStyle style{faces_.regular, 9};
        const auto line = rl::text(u"N"_qs, style);
        // Height of one line in this style, used as the unit for the checks below.
        const double lineHeight = line->layout(context, 100);

        const auto wrapped = rl::text(words, style);
        // The text is more than 200 wide, so at width 100 it needs at least three lines; the small
        // tolerance absorbs rounding.
        QVERIFY(wrapped->naturalWidth(context) > 200);
        QVERIFY(wrapped->layout(context, 100) >= 3 * lineHeight - 0.01);
        // OneLine keeps a single line however narrow the width. An explicit newline gives two
        // lines even when both fit.
        QCOMPARE(rl::text(words, style, rl::Align::Right, rl::Wrap::OneLine)->layout(context, 100), lineHeight);
        QCOMPARE(rl::text(u"12 Marina Road\nLagos"_qs, style)->layout(context, 500), 2 * lineHeight);

        // Shrunk to fit, never enlarged.
        const auto shrink = rl::text(words, style, rl::Align::Right, rl::Wrap::ShrinkToFit);
        // At width 100 the text is scaled down until it fits, to below half a line's height. At
        // 1000 it already fits and keeps its size.
        QVERIFY(shrink->layout(context, 100) < lineHeight / 2);
        QCOMPARE(shrink->layout(context, 1000), lineHeight);
    }

    void rowsShareTheWidth() {
        QPdfWriter writer(&buffer_);
        writer.setResolution(int(rl::kDpi));
        const rl::Context context{&writer, 1};
        const rl::TextStyle style{faces_.regular, 9};
        const auto value = rl::text(u"₦1,000.00"_qs, style, rl::Align::Left, rl::Wrap::OneLine);
        const auto label = rl::text(u"Payment received from a customer"_qs, style);
        // The label has weight 1 and takes what remains, while the value keeps its natural width;
        // 6 is the gap between them.
        const auto row = rl::row({{label, 1}, {value}}, 6);
        const double one = rl::text(u"N"_qs, style)->layout(context, 100);
        QVERIFY(row->layout(context, 120) > 1.5 * one);  // the label wraps beside the value
        // The label's width is exactly 120 − 6 − the value's natural width, so the value is never
        // squeezed.
        QVERIFY(std::abs(label->width() - (120 - 6 - value->naturalWidth(context))) < 1e-9);
        // At width 400 the label no longer wraps, so the row is one line tall.
        QCOMPARE(row->layout(context, 400), one);
    }

    // The page is as tall as its blocks and margins, in whole points rounded up.
    void unboundedPageIsAsTallAsItsContent() {
        const std::vector<rl::BlockPtr> blocks{rl::gap(100.2), rl::box(rl::gap(20), {.padding = QMarginsF(0, 5, 0, 5), .fill = Qt::black}),
                                               rl::rule({.thickness = 1, .above = 4, .below = 4})};
        const QByteArray pdf = rl::writePdf(blocks, {72, std::nullopt, QMarginsF(3, 10, 3, 10)}, {u"T"_qs, u"A"_qs});
        // Worked: 100.2 + (20 + 5 + 5) + (4 + 1 + 4) + (10 + 10) = 159.2, rounded up to 160; the
        // width stays 72.
        QCOMPARE(readPdf(pdf, false).size, QSizeF(72, std::ceil(100.2 + 30 + 9 + 20)));
    }

    // A tiny page: a black bar over the top half of a 1 inch page, at 203.2 dpi.
    void rasterOfATinyPage() {
        // The bar is 18 points, half of the 36-point page height, on a page 72 points, one inch,
        // wide.
        const std::vector<rl::BlockPtr> blocks{rl::box(rl::gap(18), {.fill = Qt::black}), rl::gap(18)};
        const QByteArray pdf = rl::writePdf(blocks, {72, std::nullopt, {}}, {u"tiny"_qs, u"test"_qs});
        // At 203.2 dpi, the 72-point page is 203.2 dots wide, read as 203, and the 36-point page
        // is 101.6 dots tall, read as 102.
        const QList<platform::RasterImage> pages = platform::rasterisePdf(pdf, receipt_output::kPictureDpi);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].width, 203);
        QCOMPARE(pages[0].height, 102);
        const RasterDots dots = readRaster(receipt_output::escPosRaster(pages[0].rgba, pages[0].width, pages[0].height));
        QVERIFY(dots.wellFormed);
        // 203 dots need 26 bytes, or 208 bits, per row, and all 102 rows fit in one band.
        QCOMPARE(dots.rowBytes, 26);
        QCOMPARE(dots.bandRows, QList<int>{102});
        // Row 10 lies in the black top half, and row 90 lies in the white lower half.
        QCOMPARE(dots.picture(10, 0, 203), QByteArray(203, '#'));
        QCOMPARE(dots.picture(90, 0, 203), QByteArray(203, '.'));
        QCOMPARE(dots.picture(10, 203, 208), QByteArray("....."));  // the bits past the width stay white
    }

    void documentInfoUpdateKeepsTheOriginal() {
        const QByteArray original = rl::writePdf({rl::gap(10)}, {50, std::nullopt, {}}, {u"first"_qs, u"x"_qs});
        // The new title and author carry non-ASCII characters, parentheses and a backslash, all of
        // which must survive the rewrite.
        const QByteArray updated = rl::withDocumentInfo(original, u"Receipt Ω-7 (copy)"_qs, u"Café «Soleil» \\ 日本"_qs);
        // The first PDF's bytes stay untouched at the start, and the new information is added
        // after them.
        QVERIFY(updated.startsWith(original));
        const PdfRead read = readPdf(updated, false);
        QCOMPARE(read.pages, 1);
        QCOMPARE(read.title, u"Receipt Ω-7 (copy)"_qs);
        QCOMPARE(read.author, u"Café «Soleil» \\ 日本"_qs);
        // Input that is not a PDF throws std::runtime_error.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, rl::withDocumentInfo("not a pdf", u"t"_qs, u"a"_qs));
    }

private:
    // Loaded in initTestCase and reused by every layout test.
    receipt_pdf::Faces faces_;
    // Backing store for the measuring writers; each layout test opens its own writer on it.
    QBuffer buffer_;
};

MOXA_TEST(ReceiptPdfTest);
MOXA_TEST(ReceiptLayoutTest);
#include "tst_receipt_pdf.moc"
