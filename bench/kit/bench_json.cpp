// The text form of a value costs time in proportion to its size, whatever its nesting: a 16 MiB
// text under one list against the same text under 250 nested lists.
#include "kit/json/json.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

kit::json::Value nestedText(int depth) {
    kit::json::Value value = kit::json::Value(std::string(16 << 20, 'x'));
    for (int i = 0; i < depth; ++i) {
        kit::json::Array list;
        list.push_back(std::move(value));
        value = std::move(list);
    }
    return value;
}

void BM_TextForm(benchmark::State& state) {
    const kit::json::Value value = nestedText(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(kit::json::textForm(value));
}
BENCHMARK(BM_TextForm)->Arg(1)->Arg(250)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) ms[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto flat = reporter.ms.find("BM_TextForm/1");
    const auto deep = reporter.ms.find("BM_TextForm/250");
    if (flat != reporter.ms.end() && deep != reporter.ms.end())
        std::printf("\ntext form of 16 MiB under 250 lists / under 1 list: %.2f (goal: at most 1.5)\n",
                    deep->second / flat->second);
    benchmark::Shutdown();
    return 0;
}
