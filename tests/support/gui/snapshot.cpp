/*
 * Saves pictures of widgets as PNG files and reaches widgets by name as a user would. findByName
 * looks through root and its children for a visible widget named by object name, accessible name
 * or accessibility interface name, and prefers one whose centre no other widget covers. press,
 * clickAt and dragBy send mouse events to the top-level window at mapped points, so whatever lies
 * at that point gets them.
 */
#include "snapshot.h"

// test_support is not a widget target; its GUI helpers are used by GUI tests only, which link Qt
// Widgets themselves.
#include <QtGui/QAccessible>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <QDir>
#include <QRegularExpression>

namespace kit_test {
namespace {

bool named(QWidget* w, const QString& name) {
    if (w->objectName() == name || w->accessibleName() == name) return true;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface && iface->text(QAccessible::Name) == name;
}

// A widget counts as reachable when the window's child at its centre is the widget itself or one
// of its descendants; a covering sibling, such as a dialog, makes it unreachable.
bool reachable(QWidget* w) {
    QWidget* window = w->window();
    const QPoint centre = w->mapTo(window, w->rect().center());
    QWidget* hit = window->childAt(centre);
    if (!hit) hit = window;
    return hit == w || w->isAncestorOf(hit);
}

}  // namespace

QString snapshot(QWidget* widget, const QSize& size, const QString& name) {
    widget->resize(size);
    // Posted resize and layout events are handled, and the layout activated, before grabbing, so
    // the picture shows the widget laid out at the new size.
    QCoreApplication::sendPostedEvents();
    if (widget->layout()) widget->layout()->activate();
    const QImage image = widget->grab(QRect(QPoint(0, 0), size)).toImage();
    QString folder = qEnvironmentVariable("MOXA_TEST_OUTPUT");
    // Run by hand without CTest: the pictures go to the temporary folder, not into the checkout.
    if (folder.isEmpty()) folder = QDir::tempPath() + QStringLiteral("/moxalune-test-output");
    if (!QDir().mkpath(folder)) return {};
    QString file = name;
    // Each character other than letters, digits, underscore, dot and hyphen becomes an underscore,
    // so the name 'Sales / cart' is saved as 'Sales___cart.png'.
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    const QString path = QDir(folder).filePath(file + QStringLiteral(".png"));
    return image.save(path, "PNG") ? path : QString();
}

QWidget* findByName(QWidget* root, const QString& name) {
    QList<QWidget*> candidates{root};
    candidates += root->findChildren<QWidget*>();
    QWidget* first = nullptr;
    for (QWidget* w : candidates) {
        if (!w->isVisible() || !named(w, name)) continue;
        if (reachable(w)) return w;
        if (!first) first = w;
    }
    return first;
}

bool press(QWidget* root, const QString& name) {
    QWidget* w = findByName(root, name);
    if (!w) return false;
    clickAt(w, w->rect().center());
    return true;
}

void clickAt(QWidget* widget, QPoint pos) {
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(top, pos));
    QCoreApplication::processEvents();
}

void dragBy(QWidget* widget, QPoint from, QPoint by, int steps) {
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    const QPoint start = widget->mapTo(top, from);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    // Each move covers an equal share of by; with by (80, 0) and 8 steps, the pointer moves 10 px
    // further each time and ends at the release point.
    for (int i = 1; i <= steps; ++i) QTest::mouseMove(window, start + by * i / steps);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + by);
    QCoreApplication::processEvents();
}

}  // namespace kit_test
