// Helpers of the kit/ui widget tests: the icon font from the build tree, the accessibility tree,
// synthetic mouse drags and snapshots for a person to look at.
#pragma once

#include "kit/ui/icons.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace widget_support {

inline bool loadIconFont() {
    return kit::ui::loadIconFont(QStringLiteral(MOXA_ASSETS_DIR "/fonts/") + QLatin1StringView(kit::ui::iconFontFileName));
}

// The first interface under root (depth first) with this role and name.
inline QAccessibleInterface* findAccessible(QAccessibleInterface* root, QAccessible::Role role, const QString& name) {
    if (!root) return nullptr;
    if (root->role() == role && root->text(QAccessible::Name) == name) return root;
    for (int i = 0; i < root->childCount(); ++i) {
        if (auto* found = findAccessible(root->child(i), role, name)) return found;
    }
    return nullptr;
}

inline QAccessibleInterface* findAccessible(QWidget* window, QAccessible::Role role, const QString& name) {
    return findAccessible(QAccessible::queryAccessibleInterface(window), role, name);
}

inline void sendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A left-button drag in steps, as a person would move the mouse.
inline void drag(QWidget* target, QPoint from, QPoint to, int steps = 8) {
    sendMouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + (to - from) * i / steps;
        sendMouse(target, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    sendMouse(target, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Writes a picture of the widget into $MOXA_TEST_OUTPUT (set by CTest) for a person to look at.
inline void snapshot(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("MOXA_TEST_OUTPUT");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Shows a top-level window and waits until it is exposed and active (keyboard shortcuts need it).
inline bool showActive(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowExposed(window) && QTest::qWaitForWindowActive(window);
}

}  // namespace widget_support
