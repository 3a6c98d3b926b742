/*
 * Turns a Receipt into printable output. It makes PDFs for roll widths and page formats, and
 * ESC/POS bytes either as text with an optional logo raster or as one dithered picture of a
 * rendered roll. Logos come from a bundled asset or an http(s) download and are cached per address
 * on the UI thread; ESC/POS rasters are also cached per address and printer width. Layout,
 * dithering and conversion run through kit::runInWorker with their inputs captured by value. Any
 * failure on the picture path falls back to the text form.
 */
#include "app/pos/receipt_output.h"

#include "app/core/api_client.h"
#include "app/core/assets.h"
#include "app/pos/escpos.h"
#include "app/pos/receipt_document.h"
#include "platform/pdf_share.h"
#include "platform/platform_services.h"

#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/container/errors.h"
#include "platform/printing.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace receipt_output {

namespace {

// Used for both the connect and the silence time-out of a logo download.
constexpr int kLogoTimeoutMs = 6000;
// A logo is a small picture; a service that trickles it is given up on as one that is silent.
constexpr api_client::Bounds kLogoBounds{api_client::kPicture.answerBytes, 15'000};

// Both caches live on the UI thread for the whole run and are never emptied.
QHash<QString, std::optional<QByteArray>>& _logos() {
    // Failed addresses are stored as nullopt too, so a missing logo is not fetched again.
    static QHash<QString, std::optional<QByteArray>> cache;
    return cache;
}

QHash<QString, std::optional<QByteArray>>& _logoDotsCache() {
    static QHash<QString, std::optional<QByteArray>> cache;
    return cache;
}

// Gives nullopt when the asset cannot be opened or the read reports an error.
std::optional<QByteArray> readAsset(const QString& name) {
    QFile file(assets::path(name));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

// One GET through a service client of its own, without credentials: its connect and silence
// time-outs are the logo's, its size and its whole time bounded as a picture's.
QCoro::Task<std::optional<QByteArray>> download(QUrl url) {
    // Any failed outcome becomes nullopt, so a download error looks to callers like a missing
    // logo.
    const auto client = std::make_shared<ApiClient>(QString());
    client->setTimeouts(kLogoTimeoutMs, kLogoTimeoutMs);
    auto fetch = client->fetch(std::move(url), kLogoBounds);
    kit::Outcome<QByteArray> bytes = co_await kit::outcomeOf(std::move(fetch));
    if (!bytes) co_return std::nullopt;
    co_return std::move(*bytes);
}

// Only an absolute http or https address with a host passes; a relative path or a file URL does
// not.
bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

// Decoded to the height, the width in proportion; premultiplied RGBA, rows packed tight.
struct DecodedLogo {
    QByteArray rgba;
    int width = 0;
    int height = 0;
};

// The header size is read first so the image decodes straight at the target height, the width in
// proportion: 300×100 at height 64 gives 192. A size that cannot be read, or a failed decode,
// throws a UserError.
DecodedLogo decodeLogo(const QByteArray& bytes, int height) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) throw kit::UserError(QStringLiteral("The receipt logo could not be read."));
    const int width = std::max(1, qRound(double(size.width()) * height / size.height()));
    reader.setScaledSize(QSize(width, height));
    QImage image = reader.read();  // the first frame
    if (image.isNull()) throw kit::UserError(QStringLiteral("The receipt logo could not be read."));
    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    return {platform::packedPixels(image), image.width(), image.height()};
}

}  // namespace

// Converts RGBA to one bit per pixel by error diffusion, 1 meaning black and 8 pixels per byte,
// leftmost in the high bit. It then splits the rows into bands of at most kBandRows. Each band
// gets an 8-byte header whose last four bytes hold the row byte count and the band's row count,
// low byte first.
QByteArray escPosRaster(const QByteArray& rgba, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    // Rows are padded to whole bytes: 200 pixels take 25 bytes, 201 take 26.
    const qsizetype rowBytes = (width + 7) / 8;
    const auto* pixels = reinterpret_cast<const uchar*>(rgba.constData());
    const qsizetype available = rgba.size() / 4;

    // Gray levels of one row, alpha over white; a pixel beyond the buffer is white.
    const auto grayRow = [&](int y, std::vector<double>& row) {
        for (int x = 0; x < width; ++x) {
            const qsizetype index = qsizetype(y) * width + x;
            if (index >= available) {
                row[x] = 255.0;
                continue;
            }
            const uchar* p = pixels + index * 4;
            const double a = p[3] / 255.0;
            // The gray level uses the channel weights 0.299, 0.587 and 0.114 and is mixed with
            // white by 1 minus alpha, so transparent pixels print white.
            row[x] = (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) * a + (1 - a) * 255;
        }
    };

    std::vector<uchar> packed(size_t(rowBytes) * size_t(height), 0);
    // Two row buffers: below collects error diffused from the current row, and the swap makes it
    // current while the old row is refilled.
    std::vector<double> current(static_cast<size_t>(width)), below(static_cast<size_t>(width));
    grayRow(0, current);
    for (int y = 0; y < height; ++y) {
        const bool hasBelow = y + 1 < height;
        if (hasBelow) grayRow(y + 1, below);
        uchar* out = packed.data() + size_t(y) * size_t(rowBytes);
        for (int x = 0; x < width; ++x) {
            const double level = current[x];
            const bool black = level < 128;
            // A level of 100 printed black passes +100 to its neighbours; a level of 200 printed
            // white passes −55. The weights 7, 3, 5 and 1 sixteenths share it out.
            const double error = black ? level : level - 255;
            if (black) out[x / 8] |= uchar(0x80 >> (x % 8));
            if (x + 1 < width) current[x + 1] += error * 7 / 16;
            if (hasBelow) {
                if (x > 0) below[x - 1] += error * 3 / 16;
                below[x] += error * 5 / 16;
                if (x + 1 < width) below[x + 1] += error * 1 / 16;
            }
        }
        std::swap(current, below);
    }

    QByteArray result;
    const int bands = (height + kBandRows - 1) / kBandRows;
    result.reserve(qsizetype(packed.size()) + bands * 8);
    // The last band holds the leftover rows: 300 rows with bands of 256 give bands of 256 and 44.
    for (int start = 0; start < height; start += kBandRows) {
        const int rows = std::min(kBandRows, height - start);
        const char header[] = {0x1D, 0x76, 0x30, 0x00, char(rowBytes & 0xFF), char((rowBytes >> 8) & 0xFF),
                               char(rows & 0xFF), char((rows >> 8) & 0xFF)};
        result.append(header, sizeof header);
        result.append(reinterpret_cast<const char*>(packed.data()) + size_t(start) * size_t(rowBytes),
                      qsizetype(rows) * rowBytes);
    }
    return result;
}

// Addresses matching the built-in pattern read the bundled picture of that number, and http(s)
// addresses are downloaded. Any other address gives nullopt. Every outcome, nullopt included, is
// cached under the address.
QCoro::Task<std::optional<QByteArray>> _logo(QString address) {
    if (address.isEmpty()) co_return std::nullopt;
    if (const auto cached = _logos().constFind(address); cached != _logos().constEnd()) co_return *cached;

    static const QRegularExpression builtIn(QStringLiteral("receipt-logos/(cart-\\d+)\\.png"));
    std::optional<QByteArray> bytes;
    if (const QRegularExpressionMatch match = builtIn.match(address); match.hasMatch()) {
        bytes = readAsset(u"assets/brand/receipt-"_qs + match.captured(1) + u".png"_qs);
    } else if (const QUrl url(address); isWebAddress(url)) {
        bytes = co_await download(url);
    }
    _logos().insert(address, bytes);
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> _logoDots(QString address, bool wide) {
    if (address.isEmpty()) co_return std::nullopt;
    // The width flag is part of the key because wide and narrow rasters differ in height and dot
    // width.
    const QString key = address + (wide ? u"|true"_qs : u"|false"_qs);
    if (const auto cached = _logoDotsCache().constFind(key); cached != _logoDotsCache().constEnd()) co_return *cached;

    const std::optional<QByteArray> bytes = co_await _logo(address);
    if (!bytes) {
        _logoDotsCache().insert(key, std::nullopt);
        co_return std::nullopt;
    }
    // A decode failure throws here and is not cached, so the next call tries again.
    const DecodedLogo logo = decodeLogo(*bytes, wide ? kWideLogoHeight : kNarrowLogoHeight);
    const int dots = wide ? kWideDots : kNarrowDots;
    // The lambda captures the decoded logo by value, so the worker holds its own copy.
    auto dither = [logo, dots] { return _logoCanvasRaster(logo.rgba, logo.width, logo.height, dots); };
    const QByteArray raster = co_await kit::runInWorker(std::move(dither));
    _logoDotsCache().insert(key, raster);
    co_return raster;
}

QByteArray _logoCanvasRaster(const QByteArray& rgba, int width, int height, int dots) {
    if (width <= 0 || height <= 0 || dots <= 0) return escPosRaster({}, dots, height);
    // Starts all white, so columns and rows the logo does not cover print blank.
    QByteArray canvas(qsizetype(dots) * height * 4, char(255));
    // A logo narrower than the printer is centred: 192 pixels on 384 dots start at 96. A wider one
    // keeps its leftmost dots columns.
    const int copied = std::min(width, dots);
    const int left = (dots - copied) / 2;
    // Only rows that the buffer actually holds are copied.
    const qsizetype rows = std::min<qsizetype>(height, rgba.size() / (qsizetype(width) * 4));
    for (qsizetype y = 0; y < rows; ++y)
        std::memcpy(canvas.data() + (y * dots + left) * 4, rgba.constData() + y * width * 4, size_t(copied) * 4);
    return escPosRaster(canvas, dots, height);
}

QString _pictureMoneySymbol(const QString& symbol, const QString& code) {
    // The symbol is kept when every character is below 127 or in the listed signs; otherwise the
    // currency code and a space are printed instead.
    static const QString signs = QStringLiteral("₦€£¥₹₩₺₽₱₫₪₼");
    const bool printable = std::all_of(symbol.begin(), symbol.end(), [](QChar c) { return c.unicode() < 127 || signs.contains(c); });
    return printable ? symbol : code + u' ';
}

// --- PDFs --------------------------------------------------------------------------------------

QCoro::Task<receipt_pdf::Assets> _assets(std::optional<QString> logo) {
    // Fonts and the logo are gathered on the calling thread, where the logo cache lives, before
    // layout moves to a worker.
    receipt_pdf::Assets assets;
    assets.faces = receipt_pdf::faces();
    assets.logo = co_await _logo(logo.value_or(QString()));
    co_return assets;
}

QCoro::Task<QByteArray> _rollPdf(Receipt receipt, bool narrow, double marginMm, double widthMm) {
    const receipt_pdf::Assets assets = co_await _assets(receipt.logo);
    // Receipt and assets are captured by value so the worker never shares them with the UI thread.
    auto layout = [receipt, assets, narrow, marginMm, widthMm] {
        return receipt_pdf::buildRoll(receipt, assets, narrow, marginMm, widthMm);
    };
    co_return co_await kit::runInWorker(std::move(layout));
}

QCoro::Task<QByteArray> _documentPdf(Receipt receipt, bool a4) {
    const receipt_pdf::Assets assets = co_await _assets(receipt.logo);
    auto layout = [receipt, assets, a4] { return receipt_document::build(receipt, assets, a4); };
    co_return co_await kit::runInWorker(std::move(layout));
}

QCoro::Task<QByteArray> receiptPdf(Receipt receipt, QString format) {
    if (format == u"document") co_return co_await _documentPdf(std::move(receipt), false);
    if (format == u"a4") co_return co_await _documentPdf(std::move(receipt), true);
    if (format == u"58mm") co_return co_await _rollPdf(std::move(receipt), true, 4, 58);
    // Any format not named above gives the 80 mm roll.
    co_return co_await _rollPdf(std::move(receipt), false, 4, 80);
}

QString documentFileName(const Receipt& receipt) { return platform::safeFileName(u"receipt-"_qs + receipt.number() + u".pdf"_qs); }

// --- ESC/POS -----------------------------------------------------------------------------------

QString _clean(const QString& text) {
    // Keeps printable ASCII only, 0x20 to 0x7E; everything else is dropped, so "Café" prints
    // "Caf".
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() <= 0x7E) out += c;
    return out;
}

QStringList textLine(const QString& label, const QString& value, int width) {
    const auto spaces = [](qsizetype n) { return QString(std::max<qsizetype>(0, n), u' '); };
    // Example at 32 columns: "Subtotal" and "1,200.00", 8 characters each, fit with 16 spaces
    // between, putting the value at the right edge.
    if (label.size() + 1 + value.size() <= width) return {label + spaces(width - label.size() - value.size()) + value};
    QStringList lines;
    QString current;
    for (const QString& word : label.split(u' ')) {
        QString candidate = current.isEmpty() ? word : current + u' ' + word;
        // A word that overflows starts a new line; a word longer than the width is cut to the
        // width.
        if (candidate.size() > width) {
            if (!current.isEmpty()) lines << current;
            candidate = word.left(std::max(0, width));
        }
        current = candidate;
    }
    // The value joins the last label line when one space and the value fit; otherwise it gets its
    // own right-aligned line.
    if (current.size() + 1 + value.size() > width) {
        lines << current << spaces(width - value.size()) + value;
    } else {
        lines << current + spaces(width - current.size() - value.size()) + value;
    }
    return lines;
}

// Every line is cleaned to printable ASCII first. The logo's raster bytes, when present, go out
// before the business name.
QByteArray _textEscPos(const Receipt& receipt, const std::optional<QByteArray>& logo, bool openDrawer, bool wide) {
    const int columns = wide ? kWideColumns : kNarrowColumns;
    const Money money = receipt.printMoney();
    escpos::Generator out;
    const auto line = [&](const QString& text, escpos::LineStyle style) { out.text(_clean(text), style); };
    const auto pair = [&](const QString& label, const QString& value, bool bold = false) {
        for (const QString& text : textLine(_clean(label), _clean(value), columns)) out.text(text, bold ? escpos::kBold : escpos::kPlain);
    };
    const auto present = [](const std::optional<QString>& text) { return text && !text->isEmpty(); };

    out.initialise();
    if (logo) out.raw(*logo);
    line(receipt.businessName.toUpper(), escpos::kTitle);
    if (present(receipt.address)) line(*receipt.address, escpos::kCentred);
    if (present(receipt.phone)) line(u"Tel: "_qs + *receipt.phone, escpos::kCentred);
    if (present(receipt.taxNumber)) line(u"TIN: "_qs + *receipt.taxNumber, escpos::kCentred);
    line(u"SALES RECEIPT"_qs, escpos::kCentredBold);
    out.separator(columns);
    pair(u"Receipt No."_qs, receipt.number(), true);
    pair(u"Date"_qs, receipt.soldAt);
    if (receipt.cashier) pair(u"Cashier"_qs, *receipt.cashier);
    pair(u"Customer"_qs, receipt.customerName.value_or(u"Walk-in customer"_qs));
    out.separator(columns);

    for (const ReceiptItem& item : receipt.items) {
        line(item.name, escpos::kBold);
        pair(u"  "_qs + item.quantity + u" x "_qs + money(item.unitPrice), money(item.total));
        if (item.discount > 0) pair(u"  Discount"_qs, u"-"_qs + money(item.discount));
        if (!item.serials.isEmpty()) line(u"  S/N: "_qs + item.serials.join(u", "_qs), escpos::kPlain);
    }
    out.separator(columns);

    pair(u"Subtotal"_qs, money(receipt.subtotal));
    if (receipt.discount > 0) pair(u"Discount"_qs, u"-"_qs + money(receipt.discount));
    if (receipt.tax > 0) pair(receipt.pricesIncludeTax ? u"Tax (incl.)"_qs : u"Tax"_qs, money(receipt.tax));
    // The total is laid out like a pair but printed in the total style, which pair cannot choose.
    for (const QString& text : textLine(u"TOTAL"_qs, _clean(money(receipt.total)), columns)) out.text(text, escpos::kTotal);
    for (const ReceiptPayment& payment : receipt.payments) pair(payment.method, money(payment.amount));
    if (receipt.change > 0) pair(u"Change"_qs, money(receipt.change), true);
    if (receipt.balanceDue > 0) pair(u"Balance owed"_qs, money(receipt.balanceDue), true);
    if (receipt.earned && *receipt.earned > 0)
        line(u"Points earned: "_qs + QString::number(*receipt.earned) + u" (balance "_qs +
                 QString::number(receipt.balance.value_or(0)) + u")"_qs,
             escpos::kPlain);
    if (receipt.account) {
        out.separator(columns);
        line(u"CUSTOMER ACCOUNT"_qs, escpos::kCentredBold);
        for (const CustomerAccount::Row& row : receipt.account->rows()) pair(row.label, money(row.amount), row.bold);
        out.separator(columns);
    }
    // Marks a receipt saved offline.
    if (receipt.isLocal) line(u"Saved offline - numbered on upload"_qs, escpos::kCentred);
    out.feed(1);
    line(present(receipt.footer) ? *receipt.footer : u"Thank you for your patronage!"_qs, escpos::kCentred);
    if (present(receipt.poweredBy)) line(u"Powered by "_qs + *receipt.poweredBy, escpos::kCentred);
    out.feed(3);
    out.cut();
    if (openDrawer) out.drawerKick();
    return out.bytes();
}

QCoro::Task<QByteArray> _pictureEscPos(Receipt receipt, bool openDrawer, bool wide) {
    // Renders a roll at 72 or 48 mm with 1 mm margins, then rasterises it through the registered
    // printing service at kPictureDpi. Only the first page is turned into ESC/POS.
    const QByteArray pdf = co_await _rollPdf(receipt, !wide, 1, wide ? 72 : 48);
    const auto printing = platform::registry().find<platform::Printing>();
    if (!printing) throw std::logic_error("The printing service is not registered.");
    const QList<platform::RasterImage> pages = co_await printing->rasterise(pdf, kPictureDpi);
    if (pages.isEmpty()) throw std::runtime_error("The receipt picture has no page.");
    auto convert = [page = pages.first(), openDrawer] {
        escpos::Generator out;
        out.initialise();
        out.raw(escPosRaster(page.rgba, page.width, page.height));
        out.feed(3);
        out.cut();
        if (openDrawer) out.drawerKick();
        return out.bytes();
    };
    co_return co_await kit::runInWorker(std::move(convert));
}

QCoro::Task<QByteArray> receiptEscPos(Receipt receipt, bool openDrawer, QString style, bool wide) {
    // The text style prints without a logo.
    if (style == u"text") co_return _textEscPos(receipt, std::nullopt, openDrawer, wide);
    if (style == u"picture") {
        std::optional<QByteArray> picture;
        try {
            // Any exception from the picture path is logged, and the receipt falls through to the
            // text form with a logo.
            picture = co_await _pictureEscPos(receipt, openDrawer, wide);
        } catch (const std::exception& e) {
            qWarning("The picture receipt could not be made (%s); printing the text form.", e.what());
        } catch (...) {
            qWarning("The picture receipt could not be made; printing the text form.");
        }
        if (picture) co_return *picture;
    }
    std::optional<QByteArray> logo;
    try {
        // A logo that fails, including a decode UserError, is dropped and the text receipt prints
        // without it.
        logo = co_await _logoDots(receipt.logo.value_or(QString()), wide);
    } catch (...) {
        logo.reset();
    }
    co_return _textEscPos(receipt, logo, openDrawer, wide);
}

}  // namespace receipt_output
