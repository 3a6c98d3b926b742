// The ways the system ends the program, brought to the one closing of the main window, which the
// application runs (it keeps what waits at once, sends it under "Saving…", keeps what it cannot
// send, and then lets the window close, which ends the program with the application's exit code):
//   - SIGTERM, SIGHUP and SIGINT (a logout or a shutdown, a closed terminal, Ctrl+C) and the
//     desktop session's end (the session manager's commitDataRequest; on Windows Qt brings
//     WM_QUERYENDSESSION to the same request) ask the application to keep what waits at once,
//     since the system may end the process soon after, and then to close. A signal's handler does
//     no work: it writes the signal's number to a socket, which the event loop reads on its next
//     turn.
// On Windows a GUI program gets no such signals: an ordinary kill sends WM_CLOSE, which is the
// window's close.
#pragma once

#include "app/app_entry.h"

#include <QObject>
#include <QPointer>

class HostWindow;
class QSocketNotifier;

class ProgramEnd : public QObject {
    Q_OBJECT
public:
    // Takes the signals from now on; until attach() they wait in the socket.
    ProgramEnd();
    // Gives the signals back their default handling.
    ~ProgramEnd() override;

    void attach(HostWindow* window, MoxaSessionEndingFn sessionEnding);

    // The desktop session ends.
    void sessionEnding();
    // A signal of the system arrived (read from the socket, on the event loop).
    void signalArrived(int number);

signals:
    // The end was asked for and handed to the window's closing (a signal's name, or "session").
    void endAsked(const QString& what);

private:
    void readSignals();
    void endNow();

    QPointer<HostWindow> window_;
    MoxaSessionEndingFn sessionEnding_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
};
