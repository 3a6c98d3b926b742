// Keyboard focus inside one part of the window: what Tab may reach there, and where it goes next.
#pragma once

#include <QList>

class QWidget;

namespace kit::detail {

// The widgets inside container (itself included) that Tab can reach now, in focus-chain order.
QList<QWidget*> tabStops(QWidget* container);
QWidget* firstTabStop(QWidget* container);
// Moves the focus to the next (or previous) tab stop inside container, wrapping around, so that
// Tab never leaves it. Answers true (the key is used up) even when there is nowhere to go.
bool cycleFocus(QWidget* container, bool next);

// Gives the overlay widgets their accessible roles (dialog, alert). Safe to call often.
void installAccessibleRoles();

}  // namespace kit::detail
