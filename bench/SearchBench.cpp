// Search benchmark over a fixed list of problems. Besides the timings it prints
// the candidates evaluated per size: a deterministic signature of what the
// search visits, so that any change in it shows at once.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "search/SearchRun.h"

namespace {

struct TBenchProblem {
    const char* Name;
    std::vector<int32_t> Values;
    int32_t Target;
};

const TBenchProblem kProblems[] = {
    {"1 2 3 4 5 6 -> 9999", {1, 2, 3, 4, 5, 6}, 9999},
    {"25 50 75 100 3 6 -> 952", {25, 50, 75, 100, 3, 6}, 952},
    {"1 3 7 10 25 50 -> 765", {1, 3, 7, 10, 25, 50}, 765},
    {"1 2 3 4 5 6 7 -> 9999", {1, 2, 3, 4, 5, 6, 7}, 9999},
};

// All four operators, filter on, maximum 1000; nothing is shown anywhere.
class TQuietWindow final : public TSearchWindow {
public:
    explicit TQuietWindow(const TBenchProblem& p) {
        Problem.Target = p.Target;
        Problem.Nbrvars = static_cast<int32_t>(p.Values.size());
        for (size_t i = 0; i < p.Values.size(); ++i) Problem.Values[i + 1] = p.Values[i];
    }
    TProblem Problem;
    int Lines = 0;
    void MemoClear() override { Lines = 0; }
    void MemoAppend(const std::string&) override { ++Lines; }
    void MemoSetLine(int, const std::string&) override {}
    int MemoCount() override { return Lines; }
    void SetCountCaption(const std::string&) override {}
    void SetTimeCaption(const std::string&) override {}
    void ShowStop(bool) override {}
    void SetBusyCursor(bool) override {}
    void ShowMessage(const std::string&) override {}
    void Pause(const TProgress&) override {}
    TProblem ReadProblem() override { return Problem; }
    TNumberFormat NumberFormat() override { return {}; }
    bool UseAll() override { return false; }
    bool Filter() override { return true; }
    int32_t MaxToShow() override { return 1000; }
};

struct TSignature {
    std::array<int64_t, 10> PerSize{};
    int Lines = 0;
    bool Ran = false;
};

void BenchLiteral(benchmark::State& state, const TBenchProblem& p, TSignature& sig) {
    TQuietWindow w(p);
    int64_t total = 0;
    for (auto _ : state) {
        TSearchRun run;
        run.Execute(w);
        sig.PerSize = run.SizeExprCounts;
        sig.Lines = w.Lines;
        sig.Ran = true;
        total = 0;
        for (int64_t c : run.SizeExprCounts) total += c;
    }
    state.counters["candidates"] = static_cast<double>(total);
    state.counters["cand/s"] =
        benchmark::Counter(static_cast<double>(total) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, TSignature> signatures;
    for (const TBenchProblem& p : kProblems) {
        TSignature& sig = signatures[p.Name];
        benchmark::RegisterBenchmark((std::string("literal/") + p.Name).c_str(),
                                     [&p, &sig](benchmark::State& st) { BenchLiteral(st, p, sig); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The signature: candidates evaluated per size.
    int64_t grand = 0;
    std::printf("\nCandidates evaluated per size (signature):\n");
    for (const TBenchProblem& p : kProblems) {
        const auto it = signatures.find(p.Name);
        if (it == signatures.end() || !it->second.Ran) continue;
        int64_t total = 0;
        std::printf("  %-26s", p.Name);
        for (size_t k = 1; k <= p.Values.size(); ++k) {
            std::printf(" k%zu=%lld", k, static_cast<long long>(it->second.PerSize[k]));
            total += it->second.PerSize[k];
        }
        std::printf("  total=%lld  lines=%d\n", static_cast<long long>(total), it->second.Lines);
        grand += total;
    }
    std::printf("Bench signature: %lld candidates\n", static_cast<long long>(grand));
    return 0;
}
