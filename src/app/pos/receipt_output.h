// What the receipt renderings share below their layouts: the receipt logo (loaded once per run,
// failures included), the logo as ESC/POS raster commands, the conversion of RGBA pixels into
// dithered one-bit raster bands, and the currency symbol of the rendered (PDF) receipts.
#pragma once

#include "app/core/money.h"
#include "app/pos/receipt.h"
#include "app/pos/receipt_pdf.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace receipt_output {

// Raster dots per row of the logo canvas, and the logo's height after decoding.
inline constexpr int kWideDots = 576;
inline constexpr int kNarrowDots = 384;
inline constexpr int kWideLogoHeight = 112;
inline constexpr int kNarrowLogoHeight = 88;
// Rows per GS v 0 band.
inline constexpr int kBandRows = 240;

// GS v 0 raster bands for an RGBA image (four bytes a pixel, rows from the top): gray levels with
// alpha over white, Floyd-Steinberg error diffusion to black and white, 1 bit a dot, the leftmost
// dot in the most significant bit, bands of at most 240 rows. Pixels missing from a short buffer
// count as white. Pure and thread-safe: the callers run it in workers.
QByteArray escPosRaster(const QByteArray& rgba, int width, int height);

// The logo file's bytes, or none: the built-in picture for an address naming
// "receipt-logos/cart-N.png", else an HTTP(S) GET without credentials (6 s to connect, 6 s of
// silence at most, a 2xx answer). The outcome, none included, is kept for the run.
QCoro::Task<std::optional<QByteArray>> _logo(QString address);

// The logo as raster commands centred on a canvas of 576 (wide) or 384 dots, or none when there
// is no logo; kept for the run per address and paper width. An image that cannot be decoded throws
// (a kit::UserError) and is not kept, so the next receipt tries again.
QCoro::Task<std::optional<QByteArray>> _logoDots(QString address, bool wide);

// The logo canvas: white, dots wide and as high as the logo, the logo's first min(width, dots)
// columns copied from column (dots - copied) / 2, then rastered. Runs in a worker.
QByteArray _logoCanvasRaster(const QByteArray& rgba, int width, int height, int dots);

// The symbol the rendered receipts write amounts with: the currency symbol when every character
// is ASCII below 127 or one of "₦€£¥₹₩₺₽₱₫₪₼", else the currency code and one space.
QString _pictureMoneySymbol(const QString& symbol, const QString& code);
// The Money the rendered receipts (the PDFs) write amounts with.
inline Money _pictureMoney(const Receipt& receipt) { return Money(_pictureMoneySymbol(receipt.currency, receipt.currencyCode)); }

// --- PDFs --------------------------------------------------------------------------------------

// The receipt as PDF bytes: "document" the 105 mm document page, "a4" the document on A4, "58mm"
// the 58 mm roll, anything else the 80 mm roll. The assets are gathered here (UI thread), the
// layout runs in a worker. A font that cannot be read fails it (kit::UserError); a missing logo
// is left out.
QCoro::Task<QByteArray> receiptPdf(Receipt receipt, QString format);
// The roll PDF, its width and margins in millimetres.
QCoro::Task<QByteArray> _rollPdf(Receipt receipt, bool narrow, double marginMm, double widthMm);
QCoro::Task<QByteArray> _documentPdf(Receipt receipt, bool a4);
// The faces (registered once per run) and the logo's bytes, if it can be had.
QCoro::Task<receipt_pdf::Assets> _assets(std::optional<QString> logo);

// The name a shared document PDF is saved under: "receipt-", the number (the client reference
// when there is no receipt number), ".pdf", made safe for every file system.
QString documentFileName(const Receipt& receipt);

// --- ESC/POS -----------------------------------------------------------------------------------

// Text columns of a line.
inline constexpr int kWideColumns = 48;
inline constexpr int kNarrowColumns = 32;
// Dots per inch that turn the 72 mm (48 mm) picture page into 576 (384) dots.
inline constexpr double kPictureDpi = 203.2;

// The receipt as ESC/POS bytes for 80 mm (wide) or 58 mm paper. Style "picture": the roll PDF
// rasterised (falling back to "fast" on any failure); "text": the text form without logo;
// anything else ("fast"): the logo raster, then the text form (without logo when it fails).
QCoro::Task<QByteArray> receiptEscPos(Receipt receipt, bool openDrawer, QString style, bool wide);
// The text form, with the logo's raster bands when given.
QByteArray _textEscPos(const Receipt& receipt, const std::optional<QByteArray>& logo, bool openDrawer, bool wide);
// The picture form: the 72 mm (48 mm) roll PDF at 203.2 dpi through the printing service, its
// first page turned into raster bands in a worker. Throws whatever went wrong.
QCoro::Task<QByteArray> _pictureEscPos(Receipt receipt, bool openDrawer, bool wide);
// The lines that print a label and a value on lines of that many characters.
QStringList textLine(const QString& label, const QString& value, int width);
// Only printable ASCII (20 to 7E) is left of a text from the receipt.
QString _clean(const QString& text);


}  // namespace receipt_output
