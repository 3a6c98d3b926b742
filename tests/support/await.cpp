#include "await.h"

#include <QEventLoop>
#include <QThread>

namespace kit_test {

namespace {

QCoro::Task<> markWhenDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qWarning("whenDone: the task failed: %s", e.what());
    } catch (...) {
        qWarning("whenDone: the task failed");
    }
    *done = true;
}

}  // namespace

std::shared_ptr<bool> whenDone(QCoro::Task<> task) {
    auto done = std::make_shared<bool>(false);
    markWhenDone(std::move(task), done);
    return done;
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    bool pumped = false;
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        pumped = true;
    }
    // What the last turn posted is delivered too: a widget added to a shown page is shown by a
    // queued call, so a redraw that made the condition true is on screen when the test looks.
    if (pumped) QCoreApplication::sendPostedEvents();
    return true;
}

}  // namespace kit_test
