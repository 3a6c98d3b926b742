#include "kit/ui/action.h"

#include "kit/async/spawn.h"

#include <QEvent>

#include <utility>

// How a running group keeps its controls disabled while remembering what the page asks of them:
// a control the page wants enabled is disabled with Qt::WA_ForceDisabled cleared again, so the
// attribute keeps telling what the page last asked. A setEnabled(false) meanwhile sets it (Qt sends
// no event for it, the control being disabled already); a setEnabled(true), or a parent enabled
// again, enables the control, and the event filter disables it at once. At the end each control
// gets what the attribute says.

namespace kit::ui {

Actions::Actions(QObject* parent) : QObject(parent) {}

Actions::~Actions() {
    // Controls that outlive a group that is still running get what the page asked back; the control
    // that owns the group (onPress) is being destroyed and is left alone.
    applying_ = true;
    for (Bound& b : bound_) {
        if (!b.control || b.key == parent()) continue;
        b.control->removeEventFilter(this);
        if (running_) b.control->setEnabled(!b.control->testAttribute(Qt::WA_ForceDisabled));
    }
}

Actions::Bound* Actions::find(const QObject* control) {
    for (Bound& b : bound_)
        if (b.key == control) return &b;
    return nullptr;
}

void Actions::bind(QAbstractButton* control, Work work) {
    if (!control) return;
    if (Bound* known = find(control)) {
        known->work = std::move(work);
        return;
    }
    Bound b;
    b.key = control;
    b.control = control;
    b.work = std::move(work);
    bound_.push_back(std::move(b));
    control->installEventFilter(this);
    connect(control, &QAbstractButton::clicked, this, [this, control] { trigger(control); });
    connect(control, &QObject::destroyed, this, [this](QObject* gone) {
        std::erase_if(bound_, [gone](const Bound& b) { return b.key == gone; });
    });
    if (running_) hold(control);
}

void Actions::trigger(QAbstractButton* control) {
    Bound* b = find(control);
    if (!b || running_ || !control->isEnabled()) return;
    run(b->work);
}

bool Actions::run(Work work) {
    if (running_ || !work) return false;
    setRunning(true);
    kit::spawn(runWork(std::move(work)));
    return true;
}

QCoro::Task<> Actions::runWork(Work work) {
    QPointer<Actions> self(this);
    try {
        co_await work();
    } catch (...) {
        kit::reportUnhandled(std::current_exception(), "action");
    }
    if (self) self->setRunning(false);
}

void Actions::hold(QAbstractButton* control) {
    const bool wanted = !control->testAttribute(Qt::WA_ForceDisabled);
    applying_ = true;
    control->setEnabled(false);
    applying_ = false;
    if (wanted) control->setAttribute(Qt::WA_ForceDisabled, false);
}

void Actions::setRunning(bool running) {
    if (running_ == running) return;
    running_ = running;
    if (running) parkFocus();
    for (Bound& b : bound_) {
        if (!b.control) continue;
        if (running) {
            hold(b.control);
        } else {
            applying_ = true;
            b.control->setEnabled(!b.control->testAttribute(Qt::WA_ForceDisabled));
            applying_ = false;
        }
    }
    if (!running) returnFocus();
    emit runningChanged(running);
}

void Actions::parkFocus() {
    focusOwner_ = nullptr;
    focusParking_ = nullptr;
    for (const Bound& b : bound_) {
        // The window's own focus widget: the window may not be the active one.
        if (!b.control || b.control->window()->focusWidget() != b.control) continue;
        QWidget* parking = b.control->parentWidget();
        if (!parking) break;
        focusOwner_ = b.control;
        focusParking_ = parking;
        parking->setFocus(Qt::OtherFocusReason);
        break;
    }
}

void Actions::returnFocus() {
    QPointer<QAbstractButton> owner = std::exchange(focusOwner_, nullptr);
    QPointer<QWidget> parking = std::exchange(focusParking_, nullptr);
    if (!owner || !parking || parking->window()->focusWidget() != parking) return;
    if (owner->isEnabled() && owner->isVisible()) owner->setFocus(Qt::OtherFocusReason);
}

bool Actions::eventFilter(QObject* watched, QEvent* event) {
    if (running_ && !applying_ && event->type() == QEvent::EnabledChange) {
        Bound* b = find(watched);
        if (b && b->control && b->control->isEnabled()) hold(b->control);
    }
    return QObject::eventFilter(watched, event);
}

Actions* onPress(QAbstractButton* control, Actions::Work work) {
    auto* actions = new Actions(control);
    actions->bind(control, std::move(work));
    return actions;
}

}  // namespace kit::ui
