// Widgets in tests: pictures of screens for a person to look at, and pressing things the way a
// user does (through the window, so whatever lies on top at that point gets the click).
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

class QWidget;

namespace kit_test {

// Renders widget at size into "<name>.png" in the folder named by MOXA_TEST_OUTPUT (the current
// folder when unset). Answers the file's path, or an empty text when it could not be written.
QString snapshot(QWidget* widget, const QSize& size, const QString& name);

// The visible widget inside root (root included) whose accessible name or object name is name;
// of several, the one that a click on its middle would reach. Null when there is none.
QWidget* findByName(QWidget* root, const QString& name);

// Clicks the middle of the widget named name through its window. False when none is visible.
bool press(QWidget* root, const QString& name);

// Clicks, or drags with the left button, at points of widget, delivered through its window.
void clickAt(QWidget* widget, QPoint pos);
void dragBy(QWidget* widget, QPoint from, QPoint by, int steps = 8);

}  // namespace kit_test
