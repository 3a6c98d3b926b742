/*
 * Two picture caches used by row painters. CardPictures renders each rounded card once per size,
 * radius, colours and pixel ratio, then copies the pixmap. RowPictures fetches images through the
 * shared ImageLoader, scales each one into a rounded pixmap per address, size and ratio, and
 * tracks pending and failed addresses. When a load finishes it repaints the view's viewport, and
 * the next paint finds the image cached. Both caches empty completely when full rather than
 * dropping single entries.
 */
#include "kit/ui/row_delegate.h"

#include "kit/ui/image_loader.h"
#include "kit/ui/image_view.h"

#include <QPainterPath>

namespace kit::ui {

namespace {
// Pictures kept at most; a list with more sizes than that starts again.
constexpr qsizetype kCardPictures = 32;
// Scaled pictures kept at most (a few screens of rows).
constexpr qsizetype kRowPictures = 256;
}  // namespace

void CardPictures::paint(QPainter& painter, const QRect& box, qreal radius, const QColor& fill, const QColor& border) {
    if (box.isEmpty()) return;
    // The ratio comes from the painted device, or 1 without one; it is part of the key, so each
    // screen density gets its own pixmap.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("%1x%2 %3 %4 %5 %6")
                            .arg(box.width())
                            .arg(box.height())
                            .arg(radius)
                            .arg(fill.rgba())
                            .arg(border.rgba())
                            .arg(ratio);
    auto it = pictures_.find(key);
    if (it == pictures_.end()) {
        // Full at 32 entries: every picture is dropped and the cache refills.
        if (pictures_.size() >= kCardPictures) pictures_.clear();
        // The pixmap is sized in device pixels and tagged with the ratio: a 300x60 box at ratio 2
        // becomes 600x120 pixels that draw as 300x60.
        QPixmap picture(box.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(border.alpha() > 0 ? QPen(border, 1) : QPen(Qt::NoPen));
        p.setBrush(fill);
        // The half-pixel inset puts the one-pixel border on pixel centres, wholly inside the
        // picture.
        p.drawRoundedRect(QRectF(0.5, 0.5, box.width() - 1.0, box.height() - 1.0), radius, radius);
        p.end();
        it = pictures_.insert(key, picture);
    }
    // Drawn one to one: a smooth-transform hint left on by the view would send it down the slow,
    // sampling path.
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawPixmap(box.topLeft(), *it);
    // The caller's hint is put back as it was.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void RowPictures::paint(QPainter& painter, const QRect& box, const QUrl& url, qreal radius, const QColor& fill,
                        const QPixmap& placeholder) {
    if (box.isEmpty()) return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(box), radius, radius);
    // The fill is painted first, so it shows while a picture loads and under the picture's
    // transparent corners.
    painter.fillPath(shape, fill);
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);  // drawn one to one
    // Every return path below calls done, so the caller's smoothing hint is always restored.
    const auto done = [&painter, smooth] { painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth); };
    // For example, an 80x80 box at ratio 2 appends " 80x80@2" to the address text.
    const QString key = url.toString() + QStringLiteral(" %1x%2@%3").arg(box.width()).arg(box.height()).arg(ratio);
    if (const auto kept = pictures_.constFind(key); kept != pictures_.cend()) {
        painter.drawPixmap(box.topLeft(), *kept);
        return done();
    }
    if (url.isEmpty() || failed_.contains(url)) {
        // This draw scales the placeholder into the box. A failed address is not requested again
        // while this object lives.
        painter.drawPixmap(box, placeholder);
        return done();
    }
    const QImage image = ImageLoader::shared().cached(url);
    if (image.isNull()) {
        // On its way: the rows showing it are painted again once it is here.
        if (!asked_.contains(url) && view_) {
            asked_.insert(url);
            // The callback checks this guarded copy, so it does nothing if the view is gone by
            // then.
            QPointer<QAbstractItemView> view = view_;
            ImageLoader::shared().load(url, view_, [this, view, url](const QImage& loaded) {
                if (!view) return;
                asked_.remove(url);
                // A null result marks the address failed, and the next paint shows the
                // placeholder.
                if (loaded.isNull()) failed_.insert(url);
                view->viewport()->update();
            });
        }
        return done();
    }
    QPixmap picture(box.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter scaled(&picture);
        paintImage(scaled, QRectF(QPointF(0, 0), QSizeF(box.size())), image, radius);
    }
    // Full at 256 entries: all scaled pictures are dropped before this one is added.
    if (pictures_.size() >= kRowPictures) pictures_.clear();
    pictures_.insert(key, picture);
    painter.drawPixmap(box.topLeft(), picture);
    done();
}

}  // namespace kit::ui
