/*
 * Measurement helpers. StallMeter finds the longest gap between ticks of a 1 ms timer on the event
 * loop. printTable reduces each Figure's values to min, median and max and checks them against its
 * goal. The memory and load readers parse Linux /proc files, giving 0 or "unknown" where a file
 * cannot be read.
 */
#include "bench_measure.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace bench_support {

StallMeter::StallMeter() {
    // The timer only fires while the event loop runs, so a blocked loop shows as one long gap
    // between ticks.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void StallMeter::start() {
    // Resets worst_ and last_ with the clock, so a reused meter starts clean and the first gap is
    // measured from start().
    worst_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
}

double StallMeter::stopMs() {
    // One last tick counts the stretch since the last timeout.
    tick();
    timer_.stop();
    return double(worst_) / 1e6;
}

void StallMeter::tick() {
    const qint64 now = clock_.nsecsElapsed();
    worst_ = std::max(worst_, now - last_);
    last_ = now;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // For an even count the two middle values are averaged: {1, 3, 5, 9} gives 4.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void printTable(const std::vector<Figure>& figures, int repeats) {
    int width = 58;
    for (const Figure& f : figures) width = std::max(width, int(f.name.size()));
    std::printf("\n%-*s %8s %8s %8s %12s  %s\n", width, "figure", "min", "median", "max", "goal", "holds");
    for (const Figure& f : figures) {
        if (f.values.empty()) continue;
        const double lo = *std::min_element(f.values.begin(), f.values.end());
        const double hi = *std::max_element(f.values.begin(), f.values.end());
        const double mid = median(f.values);
        const bool hasGoal = f.goal > 0;
        // With goal 4 and values 3, 5 and 3.5, the max of 5 fails but the median of 3.5 holds, so
        // the row says "yes, median".
        const char* holds = !hasGoal ? "" : hi <= f.goal ? "yes, every run" : mid <= f.goal ? "yes, median" : "NO";
        char goalText[48];
        std::snprintf(goalText, sizeof goalText, "<= %.4g %s", f.goal, f.unit.c_str());
        const std::string goal = hasGoal ? std::string(goalText) : f.unit;
        std::printf("%-*s %8.2f %8.2f %8.2f %12s  %s\n", width, f.name.c_str(), lo, mid, hi, goal.c_str(), holds);
    }
    std::printf("(%d runs each; stalls in 60 Hz frames of %.1f ms)\n", repeats, kFrameMs);
}

namespace {

double statusMb(const char* key) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qsizetype(std::strlen(key))).simplified().split(' ').value(0).toDouble() / 1024;
    return 0;
}

}  // namespace

double residentMb() { return statusMb("VmRSS:"); }
double peakResidentMb() { return statusMb("VmHWM:"); }

bool resetPeak() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs resets VmHWM to the current resident size; true only when that one
    // byte is written.
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

std::string machineLoad() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return "unknown";
    return file.readAll().simplified().toStdString();
}

}  // namespace bench_support
