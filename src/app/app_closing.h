// The program's end. Every way it ends comes here: the main window's close, a signal of the system
// (SIGTERM, SIGHUP, SIGINT), the desktop session's end and the update's hand-over to the setup
// program. What pages still hold unsaved (the saves registered with kit::pendingSaves) is kept on
// this computer at once, on this thread, before any request (the system may end the process any
// moment after it asked); then it is sent under a "Saving…" cover that takes no input, for a few
// seconds at most, and what could not be sent by then is kept again. When something could be
// neither sent nor kept, the cover names what is lost for a few seconds before the window closes,
// and the program ends with kLostExitCode; otherwise the window closes and it ends with 0.
#pragma once

#include <QCoroTask>
#include <functional>

class QWidget;

namespace app_closing {

// How long the saves may take before what is left is kept, and how long the keeping may take.
inline constexpr int kSendWithinMs = 5000;
inline constexpr int kKeepWithinMs = 3000;
// How long the cover names what is lost before the window closes (its "Close now" closes at once).
inline constexpr int kLostShownMs = 5000;
// The program's exit code when something unsaved was lost at its end.
inline constexpr int kLostExitCode = 2;

// The user (or the system, for a signal) asked to close window. True: it may close now. False:
// saves are under way first; the window is closed again once they have ended (a close asked
// meanwhile is false too).
bool requestClose(QWidget* window);

// The system ends the program (a signal, the desktop session's end): as requestClose, which keeps
// what waits before it returns.
bool sessionEnding(QWidget* window);

// The update hands over to the program it downloaded: the closing's saves run under the cover as
// for a close, then handOver() starts that program. True: the program ends, the window closes:
// the setup program started, or an end asked meanwhile (a signal, a close) cancelled the update,
// whose setup program then does not start. False: it did not start; the cover goes and the
// program goes on. When something waiting could be neither sent nor kept, the update does not
// start and the program goes on: it throws a kit::UserError that names what waits.
QCoro::Task<bool> endForUpdate(QWidget* window, std::function<bool()> handOver);

// 0, or kLostExitCode once the closing lost something unsaved.
int exitCode();

// The cover that says the saves are under way, while it shows (tests).
QWidget* cover();

// Forgets a finished close (tests close more than one window in a run).
void reset();

}  // namespace app_closing
