// What assistive technology sees of a navigator: only what is not covered. A page under another
// page, a dialog, a sheet or a gate is not in the accessibility tree until it is on top again,
// so a screen reader can neither read nor reach it.
#pragma once

class QWidget;

namespace kit::detail {

// Registers the navigators' interface with Qt once; every navigator calls it.
void installNavigatorAccessibility();

// Tells assistive technology that what navigator exposes has changed (a push, a pop, a gate).
void exposedChildrenChanged(QWidget* navigator);

}  // namespace kit::detail
