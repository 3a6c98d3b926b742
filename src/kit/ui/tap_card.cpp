/*
 * Paints a card-shaped button over whatever child widgets its layout holds, and gathers their
 * visible label texts into one string. Painting goes background, border, hover or press shade,
 * then focus ring, all within one rounded path.
 */
#include "kit/ui/tap_card.h"

#include "kit/ui/accessibility.h"
#include "kit/ui/button_support.h"
#include "kit/ui/elided_label.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace kit::ui {

TapCard::TapCard(QWidget* parent) : QAbstractButton(parent) {
    installAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TapCard::setRadius(qreal radius) {
    // A negative radius is stored as 0, which gives square corners.
    radius_ = std::max<qreal>(0, radius);
    update();
}

void TapCard::setBackground(const QColor& color) {
    background_ = color;
    update();
}

void TapCard::setBorder(const QColor& color) {
    border_ = color;
    update();
}

QString TapCard::contentText() const {
    QStringList parts;
    for (QWidget* widget : findChildren<QWidget*>()) {
        // A child that is hidden, or sits inside a hidden parent, is skipped. A widget that is
        // both a QLabel and an ElidedLabel ends with the ElidedLabel text, and blank texts add
        // nothing.
        if (!widget->isVisibleTo(this)) continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
        if (auto* elided = qobject_cast<ElidedLabel*>(widget)) text = elided->text();
        if (!text.trimmed().isEmpty()) parts << text.trimmed();
    }
    return parts.join(QStringLiteral(", "));
}

void TapCard::keyPressEvent(QKeyEvent* event) {
    if (!button_support::clickOnEnter(this, event)) QAbstractButton::keyPressEvent(event);
}

void TapCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel border on whole pixels. The radius is capped at half
    // the shorter side, so a 40-pixel-high card with radius 30 draws 19.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = std::min({radius_, box.width() / 2, box.height() / 2});
    QPainterPath shape;
    shape.addRoundedRect(box, r, r);
    if (background_.isValid()) p.fillPath(shape, background_);
    if (border_.isValid()) {
        p.setPen(QPen(border_, 1));
        p.drawPath(shape);
    }
    if (isEnabled() && (underMouse() || isDown())) {
        QColor shade = palette().color(QPalette::WindowText);
        shade.setAlphaF(isDown() ? 0.10f : 0.05f);
        p.fillPath(shape, shade);
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), std::max<qreal>(0, r - 1), std::max<qreal>(0, r - 1));
    }
}

}  // namespace kit::ui
