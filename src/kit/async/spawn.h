// Starting coroutines from plain slots, and guarding them.
#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QPointer>
#include <QtConcurrent>
#include <QCoroFuture>
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>

namespace kit {

// Reports an exception that escaped a spawned coroutine (on stderr). Never throws.
void reportUnhandled(std::exception_ptr error, const char* where) noexcept;

namespace detail {
template <typename T>
QCoro::Task<> runDetached(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportUnhandled(std::current_exception(), "spawned task");
    }
}
}  // namespace detail

// Runs a task to its end without awaiting it. Whatever it throws is reported and goes no further:
// an exception must never reach Qt's event loop. User-facing errors are handled inside the task.
template <typename T>
void spawn(QCoro::Task<T> task) {
    detail::runDetached(std::move(task));
}

// Guard for a QObject's coroutine: take it before the first co_await, test it after every one.
//   auto alive = kit::aliveGuard(this); co_await ...; if (!alive) co_return;
template <typename T>
class AliveGuard {
public:
    explicit AliveGuard(T* object) : object_(object) {}
    explicit operator bool() const { return !object_.isNull(); }
    T* get() const { return object_.data(); }

private:
    QPointer<T> object_;
};

template <typename T>
AliveGuard<T> aliveGuard(T* object) {
    return AliveGuard<T>(object);
}

// Runs fn on the thread pool and awaits its result on the UI thread. Give fn a copy of its input.
// Whatever fn throws is rethrown, unchanged, from the co_await.
template <typename Fn>
auto runInWorker(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>> {
    using R = std::invoke_result_t<Fn>;
    using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;
    struct Outcome {
        std::optional<Stored> value;
        std::exception_ptr error;
    };
    QFuture<Outcome> future = QtConcurrent::run([fn = std::move(fn)]() mutable {
        Outcome outcome;
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                outcome.value = true;
            } else {
                outcome.value.emplace(fn());
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await future;
    if (outcome.error) std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*outcome.value);
}

// Lets `thing` go on the thread pool: freeing a large tree or catalogue there keeps the UI thread
// free. Once the application is closing down it goes here, at once.
template <typename T>
void freeInWorker(T thing) {
    if (!QCoreApplication::instance() || QCoreApplication::closingDown()) return;
    auto drop = [gone = std::move(thing)]() mutable { T last = std::move(gone); };
    QtConcurrent::run(std::move(drop));
}

// `co_await kit::nextTurn();` lets the event loop run (input, timers, painting) before the
// coroutine goes on: long GUI-thread work such as building many widgets is done in slices. No clock
// is involved, so it needs no fake time in tests. Check your guard after it, as after any await.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}
};
inline NextTurn nextTurn() { return {}; }

}  // namespace kit
