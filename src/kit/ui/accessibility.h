// Accessibility interfaces of the kit's painted widgets, so a screen reader (and a test driving the
// accessibility tree) can find them by role and name and press them.
//
// Every button the kit answers for reacts to its accessible actions ("Press", "Toggle") exactly as
// to a click: it emits clicked(), which is what pages listen to. A covered button (under a page,
// a dialog, a sheet or a gate) ignores them.
#pragma once

#include <QAccessible>

class QWidget;

namespace kit::ui {

// Registers the interfaces with Qt once; every painted widget and the overlay host call it.
void installAccessibility();

// Gives a Qt widget the kit's interface with this role. For a button (a checkable QPushButton or
// QToolButton used as a choice: tabs with PageTab, segments and pills with RadioButton) the
// accessible actions then click it, as Space or the mouse do, where Qt's own only toggle it. Any
// other widget keeps a plain interface with that role (a row of tabs as PageTabList). Call it when
// the widget is made.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// What an interface of ours tells once its widget has gone or is being deleted (a reader may
// still hold the interface): invalid and invisible, nothing else. Every interface of the kit
// answers for a live widget only (QAccessibleInterface::isValid()).
QAccessible::State goneState();

// Makes Tab run through the controls under root in the order their layouts lay them out: top to
// bottom, and left to right within a row, whatever order they were made or re-parented in. Hidden
// and disabled controls get their places too, so showing, hiding, enabling or disabling one needs
// nothing; call it again when controls are made or re-parented (rows that come, parts built anew).
void orderTabsAsLaidOut(QWidget* root);

}  // namespace kit::ui
