// Accessibility interfaces of the kit's painted widgets, so a screen reader (and a test driving the
// accessibility tree) can find them by role and name and press them.
#pragma once

namespace kit::ui {

// Registers the interfaces with Qt once; every painted widget calls it from its constructor.
void installAccessibility();

}  // namespace kit::ui
