// Waiting for coroutines in tests: runs the event loop until the task ends or the time-out passes,
// then gives its value or rethrows its failure. Test code only: app code never blocks.
#pragma once

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QCoreApplication>
#include <QTest>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kit_test {

class AwaitTimeout : public std::runtime_error {
public:
    AwaitTimeout() : std::runtime_error("task did not finish in time") {}
};

// How long a test waits for a condition before it fails: generous, so that a loaded machine never
// reaches it; a test that passes never waits that long.
inline constexpr int kWaitLimitMs = 30000;

// Pumps the event loop until done() or the time-out; answers done().
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = kWaitLimitMs);

template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = kWaitLimitMs) {
    // On the heap: a task that outlives the time-out must not write into a dead stack frame.
    struct State {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr error;
        bool finished = false;
    };
    auto state = std::make_shared<State>();
    auto runner = [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                s->value.emplace(true);
            } else {
                s->value.emplace(co_await std::move(t));
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        s->finished = true;
    };
    auto wrapper = runner(std::move(task), state);
    if (!pumpUntil([&] { return state->finished; }, timeoutMs)) throw AwaitTimeout();
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

// Starts the task without waiting for it; the flag turns true once it has ended (a failure is
// printed and ends it too). For checking what holds while the task is still under way.
std::shared_ptr<bool> whenDone(QCoro::Task<> task);

// The failure a task ends with, or null when it succeeded.
template <typename T>
std::exception_ptr awaitError(QCoro::Task<T> task, int timeoutMs = kWaitLimitMs) {
    try {
        await(std::move(task), timeoutMs);
    } catch (const AwaitTimeout&) {
        throw;
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace kit_test
