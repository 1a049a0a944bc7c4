// Search benchmark: both engines side by side on a fixed list of problems.
// Besides the timings it prints the candidates evaluated per size: a
// deterministic signature of what the search visits, equal for both engines,
// so that any change in it shows at once; and beside it the fast engine's own
// work on one thread (candidates walked to the end, join look-ups), which
// shows at once a change in what that engine visits.
//
// It also measures how soon a stop takes effect: the nine values' search
// stopped at 100 random moments of its first second.
//
//   reckondo-bench [--threads N] [--quick | --smoke | --stops | --signature] [Google Benchmark options]
//
// --quick leaves out the long problems (the seven values and the nine values);
// --smoke runs the first problem once per engine and ten stops of a smaller
// search, a few seconds even under the thread sanitizer; --stops only measures
// the stops; --signature prints only the signature, on one thread, with the
// value reasoning and with the walk alone: bench/signature.txt keeps the
// expected one, which a test compares.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "run/SearchRun.h"
#include "search/WorkerPool.h"

namespace {

using TClock = std::chrono::steady_clock;

struct TBenchProblem {
    const char* Name;
    std::vector<int32_t> Values;
    int32_t Target;
    bool UseAll;
    double TimeLimit;  // seconds; 0: to the end
    bool Long;
};

const TBenchProblem kProblems[] = {
    {"1 2 3 4 5 6 -> 9999", {1, 2, 3, 4, 5, 6}, 9999, false, 0, false},
    {"25 50 75 100 3 6 -> 952", {25, 50, 75, 100, 3, 6}, 952, false, 0, false},
    {"1 3 7 10 25 50 -> 765", {1, 3, 7, 10, 25, 50}, 765, false, 0, false},
    {"1 2 3 4 5 6 7 -> 9999", {1, 2, 3, 4, 5, 6, 7}, 9999, false, 0, true},
    // Nine values, all used, a target no expression of them reaches (9836 and
    // 9838 are reached): the first 10 s. `reckondo-solve --targets 9830..9840
    // --no-count -a 5 5 5 10 10 10 25 25 50` shows which they miss.
    {"9 values, all, -> 9837 (10 s)", {5, 5, 5, 10, 10, 10, 25, 25, 50}, 9837, true, 10.0, true},
};

// All four operators, filter on, maximum 1000; nothing is shown anywhere.
class TQuietWindow final : public TSearchWindow {
public:
    TQuietWindow(const TBenchProblem& p, TSearchRun& run) : Bench(p), Run(run) {
        Problem.Target = p.Target;
        Problem.Nbrvars = static_cast<int32_t>(p.Values.size());
        for (size_t i = 0; i < p.Values.size(); ++i) Problem.Values[i + 1] = p.Values[i];
    }
    const TBenchProblem& Bench;
    TSearchRun& Run;
    TProblem Problem;
    int Lines = 0;
    TClock::time_point Start;
    double FirstExact = -1;  // seconds to the first solution line
    TClock::time_point FirstPause{};
    bool Exact = false;
    void MemoClear() override {
        Lines = 0;
        Exact = true;  // only the first solution empties the memo after the start
    }
    void MemoAppend(const std::string&) override {
        ++Lines;
        if (Exact && FirstExact < 0 && Lines == 1 && Run.Summary().BestDiff == 0)
            FirstExact = std::chrono::duration<double>(TClock::now() - Start).count();
    }
    void MemoSetLine(int, const std::string&) override {}
    int MemoCount() override { return Lines; }
    void SetCountCaption(const std::string&) override {}
    void SetTimeCaption(const std::string&) override {}
    void ShowMessage(const std::string&) override {}
    void Pause(const TProgress&) override {
        if (FirstPause == TClock::time_point{}) FirstPause = TClock::now();
        if (Bench.TimeLimit > 0 && std::chrono::duration<double>(TClock::now() - Start).count() >= Bench.TimeLimit)
            Run.RequestStop();
    }
    TProblem ReadProblem() override { return Problem; }
    bool UseAll() override { return Bench.UseAll; }
    bool Filter() override { return true; }
    int32_t MaxToShow() override { return 1000; }
};

struct TMeasure {
    bool Ran = false;
    double Seconds = 1e30;  // best of the iterations
    double FirstExact = -1;
    std::array<int64_t, 10> PerSize{};
    int64_t Total = 0;
    int Lines = 0;
    TFastWork Work;
};

void BenchRun(benchmark::State& state, const TBenchProblem& p, TEngine engine, int32_t threads, TMeasure& m) {
    for (auto _ : state) {
        TSearchRun run;
        run.Engine = engine;
        run.Fast.Threads = threads;
        TQuietWindow w(p, run);
        w.Start = TClock::now();
        run.Execute(w);
        const double s = std::chrono::duration<double>(TClock::now() - w.Start).count();
        m.Ran = true;
        m.Seconds = std::min(m.Seconds, s);
        m.FirstExact = w.FirstExact;
        m.PerSize = run.Summary().SizeExprCounts;
        m.Total = 0;
        for (int64_t c : run.Summary().SizeExprCounts) m.Total += c;
        m.Lines = w.Lines;
        m.Work = run.Summary().FastWork;
        state.SetIterationTime(s);
    }
    state.counters["candidates"] = static_cast<double>(m.Total);
    state.counters["cand/s"] = static_cast<double>(m.Total) / m.Seconds;
    state.counters["threads"] = threads;
}

// What the machine itself gives: the same one-thread search run by n
// independent copies at once, against one copy alone. No engine can scale
// beyond this on n threads.
double IndependentCopiesSpeedUp(const TBenchProblem& p, int32_t n, int repeats) {
    auto copies = [&](int32_t count) {
        const auto start = TClock::now();
        std::vector<std::thread> pool;
        for (int32_t c = 0; c < count; ++c)
            pool.emplace_back([&] {
                for (int repeat = 0; repeat < repeats; ++repeat) {
                    TSearchRun run;
                    run.Engine = TEngine::Fast;
                    run.Fast.Threads = 1;
                    TQuietWindow w(p, run);
                    w.Start = TClock::now();
                    run.Execute(w);
                }
            });
        for (std::thread& t : pool) t.join();
        return std::chrono::duration<double>(TClock::now() - start).count();
    };
    const double one = copies(1);
    return n * one / copies(n);
}

struct TStopLatency {
    int Trials = 0;
    int EndedFirst = 0;  // the search ended before the stop came
    double Median = 0, Max = 0;  // seconds from the request to the end of the run
    // Of the stops that came after the first pause: before it the tables of
    // the first size are still being built, and its first group is always scanned.
    int Later = 0;
    double LaterMax = 0;
    double Span = 0;  // seconds of the run the stops were spread over
};

// A stop asked for from another thread, as the window's Stop button does, at
// random moments in the first `span` seconds of a run on `threads` threads,
// or of the whole run when it ends sooner: stops after the end measure nothing.
TStopLatency StopLatency(const TBenchProblem& p, int32_t threads, int trials, double span) {
    {
        TSearchRun run;
        run.Engine = TEngine::Fast;
        run.Fast.Threads = threads;
        TQuietWindow w(p, run);
        w.Start = TClock::now();
        run.Execute(w);
        span = std::min(span, std::chrono::duration<double>(TClock::now() - w.Start).count());
    }
    std::mt19937 rng(20261222);
    std::uniform_real_distribution<double> when(0.0, span);
    std::vector<double> latencies;
    TStopLatency out;
    out.Trials = trials;
    out.Span = span;
    for (int trial = 0; trial < trials; ++trial) {
        TSearchRun run;
        run.Engine = TEngine::Fast;
        run.Fast.Threads = threads;
        TQuietWindow w(p, run);
        w.Start = TClock::now();
        const TClock::time_point at = w.Start + std::chrono::duration_cast<TClock::duration>(
                                                    std::chrono::duration<double>(when(rng)));
        TClock::time_point asked;
        std::thread stopper([&] {
            std::this_thread::sleep_until(at);
            asked = TClock::now();
            run.RequestStop();
        });
        run.Execute(w);
        const TClock::time_point ended = TClock::now();
        stopper.join();
        if (ended < asked) {
            ++out.EndedFirst;
            continue;
        }
        const double latency = std::chrono::duration<double>(ended - asked).count();
        latencies.push_back(latency);
        if (w.FirstPause != TClock::time_point{} && asked > w.FirstPause) {
            ++out.Later;
            out.LaterMax = std::max(out.LaterMax, latency);
        }
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        out.Median = latencies[latencies.size() / 2];
        out.Max = latencies.back();
    }
    return out;
}

void PrintStopLatency(const TBenchProblem& p, int32_t threads, int trials, double span) {
    const TStopLatency stop = StopLatency(p, threads, trials, span);
    std::printf("Stop latency, %s, %d threads, %d random stops in its first %.0f ms (%d after the end): median %.1f ms,"
                " max %.1f ms; max of the %d after the first pause %.1f ms\n",
                p.Name, threads, stop.Trials, stop.Span * 1000, stop.EndedFirst, stop.Median * 1000, stop.Max * 1000,
                stop.Later, stop.LaterMax * 1000);
}

// What the search visits, deterministic: per problem the candidates of each
// size and the lines, then the walk's leaves and probes on one thread, once
// as the run chooses and once with the walk alone.
void PrintSignature() {
    for (const TBenchProblem& p : kProblems) {
        if (p.TimeLimit > 0) continue;
        for (const TValueChoice values : {TValueChoice::Auto, TValueChoice::Off}) {
            TSearchRun run;
            run.Engine = TEngine::Fast;
            run.Fast.Threads = 1;
            run.Fast.Values = values;
            TQuietWindow w(p, run);
            run.Execute(w);
            std::printf("%s, %s:", p.Name, values == TValueChoice::Auto ? "fast" : "walk");
            for (size_t k = 1; k <= p.Values.size(); ++k)
                std::printf(" k%zu=%lld", k, static_cast<long long>(run.Summary().SizeExprCounts[k]));
            std::printf(" lines=%d leaves=%lld probes=%lld\n", w.Lines, static_cast<long long>(run.Summary().FastWork.Leaves),
                        static_cast<long long>(run.Summary().FastWork.Probes));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int32_t threads = DefaultThreadCount();
    bool quick = false;
    bool smoke = false;
    bool stopsOnly = false;  // only the stop latency
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--smoke") == 0)
            quick = smoke = true;
        else if (std::strcmp(argv[i], "--stops") == 0)
            stopsOnly = true;
        else if (std::strcmp(argv[i], "--signature") == 0) {
            PrintSignature();
            return 0;
        }
        else
            rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    if (stopsOnly) {
        PrintStopLatency(kProblems[4], threads, 100, 1.0);
        return 0;
    }

    struct TRow3 {
        TMeasure Literal, Fast1, FastN;
    };
    std::map<std::string, TRow3> results;
    for (const TBenchProblem& p : kProblems) {
        if (quick && p.Long) continue;
        if (smoke && &p != &kProblems[0]) continue;
        TRow3& row = results[p.Name];
        const struct {
            const char* Label;
            TEngine Engine;
            int32_t Threads;
            TMeasure* Into;
        } variants[] = {{"literal", TEngine::Literal, 1, &row.Literal},
                        {"fast/1", TEngine::Fast, 1, &row.Fast1},
                        {"fast/all", TEngine::Fast, threads, &row.FastN}};
        for (const auto& v : variants) {
            auto* b = benchmark::RegisterBenchmark((std::string(v.Label) + "/" + p.Name).c_str(),
                                                   [&p, v](benchmark::State& st) {
                                                       BenchRun(st, p, v.Engine, v.Threads, *v.Into);
                                                   });
            b->Unit(benchmark::kMillisecond)->UseManualTime();
            if (p.Long || smoke) b->Iterations(1);
        }
    }
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nLiteral engine against the fast one (%d threads for fast/all):\n", threads);
    std::printf("  %-32s %11s %11s %8s %11s %8s %10s\n", "problem", "literal s", "fast/1 s", "ratio", "fast/all s",
                "ratio", "1st exact");
    int64_t grand = 0;
    bool allEqual = true;
    for (const TBenchProblem& p : kProblems) {
        const auto it = results.find(p.Name);
        if (it == results.end() || !it->second.Literal.Ran) continue;
        const TRow3& r = it->second;
        if (p.TimeLimit > 0) {
            // A stopped search: compare candidates per second instead.
            auto rate = [](const TMeasure& m) { return m.Ran ? static_cast<double>(m.Total) / m.Seconds : 0.0; };
            std::printf("  %-32s %9.3gc/s %9.3gc/s %7.1fx %9.3gc/s %7.1fx\n", p.Name, rate(r.Literal), rate(r.Fast1),
                        rate(r.Fast1) / rate(r.Literal), rate(r.FastN), rate(r.FastN) / rate(r.Literal));
            continue;
        }
        std::printf("  %-32s %11.4f %11.4f %7.1fx %11.4f %7.1fx", p.Name, r.Literal.Seconds, r.Fast1.Seconds,
                    r.Literal.Seconds / r.Fast1.Seconds, r.FastN.Seconds, r.Literal.Seconds / r.FastN.Seconds);
        if (r.FastN.FirstExact >= 0) std::printf(" %8.2fms", r.FastN.FirstExact * 1000);
        std::printf("\n");
    }
    std::printf("\nCandidates evaluated per size (signature):\n");
    for (const TBenchProblem& p : kProblems) {
        const auto it = results.find(p.Name);
        if (it == results.end() || !it->second.Literal.Ran || p.TimeLimit > 0) continue;
        const TRow3& r = it->second;
        std::printf("  %-32s", p.Name);
        for (size_t k = 1; k <= p.Values.size(); ++k)
            std::printf(" k%zu=%lld", k, static_cast<long long>(r.Literal.PerSize[k]));
        std::printf("  total=%lld lines=%d\n", static_cast<long long>(r.Literal.Total), r.Literal.Lines);
        // The fast engine's own work on one thread, where nothing is walked ahead or again.
        std::printf("  %-32s leaves=%lld probes=%lld\n", "  fast, one thread:", static_cast<long long>(r.Fast1.Work.Leaves),
                    static_cast<long long>(r.Fast1.Work.Probes));
        const bool equal = r.Literal.PerSize == r.Fast1.PerSize && r.Literal.PerSize == r.FastN.PerSize &&
                           r.Literal.Lines == r.Fast1.Lines && r.Literal.Lines == r.FastN.Lines;
        if (!equal) std::printf("  ^ the fast engine's signature differs!\n");
        allEqual = allEqual && equal;
        grand += r.Literal.Total;
    }
    std::printf("Independent one-thread copies of the first problem, %d at once: %.1fx the work of one copy\n",
                threads, IndependentCopiesSpeedUp(kProblems[0], threads, smoke ? 1 : 20));
    // The nine values, or in a smoke run eight of them: neither ends by itself within the span.
    const TBenchProblem eight{"8 values, all, -> 9837", {5, 5, 5, 10, 10, 10, 25, 25}, 9837, true, 0, true};
    const TBenchProblem& stopped = smoke ? eight : kProblems[4];
    PrintStopLatency(stopped, threads, smoke ? 10 : 100, smoke ? 0.3 : 1.0);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("Bench signature: %lld candidates%s\n", static_cast<long long>(grand),
                allEqual ? "" : " (ENGINES DISAGREE)");
    std::printf("Peak resident memory: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return allEqual ? 0 : 1;
}
