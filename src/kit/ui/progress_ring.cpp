/*
 * A circular progress widget whose pixels all come from paintEvent. setValue clamps the value and
 * makes the ring determinate, which draws a clockwise arc from twelve o'clock. In indeterminate
 * mode a repeating timer bumps tick_ and repaints each frame, and paint derives the arc's start
 * and sweep from tick_. updateAnimation keeps the timer running only while the ring is
 * indeterminate and visible, so every state change and every show or hide calls it.
 */
#include "kit/ui/progress_ring.h"

#include "kit/ui/accessibility.h"

#include <QAccessible>
#include <QPainter>
#include <cmath>

namespace kit::ui {

namespace {
// 16 ms per frame is about 62 frames a second.
constexpr int frameMs = 16;
// One turn of the whole ring and one grow-and-shrink cycle of the arc, in frames.
constexpr int turnFrames = 90;
// Because 84 and 90 differ, the arc's size and the ring's turn drift apart; the combined pattern
// repeats only after lcm(84, 90) = 1260 frames, about 20 seconds.
constexpr int cycleFrames = 84;
}  // namespace

ProgressRing::ProgressRing(QWidget* parent) : QWidget(parent) {
    installAccessibility();
    setFixedSize(diameter_, diameter_);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ProgressRing::setValue(double value) {
    // NaN and infinities become 0; for example 1.3 becomes 1.0 and -0.2 becomes 0.
    const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    // Leaving indeterminate mode counts as a change even when the value is equal, so the ring
    // repaints and assistive technology gets the value.
    const bool changed = indeterminate_ || clamped != value_;
    value_ = clamped;
    indeterminate_ = false;
    // Runs before the early return so that leaving indeterminate mode always stops the timer.
    updateAnimation();
    if (!changed) return;
    update();
    // Reported as a percentage: 0.25 is sent as 25.
    QAccessibleValueChangeEvent event(this, value_ * 100);
    QAccessible::updateAccessibility(&event);
}

void ProgressRing::setIndeterminate(bool indeterminate) {
    if (indeterminate_ == indeterminate) return;
    indeterminate_ = indeterminate;
    updateAnimation();
    update();
}

void ProgressRing::setDiameter(int diameter) {
    // Kept at least 4 pixels.
    diameter_ = std::max(4, diameter);
    setFixedSize(diameter_, diameter_);
    update();
}

void ProgressRing::setStrokeWidth(qreal width) {
    stroke_ = std::max<qreal>(1, width);
    update();
}

void ProgressRing::setColor(const QColor& color) {
    color_ = color;
    update();
}

// An unset colour follows the palette's current highlight, so palette changes apply without a
// setter call.
QColor ProgressRing::color() const { return color_.isValid() ? color_ : palette().color(QPalette::Highlight); }

void ProgressRing::setTrackColor(const QColor& color) {
    track_ = color;
    update();
}

void ProgressRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateAnimation();
}

void ProgressRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateAnimation();
}

void ProgressRing::updateAnimation() {
    const bool run = indeterminate_ && isVisible();
    // Nothing happens when the timer already matches, so repeated calls do not create a new timer.
    if (run == timer_.isActive()) return;
    if (run) {
        timer_ = kit::repeating(frameMs, [this] {
            ++tick_;
            update();
        });
    } else {
        timer_.stop();
    }
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen width so the stroke stays inside the widget: a 40 px ring with a 4 px
    // stroke draws on a 36 px circle starting at 2.
    const qreal inset = stroke_ / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The track is skipped when unset or fully transparent.
    if (track_.isValid() && track_.alpha() > 0) {
        p.setPen(QPen(track_, stroke_, Qt::SolidLine, Qt::FlatCap));
        p.drawEllipse(box);
    }
    p.setPen(QPen(color(), stroke_, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in 1/16 degree, counter-clockwise from three o'clock.
    if (!indeterminate_) {
        if (value_ <= 0) return;
        // The span is negative, which runs clockwise from twelve o'clock: a value of 0.25 gives
        // -1440, a quarter turn.
        p.drawArc(box, 90 * 16, -int(std::lround(value_ * 360 * 16)));
        return;
    }
    const double turn = double(tick_ % turnFrames) / turnFrames;
    const double cycle = double(tick_ % cycleFrames) / cycleFrames;
    // The arc grows from 20 to 270 degrees and back while the whole ring turns.
    const double sweep = 20 + 250 * (0.5 - 0.5 * std::cos(cycle * 2 * M_PI));
    // At the starting tick 21: turn is 0.233, cycle is 0.25, the sweep is 20 + 125 = 145 degrees,
    // and the start is 90 - 84 - 90 = -84 degrees.
    const double start = 90 - turn * 360 - cycle * 360;
    p.drawArc(box, int(std::lround(start * 16)), -int(std::lround(sweep * 16)));
}

}  // namespace kit::ui
