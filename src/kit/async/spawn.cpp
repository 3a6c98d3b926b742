#include "kit/async/spawn.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <stdexcept>

namespace kit {

void reportUnhandled(std::exception_ptr error, const char* where) noexcept {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "moxalune: unhandled error in %s: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "moxalune: unhandled error in %s\n", where);
    }
}

void NextTurn::await_suspend(std::coroutine_handle<> handle) const {
    // A timer due at once, not a queued call: the event loop delivers queued calls ahead of the
    // timers that are due, so a chain of slices held timers (animations, delays) back for several
    // slices at a time.
    auto* turn = new QTimer(QCoreApplication::instance());
    turn->setSingleShot(true);
    turn->setTimerType(Qt::PreciseTimer);
    QObject::connect(turn, &QTimer::timeout, turn, [turn, handle] {
        turn->deleteLater();
        handle.resume();
    });
    turn->start(0);
}

}  // namespace kit
