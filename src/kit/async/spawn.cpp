#include "kit/async/spawn.h"

#include <QCoreApplication>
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
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

}  // namespace kit
