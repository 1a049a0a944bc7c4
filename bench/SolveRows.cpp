// Whole reckondo-solve processes on the problems the speed goals name: the
// median wall time on every core and on one thread, the largest peak resident
// memory of any run, and the literal engine's time where it finishes quickly,
// so that the ratio shows in the same run; the six-value problems' own time,
// as whole processes less the floor and as the solver run inside this
// process; then how soon Ctrl-C ends a batch.
//
//   reckondo-rows [--quick | --stops | --six] PATH-TO-RECKONDO-SOLVE
//
// --six: only the six-value problems' own time.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ProcessRun.h"
#include "SolveMain.h"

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

// The game's six-value problems: what a search of its own costs above the
// process itself.
const char* const kSixRows[] = {
    "-m 1000 -t 765 1 3 7 10 25 50",    "-m 1000 -t 952 25 50 75 100 3 6", "-m 1000 -t 831 100 75 50 25 6 3",
    "-m 1000 -t 831 1 3 7 10 25 50",    "-m 1000 -t 9999 1 2 3 4 5 6",
};

// The median of the problem's time less the process floor (`--version`),
// the two run in turn so that the machine's drift falls on both alike.
struct TOwnFigure {
    double Whole = 0.0, Floor = 0.0, Own = 0.0;
    bool Failed = false;
};

// Hundredths of a millisecond: the own times are fractions of one.
std::string FormatFine(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f ms", s * 1000.0);
    return buf;
}

TOwnFigure MeasureOwn(const std::string& solve, const std::vector<std::string>& args, int runs) {
    TOwnFigure f;
    std::vector<double> wholes, floors, owns;
    RunOnce(solve, args);  // warm-up
    for (int i = 0; i < runs; ++i) {
        const TRun floor = RunOnce(solve, {"--version"});
        const TRun whole = RunOnce(solve, args);
        f.Failed = f.Failed || floor.Status != 0 || whole.Status != 0;
        wholes.push_back(whole.Seconds);
        floors.push_back(floor.Seconds);
        owns.push_back(whole.Seconds - floor.Seconds);
    }
    for (auto* v : {&wholes, &floors, &owns}) std::sort(v->begin(), v->end());
    f.Whole = wholes[wholes.size() / 2];
    f.Floor = floors[floors.size() / 2];
    f.Own = owns[owns.size() / 2];
    return f;
}

// The solver's whole run of a problem inside this process, its output thrown
// away: its own time without a process's start and end, and the sets and
// tables of a search, which each run builds afresh, warm in the caches. The
// median of `runs` runs after a warm-up.
struct TInProcessFigure {
    double Median = 0.0;
    bool Failed = false;
};

TInProcessFigure MeasureInProcess(const std::vector<std::string>& args, int runs) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(1), savedErr = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
    TInProcessFigure f;
    std::vector<double> times;
    f.Failed = RunSolve(args) != 0;  // warm-up
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f.Failed = RunSolve(args) != 0 || f.Failed;
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    std::sort(times.begin(), times.end());
    f.Median = times[times.size() / 2];
    return f;
}

// A file of text for a solver's standard input, removed when done with.
class TInputFile {
public:
    explicit TInputFile(const std::string& text) {
        const int fd = mkstemp(Path);
        Ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) close(fd);
    }
    ~TInputFile() { unlink(Path); }
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;
    const char* Name() const { return Path; }
    bool Ok = false;

private:
    char Path[32] = "/tmp/reckondo-rows-XXXXXX";
};

// The solver on `input`, its output thrown away.
pid_t StartOn(const std::string& solve, std::vector<std::string> words, const TInputFile& input) {
    words.insert(words.begin(), solve);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(input.Name(), O_RDONLY);
        const int null = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(solve.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// A batch of 200 nine-value problems, each seconds of work on every thread,
// given SIGINT at a moment between 50 and 500 ms after it started: the time from
// the signal to the end of the process, median and largest over `stops` runs.
struct TStopFigure {
    double Median = 0.0;
    double Most = 0.0;
    bool Failed = false;
};

TStopFigure MeasureBatchStops(const std::string& solve, int threads, int stops) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "--walk -a -t 9001 5 5 5 10 10 10 25 25 50\n";
    const TInputFile input(text);
    if (!input.Ok) return {0, 0, true};
    TStopFigure f;
    std::vector<double> times;
    uint32_t seed = 12345;
    for (int i = 0; i < stops; ++i) {
        seed = seed * 1103515245u + 12345u;
        const auto delay = std::chrono::milliseconds(50 + (seed >> 8) % 451);
        const pid_t pid = StartOn(solve, {"--batch", "--threads", std::to_string(threads)}, input);
        std::this_thread::sleep_for(delay);
        const auto signalled = std::chrono::steady_clock::now();
        kill(pid, SIGINT);
        int status = 0;
        waitpid(pid, &status, 0);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count());
        f.Failed = f.Failed || !WIFEXITED(status) || WEXITSTATUS(status) != 130;
    }
    std::sort(times.begin(), times.end());
    f.Median = times[times.size() / 2];
    f.Most = times.back();
    return f;
}

// Peak resident memory of a batch whose one line is `bytes` long.
long LongLinePeakKiB(const std::string& solve, size_t bytes) {
    std::string text = "-t 7 2 5\n";
    while (text.size() < bytes) text += "1 ";
    text += "\n-t 8 3 5\n";
    const TInputFile input(text);
    // A child's peak counts the pages it shares with this process until it execs.
    std::string().swap(text);
    if (!input.Ok) return -1;
    const pid_t pid = StartOn(solve, {"--batch"}, input);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

void PrintSixValues(const std::string& solve, bool quick) {
    const int ownRuns = quick ? 5 : 41;
    const int inRuns = quick ? 21 : 401;
    std::printf("\nsix values: the search's own time, whole process less the floor (--version) run in turn,\n"
                "median of %d pairs; and the solver run inside this process, median of %d runs\n", ownRuns, inRuns);
    std::printf("%-40s %10s %10s %10s %14s %12s %14s\n", "problem", "whole", "floor", "own", "own, 1 thread",
                "in-process", "in, 1 thread");
    for (const char* problem : kSixRows) {
        const std::vector<std::string> args = Words(problem);
        std::vector<std::string> one = args;
        one.insert(one.begin(), {"--threads", "1"});
        const TOwnFigure all = MeasureOwn(solve, args, ownRuns);
        const TOwnFigure single = MeasureOwn(solve, one, ownRuns);
        const TInProcessFigure inAll = MeasureInProcess(args, inRuns);
        const TInProcessFigure inOne = MeasureInProcess(one, inRuns);
        std::printf("%-40s %10s %10s %10s %14s %12s %14s%s\n", problem, FormatFine(all.Whole).c_str(),
                    FormatFine(all.Floor).c_str(), FormatFine(all.Own).c_str(), FormatFine(single.Own).c_str(),
                    FormatFine(inAll.Median).c_str(), FormatFine(inOne.Median).c_str(),
                    all.Failed || single.Failed || inAll.Failed || inOne.Failed ? "  (a run failed)" : "");
    }
}

void PrintBatchStops(const std::string& solve, int stops) {
    std::printf("\nbatch stop: SIGINT to the end of the process, %d stops of 200 nine-value --walk -a lines\n", stops);
    std::printf("%-12s %12s %12s\n", "threads", "median", "largest");
    for (const int threads : {1, 15, 200}) {
        const TStopFigure f = MeasureBatchStops(solve, threads, stops);
        std::printf("%-12d %12s %12s%s\n", threads, FormatSeconds(f.Median).c_str(), FormatSeconds(f.Most).c_str(),
                    f.Failed ? "  (a run did not end with 130)" : "");
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    bool stopsOnly = false;  // only the batch stops
    bool sixOnly = false;    // only the six values' own time
    std::string solve;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--stops") == 0)
            stopsOnly = true;
        else if (std::strcmp(argv[i], "--six") == 0)
            sixOnly = true;
        else
            solve = argv[i];
    }
    if (solve.empty()) {
        std::fprintf(stderr, "usage: reckondo-rows [--quick | --stops | --six] PATH-TO-RECKONDO-SOLVE\n");
        return 2;
    }
    if (stopsOnly) {
        PrintBatchStops(solve, 100);
        return 0;
    }
    const int runs = quick ? 1 : 5;
    if (sixOnly) {
        PrintSixValues(solve, quick);
        return 0;
    }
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
    PrintSixValues(solve, quick);
    // More threads than cores must cost neither time nor memory.
    std::printf("\nthreads past the cores, median of %d runs after a warm-up\n", runs);
    std::printf("%-46s %12s %12s %10s %10s\n", "problem", "default", "1024", "peak MiB", "1024 MiB");
    for (const char* problem : {"--walk -a -m 1000 -t 9837 5 5 10 10 25 25 50", "-m 1000 -t 952 25 50 75 100 3 6 1 2 4"}) {
        const std::vector<std::string> args = Words(problem);
        std::vector<std::string> many = args;
        many.insert(many.begin(), {"--threads", "1024"});
        const TFigure base = Measure(solve, args, runs);
        const TFigure wide = Measure(solve, many, runs);
        std::printf("%-46s %12s %12s %10.1f %10.1f%s\n", problem, FormatSeconds(base.Median).c_str(),
                    FormatSeconds(wide.Median).c_str(), static_cast<double>(base.PeakKiB) / 1024.0,
                    static_cast<double>(wide.PeakKiB) / 1024.0, base.Failed || wide.Failed ? "  (a run failed)" : "");
    }
    std::printf("\nbatch with one long line: peak MiB\n");
    for (const size_t mb : {1, 10, 30})
        std::printf("%-12s %10.1f\n", (std::to_string(mb) + " MB").c_str(),
                    static_cast<double>(LongLinePeakKiB(solve, mb << 20)) / 1024.0);

    PrintBatchStops(solve, quick ? 10 : 100);
    return 0;
}
