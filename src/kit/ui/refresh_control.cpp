/*
 * A round floating indicator holding a ProgressRing that refreshes a scroll area, watched through
 * one event filter. A left press records whether the list was at the top. A downward drag past the
 * slop from there becomes a pull that moves the indicator and fills the ring, and a release past
 * pullDistance_ calls request. request emits refreshRequested unless a refresh is running, and the
 * F5 action on host reaches it too. setRefreshing shows the turning ring at its rest place.
 * Scroll-bar changes, wheel events and drags compare the distance left to the end with
 * nearEndDistance_ and emit nearEnd.
 */
#include "kit/ui/refresh_control.h"

#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kit::ui {

namespace {
constexpr int indicatorSize = 40;
constexpr int ringSize = 24;
// A drag must pass 6 pixels downward before it counts as a pull, so clicks and small jitters still
// reach the rows.
constexpr int dragSlop = 6;
// While refreshing the indicator rests this far below the top; a pull brings it down at half the
// mouse's speed, at most to maxTop.
constexpr int restTop = 12;
constexpr int maxTop = 36;
}  // namespace

RefreshControl::RefreshControl(QAbstractScrollArea* area, QWidget* host)
    : QWidget(host ? host : area), area_(area), host_(host ? host : area), viewport_(area->viewport()), bar_(area->verticalScrollBar()),
      action_(new QAction(QStringLiteral("Refresh"), this)), ring_(new ProgressRing(this)) {
    // Fixed size, centred on the viewport by placeIndicator; the ring is centred inside by the
    // layout.
    setFixedSize(indicatorSize, indicatorSize);
    hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ring_, 0, Qt::AlignCenter);
    ring_->setDiameter(ringSize);
    ring_->setStrokeWidth(3);
    ring_->setAccessibleName(QStringLiteral("Refreshing"));

    action_->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 fires only while the focus is inside host.
    action_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action_->setIcon(icon(Icon::Refresh, area->palette().color(QPalette::WindowText)));
    host_->addAction(action_);
    connect(action_, &QAction::triggered, this, &RefreshControl::request);

    // The viewport receives the mouse events of the rows. The area and host are filtered only to
    // follow resizes.
    area->viewport()->installEventFilter(this);
    area->installEventFilter(this);
    if (host_ != area_) host_->installEventFilter(this);
    // Every change of the scroll position checks for the end of the list.
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &RefreshControl::checkNearEnd);
}

void RefreshControl::watchDrags(QWidget* widget) {
    if (widget) widget->installEventFilter(this);
}

void RefreshControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A faint disc shifted one pixel down serves as a shadow under the base-coloured disc drawn
    // next.
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(QRectF(rect()).adjusted(1, 2, -1, 0));
    p.setBrush(palette().color(QPalette::Base));
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -2));
}

void RefreshControl::request() {
    if (refreshing_) return;
    emit refreshRequested();
}

void RefreshControl::setRefreshing(bool refreshing) {
    if (refreshing_ == refreshing) return;
    refreshing_ = refreshing;
    if (refreshing) {
        ring_->setIndeterminate(true);
        placeIndicator(restTop);
        show();
        raise();
    } else if (!pulling_) {
        hide();
    }
}

// Without a scroll bar the list counts as being at the top.
bool RefreshControl::atTop() const { return !bar_ || bar_->value() <= bar_->minimum(); }

// top: the indicator's top edge below the viewport's.
void RefreshControl::placeIndicator(int top) {
    if (!viewport_ || !parentWidget()) return;
    // The viewport's rectangle is mapped into the parent's coordinates, because the indicator's
    // parent is host rather than the viewport.
    const QRect view(viewport_->mapTo(parentWidget(), QPoint(0, 0)), viewport_->size());
    move(view.center().x() - indicatorSize / 2, view.top() + top);
}

void RefreshControl::showPull(int distance) {
    // During a refresh the ring keeps turning; otherwise it fills with the pull, so 36 pixels of a
    // 72-pixel pull distance show half a ring.
    if (!refreshing_) ring_->setValue(std::min(1.0, double(distance) / pullDistance_));
    // The top is distance / 2 - 28, capped at 36: a distance of 20 gives -18 (mostly above the
    // view), 56 gives 0, and 128 or more gives 36.
    placeIndicator(std::min(maxTop, distance / 2 - indicatorSize + restTop));
    show();
    raise();
}

void RefreshControl::checkNearEnd() {
    if (!bar_) return;
    const int remaining = std::max(0, bar_->maximum() - bar_->value());
    // This is emitted on every check inside the range, not once, so the owner sees repeats while
    // the list stays near its end.
    if (remaining < nearEndDistance_) emit nearEnd();
}

bool RefreshControl::eventFilter(QObject* watched, QEvent* event) {
    if (!area_ || !viewport_) return false;
    // For the area or host only a resize matters; returning false lets every event carry on.
    if (watched == area_.data() || watched == host_.data()) {
        if (event->type() == QEvent::Resize && refreshing_) placeIndicator(restTop);
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        pressed_ = true;
        pulling_ = false;
        // A pull may begin only from a press made while the list was already at the top.
        pressAtTop_ = atTop();
        pressY_ = int(mouse->position().y());
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressed_ || !(mouse->buttons() & Qt::LeftButton)) break;
        const int dy = int(mouse->position().y()) - pressY_;
        checkNearEnd();
        if (!pulling_ && pressAtTop_ && atTop() && dy > dragSlop) pulling_ = true;
        if (pulling_) {
            // Moving back above the press point shows a pull of 0 rather than a negative one.
            showPull(std::max(0, dy));
            return true;  // a pull is not a drag-selection of the rows
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        // Read before the reset below, which must happen on every release.
        const bool wasPulling = pulling_;
        const int dy = int(mouse->position().y()) - pressY_;
        pressed_ = false;
        pulling_ = false;
        if (!wasPulling) break;
        if (refreshing_) {
            placeIndicator(restTop);
        } else {
            hide();
        }
        // Uses the release's own offset; request still ignores this while a refresh is running.
        if (dy >= pullDistance_) request();
        // The release that ends a pull is consumed, so the view does not take it as a click on a
        // row.
        return true;
    }
    case QEvent::Wheel:
        // At the very end a wheel turn leaves the scroll value unchanged and emits no
        // valueChanged, so the wheel checks on its own.
        checkNearEnd();
        break;
    default:
        break;
    }
    return false;
}

}  // namespace kit::ui
