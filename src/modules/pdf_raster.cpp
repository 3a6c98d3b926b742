// The PDF renderer (QtPdf) as a library of its own, which the client loads when it first rasterises
// a PDF (platform/printing.cpp): loading QtPdf with the application took a twentieth of its start.
#include <QBuffer>
#include <QImage>
#include <QList>
#include <QPdfDocument>

// The pages of the PDF at that size in pixels per point, drawn on transparency: 0 when done, 1 when
// the PDF cannot be read, 2 when a page cannot be drawn.
extern "C" __attribute__((visibility("default"))) int moxa_rasterise_pdf(const QByteArray* pdf, double pixelsPerPoint,
                                                                         QList<QImage>* pages) {
    QBuffer source;
    source.setData(*pdf);
    source.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&source);
    if (document.status() != QPdfDocument::Status::Ready || document.error() != QPdfDocument::Error::None) return 1;
    for (int page = 0; page < document.pageCount(); ++page) {
        const QSizeF points = document.pagePointSize(page);
        const QSize size(qMax(1, qRound(points.width() * pixelsPerPoint)), qMax(1, qRound(points.height() * pixelsPerPoint)));
        const QImage image = document.render(page, size);
        if (image.isNull()) return 2;
        pages->append(image);
    }
    return 0;
}
