// Helpers of the printing tests: GS v 0 raster bands read back into dots, and small pictures and
// PDFs to feed the renderers.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

struct RasterDots {
    int rowBytes = 0;
    QList<int> bandRows;
    QList<QByteArray> rows;  // the packed bytes of every row, top to bottom
    bool wellFormed = true;

    bool black(int x, int y) const { return (uchar(rows[y][x / 8]) & (0x80 >> (x % 8))) != 0; }
    int width() const { return rowBytes * 8; }
    int height() const { return int(rows.size()); }
    // The black dots of one row as '#', white as '.', for readable comparisons.
    QByteArray picture(int y, int from, int to) const {
        QByteArray out;
        for (int x = from; x < to; ++x) out += black(x, y) ? '#' : '.';
        return out;
    }
};

inline RasterDots readRaster(const QByteArray& bytes) {
    RasterDots dots;
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8 || bytes.mid(at, 4) != QByteArray("\x1d\x76\x30\x00", 4)) {
            dots.wellFormed = false;
            return dots;
        }
        const int rowBytes = uchar(bytes[at + 4]) | (uchar(bytes[at + 5]) << 8);
        const int rows = uchar(bytes[at + 6]) | (uchar(bytes[at + 7]) << 8);
        if ((dots.rowBytes && rowBytes != dots.rowBytes) || bytes.size() - at - 8 < qsizetype(rowBytes) * rows) {
            dots.wellFormed = false;
            return dots;
        }
        dots.rowBytes = rowBytes;
        dots.bandRows << rows;
        at += 8;
        for (int r = 0; r < rows; ++r, at += rowBytes) dots.rows << bytes.mid(at, rowBytes);
    }
    return dots;
}

// An RGBA image of one colour.
inline QByteArray filled(int width, int height, uchar r, uchar g, uchar b, uchar a) {
    QByteArray out;
    out.reserve(qsizetype(width) * height * 4);
    for (int i = 0; i < width * height; ++i) out.append(char(r)).append(char(g)).append(char(b)).append(char(a));
    return out;
}

// One page of the size in millimetres with a black rectangle (in tenths of a millimetre), nothing else.
inline QByteArray pdfWithBar(QSizeF pageMm, QRect barTenthsMm) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(pageMm, QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(254);
    QPainter painter(&writer);
    painter.fillRect(barTenthsMm, Qt::black);
    painter.end();
    return buffer.data();
}

// A white PNG whose first columns are black.
inline QByteArray pngWithBlackColumns(int width, int height, int blackColumns) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, blackColumns, height, Qt::black);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}
