#include "platform/printing.h"

#include "kit/async/spawn.h"
#include "platform/printing_cups.h"

#include <QBuffer>
#include <QImage>
#include <QPdfDocument>

#include <cups/cups.h>

#include <cmath>
#include <cstring>

namespace platform {

QCoro::Task<QList<SystemPrinter>> CupsPrinting::printers() {
    auto job = [] { return cups::printers(); };
    co_return co_await kit::runInWorker(std::move(job));
}

QCoro::Task<bool> CupsPrinting::printPdf(QString printer, QByteArray pdf, QString jobName) {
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

QList<RasterImage> rasterisePdf(const QByteArray& pdf, double dpi) {
    if (!(dpi > 0) || !std::isfinite(dpi)) throw PrintingError("The resolution must be above 0 dots per inch.");
    // A PDF starts with its header within the first 1024 bytes; anything else is not handed to the
    // renderer (which also leaks on such input).
    if (pdf.left(1024).indexOf("%PDF-") < 0) throw PrintingError("The PDF could not be read.");
    QBuffer source;
    source.setData(pdf);
    source.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&source);
    if (document.status() != QPdfDocument::Status::Ready || document.error() != QPdfDocument::Error::None)
        throw PrintingError("The PDF could not be read.");
    QList<RasterImage> pages;
    for (int page = 0; page < document.pageCount(); ++page) {
        const QSizeF points = document.pagePointSize(page);
        const QSize size(qMax(1, qRound(points.width() * dpi / 72.0)), qMax(1, qRound(points.height() * dpi / 72.0)));
        // Rendered on transparency; straight RGBA keeps what the page leaves unpainted transparent.
        const QImage image = document.render(page, size).convertToFormat(QImage::Format_RGBA8888);
        if (image.isNull()) throw PrintingError("A page of the PDF could not be drawn.");
        pages.append({packedPixels(image), image.width(), image.height()});
    }
    return pages;
}

QByteArray packedPixels(const QImage& image) {
    const qsizetype row = qsizetype(image.width()) * 4;
    QByteArray pixels(row * image.height(), Qt::Uninitialized);
    for (int y = 0; y < image.height(); ++y) std::memcpy(pixels.data() + y * row, image.constScanLine(y), size_t(row));
    return pixels;
}

}  // namespace platform
