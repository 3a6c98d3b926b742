/*
 * Keeps one process-wide hold flag and a queue of deferred callbacks: while held, afterward() and
 * done() queue their work, and release() clears the flag and runs the queue once, in arrival
 * order.
 */
#include "kit/async/start_up.h"

#include <QPointer>
#include <coroutine>
#include <vector>

namespace kit::startUp {

namespace {

struct Waiting {
    QPointer<const QObject> context;
    // Tells a caller that gave no context from one whose context has since gone, so only the
    // latter is skipped.
    bool hasContext = false;
    std::function<void()> fn;
};

struct State {
    bool held = false;
    std::vector<Waiting> waiting;
};

State& state() {
    static State s;
    return s;
}

struct Released {
    bool await_ready() const noexcept { return !state().held; }
    void await_suspend(std::coroutine_handle<> handle) const {
        state().waiting.push_back({nullptr, false, [handle] { handle.resume(); }});
    }
    void await_resume() const noexcept {}
};

}  // namespace

void hold() { state().held = true; }

void release() {
    State& s = state();
    if (!s.held) return;
    s.held = false;
    // The queue is swapped out first, so work that queues more as it runs finds the hold lifted
    // and runs at once.
    for (Waiting& each : std::exchange(s.waiting, {}))
        if (!each.hasContext || each.context) each.fn();
}

bool held() { return state().held; }

void afterward(const QObject* context, std::function<void()> fn) {
    if (!state().held) {
        fn();
        return;
    }
    state().waiting.push_back({context, context != nullptr, std::move(fn)});
}

QCoro::Task<> done() { co_await Released{}; }

}  // namespace kit::startUp
