// The counts, the targets table and the walk's floods as whole reckondo-solve
// processes: each row's median time over its runs, its largest peak memory,
// and the goal beside it. A run past its bound is killed and shows as "> bound".
//
//   reckondo-count-rows PATH/TO/reckondo-solve [RUNS]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessRun.h"

namespace {

// A row passes through main as text: Args is split into words for RunOnce, Bound goes along as the
// kill limit, and Goal is only printed beside the figures, so a missed goal fails nothing. Bound
// must stay above zero, since RunOnce takes zero or less as no limit.
struct TCountRow {
    const char* Args;
    const char* Goal;
    double Bound;  // seconds
};

// The two --walk rows differ only in --threads 1, so the peak of the second is read against that
// of the first.
const TCountRow kRows[] = {
    {"--count-all -m 1 -t 100 1 2 3 4 5 6 7 8 9", "1 s, 128 MiB", 60},
    {"--count-all -m 1 -t 952 25 50 75 100 3 6 1 2 4", "1 s, 128 MiB", 60},
    {"--count-all --no-filter -m 1 -t 952 25 50 75 100 3 6 1 2 4", "1 s, 128 MiB", 60},
    {"--count-all -m 1 -t 100 50 75 25 100 9 5 1 8 0", "1 s, 128 MiB", 30},
    {"--count-all --no-filter -m 1 -t 100 50 75 25 100 9 5 1 8 0", "1 s, 128 MiB", 30},
    {"--targets 100..999 25 50 75 100 3 6 1 2 4", "3 s, 256 MiB", 60},
    {"--targets 100..999 75 100 3 3 5 6 8 9 10", "3 s, 256 MiB", 60},
    {"--targets 100..999 50 75 25 100 9 5 1 8 0", "3 s, 256 MiB", 60},
    {"--targets 100..999 -a 25 50 75 100 3 6 1 2 4", "3 s, 256 MiB", 60},
    {"--targets 100..999 --no-filter 25 50 75 100 3 6 1 2 4", "3 s, 256 MiB", 60},
    {"--targets 100..999 25 50 75 100 3 6", "", 60},
    {"--threads 1 --walk -a -m 1000 -o -/ -t 1 -- 0 1 1 -1 0 1 1 1 1", "memory as on 1 thread", 10},
    {"--walk -a -m 1000 -o -/ -t 1 -- 0 1 1 -1 0 1 1 1 1", "memory as on 1 thread", 10},
    {"--threads 1024 -a -t 9999 -973 911 -853 797 751 -683 617 -541 479", "memory as the default", 30},
};

// Splits at whitespace alone, with no quoting, so an argument in kRows cannot hold a space.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: reckondo-count-rows PATH/TO/reckondo-solve [RUNS]\n");
        return 2;
    }
    const std::string solve = argv[1];
    // Zero, a negative number or text that is no number becomes 1, so the median below has an
    // entry to read.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::printf("%-72s %10s %9s  %s\n", "reckondo-solve ...", "median", "peak MiB", "goal");
    for (const TCountRow& row : kRows) {
        std::vector<double> seconds;
        long peak = 0;
        bool over = false;
        // The first run past the bound ends the row: it shows the bound instead of a median, and
        // further runs could cost that long again.
        for (int r = 0; r < runs && !over; ++r) {
            const TRun run = RunOnce(solve, Words(row.Args), row.Bound);
            over = run.TimedOut;
            seconds.push_back(run.Seconds);
            peak = std::max(peak, run.PeakKiB);
        }
        std::sort(seconds.begin(), seconds.end());
        // Three runs take index 1, the middle one; four take index 2, the slower of the middle
        // two.
        const std::string time = over ? "> " + FormatSeconds(row.Bound) : FormatSeconds(seconds[seconds.size() / 2]);
        std::printf("%-72s %10s %9.1f  %s\n", row.Args, time.c_str(), static_cast<double>(peak) / 1024.0, row.Goal);
        // Three runs of up to 60 s can pass between rows, so each is flushed to show at once even
        // through a pipe.
        std::fflush(stdout);
    }
    return 0;
}
