/*
 * Sets a page's answer once and, if a coroutine waits, resumes it from a queued call on the
 * application object, not inside complete; noAnswer gives an answer already closed with none.
 */
#include "kit/nav/answer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <string>

namespace kit::detail {

void AnswerState::complete(std::optional<std::any> value) {
    if (done_) return;
    done_ = true;
    value_ = std::move(value);
    if (!waiter_) return;
    // Weak: a state nobody waits for any more must not be kept alive by the queue.
    std::weak_ptr<AnswerState> weak = weak_from_this();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
            if (auto state = weak.lock()) state->resumeWaiter();
        },
        Qt::QueuedConnection);
}

void AnswerState::resumeWaiter() {
    // The handle is cleared before it resumes, so a later queued call finds nothing to resume.
    auto handle = waiter_;
    waiter_ = {};
    if (handle) handle.resume();
}

std::shared_ptr<AnswerState> noAnswer() {
    auto state = std::make_shared<AnswerState>();
    // No waiter exists yet, so nothing is queued and awaiting finishes at once.
    state->complete(std::nullopt);
    return state;
}

void throwWrongAnswerType(const std::type_info& got, const std::type_info& wanted) {
    throw std::logic_error(std::string("a page answered a ") + got.name() + " where a " + wanted.name() +
                           " was awaited");
}

QCoro::Task<> awaitClosed(std::shared_ptr<AnswerState> state) {
    AnswerAwaiter awaiter(std::move(state));
    co_await awaiter;
}

}  // namespace kit::detail
