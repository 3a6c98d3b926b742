/*
 * Paints the badge: a rounded square filled with the colour at kFillOpacity, then the glyph in the
 * full colour centred on it. The corner radius and the glyph box are both sized from the shorter
 * side of the widget.
 */
#include "app/widgets/icon_badge.h"

#include <QPainter>
#include <QPainterPath>

IconBadge::IconBadge(ui::Glyph icon, const QColor& color, int size, QWidget* parent)
    : QWidget(parent), icon_(icon), color_(color) {
    setFixedSize(size, size);
}

void IconBadge::setIcon(ui::Glyph icon, const QColor& color) {
    // An unchanged icon and colour skip the repaint.
    if (icon == icon_ && color == color_) return;
    icon_ = icon;
    color_ = color;
    update();
}

void IconBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const qreal side = std::min(box.width(), box.height());
    const qreal radius = kRadiusShare * side;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, ui::withOpacity(color_, kFillOpacity));
    const qreal glyph = kIconShare * side;
    // For a 38 px badge the glyph box is 0.55 × 38 = 20.9 px, centred on the middle of the widget,
    // and the corner radius is 0.3 × 38 = 11.4 px.
    const QRectF iconBox(box.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph));
    kit::ui::paintIcon(p, iconBox, icon_.codepoint, color_);
}
