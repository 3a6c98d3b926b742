// A form by keyboard alone: Tab from its first field runs forward on screen (down the form, and
// left to right within a row) until it reaches the form's button.
//
//   QWidget* name = kit_test::tabStopNamed(window, u"Name"_qs);
//   const QString wrong = kit_test::tabToAction(name, u"Add customer"_qs);
//   QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
#pragma once

#include <QString>

class QWidget;

namespace kit_test {

// What a person reading the form calls a stop: its accessible name (as assistive technology reads
// it), else its text, else its object name.
QString stopName(QWidget* stop);

// The shown and enabled stop under root, not covered by a page or a question, whose name is name
// (or whose object name is), or null.
QWidget* tabStopNamed(QWidget* root, const QString& name);

// Focuses first and presses Tab until the focus is on the button whose visible text is action.
// Empty when it got there with every step forward and passed over no stop that shows between the
// two; else the first step that went back (or came round, or left the window), or the stops
// passed over, with the stops passed on the way.
QString tabToAction(QWidget* first, const QString& action, int mostSteps = 200);

}  // namespace kit_test
