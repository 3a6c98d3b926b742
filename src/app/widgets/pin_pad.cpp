/*
 * Implements a four-digit PIN pad. PinPad holds the digits, paints the boxes itself and lays out
 * an error label and eleven PinKey buttons on a fixed natural geometry, which scale() shrinks to
 * fit a smaller widget. Key clicks and keyboard presses go through tap and back. The fourth digit
 * sets waiting_ and spawns complete, which waits briefly, hands the digits to the callback and
 * then clears the pad. That clearing is skipped when reset has started a newer round in the
 * kit::Newest, or when the page guard has dropped.
 */
#include "app/widgets/pin_pad.h"

#include "app/widgets/ui.h"
#include "kit/async/outcome.h"
#include "kit/async/spawn.h"
#include "kit/nav/navigator.h"
#include "kit/ui/button_support.h"
#include "kit/ui/icons.h"
#include "kit/ui/labels.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// The pad's natural geometry, in logical pixels.
constexpr int kBoxSize = 48;
constexpr int kBoxGap = 6;  // on either side of a box
// 48 + 2 × 6 = 60 px per box cell.
constexpr int kBoxRow = kBoxSize + 2 * kBoxGap;
constexpr int kErrorLine = 40;
constexpr int kKeyWidth = 96;
constexpr int kKeyHeight = 64;
constexpr int kKeyGap = 6;  // around every key
constexpr int kCellWidth = kKeyWidth + 2 * kKeyGap;
constexpr int kCellHeight = kKeyHeight + 2 * kKeyGap;
constexpr int kPadWidth = 3 * kCellWidth;
// Natural size: width 3 × 108 = 324, height 60 + 40 + 4 × 76 = 404.
constexpr int kPadHeight = kBoxRow + kErrorLine + 4 * kCellHeight;
constexpr int kErrorTextSize = 14;
constexpr int kDigitTextSize = 26;

const QColor kKeyFace(0xFF, 0xFF, 0xFF);
const QColor kKeyInk(0x1B, 0x1B, 0x1F);

// Linear blend of every channel, alpha included; t = 0 gives a and t = 1 gives b.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

bool isPlainDigitKey(const QKeyEvent* event) {
    const QString text = event->text();
    // Only a single character from 0 to 9 counts. Shift is not checked, but Ctrl, Alt or Meta
    // leave the key to shortcuts.
    if (text.size() != 1 || text[0] < u'0' || text[0] > u'9') return false;
    return !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// The handler's end; what it raises, even before its task is made, is the task's failure.
QCoro::Task<> pinHanding(PinPad::OnComplete onComplete, QString digits) {
    QCoro::Task<> handing = onComplete(std::move(digits));
    co_await std::move(handing);
}

}  // namespace

// ---- PinKey ----

PinKey::PinKey(Kind kind, const QString& digit, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setFocusPolicy(Qt::TabFocus);  // a click leaves the keyboard focus with the pad
    setCursor(Qt::PointingHandCursor);
    if (kind == Kind::Digit) {
        setText(digit);
        setObjectName(QStringLiteral("pinKey") + digit);
    } else {
        setAccessibleName(QStringLiteral("Delete"));
        setToolTip(QStringLiteral("Delete"));
        setObjectName(QStringLiteral("pinKeyDelete"));
    }
}

void PinKey::setScale(double scale) {
    // placeChildren calls this on every layout, so an unchanged scale skips the repaint.
    if (qFuzzyCompare(scale, scale_)) return;
    scale_ = scale;
    update();
}

QSize PinKey::sizeHint() const {
    // Example: scale 0.5 gives 48 × 32.
    return {int(std::lround(kKeyWidth * scale_)), int(std::lround(kKeyHeight * scale_))};
}

void PinKey::keyPressEvent(QKeyEvent* event) {
    if (kit::ui::button_support::clickOnEnter(this, event)) return;
    QAbstractButton::keyPressEvent(event);  // digits and Backspace go on to the pad
}

void PinKey::paintEvent(QPaintEvent*) {
    const auto& t = ui::currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel is kept free on each side and two at the bottom, leaving room for the shadow drawn
    // 1.5 px lower.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
    const qreal radius = 14 * scale_;
    if (kind_ == Kind::Digit) {
        // A slight raise: a soft edge under the key.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 28));
        p.drawRoundedRect(r.translated(0, 1.5), radius, radius);
        // A pressed digit key is tinted 12% toward the primary colour.
        p.setBrush(isDown() ? mix(kKeyFace, t.scheme.primary, 0.12) : kKeyFace);
        p.setPen(QPen(hasFocus() ? t.scheme.primary : t.scheme.outlineVariant, hasFocus() ? 2 : 1));
        p.drawRoundedRect(r, radius, radius);
        QFont font = this->font();
        // The digit font never drops below 8 px: at scale 0.25, 26 × 0.25 = 6.5 rounds to 7,
        // raised to 8.
        font.setPixelSize(std::max(8, int(std::lround(kDigitTextSize * scale_))));
        font.setWeight(QFont::Medium);
        p.setFont(font);
        p.setPen(kKeyInk);
        p.drawText(r, Qt::AlignCenter, text());
        return;
    }
    // The Delete key is flat, with no border unless it has focus.
    p.setPen(hasFocus() ? QPen(t.scheme.primary, 2) : Qt::NoPen);
    p.setBrush(isDown() ? mix(t.scheme.surface, t.scheme.onSurface, 0.10) : t.scheme.surface);
    p.drawRoundedRect(r, radius, radius);
    const qreal side = 26 * scale_;
    const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    kit::ui::paintIcon(p, box, kit::ui::Icon::Backspace, t.scheme.onSurface);
}

// ---- PinPad ----

PinPad::PinPad(OnComplete onComplete, QWidget* parent)
    : QWidget(parent), onComplete_(std::move(onComplete)), errorLabel_(kit::ui::plainLabel(QString(), this)) {
    setObjectName(QStringLiteral("pinPad"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("PIN"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The maximum is the natural size, so the pad only ever shrinks, matching scale() being capped
    // at 1.
    setMaximumSize(kPadWidth, kPadHeight);

    errorLabel_->setObjectName(QStringLiteral("pinError"));
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);

    const QString order = QStringLiteral("123456789");
    // Keys are created in grid reading order; placeChildren puts key i at row i / 3, column i % 3,
    // so Delete sits at row 3, column 0, and "0" at row 3, column 1.
    for (const QChar digit : order) keys_ << new PinKey(PinKey::Kind::Digit, digit, this);
    keys_ << new PinKey(PinKey::Kind::Delete, QString(), this);
    keys_ << new PinKey(PinKey::Kind::Digit, QStringLiteral("0"), this);
    for (PinKey* k : keys_) {
        // Delete removes a digit; a digit key taps the single character of its text.
        connect(k, &QAbstractButton::clicked, this, [this, k] {
            if (k->kind() == PinKey::Kind::Delete) back();
            else tap(k->text().at(0));
        });
    }
    // Tab goes from the pad through the keys in reading order.
    QWidget* previous = this;
    for (PinKey* k : keys_) {
        setTabOrder(previous, k);
        previous = k;
    }
    ui::onThemeChanged(this, [this] {
        // placeChildren also reapplies the error label's style, so it picks up the new theme's
        // error colour.
        placeChildren();
        update();
    });
    // The accessible description starts as "0 of 4 digits entered".
    changed();
}

PinKey* PinPad::key(const QString& name) const {
    for (PinKey* k : keys_) {
        // "Delete" matches the delete key; any other name is compared with the digit keys' texts,
        // and an unknown name gives nullptr.
        if (name == u"Delete" ? k->kind() == PinKey::Kind::Delete : (k->kind() == PinKey::Kind::Digit && k->text() == name))
            return k;
    }
    return nullptr;
}

void PinPad::setError(const std::optional<QString>& error) {
    // An empty string counts as no error, so it clears both the label and the red borders.
    error_ = error && !error->isEmpty() ? error : std::nullopt;
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setAccessibleName(error_.value_or(QString()));
    update();
}

void PinPad::setTrailing(QWidget* button) {
    if (trailing_ == button) return;
    // The previous trailing widget is deleted; the QPointer reads null if it is already gone, and
    // deleting null does nothing.
    delete trailing_.data();
    trailing_ = button;
    if (button) {
        button->setParent(this);
        // The trailing button comes after "0", the last key, in Tab order.
        setTabOrder(keys_.last(), button);
        button->show();
    }
    placeChildren();
}

void PinPad::reset() {
    // Moving to a new round makes the ticket of any complete() still running stale, so it will not
    // clear the digits or waiting_ later.
    rounds_.changed();  // a callback still running no longer touches the pad
    digits_.clear();
    waiting_ = false;
    boxTween_.stop();
    // The animation is stopped and the boxes snap empty with no tween.
    fill_.fill(0.0);
    changed();
    update();
    // Focus is taken back on a queued call, and only if the pad is still visible and topmost in
    // the navigator.
    if (isVisible()) {
        QMetaObject::invokeMethod(
            this, [this] { if (isVisible() && kit::Navigator::isTopmost(this)) setFocus(Qt::OtherFocusReason); },
            Qt::QueuedConnection);
    }
}

void PinPad::tap(QChar digit) {
    // Input is ignored while the callback has the digits or when all four are entered.
    if (waiting_ || digits_.size() >= kLength) return;
    digits_ += digit;
    changed();
    animateBoxes();
    if (digits_.size() == kLength) {
        waiting_ = true;
        // The round's ticket is taken when the fourth digit arrives; spawn runs complete without
        // this call waiting for it.
        kit::spawn(complete(digits_, rounds_.ask()));
    }
}

void PinPad::back() {
    // While the digits are with the callback they are no longer the pad's to change.
    if (waiting_ || digits_.isEmpty()) return;
    digits_.chop(1);
    changed();
    animateBoxes();
}

QCoro::Task<> PinPad::complete(QString digits, kit::Newest::Ticket round) {
    // shown is tested after each suspension; when it is false, or a reset issued a newer round,
    // the pad's state is left alone.
    auto shown = kit::pageGuard(this);
    co_await kit::sleep(kCompleteDelayMs);
    if (!shown || !rounds_.isLatest(round)) co_return;
    std::exception_ptr failure;
    if (onComplete_) {
        auto handing = pinHanding(onComplete_, std::move(digits));
        // The failure is caught as an outcome so the pad is cleared below before it is rethrown.
        const kit::Outcome<void> handed = co_await kit::outcomeOf(std::move(handing));
        failure = handed.error();
    }
    // This is checked again because a reset may have come while the callback ran.
    if (shown && rounds_.isLatest(round)) {
        digits_.clear();
        waiting_ = false;
        changed();
        animateBoxes();
    }
    // The failure is rethrown only after the pad has been cleared, so the spawned task still ends
    // failed.
    if (failure) std::rethrow_exception(failure);
}

void PinPad::changed() {
    // Example: "3 of 4 digits entered".
    setAccessibleDescription(QStringLiteral("%1 of %2 digits entered").arg(digits_.size()).arg(kLength));
}

void PinPad::animateBoxes() {
    // The tween starts from the current fill, even mid-animation, so quick taps continue smoothly
    // instead of jumping.
    const auto from = fill_;
    std::array<double, kLength> to{};
    // Example: two digits give targets {1, 1, 0, 0}.
    for (int i = 0; i < kLength; ++i) to[i] = i < digits_.size() ? 1.0 : 0.0;
    boxTween_.start(kBoxAnimationMs, [this, from, to](double progress) {
        for (int i = 0; i < kLength; ++i) fill_[i] = from[i] + (to[i] - from[i]) * progress;
        update();
    });
}

double PinPad::scale() const {
    // Example: a 162 × 404 widget gives min(1, 0.5, 1) = 0.5.
    return std::min({1.0, double(width()) / kPadWidth, double(height()) / kPadHeight});
}

QRectF PinPad::contentRect() const {
    const double s = scale();
    const QSizeF size(kPadWidth * s, kPadHeight * s);
    // The scaled content is centred; at scale 0.5 in 162 × 404 it is 162 × 202 at (0, 101).
    return {(width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height()};
}

QSize PinPad::sizeHint() const { return {kPadWidth, kPadHeight}; }

// Half the natural size: 162 × 202.
QSize PinPad::minimumSizeHint() const { return {kPadWidth / 2, kPadHeight / 2}; }

int PinPad::heightForWidth(int width) const {
    // Width 162 gives 202; width 500 gives 404, since the scale is capped at 1.
    return int(std::lround(kPadHeight * std::min(1.0, double(width) / kPadWidth)));
}

void PinPad::placeChildren() {
    const double s = scale();
    const QRectF c = contentRect();
    // at() maps natural coordinates into widget pixels, rounding each value.
    const auto at = [&](double x, double y, double w, double h) {
        return QRect(int(std::lround(c.x() + x * s)), int(std::lround(c.y() + y * s)), int(std::lround(w * s)),
                     int(std::lround(h * s)));
    };
    errorLabel_->setGeometry(at(0, kBoxRow, kPadWidth, kErrorLine));
    // The error font is 14 px scaled, at least 8 px.
    ui::setTextStyle(errorLabel_, std::max(8, int(std::lround(kErrorTextSize * s))), QFont::DemiBold,
                     ui::currentTheme().scheme.error);
    for (int i = 0; i < keys_.size(); ++i) {
        const int row = i / 3;
        const int column = i % 3;
        keys_[i]->setScale(s);
        // Example: "0" is i = 10, row 3, column 1, so it lands at x 108 + 6 = 114, y 100 + 228 + 6
        // = 334 before scaling.
        keys_[i]->setGeometry(at(column * kCellWidth + kKeyGap, kBoxRow + kErrorLine + row * kCellHeight + kKeyGap, kKeyWidth,
                                 kKeyHeight));
    }
    // The trailing button takes row 3, column 2, the cell right of "0": x 222, y 334 before
    // scaling.
    if (trailing_) trailing_->setGeometry(at(2 * kCellWidth + kKeyGap, kBoxRow + kErrorLine + 3 * kCellHeight + kKeyGap,
                                             kKeyWidth, kKeyHeight));
}

void PinPad::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

void PinPad::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeChildren();
    // Focus is asked for only on the first show; reset asks again on later rounds.
    if (focusAsked_) return;
    focusAsked_ = true;
    // Once the first frame is up, the pad takes the keyboard, unless something covers it.
    QMetaObject::invokeMethod(
        this, [this] { if (isVisible() && kit::Navigator::isTopmost(this)) setFocus(Qt::OtherFocusReason); },
        Qt::QueuedConnection);
}

void PinPad::keyPressEvent(QKeyEvent* event) {
    if (isPlainDigitKey(event)) {
        // Auto-repeat is ignored so a held key enters one digit, but the event is still accepted
        // so it does not reach the page.
        if (!event->isAutoRepeat()) tap(event->text().at(0));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        if (!event->isAutoRepeat()) back();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);  // everything else is the page's
}

void PinPad::paintEvent(QPaintEvent*) {
    const auto& t = ui::currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = scale();
    const QRectF c = contentRect();
    // The box row is centred: (324 − 4 × 60) / 2 = 42.
    const double rowStart = (kPadWidth - kLength * kBoxRow) / 2.0;
    const QColor empty = ui::withOpacity(t.scheme.surface, 0.5);
    for (int i = 0; i < kLength; ++i) {
        const bool filled = i < digits_.size();
        // With four digits entered, every box is strong and none lies beyond.
        const bool strong = i <= digits_.size();  // the filled boxes and the next one to fill
        const QRectF box(c.x() + (rowStart + kBoxGap + i * kBoxRow) * s, c.y() + kBoxGap * s, kBoxSize * s, kBoxSize * s);
        QColor border = t.scheme.outline;
        // An error overrides the primary highlight on every box.
        if (error_) border = t.scheme.error;
        else if (strong) border = t.scheme.primary;
        const qreal width = (filled || strong ? 2.0 : 1.0);
        p.setPen(QPen(border, width));
        // The fill goes from half-opacity surface to the key face as fill_ rises from 0 to 1.
        p.setBrush(mix(empty, kKeyFace, fill_[i]));
        const qreal inset = width / 2;
        p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), 12 * s, 12 * s);
        if (fill_[i] > 0) {
            QColor dot = kKeyInk;
            // The dot fades in with the fill, so it is invisible at 0 and opaque at 1.
            dot.setAlphaF(float(fill_[i]));
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            const qreal r = 6 * s;
            p.drawEllipse(box.center(), r, r);
        }
    }
}
