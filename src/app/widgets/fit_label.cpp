/*
 * A one-line label that, instead of eliding, draws its text shrunk evenly so that it fits the
 * width it is given.
 */
#include "app/widgets/fit_label.h"

#include "kit/ui/labels.h"

#include <QPainter>

FitLabel::FitLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    kit::ui::setPlainText(this, text);
    // An Ignored width lets the layout give the label any width, however short its text would
    // need.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize FitLabel::minimumSizeHint() const { return {1, QLabel::minimumSizeHint().height()}; }

void FitLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box = contentsRect();
    const QFontMetricsF metrics(font());
    const qreal natural = metrics.horizontalAdvance(text());
    // Example: 200 pixels of text in a 150-pixel box gives a scale of 0.75. Text that fits, and
    // empty text (width 0), stays at scale 1.
    const qreal scale = natural > box.width() && natural > 0 ? box.width() / natural : 1.0;
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    p.setFont(font());
    const qreal lineWidth = natural * scale;
    qreal left = box.left();
    // The start point is computed from the scaled width, so centred or right-aligned text stays
    // aligned after shrinking.
    if (alignment() & Qt::AlignHCenter) left = box.center().x() - lineWidth / 2;
    else if (alignment() & Qt::AlignRight) left = box.right() - lineWidth;
    // Scaled about the left end of the line's middle, as a shrunk picture of the text.
    p.translate(left, box.center().y());
    p.scale(scale, scale);
    // After the scaling, a baseline offset of (ascent − descent) ÷ 2 centres the glyphs on the
    // box's middle line.
    p.drawText(QPointF(0, (metrics.ascent() - metrics.descent()) / 2), text());
}
