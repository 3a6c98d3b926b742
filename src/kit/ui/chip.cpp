/*
 * Draws a rounded button with a text label and an optional leading slot, and sizes it from the
 * text width. sizeHint and paintEvent share the same padding constants and the same showsLeading
 * test, so the text starts at the same x in both. Each unset colour falls back to a palette role
 * when it is read. Painting goes in layers: the fill or outline, a hover or press layer, the focus
 * ring, then the icon or check mark, then the text.
 */
#include "kit/ui/chip.h"

#include "kit/ui/accessibility.h"
#include "kit/ui/button_support.h"
#include "kit/ui/icons.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace kit::ui {

namespace {
constexpr int chipHeight = 32;
constexpr int iconSide = 18;
constexpr int gap = 8;
constexpr int paddingWithIcon = 8;
constexpr int padding = 16;
}  // namespace

Chip::Chip(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    installAccessibility();
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // On a checkable chip, a toggle adds or removes the check mark in the leading slot, so the
    // hinted width changes. With no icon the text starts 34 pixels in instead of 16, which makes
    // the chip 18 pixels wider.
    connect(this, &QAbstractButton::toggled, this, [this] { updateGeometry(); });
}

void Chip::setText(const QString& text) {
    // The text is stored after button_support::escape, and text() reverses it with unescape, so
    // measuring and drawing both use the unescaped label.
    QAbstractButton::setText(button_support::escape(text));
    updateGeometry();
    update();
}

QString Chip::text() const { return button_support::unescape(QAbstractButton::text()); }

void Chip::setRadius(qreal radius) {
    // A negative radius becomes 0, which gives square corners.
    radius_ = std::max<qreal>(0, radius);
    update();
}

void Chip::setSelectedColor(const QColor& c) {
    selected_ = c;
    update();
}

QColor Chip::selectedColor() const {
    return selected_.isValid() ? selected_ : palette().color(QPalette::Highlight);
}

void Chip::setSelectedTextColor(const QColor& c) {
    selectedText_ = c;
    update();
}

QColor Chip::selectedTextColor() const {
    return selectedText_.isValid() ? selectedText_ : palette().color(QPalette::HighlightedText);
}

void Chip::setOutlineColor(const QColor& c) {
    outline_ = c;
    update();
}

QColor Chip::outlineColor() const { return outline_.isValid() ? outline_ : palette().color(QPalette::Mid); }

// The check mark of a selected filter chip takes the icon's place; an icon of its own stays.
bool Chip::showsLeading() const { return !icon().isNull() || (isCheckable() && isChecked()); }

QSize Chip::sizeHint() const {
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(text());
    // Example: text 50 pixels wide and no leading slot gives 16 + 50 + 16 = 82. A selected filter
    // chip gives 8 + 18 + 8 + 50 + 16 = 100. The height is at least 32, or the font height plus 8
    // when that is taller.
    const int left = showsLeading() ? paddingWithIcon + iconSide + gap : padding;
    return QSize(left + textWidth + padding, std::max(chipHeight, fm.height() + 8));
}

void Chip::keyPressEvent(QKeyEvent* event) {
    // The base class handles the key only when button_support::clickOnEnter reports that it did
    // not.
    if (!button_support::clickOnEnter(this, event)) QAbstractButton::keyPressEvent(event);
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isCheckable() && isChecked();
    // The half-pixel inset puts a 1-pixel outline on pixel centres, so antialiasing does not blur
    // it across two pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The default radius of 20 on a 32-pixel chip (box height 31) becomes 15.5, which turns the
    // ends into full semicircles.
    const qreal r = std::min(radius_, box.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, r, r);

    // The disabled state wins over the selected one, so a disabled selected chip uses the disabled
    // window-text colour.
    const QColor ink = !isEnabled() ? palette().color(QPalette::Disabled, QPalette::WindowText)
                        : selected   ? selectedTextColor()
                                     : palette().color(QPalette::WindowText);
    if (selected) {
        QColor fill = selectedColor();
        // A disabled selected chip keeps its fill colour at 12% opacity.
        if (!isEnabled()) fill.setAlphaF(0.12f);
        p.fillPath(shape, fill);
    } else {
        p.setPen(QPen(outlineColor(), 1));
        p.drawPath(shape);
    }
    // State layer: hover and press darken the chip a little.
    if (isEnabled() && (underMouse() || isDown())) {
        QColor layer = ink;
        // The layer is the ink colour at 12% while pressed and 8% while hovered. It is laid over
        // the fill or outline.
        layer.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.fillPath(shape, layer);
    }
    if (hasFocus()) {
        // On a selected chip, whose fill defaults to the highlight colour, the ring takes the ink
        // colour so it stays visible.
        p.setPen(QPen(selected ? ink : palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), r - 1, r - 1);
    }

    qreal x = padding;
    if (showsLeading()) {
        const QRectF iconBox(paddingWithIcon, (height() - iconSide) / 2.0, iconSide, iconSide);
        if (!icon().isNull()) {
            icon().paint(&p, iconBox.toRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        } else {
            paintIcon(p, iconBox, Icon::Check, ink);
        }
        // This x matches the left part of sizeHint, so the text has exactly the room it was
        // measured for.
        x = paddingWithIcon + iconSide + gap;
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRectF(x, 0, width() - x - padding + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               text());
}

}  // namespace kit::ui
