/*
 * Paints a switch whose track sits at the right edge, with the label filling the space to its
 * left. The label is kept escaped inside QAbstractButton, while setText and text() show it
 * unchanged. sizeHint, trackRect and paintEvent share the track size, the gap and the 4-pixel
 * margin.
 */
#include "kit/ui/toggle_switch.h"

#include "kit/ui/accessibility.h"
#include "kit/ui/button_support.h"

#include <QKeyEvent>
#include <QPainter>

namespace kit::ui {

namespace {
constexpr int trackWidth = 52;
constexpr int trackHeight = 32;
constexpr int labelGap = 12;
}  // namespace

ToggleSwitch::ToggleSwitch(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    installAccessibility();
    setCheckable(true);
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ToggleSwitch::setText(const QString& text) {
    QAbstractButton::setText(button_support::escape(text));
    // The size hint depends on the label's width, so layouts must be told of the change.
    updateGeometry();
    update();
}

QString ToggleSwitch::text() const { return button_support::unescape(QAbstractButton::text()); }

void ToggleSwitch::setOnColor(const QColor& c) {
    on_ = c;
    update();
}

QColor ToggleSwitch::onColor() const { return on_.isValid() ? on_ : palette().color(QPalette::Highlight); }

QSize ToggleSwitch::sizeHint() const {
    const QString label = text();
    // For a label 80 pixels wide, the width is 80 + 12 + 52 + 8 = 152 pixels. The height is at
    // least 40, or the font's line height if that is taller.
    const int labelWidth = label.isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(label) + labelGap;
    return QSize(labelWidth + trackWidth + 8, std::max(trackHeight + 8, QFontMetrics(font()).height()));
}

QRectF ToggleSwitch::trackRect() const {
    // The track is right-aligned with a 4-pixel margin and centred vertically, so in a widget 40
    // high its top is at 4.
    return QRectF(width() - trackWidth - 4, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
}

void ToggleSwitch::keyPressEvent(QKeyEvent* event) {
    if (!button_support::clickOnEnter(this, event)) QAbstractButton::keyPressEvent(event);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QRectF track = trackRect();
    const qreal r = track.height() / 2;

    QColor fill = on ? onColor() : palette().color(group, QPalette::Button);
    QColor outline = palette().color(group, QPalette::Mid);
    if (!isEnabled()) fill.setAlphaF(0.38f);
    // While off, a 2-pixel outline is drawn on a track shrunk by 1 pixel, so the stroke stays
    // inside trackRect. While on, the track is only filled.
    p.setPen(on ? Qt::NoPen : QPen(outline, 2));
    p.setBrush(fill);
    p.drawRoundedRect(on ? track : track.adjusted(1, 1, -1, -1), r, r);

    // The thumb: small and dark while off, large and light at the right while on.
    const qreal thumb = on ? 24 : 16;
    // The thumb's centre sits one corner radius (16) in from the track's end, so it is concentric
    // with the rounded end.
    const qreal cx = on ? track.right() - r : track.left() + r;
    const QRectF thumbBox(cx - thumb / 2, track.center().y() - thumb / 2, thumb, thumb);
    if (isEnabled() && (underMouse() || isDown() || hasFocus())) {
        QColor halo = on ? onColor() : palette().color(QPalette::WindowText);
        halo.setAlphaF(isDown() ? 0.16f : 0.10f);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        // The halo is 40 pixels across, wider than the 32-pixel track, and stronger while pressed.
        p.drawEllipse(thumbBox.center(), 20, 20);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(on ? palette().color(group, QPalette::HighlightedText) : outline);
    p.drawEllipse(thumbBox);

    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), r + 2, r + 2);
    }
    const QString label = text();
    if (!label.isEmpty()) {
        p.setPen(palette().color(group, QPalette::WindowText));
        // The label box stops one gap short of the track, and text longer than that box is cut at
        // its edge.
        p.drawText(QRectF(0, 0, track.left() - labelGap, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   label);
    }
}

}  // namespace kit::ui
