// The program's end: closing the main window first sends what pages still hold unsaved (the saves
// registered with kit::pendingSaves), under a "Saving…" cover that takes no input, for a few
// seconds at most; what could not be sent by then is kept on this computer, and the window closes.
#pragma once

class QWidget;

namespace app_closing {

// How long the saves may take before what is left is kept, and how long the keeping may take.
inline constexpr int kSendWithinMs = 5000;
inline constexpr int kKeepWithinMs = 3000;

// The user asked to close window. True: it may close now. False: saves are under way first; the
// window is closed again once they have ended (a close asked meanwhile is false too).
bool requestClose(QWidget* window);

// The cover that says the saves are under way, while it shows (tests).
QWidget* cover();

// Forgets a finished close (tests close more than one window in a run).
void reset();

}  // namespace app_closing
