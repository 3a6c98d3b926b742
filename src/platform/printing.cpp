/*
 * Implements CupsPrinting by running the blocking CUPS calls and the PDF rasteriser in workers
 * through kit::runInWorker. Rasterising checks the resolution and the PDF header, then loads the
 * renderer library once under a lock. Each rendered page is converted to straight RGBA and its
 * rows are packed tight into a RasterImage. The library's folder is read only while no renderer
 * has been loaded yet: the override when set, otherwise the program's data folder.
 */
#include "platform/printing.h"

#include "kit/async/spawn.h"
#include "platform/printing_cups.h"

#include <QCoreApplication>
#include <QImage>
#include <QLibrary>

#include <cups/cups.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace platform {

QCoro::Task<QList<SystemPrinter>> CupsPrinting::printers() {
    auto job = [] { return cups::printers(); };
    co_return co_await kit::runInWorker(std::move(job));
}

QCoro::Task<bool> CupsPrinting::printPdf(QString printer, QByteArray pdf, QString jobName) {
    // The lambda captures its own UTF-8 copies of the names and a copy of the PDF, so the worker
    // touches nothing of the coroutine's arguments.
    auto job = [name = printer.toUtf8(), pdf, title = jobName.toUtf8()] {
        return cups::printDocument(name, pdf, title, CUPS_FORMAT_PDF);
    };
    co_return co_await kit::runInWorker(std::move(job));
}

QCoro::Task<QList<RasterImage>> CupsPrinting::rasterise(QByteArray pdf, double dpi) {
    auto job = [pdf, dpi] { return rasterisePdf(pdf, dpi); };
    co_return co_await kit::runInWorker(std::move(job));
}

std::shared_ptr<Printing> makeSystemPrinting() { return std::make_shared<CupsPrinting>(); }

namespace {

QString& moduleDirOverride() {
    static QString dir;
    return dir;
}

// The renderer's library, loaded once (QtPdf stays out of the program's start).
using RasteriseFn = int (*)(const QByteArray* pdf, double pixelsPerPoint, QList<QImage>* pages);

RasteriseFn pdfRenderer() {
    static std::mutex mutex;
    static RasteriseFn renderer = nullptr;
    std::lock_guard lock(mutex);
    // Only a found renderer is kept: after a failed load or resolve, renderer stays null and the
    // next call tries again.
    if (!renderer) {
        const QString& dir = moduleDirOverride();
        QLibrary library((dir.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/data") : dir) +
                         QStringLiteral("/libmoxa_pdf_raster.so"));
        // QLibrary's destructor leaves the library loaded, so the resolved function stays usable
        // after library goes out of scope.
        if (library.load()) renderer = reinterpret_cast<RasteriseFn>(library.resolve("moxa_rasterise_pdf"));
    }
    return renderer;
}

}  // namespace

void setModuleDirOverride(const QString& dir) { moduleDirOverride() = dir; }

QList<RasterImage> rasterisePdf(const QByteArray& pdf, double dpi) {
    // Written as !(dpi > 0) so NaN is refused too; infinity is refused by the second test.
    if (!(dpi > 0) || !std::isfinite(dpi)) throw PrintingError("The resolution must be above 0 dots per inch.");
    // A PDF starts with its header within the first 1024 bytes; anything else is not handed to the
    // renderer (which also leaks on such input).
    if (pdf.left(1024).indexOf("%PDF-") < 0) throw PrintingError("The PDF could not be read.");
    const RasteriseFn render = pdfRenderer();
    if (!render) throw PrintingError("The PDF renderer (libmoxa_pdf_raster.so) is missing.");
    QList<QImage> rendered;
    // The renderer takes pixels per PDF point (72 points an inch), so 144 dpi gives 2.0; it
    // answers 0 on success, 1 for an unreadable document, anything else for a page it could not
    // draw.
    const int outcome = render(&pdf, dpi / 72.0, &rendered);
    if (outcome == 1) throw PrintingError("The PDF could not be read.");
    if (outcome != 0) throw PrintingError("A page of the PDF could not be drawn.");
    QList<RasterImage> pages;
    for (const QImage& page : rendered) {
        // Rendered on transparency; straight RGBA keeps what the page leaves unpainted transparent.
        const QImage image = page.convertToFormat(QImage::Format_RGBA8888);
        if (image.isNull()) throw PrintingError("A page of the PDF could not be drawn.");
        pages.append({packedPixels(image), image.width(), image.height()});
    }
    return pages;
}

QByteArray packedPixels(const QImage& image) {
    // Copied row by row so the result has exactly width × 4 bytes a row, whatever the image's
    // bytesPerLine: a 100-pixel-wide image gives 400-byte rows.
    const qsizetype row = qsizetype(image.width()) * 4;
    QByteArray pixels(row * image.height(), Qt::Uninitialized);
    for (int y = 0; y < image.height(); ++y) std::memcpy(pixels.data() + y * row, image.constScanLine(y), size_t(row));
    return pixels;
}

}  // namespace platform
