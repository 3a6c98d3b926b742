// Whether the application is in front or in the background: "paused" (its window was minimised),
// "hidden" (its window was hidden) and "resumed" (back in front after either).
//
// AppLifecycle itself only carries the event; the window program's backend, WindowLifecycle,
// follows the main window. Tests register one and call fire().
#pragma once

#include <QObject>
#include <QWindow>
#include <optional>

namespace platform {

enum class LifecycleEvent { Paused, Hidden, Resumed };

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void fire(LifecycleEvent event) { emit changed(event); }

signals:
    void changed(platform::LifecycleEvent event);
};

// The event that a change of the main window's visibility means, if any: minimised pauses, hidden
// hides, shown again (normal, maximised or full screen) after either resumes.
std::optional<LifecycleEvent> lifecycleEventFor(QWindow::Visibility before, QWindow::Visibility after);

// Follows one top-level window (the entry calls watch on the main window's handle).
class WindowLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    using AppLifecycle::AppLifecycle;

    // Replaces the window followed before, if any.
    void watch(QWindow* window);

private:
    void onVisibility(QWindow::Visibility visibility);

    QMetaObject::Connection connection_;
    QWindow::Visibility last_ = QWindow::Hidden;
};

}  // namespace platform
