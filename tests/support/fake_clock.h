// A clock that only moves when the test says so. Installing it replaces kit::clock() for its lifetime.
#pragma once

#include "kit/async/clock.h"

#include <QDateTime>
#include <cstdint>
#include <map>
#include <memory>

namespace kit_test {

class FakeClock final : public kit::Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(9, 30), Qt::LocalTime));
    ~FakeClock() override;

    QDateTime now() const override { return now_; }
    std::unique_ptr<kit::TimerImpl> start(int ms, bool repeat, std::function<void()> fn) override;

    // Moves time forward, firing every timer that falls due, in order, and letting the event loop
    // run between them (so coroutine continuations and queued calls take place).
    void advance(qint64 ms);
    void advanceSeconds(double seconds) { advance(qint64(seconds * 1000)); }
    // Sets the wall time without firing anything (a change of the system clock).
    void setNow(const QDateTime& now) { now_ = now; }
    // Timers waiting to fire.
    int pendingTimers() const;
    // Timers waiting to fire exactly `ms` from now, counting only those started since timersStarted()
    // read `startedBefore`: lets a test see that a timer it is about to run out has been armed (one
    // armed from another thread's signal may still be on its way).
    int timersDueIn(qint64 ms, std::uint64_t startedBefore = 0) const;
    // Timers started so far, to see that one was (re)armed.
    std::uint64_t timersStarted() const { return started_; }
    qint64 elapsedMs() const { return elapsed_; }

private:
    struct Entry {
        qint64 due;
        qint64 interval;  // 0: single shot
        std::function<void()> fn;
        std::uint64_t number = 0;  // its place among the timers started
        bool active = true;
    };
    class FakeTimer;
    QDateTime now_;
    qint64 elapsed_ = 0;
    std::uint64_t nextSeq_ = 0;
    std::uint64_t started_ = 0;
    std::multimap<std::pair<qint64, std::uint64_t>, std::shared_ptr<Entry>> queue_;
};

// Runs the event loop until nothing is left to do right now (posted events, zero timers).
void settle(int rounds = 5);

}  // namespace kit_test
