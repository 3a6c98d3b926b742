#include "program_end.h"

#include "host_window.h"

#include <QSocketNotifier>
#include <QString>

#if !defined(_WIN32)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#if !defined(_WIN32)
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The two ends of the socket: the handler writes, the event loop reads.
int signalWriteEnd = -1;
int signalReadEnd = -1;

// Only what is safe in a handler: one byte written, errno kept. A full socket drops the byte; an
// end is asked already then.
extern "C" void onEndingSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1);
    errno = saved;
}

QString signalName(int number) {
    switch (number) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGHUP: return QStringLiteral("SIGHUP");
    case SIGINT: return QStringLiteral("SIGINT");
    default: return QStringLiteral("signal %1").arg(number);
    }
}
#endif

}  // namespace

ProgramEnd::ProgramEnd() {
#if !defined(_WIN32)
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        std::perror("moxalune: signals end the program at once");
        return;
    }
    signalWriteEnd = ends[0];
    signalReadEnd = ends[1];
    ::fcntl(signalWriteEnd, F_SETFL, ::fcntl(signalWriteEnd, F_GETFL) | O_NONBLOCK);
    ::fcntl(signalReadEnd, F_SETFL, ::fcntl(signalReadEnd, F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(signalReadEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ProgramEnd::readSignals);
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kEndingSignals) ::sigaction(number, &action, nullptr);
#endif
}

ProgramEnd::~ProgramEnd() {
#if !defined(_WIN32)
    if (signalWriteEnd < 0) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : kEndingSignals) ::sigaction(number, &action, nullptr);
    delete notifier_;
    ::close(signalReadEnd);
    ::close(signalWriteEnd);
    signalReadEnd = signalWriteEnd = -1;
#endif
}

void ProgramEnd::attach(HostWindow* window, MoxaSessionEndingFn sessionEnding) {
    window_ = window;
    sessionEnding_ = sessionEnding;
}

void ProgramEnd::readSignals() {
#if !defined(_WIN32)
    unsigned char bytes[16];
    for (;;) {
        const ssize_t got = ::read(signalReadEnd, bytes, sizeof bytes);
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) signalArrived(bytes[i]);
    }
#endif
}

void ProgramEnd::signalArrived(int number) {
    if (!window_) return;
    // As the session's end: what waits is on disk before anything is sent (a logout may kill the
    // program moments later), then the closing runs as for a close.
    endNow();
#if !defined(_WIN32)
    emit endAsked(signalName(number));
#else
    emit endAsked(QStringLiteral("signal %1").arg(number));
#endif
}

void ProgramEnd::sessionEnding() {
    if (!window_) return;
    endNow();
    emit endAsked(QStringLiteral("session"));
}

void ProgramEnd::endNow() {
    // What waits is on disk before this returns; the closing then runs as for a close.
    if (!sessionEnding_ || sessionEnding_(window_) == MOXA_CLOSE_NOW) window_->close();
}
