#include "kit/async/turns.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

namespace kit {

Turns::Turns() : state_(std::make_shared<State>()) {}

Turns::~Turns() {
    state_->closed = true;
    // Those in line learn it on a later turn: resuming them here would run their code inside the
    // owner's destructor.
    std::deque<Awaiter*> line;
    line.swap(state_->line);
    for (Awaiter* waiter : line) {
        waiter->queued_ = false;
        const std::coroutine_handle<> handle = waiter->handle_;
        if (auto* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }
}

bool Turns::busy() const { return state_->held; }

std::size_t Turns::waiting() const { return state_->line.size(); }

void Turns::handOn(const std::shared_ptr<State>& state) {
    if (state->line.empty() || state->closed) {
        state->held = false;
        return;
    }
    Awaiter* next = state->line.front();
    state->line.pop_front();
    next->queued_ = false;
    next->granted_ = true;  // the turn stays held: it passes straight to the next in line
    next->handle_.resume();
}

Turns::Turn& Turns::Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

void Turns::Turn::release() {
    if (!state_) return;
    std::shared_ptr<State> state = std::move(state_);
    handOn(state);
}

Turns::Awaiter::~Awaiter() {
    // A coroutine destroyed while it waited leaves the line.
    if (queued_) {
        auto& line = state_->line;
        line.erase(std::remove(line.begin(), line.end(), this), line.end());
    }
}

bool Turns::Awaiter::await_ready() noexcept {
    if (state_->closed) return true;
    if (state_->held) return false;
    state_->held = true;
    granted_ = true;
    return true;
}

void Turns::Awaiter::await_suspend(std::coroutine_handle<> handle) {
    handle_ = handle;
    queued_ = true;
    state_->line.push_back(this);
}

Turns::Turn Turns::Awaiter::await_resume() noexcept {
    if (!granted_) return Turn();
    return Turn(state_);
}

}  // namespace kit
