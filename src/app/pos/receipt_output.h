// What the receipt renderings share below their layouts: the receipt logo (loaded once per run,
// failures included), the logo as ESC/POS raster commands, the conversion of RGBA pixels into
// dithered one-bit raster bands, and the currency symbol of the rendered (PDF) receipts.
#pragma once

#include "app/core/money.h"
#include "app/pos/receipt.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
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


}  // namespace receipt_output
