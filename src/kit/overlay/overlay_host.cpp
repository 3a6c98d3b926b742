/*
 * Holds the window's content and keeps input and focus off whatever is covered. The constructor
 * filters every application event and follows focus changes: eventFilter drops input and shortcuts
 * aimed at widgets that blocked finds under the topmost layer, and onFocusChanged pulls the focus
 * back out from under it. setGate installs or replaces a gate widget, remembering where the focus
 * was before the first gate and returning it when the last one goes. The destructor removes the
 * filter and connections so the application stops calling into it.
 */
#include "kit/overlay/overlay_host.h"

#include "kit/overlay/overlay_detail.h"
#include "kit/overlay/messages.h"
#include "kit/nav/nav_accessibility.h"
#include "kit/ui/accessibility.h"

#include <QAction>
#include <QApplication>
#include <QResizeEvent>
#include <QShortcut>

namespace kit {

OverlayHost::OverlayHost(QWidget* parent) : Navigator(parent), messages_(std::make_unique<MessageArea>(this)) {
    setObjectName(QStringLiteral("kitOverlayHost"));
    // The kit's interfaces are in place before the first page is asked for its own.
    ui::installAccessibility();
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &OverlayHost::onFocusChanged);
}

OverlayHost::~OverlayHost() {
    qApp->removeEventFilter(this);
    disconnect(qApp, nullptr, this, nullptr);
}

OverlayHost* OverlayHost::of(const QWidget* w) { return w ? qobject_cast<OverlayHost*>(Navigator::rootOf(w)) : nullptr; }

QWidget* OverlayHost::topGate() const {
    // Update lies above Lock, so it wins when both are set.
    if (gates_[int(Gate::Update)]) return gates_[int(Gate::Update)];
    return gates_[int(Gate::Lock)];
}

void OverlayHost::setGate(Gate gate, QWidget* widget) {
    QPointer<QWidget>& slot = gates_[int(gate)];
    if (widget == slot) return;
    const bool hadGate = topGate() != nullptr;
    // The focus is remembered only on the step from no gate to a gate; swapping a gate or adding
    // the second keeps the spot saved first.
    if (!hadGate) {
        QWidget* focused = QApplication::focusWidget();
        focusBeforeGate_ = focused && isAncestorOf(focused) ? focused : nullptr;
    }
    // The old widget is hidden at once but deleted later through the event loop, so a call from
    // inside one of its own handlers does not delete it under itself.
    if (QWidget* old = slot) {
        slot = nullptr;
        old->hide();
        old->deleteLater();
    }
    if (widget) {
        widget->setParent(this);
        widget->setGeometry(rect());
        slot = widget;
        widget->show();
        raiseOverlays();
    }
    // What a gate covers leaves the accessibility tree with it, and comes back when it goes.
    detail::exposedChildrenChanged(this);
    // The focus enters the top gate unless it is already inside; once no gate is left it returns
    // to the remembered widget if that is still topmost, else focusTop places it.
    if (QWidget* top = topGate()) {
        if (!top->isAncestorOf(QApplication::focusWidget())) top->setFocus(Qt::OtherFocusReason);
    } else if (hadGate) {
        QWidget* back = focusBeforeGate_;
        if (back && Navigator::isTopmost(back)) back->setFocus(Qt::OtherFocusReason);
        else focusTop();
    }
}

bool OverlayHost::admitsInput(const QWidget* child) const {
    if (QWidget* top = topGate()) return child == top;
    return Navigator::admitsInput(child);
}

bool OverlayHost::holdsOpen(const QWidget* child) const {
    return child && (child == gates_[0] || child == gates_[1] || Navigator::holdsOpen(child));
}

void OverlayHost::raiseOverlays() {
    messages_->raise();
    if (gates_[int(Gate::Lock)]) gates_[int(Gate::Lock)]->raise();
    if (gates_[int(Gate::Update)]) gates_[int(Gate::Update)]->raise();
}

void OverlayHost::resizeEvent(QResizeEvent* event) {
    Navigator::resizeEvent(event);
    for (const auto& gate : gates_)
        if (gate) gate->setGeometry(rect());
    messages_->relayout();
}

bool OverlayHost::blocked(const QWidget* w) const {
    return w && (w == this || isAncestorOf(w)) && !Navigator::isTopmost(w);
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
    // Whatever lies under a modal layer or a gate gets no input, not even through a shortcut.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        if (watched->isWidgetType() && blocked(static_cast<QWidget*>(watched))) return true;
        break;
    case QEvent::Shortcut:
        if (auto* shortcut = qobject_cast<QShortcut*>(watched)) {
            if (blocked(qobject_cast<QWidget*>(shortcut->parent()))) return true;
        } else if (auto* action = qobject_cast<QAction*>(watched)) {
            // An action is swallowed only when it has widgets in this host and every one of them
            // is blocked; an action with no widgets here passes.
            bool anyOpen = false;
            bool anyHere = false;
            for (QObject* object : action->associatedObjects()) {
                auto* w = qobject_cast<QWidget*>(object);
                if (!w || !(w == this || isAncestorOf(w))) continue;
                anyHere = true;
                if (!blocked(w)) anyOpen = true;
            }
            if (anyHere && !anyOpen) return true;
        }
        break;
    default:
        break;
    }
    return Navigator::eventFilter(watched, event);
}

void OverlayHost::onFocusChanged(QWidget* old, QWidget* now) {
    // Page code may set the focus under a dialog (a field refocusing itself): take it back.
    if (!blocked(now)) return;
    // The focus goes back to the widget that had it when that one is inside this host, not blocked
    // and visible; otherwise to the top gate or to focusTop.
    if (old && old != now && (old == this || isAncestorOf(old)) && !blocked(old) && old->isVisible()) {
        old->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget* top = topGate()) top->setFocus(Qt::OtherFocusReason);
    else focusTop();
}

bool OverlayHost::focusNextPrevChild(bool next) {
    // With a gate up, Tab cycles inside it and never reaches the pages below.
    if (QWidget* top = topGate()) return detail::cycleFocus(top, next);
    return Navigator::focusNextPrevChild(next);
}

}  // namespace kit
