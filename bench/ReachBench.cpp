// The reachable values of a draw, timed in-process: the sets of every size
// below the full one, the size below the full one built near the target
// alone, and the full size's nearest value to the target over its splits.
// With "use all", for wide draws of nine values, the sets from six values
// on built near the target (nearall/).
// The counters "values" (the sets' values added up) change only when what is
// built does.
//
//   reckondo-reach-bench [--threads N] [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <bit>
#include <string>
#include <vector>

#include "values/Reachable.h"
#include "ThreadsOption.h"

namespace {

int32_t gThreads = 1;

struct TDrawCase {
    const char* Name;
    std::vector<int32_t> Values;  // entries 1..n
    int64_t Target;
};

const TDrawCase kDraws[] = {
    {"1 2 3 4 5 6 7 -> 9999", {0, 1, 2, 3, 4, 5, 6, 7}, 9999},
    {"25 50 75 100 3 6 -> 952", {0, 25, 50, 75, 100, 3, 6}, 952},
    {"1 2 3 4 5 6 7 8 -> 9999", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 9999},
};

// Nine values with "use all": wide, and game-like.
const TDrawCase kUseAllDraws[] = {
    {"-a 510 877 984 974 621 849 654 -866 598 -> 2141", {0, 510, 877, 984, 974, 621, 849, 654, -866, 598}, 2141},
    {"-a 4 2 100 6 9 6 3 50 10 -> 49", {0, 4, 2, 100, 6, 9, 6, 3, 50, 10}, 49},
};

int32_t SizeOf(const TDrawCase& d) { return static_cast<int32_t>(d.Values.size()) - 1; }

void Build(benchmark::State& state, const TDrawCase& d) {
    const int32_t n = SizeOf(d);
    int64_t values = 0;
    for (auto _ : state) {
        TReachable reach;
        reach.Start(d.Values, n, "+-*/", false, TReachBudget{}, gThreads);
        while (reach.Grow(nullptr, n - 1)) {
        }
        values = 0;
        for (uint32_t mask = 2; mask < (2u << n) - 2; mask += 2) values += static_cast<int64_t>(reach.ValuesOf(mask).size());
        benchmark::DoNotOptimize(values);
    }
    state.counters["values"] = static_cast<double>(values);
}

// The sets above size `whole` up to the one below the full size built near
// the target alone, as the value scan builds them for the full size: within
// the distance the sets up to `whole`, built whole, reach.
void NearAbove(benchmark::State& state, const TDrawCase& d, bool useAll, int32_t whole) {
    const int32_t n = SizeOf(d);
    TReachable base;
    base.Start(d.Values, n, "+-*/", useAll, TReachBudget{}, gThreads);
    while (base.Built() < whole && base.Grow(nullptr, whole)) {
    }
    const int64_t within = base.NearestOverBuiltParts(d.Target).Distance;
    int64_t values = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TReachable reach = base;
        state.ResumeTiming();
        if (!reach.GrowNear(d.Target, within)) {
            state.SkipWithError("not built near the target");
            break;
        }
        state.PauseTiming();
        values = 0;
        for (uint32_t mask = 2; mask < (2u << n) - 2; mask += 2)
            if (std::popcount(mask) > whole) values += static_cast<int64_t>(reach.ValuesOf(mask).size());
        state.ResumeTiming();
    }
    state.counters["values"] = static_cast<double>(values);
}

// The size below the full one near the target.
void Near(benchmark::State& state, const TDrawCase& d) { NearAbove(state, d, false, SizeOf(d) - 2); }
// With "use all": every size above half the draw and one near the target.
void NearAll(benchmark::State& state, const TDrawCase& d) { NearAbove(state, d, true, SizeOf(d) / 2 + 1); }

void Query(benchmark::State& state, const TDrawCase& d) {
    const int32_t n = SizeOf(d);
    TReachable reach;
    reach.Start(d.Values, n, "+-*/", false, TReachBudget{}, gThreads);
    while (reach.Grow(nullptr, n - 1)) {
    }
    TNearest nearest;
    for (auto _ : state) {
        nearest = reach.Nearest(n, d.Target, TSide::Both);
        benchmark::DoNotOptimize(nearest);
    }
    state.counters["nearest"] = static_cast<double>(nearest.Value);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    gThreads = TakeThreadsOption(argc, argv, rest);
    int restCount = static_cast<int>(rest.size());
    for (const TDrawCase& d : kDraws) {
        benchmark::RegisterBenchmark((std::string("build/") + d.Name).c_str(), Build, d)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("near/") + d.Name).c_str(), Near, d)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("nearest/") + d.Name).c_str(), Query, d)->Unit(benchmark::kMillisecond);
    }
    for (const TDrawCase& d : kUseAllDraws)
        benchmark::RegisterBenchmark((std::string("nearall/") + d.Name).c_str(), NearAll, d)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
