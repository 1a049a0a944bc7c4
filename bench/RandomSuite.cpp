// Random problems across the whole input range as whole reckondo-solve
// processes, one after another: per number of values the median, the 90th
// and 99th percentiles and the slowest wall time (with its command line), the
// runs over a second, and the largest peak memory. The same seed draws the
// same problems, so two builds can be compared on one suite.
//
//   reckondo-suite [--seed S] [--per-size N] [--sizes A-B] [--timeout SECONDS]
//                  [--list] [--compare] [--count-all] PATH-TO-RECKONDO-SOLVE
//
// --list prints the problems' command lines instead of running them.
// --count-all runs every problem with --count-all: the search and then its
// solutions in all, as one process.
// --compare also runs each problem with --walk, and up to six values with
// --literal: what they print, the seconds aside, must be the same.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "ProcessRun.h"
#include "RandomProblems.h"
#include "RangeArg.h"

namespace {

struct TOptions {
    uint64_t Seed = 1;
    int PerSize = 100;
    int From = 7;
    int To = 9;
    double Timeout = 20.0;
    bool List = false;
    bool Compare = false;
    bool CountAll = false;
    std::string Solve;
};

bool ParseOptions(int argc, char** argv, TOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--seed" && hasValue)
            o.Seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--per-size" && hasValue)
            o.PerSize = std::atoi(argv[++i]);
        else if (a == "--timeout" && hasValue)
            o.Timeout = std::atof(argv[++i]);
        else if (a == "--sizes" && hasValue)
            ParseRange(argv[++i], o.From, o.To);
        else if (a == "--list")
            o.List = true;
        else if (a == "--compare")
            o.Compare = true;
        else if (a == "--count-all")
            o.CountAll = true;
        else if (!a.empty() && a[0] != '-')
            o.Solve = a;
        else
            return false;
    }
    return o.From >= 1 && o.To <= 9 && o.From <= o.To && o.PerSize > 0 && (o.List || !o.Solve.empty());
}

struct TTimed {
    double Seconds;
    long PeakKiB;
    std::string Line;
};

// Nearest rank: the smallest time that at least share p of the runs do not exceed.
double Percentile(const std::vector<double>& sorted, double p) {
    const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(sorted.size())));
    return sorted[std::max<size_t>(rank, 1) - 1];
}

// What a run printed, its seconds taken out: the one figure that differs from run to run.
// The padding goes too: the figure is right-aligned, so a run of 10 s or more has one
// space fewer before it.
std::string WithoutSeconds(const std::string& output) {
    static const std::regex seconds(R"( *[0-9.]+ seconds,)");
    return std::regex_replace(output, seconds, "seconds,");
}

// A problem's arguments and command line as the suite runs it.
std::vector<std::string> ArgsOf(const TOptions& o, const TRandomProblem& p) {
    std::vector<std::string> args = p.Args();
    if (o.CountAll) args.insert(args.begin(), "--count-all");
    return args;
}
std::string LineOf(const TOptions& o, const TRandomProblem& p) {
    return (o.CountAll ? "--count-all " : "") + p.CommandLine();
}

// The engines a problem is compared with, past the one the solver chooses.
struct TCompared {
    int Walk = 0;
    int Literal = 0;
    std::vector<std::string> TimedOut;
    std::vector<std::string> Mismatches;
};

void CompareEngines(const TOptions& o, const TRandomProblem& p, const TRun& chosen, const std::string& output,
                    TCompared& c) {
    if (chosen.TimedOut) {
        c.TimedOut.push_back(LineOf(o, p));
        return;
    }
    const std::string expected = WithoutSeconds(output);
    for (const char* engine : {"--walk", "--literal"}) {
        const bool literal = std::strcmp(engine, "--literal") == 0;
        if (literal && p.Values.size() > 6) continue;
        std::vector<std::string> args{engine};
        const std::vector<std::string> rest = ArgsOf(o, p);
        args.insert(args.end(), rest.begin(), rest.end());
        std::string got;
        const TRun r = RunOnce(o.Solve, args, o.Timeout, &got);
        const std::string line = std::string(engine) + " " + LineOf(o, p);
        if (r.TimedOut) {
            c.TimedOut.push_back(line);
            continue;
        }
        ++(literal ? c.Literal : c.Walk);
        if (r.Status != chosen.Status || WithoutSeconds(got) != expected) {
            c.Mismatches.push_back(line);
            std::printf("  MISMATCH: %s\n", line.c_str());
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    TOptions o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: reckondo-suite [--seed S] [--per-size N] [--sizes A-B] [--timeout SECONDS] [--list] "
                     "[--compare] [--count-all] PATH-TO-RECKONDO-SOLVE\n");
        return 2;
    }
    if (!o.List)
        std::printf("random suite%s, seed %llu, %d problems per size, whole processes one at a time, bound %.0f s\n",
                    o.CountAll ? " with --count-all" : "", static_cast<unsigned long long>(o.Seed), o.PerSize,
                    o.Timeout);
    bool failed = false;
    TCompared compared;
    for (int n = o.From; n <= o.To; ++n) {
        // Each size draws from a seed of its own, so that a suite of other sizes keeps these problems.
        TProblemRandom random(o.Seed * 1000003ull + static_cast<uint64_t>(n));
        std::vector<TTimed> runs;
        int overSecond = 0, timedOut = 0;
        for (int i = 0; i < o.PerSize; ++i) {
            const TRandomProblem p = DrawRandomProblem(random, n);
            if (o.List) {
                std::printf("%s\n", LineOf(o, p).c_str());
                continue;
            }
            std::string output;
            const TRun r = RunOnce(o.Solve, ArgsOf(o, p), o.Timeout, o.Compare ? &output : nullptr);
            if (o.Compare) CompareEngines(o, p, r, output, compared);
            if (!r.TimedOut && r.Status != 0) {
                std::fprintf(stderr, "exit %d: %s\n", r.Status, LineOf(o, p).c_str());
                failed = true;
            }
            overSecond += r.Seconds > 1.0;
            timedOut += r.TimedOut;
            runs.push_back({r.Seconds, r.PeakKiB, LineOf(o, p)});
        }
        if (o.List) continue;
        std::vector<double> times;
        for (const TTimed& t : runs) times.push_back(t.Seconds);
        std::sort(times.begin(), times.end());
        const auto slowest =
            std::max_element(runs.begin(), runs.end(), [](auto& a, auto& b) { return a.Seconds < b.Seconds; });
        const auto largest =
            std::max_element(runs.begin(), runs.end(), [](auto& a, auto& b) { return a.PeakKiB < b.PeakKiB; });
        std::printf("%d values: median %s, p90 %s, p99 %s, slowest %s%s, over 1 s %d, peak %.1f MiB\n", n,
                    FormatSeconds(Percentile(times, 0.5)).c_str(), FormatSeconds(Percentile(times, 0.9)).c_str(),
                    FormatSeconds(Percentile(times, 0.99)).c_str(), FormatSeconds(slowest->Seconds).c_str(),
                    timedOut ? (" (" + std::to_string(timedOut) + " timed out)").c_str() : "", overSecond,
                    static_cast<double>(largest->PeakKiB) / 1024.0);
        std::printf("  slowest: %s\n  largest: %s\n", slowest->Line.c_str(), largest->Line.c_str());
        std::fflush(stdout);
    }
    if (o.Compare) {
        std::printf("compared: %d with --walk, %d with --literal, %zu mismatches, %zu timed out\n", compared.Walk,
                    compared.Literal, compared.Mismatches.size(), compared.TimedOut.size());
        for (const std::string& line : compared.Mismatches) std::printf("  mismatch: %s\n", line.c_str());
        for (const std::string& line : compared.TimedOut) std::printf("  timed out: %s\n", line.c_str());
        failed = failed || !compared.Mismatches.empty();
    }
    return failed ? 1 : 0;
}
