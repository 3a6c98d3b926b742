// The program's end. Every way it ends comes here: the main window's close, a signal of the system
// (SIGTERM, SIGHUP, SIGINT: the window program closes its window for them), the desktop session's
// end and the update's hand-over to the setup program. What pages still hold unsaved (the saves
// registered with kit::pendingSaves) is sent first, under a "Saving…" cover that takes no input,
// for a few seconds at most; what could not be sent by then is kept on this computer, and the
// window closes, which ends the program normally (exit code 0).
#pragma once

#include <QCoroTask>
#include <functional>

class QWidget;

namespace app_closing {

// How long the saves may take before what is left is kept, and how long the keeping may take.
inline constexpr int kSendWithinMs = 5000;
inline constexpr int kKeepWithinMs = 3000;

// The user (or the system, for a signal) asked to close window. True: it may close now. False:
// saves are under way first; the window is closed again once they have ended (a close asked
// meanwhile is false too).
bool requestClose(QWidget* window);

// The desktop session is ending: what waits is kept on this computer at once, on this thread
// (the session may end the process as soon as this returns), then it closes as requestClose does.
bool sessionEnding(QWidget* window);

// The update hands over to the program it downloaded: the closing's saves run under the cover as
// for a close, then handOver() starts that program. True: it started, and the window closes (the
// program ends). False: it did not start; the cover goes and the program goes on, unless a close
// was asked meanwhile, which then closes the window as asked.
QCoro::Task<bool> endForUpdate(QWidget* window, std::function<bool()> handOver);

// The cover that says the saves are under way, while it shows (tests).
QWidget* cover();

// Forgets a finished close (tests close more than one window in a run).
void reset();

}  // namespace app_closing
