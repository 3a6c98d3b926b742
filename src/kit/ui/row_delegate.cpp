#include "kit/ui/row_delegate.h"

namespace kit::ui {

namespace {
// Pictures kept at most; a list with more sizes than that starts again.
constexpr qsizetype kCardPictures = 32;
}  // namespace

void CardPictures::paint(QPainter& painter, const QRect& box, qreal radius, const QColor& fill, const QColor& border) {
    if (box.isEmpty()) return;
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
        if (pictures_.size() >= kCardPictures) pictures_.clear();
        QPixmap picture(box.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(border.alpha() > 0 ? QPen(border, 1) : QPen(Qt::NoPen));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0.5, 0.5, box.width() - 1.0, box.height() - 1.0), radius, radius);
        p.end();
        it = pictures_.insert(key, picture);
    }
    // Drawn one to one: a smooth-transform hint left on by the view would send it down the slow,
    // sampling path.
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawPixmap(box.topLeft(), *it);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

}  // namespace kit::ui
