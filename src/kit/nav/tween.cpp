#include "kit/nav/tween.h"

#include <algorithm>

namespace kit {

double Tween::easeOut(double t) {
    const double u = 1.0 - std::clamp(t, 0.0, 1.0);
    return 1.0 - u * u * u;
}

void Tween::start(int durationMs, std::function<void(double)> step, std::function<void()> done) {
    timer_.stop();
    duration_ = durationMs;
    step_ = std::move(step);
    done_ = std::move(done);
    if (duration_ <= 0) {
        auto stepNow = std::move(step_);
        auto doneNow = std::move(done_);
        if (stepNow) stepNow(1.0);
        if (doneNow) doneNow();
        return;
    }
    started_ = kit::now();
    if (step_) step_(0.0);
    timer_ = kit::repeating(16, [this] { tick(); });
}

void Tween::tick() {
    const qint64 elapsed = started_.msecsTo(kit::now());
    // A clock set backwards ends the animation rather than freezing it.
    const double t = elapsed < 0 ? 1.0 : std::min(1.0, double(elapsed) / duration_);
    if (step_) step_(easeOut(t));
    if (t < 1.0) return;
    timer_.stop();
    // done may destroy the owner of this tween: take it out first and touch nothing afterwards.
    auto done = std::move(done_);
    done_ = nullptr;
    step_ = nullptr;
    if (done) done();
}

}  // namespace kit
