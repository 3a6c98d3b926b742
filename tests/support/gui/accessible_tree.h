// The accessibility tree as assistive technology walks it (a screen reader, a test robot over
// AT-SPI): from a window's interface down through child(i), reading names, roles, states and
// actions, and pressing through the action interface.
#pragma once

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace kit_test {

// Every interface under the window's (included), depth first.
QList<QAccessibleInterface*> accessibleTree(QWidget* window);

// The first interface under the window with that name (and that role, when given), or null.
QAccessibleInterface* findAccessible(QWidget* window, const QString& name);
QAccessibleInterface* findAccessible(QWidget* window, QAccessible::Role role, const QString& name);

// The names of the interface's actions, the default one first.
QStringList actionsOf(QAccessibleInterface* iface);
// Does the interface's default action (the first it names), as a screen reader's "activate" does.
// False when it offers none.
bool activate(QAccessibleInterface* iface);

// The interface that the window reports as focused (following focusChild() down), or null.
QAccessibleInterface* reportedFocus(QWidget* window);
// Every interface under the window whose state says focused.
QList<QAccessibleInterface*> focusedInTree(QWidget* window);

// What a screen reader could not use: "<role> without a name" for every shown control that
// takes input (buttons, boxes, tabs, fields, combo boxes) and has no accessible name, each with
// the object names on its way from the window.
QStringList unnamedControls(QWidget* window);
// What the tree exposes although something covers it (a page over it, a dialog, a sheet or a gate),
// as "<role> <name>" with its way from the window.
QStringList exposedUnderCover(QWidget* window);

// What reads as a picture although it holds controls (a row of tabs read as an image hides
// them), as "<name> at <way>".
QStringList picturesHoldingControls(QWidget* window);

// The role's name ("PushButton", "PageTab") for messages.
QString roleName(QAccessible::Role role);

}  // namespace kit_test
