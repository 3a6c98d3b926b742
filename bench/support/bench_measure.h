// What the benchmarks measure with and how they print it: the longest stall of the event loop, and
// a table of figures, each measured several times in one run, with its goal.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <string>
#include <vector>

namespace bench_support {

inline constexpr double kFrameMs = 1000.0 / 60.0;

// The largest gap between two ticks of a 1 ms timer from start() to stopMs(), the last stretch
// before stopMs() included.
class StallMeter {
public:
    StallMeter();
    void start();
    double stopMs();

private:
    void tick();
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

// One row of the table: the values of every run, and the goal they are held to (at most).
struct Figure {
    std::string name;
    std::string unit;  // "x" for a ratio, "frames" for a stall
    double goal = 0;   // none when 0
    std::vector<double> values;
};

double median(std::vector<double> values);

// The rows with min, median and max, and whether each run kept the goal.
void printTable(const std::vector<Figure>& figures, int repeats);

// This process's memory as the kernel counts it, in MiB: what it holds now (VmRSS) and the most it
// held since it started or since resetPeak() (VmHWM).
double residentMb();
double peakResidentMb();
// Starts the peak over from what is held now (false where the kernel cannot).
bool resetPeak();

// The machine's load average (1, 5 and 15 minutes) and its running tasks, as the kernel says them.
std::string machineLoad();

}  // namespace bench_support
