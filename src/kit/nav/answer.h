// The answer of a page or a modal layer: set once when it closes, awaited by whoever opened it.
// A page that closes without a value answers none; a value of another type than the one awaited
// is a programming error and fails the await with std::logic_error.
#pragma once

#include <QCoroTask>
#include <any>
#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kit::detail {

class AnswerState : public std::enable_shared_from_this<AnswerState> {
public:
    bool done() const { return done_; }

    // Sets the answer (the first call wins). The waiting coroutine resumes on the next turn of the
    // event loop, never inside the call that closed the page.
    void complete(std::optional<std::any> value);

    std::optional<std::any> take() { return std::move(value_); }

    void setWaiter(std::coroutine_handle<> handle) { waiter_ = handle; }
    void clearWaiter() { waiter_ = {}; }

private:
    void resumeWaiter();

    bool done_ = false;
    std::optional<std::any> value_;
    std::coroutine_handle<> waiter_;
};

// Awaits an AnswerState. Destroying the awaiting coroutine while it waits unregisters it. QCoro may
// copy the awaiter before suspending; only the copy that suspended unregisters.
class AnswerAwaiter {
public:
    explicit AnswerAwaiter(std::shared_ptr<AnswerState> state) : state_(std::move(state)) {}
    AnswerAwaiter(const AnswerAwaiter& other) : state_(other.state_) {}
    AnswerAwaiter& operator=(const AnswerAwaiter&) = delete;
    ~AnswerAwaiter() {
        if (suspended_) state_->clearWaiter();
    }

    bool await_ready() const noexcept { return state_->done(); }
    void await_suspend(std::coroutine_handle<> handle) {
        suspended_ = true;
        state_->setWaiter(handle);
    }
    std::optional<std::any> await_resume() {
        if (std::exchange(suspended_, false)) state_->clearWaiter();
        return state_->take();
    }

private:
    std::shared_ptr<AnswerState> state_;
    bool suspended_ = false;
};

// An answer that is already none (nothing could be shown).
std::shared_ptr<AnswerState> noAnswer();

[[noreturn]] void throwWrongAnswerType(const std::type_info& got, const std::type_info& wanted);

template <typename R>
QCoro::Task<std::optional<R>> awaitAnswer(std::shared_ptr<AnswerState> state) {
    AnswerAwaiter awaiter(std::move(state));
    std::optional<std::any> answer = co_await awaiter;
    if (!answer || !answer->has_value()) co_return std::nullopt;
    if (R* value = std::any_cast<R>(&*answer)) co_return std::move(*value);
    throwWrongAnswerType(answer->type(), typeid(R));
}

QCoro::Task<> awaitClosed(std::shared_ptr<AnswerState> state);

}  // namespace kit::detail
