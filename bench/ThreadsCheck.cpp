// All cores against one thread on random problems: each problem of a suite
// (the same problems reckondo-suite draws) is run as whole reckondo-solve
// processes in pairs, on every core and with --threads 1 in turn, and the
// ratio of their wall times taken pair by pair. A problem whose median ratio
// is over the bound after the first pairs is run again with more; those still
// over it are listed, slowest ratio first, with both medians.
//
//   reckondo-threads-check [--seeds A-B] [--sizes A-B] [--per-size N] [--pairs P]
//                          [--more Q] [--over R] [--timeout SECONDS] PATH-TO-RECKONDO-SOLVE

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProcessRun.h"
#include "RandomProblems.h"
#include "RangeArg.h"

namespace {

struct TOptions {
    int SeedFrom = 1, SeedTo = 5;
    int From = 1, To = 9;
    int PerSize = 100;
    int Pairs = 4;
    int More = 12;
    double Over = 1.04;
    double Timeout = 20.0;
    std::string Solve;
};

bool ParseOptions(int argc, char** argv, TOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--seeds" && hasValue) {
            if (!ParseRange(argv[++i], o.SeedFrom, o.SeedTo)) return false;
        } else if (a == "--sizes" && hasValue) {
            if (!ParseRange(argv[++i], o.From, o.To)) return false;
        } else if (a == "--per-size" && hasValue)
            o.PerSize = std::atoi(argv[++i]);
        else if (a == "--pairs" && hasValue)
            o.Pairs = std::atoi(argv[++i]);
        else if (a == "--more" && hasValue)
            o.More = std::atoi(argv[++i]);
        else if (a == "--over" && hasValue)
            o.Over = std::atof(argv[++i]);
        else if (a == "--timeout" && hasValue)
            o.Timeout = std::atof(argv[++i]);
        else if (!a.empty() && a[0] != '-')
            o.Solve = a;
        else
            return false;
    }
    return o.SeedFrom >= 0 && o.From >= 1 && o.To <= 9 && o.PerSize > 0 && o.Pairs > 0 && o.More >= 0 &&
           !o.Solve.empty();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Pairs of runs, all cores first in one pair and second in the next, so that
// what a run leaves warm for the next favours neither.
struct TPairs {
    std::vector<double> All, One, Ratio;
    bool TimedOut = false;

    void Run(const TOptions& o, const std::vector<std::string>& args, int pairs) {
        std::vector<std::string> oneThread{"--threads", "1"};
        oneThread.insert(oneThread.end(), args.begin(), args.end());
        for (int i = 0; i < pairs && !TimedOut; ++i) {
            const bool allFirst = All.size() % 2 == 0;
            TRun a, b;
            if (allFirst) a = RunOnce(o.Solve, args, o.Timeout);
            b = RunOnce(o.Solve, oneThread, o.Timeout);
            if (!allFirst) a = RunOnce(o.Solve, args, o.Timeout);
            TimedOut = a.TimedOut || b.TimedOut;
            All.push_back(a.Seconds);
            One.push_back(b.Seconds);
            Ratio.push_back(a.Seconds / std::max(b.Seconds, 1e-6));
        }
    }
};

struct TLost {
    double Ratio, All, One;
    int Pairs;
    std::string Line;
};

}  // namespace

int main(int argc, char** argv) {
    TOptions o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: reckondo-threads-check [--seeds A-B] [--sizes A-B] [--per-size N] [--pairs P] "
                     "[--more Q] [--over R] [--timeout SECONDS] PATH-TO-RECKONDO-SOLVE\n");
        return 2;
    }
    std::printf("all cores against --threads 1: seeds %d-%d, sizes %d-%d, %d problems per size; %d pairs each, "
                "%d more past %.2fx; listed: median ratio of wall times past %.2fx\n",
                o.SeedFrom, o.SeedTo, o.From, o.To, o.PerSize, o.Pairs, o.More, o.Over, o.Over);
    std::vector<TLost> lost;
    int checked = 0, again = 0;
    for (int seed = o.SeedFrom; seed <= o.SeedTo; ++seed) {
        for (int n = o.From; n <= o.To; ++n) {
            // The suite's own seeds: the same problems as reckondo-suite --seed S --sizes N.
            TProblemRandom random(static_cast<uint64_t>(seed) * 1000003ull + static_cast<uint64_t>(n));
            int lostHere = 0;
            for (int i = 0; i < o.PerSize; ++i) {
                const TRandomProblem p = DrawRandomProblem(random, n);
                TPairs pairs;
                pairs.Run(o, p.Args(), o.Pairs);
                ++checked;
                if (!pairs.TimedOut && Median(pairs.Ratio) > o.Over) {
                    ++again;
                    pairs.Run(o, p.Args(), o.More);
                }
                const double ratio = Median(pairs.Ratio);
                if (pairs.TimedOut || ratio > o.Over) {
                    ++lostHere;
                    lost.push_back({ratio, Median(pairs.All), Median(pairs.One), static_cast<int>(pairs.Ratio.size()),
                                    (pairs.TimedOut ? "(timed out) " : "") + p.CommandLine()});
                    std::printf("  seed %d, %d values: %.3fx  %s vs %s  %s\n", seed, n, ratio,
                                FormatSeconds(lost.back().All).c_str(), FormatSeconds(lost.back().One).c_str(),
                                lost.back().Line.c_str());
                }
            }
            std::printf("seed %d, %d values: %d of %d past %.2fx\n", seed, n, lostHere, o.PerSize, o.Over);
            std::fflush(stdout);
        }
    }
    std::sort(lost.begin(), lost.end(), [](const TLost& a, const TLost& b) { return a.Ratio > b.Ratio; });
    std::printf("checked %d problems, %d run again, %zu past %.2fx (all cores / one thread, median of the pairs):\n",
                checked, again, lost.size(), o.Over);
    for (const TLost& l : lost)
        std::printf("  %.3fx  %s vs %s  (%d pairs)  %s\n", l.Ratio, FormatSeconds(l.All).c_str(),
                    FormatSeconds(l.One).c_str(), l.Pairs, l.Line.c_str());
    return 0;
}
