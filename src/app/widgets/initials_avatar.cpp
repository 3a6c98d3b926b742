/*
 * Draws initials centred in a filled circle whose colours come from colorsFor, a fixed table
 * chosen by the sum of the text's code units. The constructor and setText both recompute the
 * colours and the accessible name. The widget is fixed at twice the radius on each side.
 */
#include "app/widgets/initials_avatar.h"

#include "app/widgets/ui.h"
#include "kit/ui/accessibility.h"

#include <QPainter>
#include <cmath>

InitialsAvatar::InitialsAvatar(const QString& text, int radius, QWidget* parent)
    : QWidget(parent), text_(text), radius_(radius), colors_(colorsFor(text)) {
    kit::ui::setAccessibleRole(this, QAccessible::Graphic);
    setFixedSize(2 * radius, 2 * radius);
    setAccessibleName(text);
}

void InitialsAvatar::setText(const QString& text) {
    // For the same text, the colours and the name are kept and no repaint is queued.
    if (text == text_) return;
    text_ = text;
    colors_ = colorsFor(text);
    setAccessibleName(text);
    update();
}

InitialsAvatar::Colors InitialsAvatar::colorsFor(const QString& text) {
    static const Colors pairs[6] = {
        {QColor(0xDB, 0xEA, 0xFE), QColor(0x1D, 0x4E, 0xD8)},
        {QColor(0xED, 0xE9, 0xFE), QColor(0x6D, 0x28, 0xD9)},
        {QColor(0xDC, 0xFC, 0xE7), QColor(0x15, 0x80, 0x3D)},
        {QColor(0xFF, 0xED, 0xD5), QColor(0xC2, 0x41, 0x0C)},
        {QColor(0xFC, 0xE7, 0xF3), QColor(0xBE, 0x18, 0x5D)},
        {QColor(0xCC, 0xFB, 0xF1), QColor(0x0F, 0x76, 0x6E)},
    };
    quint64 sum = 0;
    for (const QChar unit : text) sum += unit.unicode();
    // Example: "AB" sums to 65 + 66 = 131, and 131 % 6 = 5 picks the last pair. An empty text sums
    // to 0 and gets the first pair.
    return pairs[sum % 6];
}

void InitialsAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    // The circle is the largest square centred in the widget, so it stays round even if the widget
    // ends up a different size.
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(Qt::NoPen);
    p.setBrush(colors_.background);
    p.drawEllipse(circle);
    QFont f = font();
    // The font is three quarters of the radius in pixels, and at least 1; a radius of 20 gives 15
    // px.
    f.setPixelSize(std::max(1, int(std::lround(0.75 * radius_))));
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(colors_.text);
    p.drawText(circle, Qt::AlignCenter | Qt::TextSingleLine, text_);
}
