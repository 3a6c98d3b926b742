/*
 * A fake clock that installs itself as kit's clock for its lifetime and runs timers only inside
 * advance. start puts each timer into queue_, keyed by due time and a sequence number, so timers
 * due at the same time fire in start order. A FakeTimer handle shares its entry, and stopping it
 * only marks the entry inactive. advance takes due entries in order, moves now_ and elapsed_ to
 * each due time, re-queues repeating timers, and settles the event loop after each callback.
 */
#include "fake_clock.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace kit_test {

class FakeClock::FakeTimer final : public kit::TimerImpl {
public:
    explicit FakeTimer(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    ~FakeTimer() override { stop(); }
    void stop() override { entry_->active = false; }
    bool isActive() const override { return entry_->active; }

private:
    std::shared_ptr<Entry> entry_;
};

FakeClock::FakeClock(QDateTime start) : now_(std::move(start)) { kit::setClock(this); }

FakeClock::~FakeClock() { kit::setClock(nullptr); }

std::unique_ptr<kit::TimerImpl> FakeClock::start(int ms, bool repeat, std::function<void()> fn) {
    auto entry = std::make_shared<Entry>();
    entry->number = ++started_;
    // Negative delays count as 0. A repeating timer gets an interval of at least 1 ms, so it
    // cannot be re-queued at the same time forever: start(0, true) fires at the current time, then
    // every 1 ms.
    const qint64 delay = std::max(0, ms);
    entry->due = elapsed_ + delay;
    entry->interval = repeat ? std::max<qint64>(1, delay) : 0;
    entry->fn = std::move(fn);
    queue_.emplace(std::make_pair(entry->due, nextSeq_++), entry);
    return std::make_unique<FakeTimer>(entry);
}

int FakeClock::pendingTimers() const {
    int n = 0;
    for (const auto& [key, entry] : queue_)
        if (entry->active) ++n;
    return n;
}

int FakeClock::timersDueIn(qint64 ms, std::uint64_t startedBefore) const {
    int n = 0;
    for (const auto& [key, entry] : queue_)
        if (entry->active && key.first == elapsed_ + ms && entry->number > startedBefore) ++n;
    return n;
}

void FakeClock::advance(qint64 ms) {
    const qint64 target = elapsed_ + std::max<qint64>(0, ms);
    // Settling first lets pending continuations arm their timers before the queue is read.
    settle();
    for (;;) {
        // Drop cancelled timers, then take the earliest one due by the target.
        while (!queue_.empty() && !queue_.begin()->second->active) queue_.erase(queue_.begin());
        if (queue_.empty() || queue_.begin()->first.first > target) break;
        auto node = queue_.extract(queue_.begin());
        auto entry = node.mapped();
        // Wall time moves by the same step as elapsed time, so an offset made by setNow persists.
        now_ = now_.addMSecs(entry->due - elapsed_);
        elapsed_ = entry->due;
        if (entry->interval > 0) {
            entry->due += entry->interval;
            queue_.emplace(std::make_pair(entry->due, nextSeq_++), entry);
        } else {
            entry->active = false;
        }
        auto fn = entry->fn;  // the callback may destroy the timer that owns the entry
        fn();
        settle();
    }
    // Time still reaches the target after the last due timer: advance(500) with one timer at 200
    // leaves elapsed_ 500 higher than before.
    now_ = now_.addMSecs(target - elapsed_);
    elapsed_ = target;
    settle();
}

// A fixed number of rounds, not a wait for idleness.
void settle(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

}  // namespace kit_test
