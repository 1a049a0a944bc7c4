// Whole reckondo-solve processes on the problems the speed goals name: the
// median wall time on every core and on one thread, the largest peak resident
// memory of any run, and the literal engine's time where it finishes quickly,
// so that the ratio shows in the same run.
//
//   reckondo-rows [--quick] PATH-TO-RECKONDO-SOLVE

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ProcessRun.h"

namespace {

struct TRow {
    const char* Args;
    bool Literal;  // the literal engine is quick enough to time beside it
};

// The goals' rows, every operator.
const TRow kRows[] = {
    {"-a -m 1000 -t 9837 5 5 5 10 10 10 25 25 50", false},
    {"-m 1000 -t 9837 5 5 5 10 10 10 25 25 50", false},
    {"-m 1000 -t 9999 1 2 3 4 5 6 7 8", false},
    {"-m 1000 -t 9999 1 2 3 4 5 6 7", false},
    {"-m 1000 -t 952 25 50 75 100 3 6 1 2 4", false},
    {"-m 1000 -t 952 25 50 75 100 3 6", true},
    {"-m 1000 -t 9999 1 2 3 4 5 6", true},
};

std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < s.size()) {
        const size_t end = s.find(' ', at);
        out.push_back(s.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

struct TFigure {
    double Median = 0.0;
    long PeakKiB = 0;
    bool Failed = false;
};

TFigure Measure(const std::string& solve, const std::vector<std::string>& args, int runs) {
    std::vector<double> times;
    TFigure f;
    RunOnce(solve, args);  // warm-up
    for (int i = 0; i < runs; ++i) {
        const TRun r = RunOnce(solve, args);
        times.push_back(r.Seconds);
        f.PeakKiB = std::max(f.PeakKiB, r.PeakKiB);
        f.Failed = f.Failed || r.Status != 0;
    }
    std::sort(times.begin(), times.end());
    f.Median = times[times.size() / 2];
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    std::string solve;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else
            solve = argv[i];
    }
    if (solve.empty()) {
        std::fprintf(stderr, "usage: reckondo-rows [--quick] PATH-TO-RECKONDO-SOLVE\n");
        return 2;
    }
    const int runs = quick ? 1 : 5;
    std::printf("reckondo-solve, whole processes, median of %d runs after a warm-up; peak: largest resident set\n",
                runs);
    std::printf("%-46s %12s %12s %10s %12s\n", "problem", "all cores", "one thread", "peak MiB", "literal");
    for (const TRow& row : kRows) {
        const std::vector<std::string> args = Words(row.Args);
        std::vector<std::string> one = args;
        one.insert(one.begin(), {"--threads", "1"});
        const TFigure all = Measure(solve, args, runs);
        const TFigure single = Measure(solve, one, runs);
        std::string literal = "-";
        if (row.Literal) {
            std::vector<std::string> lit = args;
            lit.insert(lit.begin(), "--literal");
            const TFigure l = Measure(solve, lit, quick ? 1 : 3);
            literal = FormatSeconds(l.Median) + (l.Failed ? " (failed)" : "");
        }
        const long peak = std::max(all.PeakKiB, single.PeakKiB);
        std::printf("%-46s %12s %12s %10.1f %12s%s\n", row.Args, FormatSeconds(all.Median).c_str(),
                    FormatSeconds(single.Median).c_str(), static_cast<double>(peak) / 1024.0, literal.c_str(),
                    all.Failed || single.Failed ? "  (a run failed)" : "");
    }
    return 0;
}
