/*
 * Lays a header and a footer over a KeyedListView's viewport so they scroll with its rows, and
 * routes Tab, focus entry and the wheel around them. measure() turns the ends' heights at the
 * viewport's width into the view's room above and below the rows. place() then puts the ends at
 * the viewport's origin shifted by the scroll value, and runs again when the view signals placed
 * or is resized. The frame filters events on the view, on the ends and on each Tab stop. Focus
 * brought in by Tab is sent to the first or last stop, and the wheel over an end goes to the
 * viewport.
 */
#include "kit/ui/keyed_list_frame.h"

#include "kit/ui/accessibility.h"
#include "kit/ui/keyed_list_view.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace kit::ui {

namespace {

// The controls of a part that Tab stops at: itself first when it is one, then its children in the
// order they were made.
QList<QWidget*> stopsIn(QWidget* part) {
    QList<QWidget*> stops;
    if (!part) return stops;
    // findChildren returns descendants at every depth, not only direct children, so controls
    // nested inside a part are stops too.
    if (part->focusPolicy() & Qt::TabFocus) stops << part;
    for (QWidget* child : part->findChildren<QWidget*>())
        if (child->focusPolicy() & Qt::TabFocus) stops << child;
    return stops;
}

bool takesTabHere(QWidget* widget) {
    while (widget->focusProxy()) widget = widget->focusProxy();
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisible();
}

}  // namespace

KeyedListFrame::KeyedListFrame(KeyedListView* view, QWidget* parent) : QWidget(parent), view_(view) {
    installAccessibility();
    view_->setParent(this);
    view_->installEventFilter(this);
    // The view signals placed when its rows move, and the ends follow.
    connect(view_, &KeyedListView::placed, this, &KeyedListFrame::place);
    // The connection is kept so the destructor can cut it before the child widgets are destroyed.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
}

KeyedListFrame::~KeyedListFrame() {
    // The parts go after this part of the frame: the focus they hand on must not reach it.
    disconnect(focusWatch_);
}

void KeyedListFrame::setHeader(QWidget* header) { setEnd(header_, header); }

void KeyedListFrame::setFooter(QWidget* footer) { setEnd(footer_, footer); }

void KeyedListFrame::setEnd(QPointer<QWidget>& end, QWidget* widget) {
    // A replaced end is deleted later, not now, in case it is in the middle of handling an event.
    if (end) end->deleteLater();
    end = widget;
    if (widget) {
        widget->setParent(this);
        widget->installEventFilter(this);
        widget->show();
        // Raised so the end is drawn over the view, which fills the whole frame.
        widget->raise();
    }
    measure();
}

int KeyedListFrame::heightOf(QWidget* end) const {
    if (!end || end->isHidden()) return 0;
    const int width = view_->viewport()->width();
    end->ensurePolished();
    // Uses the height for the viewport's width when the end wraps, else its size hint, and never
    // less than its minimum: a hint of 40 with a minimum of 56 gives 56.
    const int forWidth = end->hasHeightForWidth() ? end->heightForWidth(width) : -1;
    return std::max(forWidth >= 0 ? forWidth : end->sizeHint().height(), end->minimumHeight());
}

void KeyedListFrame::measure() {
    view_->setRoomAround(heightOf(header_), heightOf(footer_));
    place();
    watchStops();
}

void KeyedListFrame::measureSoon() { measureSoon_.request(); }

void KeyedListFrame::place() {
    const QRect port(view_->viewport()->mapTo(this, QPoint(0, 0)), view_->viewport()->size());
    const int scroll = view_->verticalScrollBar()->value();
    if (header_) {
        // The header starts at the viewport's top minus the scroll: with a 50-pixel header and
        // scroll 30, only its bottom 20 pixels show.
        const QRect box(port.left(), port.top() - scroll, port.width(), view_->roomAbove());
        if (header_->geometry() != box) header_->setGeometry(box);
    }
    if (footer_) {
        // The footer follows the header's room and the rows, less the scroll: with room 50, rows
        // 400 and scroll 100, it starts 350 pixels below the viewport's top.
        const QRect box(port.left(), port.top() + view_->roomAbove() + view_->rowsHeight() - scroll, port.width(), view_->roomBelow());
        if (footer_->geometry() != box) footer_->setGeometry(box);
    }
}

void KeyedListFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The view fills the frame; the ends are laid over it.
    view_->setGeometry(rect());
    // A new width may wrap the header's or the footer's texts anew.
    measure();
}

bool KeyedListFrame::event(QEvent* event) {
    // The header or the footer asks for another size (one set fixed, one shown or hidden).
    if (event->type() == QEvent::LayoutRequest) measureSoon();
    return QWidget::event(event);
}

bool KeyedListFrame::scrollRows(QWheelEvent* event) {
    // Neither the header nor the footer scrolls: a wheel over them scrolls the rows.
    QWidget* port = view_->viewport();
    // Only the positions change, remapped to the viewport; deltas, buttons, phase and source stay
    // the same.
    QWheelEvent handed(port->mapFromGlobal(event->globalPosition()), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                       event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source());
    QCoreApplication::sendEvent(port, &handed);
    // An accepted wheel is consumed; otherwise it goes on to the end as usual.
    return handed.isAccepted();
}

QList<QWidget*> KeyedListFrame::stops(bool reachable) const {
    QList<QWidget*> all = stopsIn(header_);
    all << view_;
    all << stopsIn(footer_);
    if (!reachable) return all;
    QList<QWidget*> out;
    for (QWidget* stop : std::as_const(all))
        if (stop->isEnabled() && stop->isVisibleTo(const_cast<KeyedListFrame*>(this)) && !stop->isHidden()) out << stop;
    return out;
}

void KeyedListFrame::watchStops() {
    // Every stop, reachable or not, gets the filter, so that focus entering any of them is seen.
    for (QWidget* stop : stops(false)) stop->installEventFilter(this);
}

bool KeyedListFrame::focusNextPrevChild(bool next) {
    QWidget* focus = QApplication::focusWidget();
    const QList<QWidget*> order = stops(true);
    qsizetype at = -1;
    // Searching from the end finds the deepest match, since stopsIn lists a part before its
    // descendants.
    for (qsizetype i = order.size(); i-- > 0;)
        if (order[i] == focus || order[i]->isAncestorOf(focus)) {
            at = i;
            break;
        }
    // Focus outside every stop gets Qt's own Tab handling.
    if (at < 0) return QWidget::focusNextPrevChild(next);
    const qsizetype to = next ? at + 1 : at - 1;
    if (to >= 0 && to < order.size()) {
        order[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // Past the last stop or before the first, focus leaves the frame.
    return leave(next);
}

bool KeyedListFrame::leave(bool forward) {
    for (QWidget* w = forward ? nextInFocusChain() : previousInFocusChain(); w && w != this;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        // Skips the frame's own descendants, other windows and widgets that cannot take Tab; the
        // walk ends on returning to the frame.
        if (isAncestorOf(w) || w->window() != window() || !takesTabHere(w)) continue;
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

bool KeyedListFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // Tab from outside came to a part of the frame by Qt's own chain: the frame's first stop
        // takes it (Shift+Tab: its last), whichever part the chain brought it to.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // focused_ is the focus last reported by focusChanged; focus that was nowhere, or outside
        // the frame, counts as coming from outside.
        const bool fromOutside = !focused_ || !(focused_ == this || isAncestorOf(focused_));
        if (fromOutside && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)) {
            const QList<QWidget*> order = stops(true);
            if (!order.isEmpty()) {
                QWidget* instead = reason == Qt::TabFocusReason ? order.front() : order.back();
                // When the chosen stop is the one receiving focus, or contains it, the event
                // passes unchanged, which prevents an endless redirect.
                if (instead != watched && !instead->isAncestorOf(static_cast<QWidget*>(watched))) {
                    instead->setFocus(reason);
                    return true;
                }
            }
        }
    }
    if (watched == header_.data() || watched == footer_.data()) {
        switch (event->type()) {
        case QEvent::Wheel:
            if (scrollRows(static_cast<QWheelEvent*>(event))) return true;
            break;
        case QEvent::LayoutRequest:
        case QEvent::Show:
        case QEvent::Hide:
            // Deferred, so several size changes in a row cost one measure.
            measureSoon();
            break;
        default:
            break;
        }
    }
    // A resized view moves the viewport's origin and width, so the ends are placed again.
    if (watched == view_ && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void KeyedListFrame::focusChanged(QWidget* now) {
    focused_ = now;
    // Acts only when the new focus lies in the header or footer; the view scrolls its own rows.
    if (!now || !isAncestorOf(now) || (now != header_ && now != footer_ && !(header_ && header_->isAncestorOf(now)) &&
                                       !(footer_ && footer_->isAncestorOf(now))))
        return;
    // The control the keyboard came to in the header or the footer scrolls into view.
    const QRect port(view_->viewport()->mapTo(this, QPoint(0, 0)), view_->viewport()->size());
    const QRect box(now->mapTo(this, QPoint(0, 0)), now->size());
    QScrollBar* bar = view_->verticalScrollBar();
    // A control above the viewport scrolls up by the overlap. One below scrolls down by its
    // overflow, but never past its own top: with a viewport spanning 0 to 300 and a box from 280
    // to 340, the scroll grows by 40.
    if (box.top() < port.top()) bar->setValue(bar->value() - (port.top() - box.top()));
    else if (box.bottom() > port.bottom()) bar->setValue(bar->value() + std::min(box.bottom() - port.bottom(), box.top() - port.top()));
}

}  // namespace kit::ui
