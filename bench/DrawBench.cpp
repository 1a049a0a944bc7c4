// Questions about a draw, timed in-process: the solutions in all, which
// targets of 100..999 are reached, and the whole targets table with counts.
// Whole-process figures come from reckondo-solve (--count-all, --targets).
//
//   reckondo-draw-bench [--threads N] [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <vector>

#include "draw/QuietSearch.h"
#include "draw/ReachMap.h"
#include "draw/TargetTable.h"
#include "run/SearchRun.h"
#include "ThreadsOption.h"

namespace {

// Set once in main before the benchmarks run, then read by CountInAll and TableWithCounts;
// ReachOfARange uses no thread count.
int32_t gThreads = 1;
const std::atomic<bool> kGoOn{false};

// Values are filled from index 1: 25 goes to Values[1] and 6 to Values[6]. Nbrvars, the array and
// the loop bound must change together.
TDraw GameDraw() {
    TDraw d;
    d.Problem.Nbrvars = 6;
    const int32_t values[] = {25, 50, 75, 100, 3, 6};
    for (int i = 0; i < 6; ++i) d.Problem.Values[i + 1] = values[i];
    return d;
}

void CountInAll(benchmark::State& state) {
    const TDraw d = GameDraw();
    int64_t count = 0;
    // Each pass overwrites count, so the counter shows one pass's answer, not a sum over the
    // iterations.
    for (auto _ : state) count = CountSolutionsInAll(d, 952, gThreads, kGoOn).Count;
    state.counters["solutions"] = static_cast<double>(count);
}

void ReachOfARange(benchmark::State& state) {
    const TDraw d = GameDraw();
    int32_t reached = 0;
    for (auto _ : state) {
        // A new map in each pass makes every iteration pay for the whole build as well as the 900
        // look-ups.
        TReachMap map;
        map.Build(d, 100, 999);
        // Without this reset the counter would grow with the number of iterations the library
        // picks.
        reached = 0;
        for (int32_t t = 100; t <= 999; ++t) reached += map.Reaches(t);
    }
    state.counters["reached"] = reached;
}

void TableWithCounts(benchmark::State& state) {
    const TDraw d = GameDraw();
    for (auto _ : state) {
        TTargetTable table;
        table.Start(d, 100, 999);
        table.FillCounts(gThreads, kGoOn, nullptr);
        benchmark::DoNotOptimize(table.Counted());
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    gThreads = TakeThreadsOption(argc, argv, rest);
    int restCount = static_cast<int>(rest.size());
    benchmark::RegisterBenchmark("count in all/25 50 75 100 3 6 -> 952", CountInAll)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("reach/25 50 75 100 3 6, 100..999", ReachOfARange)->Unit(benchmark::kMillisecond);
    // Fixed at three iterations, where the other two leave the number to the library.
    benchmark::RegisterBenchmark("table with counts/25 50 75 100 3 6, 100..999", TableWithCounts)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    // Initialize takes its own options out of rest and lowers restCount, so an argument still left
    // over is unknown and ends the program with 1.
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
