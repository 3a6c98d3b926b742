/*
 * Shows queued Message values one at a time as MessageBar widgets on an overlay host. show appends
 * to queue_ and calls showNext only when no bar is up; showNext builds a bar, fades it in with
 * tween_ and arms timer_ to call leave; leave fades the bar out, deletes it and calls showNext for
 * the next message. While bar_ is set, new messages wait, and leaving_ stops hideCurrent from
 * restarting an exit that is already running. showToast cuts the current message short before
 * queuing; showSnackBar only queues.
 */
#include "kit/overlay/messages.h"

#include "kit/overlay/overlay_detail.h"
#include "kit/overlay/overlay_host.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace kit {
namespace {

constexpr int kMessageEnterMs = 150;
constexpr int kLeaveMs = 150;
constexpr int kMargin = 16;
constexpr int kMinWidth = 344;
constexpr int kMaxWidth = 672;

}  // namespace

// ---- MessageBar ----

MessageBar::MessageBar(const Message& message, QColor background, QColor text, QWidget* parent)
    : QWidget(parent), background_(background), label_(new QLabel(message.text, this)) {
    detail::installAccessibleRoles();
    setObjectName(QStringLiteral("kitMessage"));
    setAccessibleName(message.text);
    auto* layout = new QHBoxLayout(this);
    // With an action the right margin shrinks to 8, since the button brings its own 12 px
    // horizontal padding.
    layout->setContentsMargins(16, 6, message.actionLabel.isEmpty() ? 16 : 8, 6);
    layout->setSpacing(8);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setMinimumHeight(36);
    // The label is transparent so the rounded background painted by paintEvent shows through.
    label_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(text.name()));
    layout->addWidget(label_, 1);
    if (!message.actionLabel.isEmpty()) {
        action_ = new QPushButton(message.actionLabel, this);
        action_->setObjectName(QStringLiteral("kitMessageAction"));
        action_->setFlat(true);
        action_->setCursor(Qt::PointingHandCursor);
        action_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                              " font-weight: 600; padding: 8px 12px; }"
                                              " QPushButton:focus { text-decoration: underline; }")
                                   .arg(text.name()));
        connect(action_, &QPushButton::clicked, this, &MessageBar::actionTriggered);
        layout->addWidget(action_, 0, Qt::AlignVCenter);
    }
}

QString MessageBar::text() const { return label_->text(); }

// The bar has no filled background of its own; this rounded rectangle in the kind's colour is all
// of it.
void MessageBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background_);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
}

// ---- MessageArea ----

MessageArea::MessageArea(OverlayHost* host) : QObject(nullptr), host_(host) {}

MessageArea::~MessageArea() = default;

// The kind's enum value indexes the two-entry colour arrays: Plain 0, Error 1.
void MessageArea::setColors(MessageKind kind, QColor background, QColor text) {
    background_[int(kind)] = background;
    text_[int(kind)] = text;
}

void MessageArea::show(Message message) {
    queue_.push_back(std::move(message));
    if (!bar_) showNext();
}

void MessageArea::hideCurrent() {
    if (bar_ && !leaving_) leave();
}

void MessageArea::showNext() {
    if (queue_.empty()) return;
    Message message = std::move(queue_.front());
    queue_.pop_front();
    const int kind = int(message.kind);
    bar_ = new MessageBar(message, background_[kind], text_[kind], host_);
    // onAction is copied into the lambda because message is gone when this function returns; the
    // bar leaves before onAction runs, so a message it shows waits behind the exit.
    connect(bar_, &MessageBar::actionTriggered, this, [this, onAction = message.onAction] {
        hideCurrent();
        if (onAction) onAction();
    });
    relayout();
    // Opacity is 0 before show, so the bar never flashes at full strength before the fade-in.
    detail::setOpacity(bar_, 0.0);
    bar_->show();
    host_->raiseOverlays();
    QAccessibleEvent alert(bar_.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    QPointer<MessageBar> bar = bar_;
    tween_.start(kMessageEnterMs, [bar](double p) {
        if (bar) detail::setOpacity(bar, p);
    });
    // The timer starts together with the entrance, so durationMs includes it; a negative duration
    // counts as 0.
    timer_ = kit::singleShot(std::max(0, message.durationMs), [this] { leave(); });
}

void MessageArea::leave() {
    if (!bar_) return;
    leaving_ = true;
    timer_.stop();
    QPointer<MessageBar> bar = bar_;
    // The fade-out starts from the current opacity, so an exit that cuts the entrance short does
    // not jump: at 0.6 it runs from 0.6 to 0.
    const double from = detail::opacityOf(bar);
    tween_.start(
        kLeaveMs,
        [bar, from](double p) {
            if (bar) detail::setOpacity(bar, from * (1.0 - p));
        },
        [this, bar] {
            if (bar) {
                bar->hide();
                bar->deleteLater();
            }
            // bar_ and leaving_ are cleared before showNext, so the next message finds the area
            // free.
            bar_ = nullptr;
            leaving_ = false;
            showNext();
        });
}

bool MessageArea::owns(const QWidget* widget) const { return widget && widget == bar_.data(); }

void MessageArea::raise() {
    if (bar_) bar_->raise();
}

void MessageArea::relayout() {
    if (!bar_) return;
    const int room = std::max(0, host_->width() - 2 * kMargin);
    // Width follows the bar's hint within 344..672, both capped by the room left after the
    // margins. A host 500 wide leaves 468, so a hint of 600 gives 468; in a host 300 wide both
    // bounds become 268.
    const int w = std::clamp(bar_->sizeHint().width(), std::min(kMinWidth, room), std::min(kMaxWidth, room));
    const int h = bar_->hasHeightForWidth() ? bar_->heightForWidth(w) : bar_->sizeHint().height();
    bar_->setGeometry((host_->width() - w) / 2, host_->height() - kMargin - h, w, h);
}

bool showToast(const QWidget* anchor, const QString& text, int durationMs, MessageKind kind, std::source_location where) {
    if (!mayActFor(anchor, "showToast", where)) return false;
    OverlayHost* host = OverlayHost::of(anchor);
    if (!host) return false;
    // When nothing is on screen hideCurrent does nothing; the toast still waits behind any queued
    // messages.
    host->messages()->hideCurrent();
    host->messages()->show({text, durationMs, kind, {}, {}});
    return true;
}

bool showSnackBar(const QWidget* anchor, Message message, std::source_location where) {
    if (!mayActFor(anchor, "showSnackBar", where)) return false;
    OverlayHost* host = OverlayHost::of(anchor);
    if (!host) return false;
    host->messages()->show(std::move(message));
    return true;
}

}  // namespace kit
