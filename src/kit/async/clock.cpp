/*
 * Supplies the system Clock, whose timers wrap a QTimer so that a kit::Timer can stop and destroy
 * them, even from inside their own callback. setClock swaps in another clock through a plain
 * pointer, which clock() prefers whenever it is set.
 */
#include "kit/async/clock.h"

#include <QTimer>

namespace kit {
namespace {

class QtTimer final : public TimerImpl {
public:
    QtTimer(int ms, bool repeat, std::function<void()> fn) : fn_(std::move(fn)) {
        timer_ = new QTimer;
        timer_->setSingleShot(!repeat);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, [this, repeat] {
            firing_ = true;
            // A shared copy of the flag, still readable after the destructor has run and freed
            // this object's members.
            auto alive = alive_;
            // The callback may destroy this timer (a coroutine that ends after resuming).
            auto fn = fn_;
            // fn is a local copy because fn_ would be destroyed together with this object during
            // the call.
            fn();
            if (!*alive) return;
            firing_ = false;
            if (!repeat) active_ = false;
        });
        // A negative delay is raised to zero, so the timer fires as soon as the event loop runs.
        timer_->start(std::max(0, ms));
    }
    ~QtTimer() override {
        *alive_ = false;
        timer_->stop();
        if (firing_) timer_->deleteLater();  // still inside its own signal
        else delete timer_;
    }
    void stop() override {
        timer_->stop();
        active_ = false;
    }
    // active_ stays true for a repeating timer until stop; a single shot clears it after its
    // callback, unless the callback destroyed the timer.
    bool isActive() const override { return active_; }

private:
    QTimer* timer_ = nullptr;
    std::function<void()> fn_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool firing_ = false;
    bool active_ = true;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<TimerImpl> start(int ms, bool repeat, std::function<void()> fn) override {
        return std::make_unique<QtTimer>(ms, repeat, std::move(fn));
    }
};

SystemClock& systemClock() {
    static SystemClock instance;
    return instance;
}

// Not owned, and nothing clears it by itself: it points at the test's clock until
// setClock(nullptr).
Clock* installed = nullptr;

}  // namespace

Clock& clock() { return installed ? *installed : systemClock(); }

void setClock(Clock* clock) { installed = clock; }

}  // namespace kit
