/*
 * Builds the modal layers shown over a navigator's pages. Modal keeps Tab inside the panel, takes
 * Esc, dismisses on a click on the scrim and paints the scrim; Dialog and Sheet supply the panel
 * and animate their entrance and exit with a Tween. Dialog centres a card sized from its content;
 * Sheet anchors a panel to the bottom, slides it by offset_ and lets the mouse drag it down,
 * dismissing past a share of its height. Both lay their panel out again when it posts a
 * LayoutRequest, caught through an event filter on the panel, and dismissal asks the enclosing
 * Navigator to close the page.
 */
#include "kit/overlay/modal.h"

#include "kit/overlay/overlay_detail.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kit {
namespace {

constexpr int kDialogEnterMs = 150;
constexpr int kDialogLeaveMs = 100;
constexpr int kSheetEnterMs = 250;
constexpr int kSheetLeaveMs = 200;
constexpr int kSheetSettleMs = 150;
constexpr int kDialogMargin = 24;
constexpr int kDialogPadding = 24;
constexpr int kDialogMinWidth = 280;
constexpr int kDialogMaxWidth = 560;
constexpr int kSheetMaxWidth = 640;
// Height reserved for the drag handle at the top of a sheet panel; restingHeight counts it as well
// as the content.
constexpr int kHandleArea = 28;
constexpr qreal kRadius = 28;

QColor surfaceColor(const QWidget* w) { return w->palette().color(QPalette::Base); }

// The drag handle of a sheet. The mouse drags through it (to the panel); the keyboard and
// assistive technology press it to close the sheet.
class DragHandle : public QAbstractButton {
public:
    explicit DragHandle(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("kitSheetHandle"));
        setAccessibleName(QStringLiteral("Close sheet"));
        setFocusPolicy(Qt::TabFocus);
        // Mouse presses fall through to the panel, whose event filter starts the drag; Tab focus
        // lets the keyboard reach the handle and press it to dismiss.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(kHandleArea);
    }
    QSize sizeHint() const override { return {48, kHandleArea}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF pill(width() / 2.0 - 16, height() / 2.0 - 2, 32, 4);
        QColor ink = palette().color(QPalette::WindowText);
        ink.setAlphaF(0.4f);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(pill, 2, 2);
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            p.drawRoundedRect(pill.adjusted(-6, -6, 6, 6), 6, 6);
        }
    }
};

}  // namespace

// ---- Modal ----

Modal::Modal(QWidget* content, QWidget* parent) : ModalLayer(parent), content_(content) {
    detail::installAccessibleRoles();
    // The layer itself takes no focus; takeFocus sends it into the panel.
    setFocusPolicy(Qt::NoFocus);
}

// Starts with w itself and walks up the parents, so it works from any widget inside the modal.
Modal* Modal::of(const QWidget* w) {
    for (auto* p = const_cast<QWidget*>(w); p; p = p->parentWidget())
        if (auto* modal = qobject_cast<Modal*>(p)) return modal;
    return nullptr;
}

void Modal::dismiss() {
    if (auto* nav = Navigator::of(this)) nav->closePage(this);
}

void Modal::setScrim(double strength) {
    scrim_ = std::clamp(strength, 0.0, 1.0);
    update();
}

// Tried in order: content with a focus proxy (setFocus passes the focus to it), the first tab stop
// in content, the first in the panel, then the panel itself.
void Modal::takeFocus() {
    if (content_ && content_->focusProxy()) {
        content_->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* target = content_ ? detail::firstTabStop(content_) : nullptr;
    if (!target) target = detail::firstTabStop(panel());
    (target ? target : panel())->setFocus(Qt::OtherFocusReason);
}

bool Modal::focusNextPrevChild(bool next) { return detail::cycleFocus(panel(), next); }

bool Modal::event(QEvent* event) {
    // Esc belongs to the modal, even where a page below has a shortcut on it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return ModalLayer::event(event);
}

void Modal::keyPressEvent(QKeyEvent* event) {
    // Only a bare Esc dismisses; Esc with modifiers goes on to ModalLayer.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        dismiss();
        event->accept();
        return;
    }
    ModalLayer::keyPressEvent(event);
}

void Modal::mousePressEvent(QMouseEvent* event) {
    // Both press and release must be outside the panel with the left button: pressing on the card
    // and releasing on the scrim, or the reverse, does not dismiss.
    pressedOnScrim_ = event->button() == Qt::LeftButton && !panel()->geometry().contains(event->position().toPoint());
    event->accept();
}

void Modal::mouseReleaseEvent(QMouseEvent* event) {
    const bool onScrim = !panel()->geometry().contains(event->position().toPoint());
    if (std::exchange(pressedOnScrim_, false) && onScrim && event->button() == Qt::LeftButton) dismiss();
    event->accept();
}

void Modal::paintEvent(QPaintEvent*) {
    if (scrim_ <= 0) return;
    QPainter p(this);
    // Alpha is 255 × kScrimAlpha × scrim_, rounded, so scrim strength 0..1 scales the full scrim
    // linearly.
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * kScrimAlpha * scrim_))));
}

// ---- Dialog ----

DialogCard::DialogCard(QWidget* parent) : QWidget(parent) {
    detail::installAccessibleRoles();
    setObjectName(QStringLiteral("kitDialogCard"));
}

void DialogCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(surfaceColor(this));
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

void DialogCard::mousePressEvent(QMouseEvent* event) { event->accept(); }  // not the scrim's

Dialog::Dialog(QWidget* content, QWidget* parent) : Modal(content, parent), card_(new DialogCard(this)) {
    setObjectName(QStringLiteral("kitDialog"));
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding);
    layout->addWidget(content);
    card_->setAccessibleName(detail::titleOf(content));
    // The filter catches the card's LayoutRequest, so a change in the content's size moves the
    // card again.
    card_->installEventFilter(this);
}

QWidget* Dialog::panel() const { return card_; }

void Dialog::layoutCard() {
    // In a modal 400 wide the cap is min(560, 352) = 352 and the floor min(280, 352) = 280, so a
    // hint of 600 gives 352; the height is capped at the height minus 48 and the card centred.
    const int maxWidth = std::max(0, std::min(kDialogMaxWidth, width() - 2 * kDialogMargin));
    const int minWidth = std::min(kDialogMinWidth, maxWidth);
    const int w = std::clamp(card_->sizeHint().width(), minWidth, maxWidth);
    int h = card_->hasHeightForWidth() ? card_->heightForWidth(w) : card_->sizeHint().height();
    h = std::max(0, std::min(h, height() - 2 * kDialogMargin));
    card_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void Dialog::resizeEvent(QResizeEvent* event) {
    Modal::resizeEvent(event);
    layoutCard();
}

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == card_ && event->type() == QEvent::LayoutRequest) layoutCard();
    return Modal::eventFilter(watched, event);
}

void Dialog::setOpacity(double opacity) {
    setScrim(opacity);
    detail::setOpacity(card_, opacity);
}

// Laid out first so the card has its place before the fade; the tween's step(0) starts it at
// opacity 0.
void Dialog::enter() {
    layoutCard();
    tween_.start(kDialogEnterMs, [this](double p) { setOpacity(p); });
}

void Dialog::leave(std::function<void()> done) {
    // The exit starts from the current strength, so leaving during the entrance fades down from
    // where it got to.
    const double from = scrim();
    tween_.start(kDialogLeaveMs, [this, from](double p) { setOpacity(from * (1.0 - p)); }, std::move(done));
}

// ---- Sheet ----

SheetPanel::SheetPanel(QWidget* parent) : QWidget(parent) {
    detail::installAccessibleRoles();
    setObjectName(QStringLiteral("kitSheetPanel"));
}

void SheetPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = rect();
    // Rounded at the top only.
    path.addRoundedRect(r.adjusted(0, 0, 0, kRadius), kRadius, kRadius);
    p.setClipRect(r);
    p.fillPath(path, surfaceColor(this));
}

Sheet::Sheet(QWidget* content, double heightFraction, QWidget* parent)
    : Modal(content, parent), panel_(new SheetPanel(this)), handle_(new DragHandle(panel_)), fraction_(heightFraction) {
    setObjectName(QStringLiteral("kitSheet"));
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(handle_);
    layout->addWidget(content, 1);
    panel_->setAccessibleName(detail::titleOf(content));
    connect(static_cast<DragHandle*>(handle_), &QAbstractButton::clicked, this, &Modal::dismiss);
    panel_->installEventFilter(this);
}

QWidget* Sheet::panel() const { return panel_; }

// With a fraction, that share (at most 1) of the modal's height is the content height: 0.5 of 800
// gives 400, plus the handle 428. Otherwise the content's preferred height at the panel width,
// capped at 90% of the area less the handle (692 for 800); the sum is clamped to the area.
int Sheet::restingHeight() const {
    const int area = height();
    const int w = std::min(width(), kSheetMaxWidth);
    int contentHeight = 0;
    if (fraction_ > 0) {
        contentHeight = int(std::lround(std::min(fraction_, 1.0) * area));
    } else {
        QWidget* c = content();
        contentHeight = c->hasHeightForWidth() ? c->heightForWidth(w) : c->sizeHint().height();
        contentHeight = std::min(contentHeight, int(area * 0.9) - kHandleArea);
    }
    return std::clamp(kHandleArea + contentHeight, 0, area);
}

void Sheet::layoutPanel() {
    const int w = std::min(width(), kSheetMaxWidth);
    const int h = restingHeight();
    // offset_ moves the panel down from its resting place; at offset equal to its height it is
    // just off the bottom.
    panel_->setGeometry((width() - w) / 2, height() - h + offset_, w, h);
}

void Sheet::setOffset(int offset) {
    offset_ = std::max(0, offset);
    // The scrim fades linearly as the panel slides, reaching 0 at a full height's offset; the
    // floor of 1 avoids dividing by zero.
    const int h = std::max(1, restingHeight());
    setScrim(1.0 - std::min(1.0, double(offset_) / h));
    layoutPanel();
}

void Sheet::resizeEvent(QResizeEvent* event) {
    Modal::resizeEvent(event);
    layoutPanel();
}

void Sheet::enter() {
    const int h = restingHeight();
    // The sheet starts a full height down, off screen, then slides up to offset 0.
    setOffset(h);
    tween_.start(kSheetEnterMs, [this, h](double p) { setOffset(int(std::lround((1.0 - p) * h))); });
}

void Sheet::leave(std::function<void()> done) {
    // The drag ends here so mouse moves during the exit no longer move the panel.
    dragFrom_.reset();
    const int from = offset_;
    // The exit ends at least one resting height down; a sheet already dragged further stays where
    // it is.
    const int to = std::max(from, restingHeight());
    tween_.start(kSheetLeaveMs, [this, from, to](double p) { setOffset(from + int(std::lround(p * (to - from)))); },
                 std::move(done));
}

bool Sheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_) {
        switch (event->type()) {
        case QEvent::LayoutRequest:
            layoutPanel();
            break;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Only the topmost modal starts a drag; other presses go on to Modal::eventFilter.
            if (mouse->button() != Qt::LeftButton || !Navigator::isTopmost(this)) break;
            // Stopping the tween lets the drag take over from an entrance or settle still running.
            tween_.stop();
            dragFrom_ = int(mouse->globalPosition().y());
            dragStartOffset_ = offset_;
            return true;
        }
        case QEvent::MouseMove:
            if (dragFrom_) {
                setOffset(dragStartOffset_ + int(static_cast<QMouseEvent*>(event)->globalPosition().y()) - *dragFrom_);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (dragFrom_) {
                dragFrom_.reset();
                // Past kDismissShare of the resting height the sheet dismisses; otherwise it
                // settles back from its offset to 0.
                if (offset_ > restingHeight() * kDismissShare) {
                    dismiss();
                } else {
                    const int from = offset_;
                    tween_.start(kSheetSettleMs, [this, from](double p) { setOffset(int(std::lround((1.0 - p) * from))); });
                }
                return true;
            }
            break;
        default:
            break;
        }
    }
    return Modal::eventFilter(watched, event);
}

namespace detail {

// Dialogs go on the anchor's root navigator; sheets go on the navigator the anchor is, or the
// nearest one around it.
Navigator* dialogNavigator(const QWidget* anchor) { return anchor ? Navigator::rootOf(anchor) : nullptr; }

Navigator* sheetNavigator(const QWidget* anchor) {
    if (!anchor) return nullptr;
    if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(anchor))) return nav;
    return Navigator::of(anchor);
}

}  // namespace detail

}  // namespace kit
