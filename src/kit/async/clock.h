// The one clock of the application: every timer, delay and clock read in app code goes through it,
// so tests can swap in a fake clock and let a 15 s reconnect or a 2-minute lock pass in no time.
#pragma once

#include <QDateTime>
#include <coroutine>
#include <functional>
#include <memory>

namespace kit {

// A running timer owned by a kit::Timer; stopping is idempotent.
class TimerImpl {
public:
    virtual ~TimerImpl() = default;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Move-only handle; destroying it stops the timer, so a timer never outlives its owner.
class Timer {
public:
    Timer() = default;
    explicit Timer(std::unique_ptr<TimerImpl> impl) : impl_(std::move(impl)) {}
    Timer(Timer&&) noexcept = default;
    Timer& operator=(Timer&& other) noexcept {
        if (this != &other) {
            stop();
            impl_ = std::move(other.impl_);
        }
        return *this;
    }
    ~Timer() { stop(); }

    void stop() {
        if (impl_) impl_->stop();
        impl_.reset();
    }
    bool isActive() const { return impl_ && impl_->isActive(); }
    explicit operator bool() const { return isActive(); }

private:
    std::unique_ptr<TimerImpl> impl_;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Calls fn once after ms (repeat false) or every ms (repeat true), on the UI thread.
    virtual std::unique_ptr<TimerImpl> start(int ms, bool repeat, std::function<void()> fn) = 0;
};

// The installed clock (the system clock unless a test installed another).
Clock& clock();
// Installs a clock; nullptr restores the system clock. The caller keeps ownership.
void setClock(Clock* clock);

inline QDateTime now() { return clock().now(); }
inline Timer singleShot(int ms, std::function<void()> fn) { return Timer(clock().start(ms, false, std::move(fn))); }
inline Timer repeating(int ms, std::function<void()> fn) { return Timer(clock().start(ms, true, std::move(fn))); }

// co_await kit::sleep(200): resumes after the delay; destroying the awaiting coroutine cancels it.
class SleepAwaiter {
public:
    explicit SleepAwaiter(int ms) : ms_(ms) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        timer_ = singleShot(ms_, [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}

private:
    int ms_;
    Timer timer_;
};

inline SleepAwaiter sleep(int ms) { return SleepAwaiter(ms); }

}  // namespace kit
