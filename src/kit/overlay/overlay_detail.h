// Helpers of the overlays: keyboard focus inside one part of the window, fading, accessible roles.
#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace kit::detail {

// The widgets inside container (itself included) that Tab can reach now, in focus-chain order.
QList<QWidget*> tabStops(QWidget* container);
QWidget* firstTabStop(QWidget* container);
// Moves the focus to the next (or previous) tab stop inside container, wrapping around, so that
// Tab never leaves it. Answers true (the key is used up) even when there is nowhere to go.
bool cycleFocus(QWidget* container, bool next);

// Fades a widget through an opacity effect, removed again at full opacity.
void setOpacity(QWidget* widget, double opacity);
double opacityOf(const QWidget* widget);

// The name a question's content gives itself: its accessible name, else its window title.
QString titleOf(const QWidget* content);

// Gives the overlay widgets their accessible roles (dialog, alert). Safe to call often.
void installAccessibleRoles();

}  // namespace kit::detail
