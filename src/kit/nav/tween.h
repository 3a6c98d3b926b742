// A short animation driven by kit::clock(), so tests move it with the fake clock.
#pragma once

#include "kit/async/clock.h"

#include <QDateTime>
#include <functional>

namespace kit {

class Tween {
public:
    Tween() = default;
    Tween(const Tween&) = delete;  // the running timer points at this object
    Tween& operator=(const Tween&) = delete;

    // Calls step with the eased progress (0 to 1) about every 16 ms for durationMs, then done.
    // step(1) always comes before done. A duration of 0 or less runs both at once.
    // Starting again, or destroying the tween, stops the previous run without calling its done.
    void start(int durationMs, std::function<void(double)> step, std::function<void()> done = {});
    void stop() { timer_.stop(); }
    bool isRunning() const { return timer_.isActive(); }

    // Ease-out cubic: fast start, gentle landing.
    static double easeOut(double t);

private:
    void tick();

    int duration_ = 0;
    QDateTime started_;
    std::function<void(double)> step_;
    std::function<void()> done_;
    Timer timer_;
};

}  // namespace kit
