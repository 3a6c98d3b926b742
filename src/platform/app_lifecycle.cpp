/*
 * Turns the visibility changes of one watched window into lifecycle events, comparing each new
 * visibility with the last one seen.
 */
#include "platform/app_lifecycle.h"

namespace platform {

namespace {

bool inBackground(QWindow::Visibility visibility) {
    return visibility == QWindow::Minimized || visibility == QWindow::Hidden;
}

}  // namespace

std::optional<LifecycleEvent> lifecycleEventFor(QWindow::Visibility before, QWindow::Visibility after) {
    if (before == after) return std::nullopt;
    if (after == QWindow::Minimized) return LifecycleEvent::Paused;
    if (after == QWindow::Hidden) return LifecycleEvent::Hidden;
    // Any other change counts only when leaving the background: Hidden to Maximized resumes, while
    // Windowed to Maximized gives nothing.
    if (inBackground(before)) return LifecycleEvent::Resumed;
    return std::nullopt;  // normal, maximised and full screen are all in front
}

void WindowLifecycle::watch(QWindow* window) {
    QObject::disconnect(connection_);
    if (!window) return;
    // Seeded from the window, so its first change is compared with its real state rather than the
    // default Hidden.
    last_ = window->visibility();
    connection_ = connect(window, &QWindow::visibilityChanged, this, &WindowLifecycle::onVisibility);
}

void WindowLifecycle::onVisibility(QWindow::Visibility visibility) {
    const auto before = last_;
    last_ = visibility;
    if (auto event = lifecycleEventFor(before, visibility)) fire(*event);
}

}  // namespace platform
