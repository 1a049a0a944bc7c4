#include "BatchDriver.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ExitStatus.h"
#include "Interrupt.h"
#include "ProblemRun.h"
#include "ResultFormat.h"
#include "search/WorkerPool.h"

namespace {

// From this many values on, one search keeps all threads busy for a while
// (seven values: 1.65 s on one thread, 0.26 s on fifteen; six: 0.01 s either
// way): such a problem runs alone, on every thread of the batch.
constexpr int32_t kValuesForAllThreads = 7;

// Longer than any problem can be written (every option spelt out long, with
// nine values of four characters, takes under 200 bytes): such a line is bad,
// and refused before the rest of it is read into memory.
constexpr size_t kMaxLineBytes = 1024;

struct TBatchJob {
    size_t Line = 0;
    TSolveOptions Opts;
    TSolveResult Result;
    bool Done = false;
    bool Skipped = false;  // not searched: interrupted, or nowhere to write it
};

// Jobs from the first not yet written to the last read, in input order.
struct TBatchQueue {
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TBatchJob> Jobs;
    size_t Written = 0;    // jobs written (and removed from Jobs)
    size_t Read = 0;       // jobs read
    size_t Started = 0;    // jobs handed to a worker
    size_t Capacity = 0;   // most jobs held at once
    bool ReaderDone = false;
    bool Abandoned = false;  // the output failed
    bool AnyBad = false;
    int32_t Threads = 1;     // of one large problem
    // Small problems run side by side on one thread each; a large one waits
    // for them to end, and they wait for it. Large ones start in input order.
    size_t SmallRunning = 0;
    std::deque<size_t> LargeWaiting;  // job indices
    bool LargeRunning = false;

    TBatchJob& At(size_t index) { return Jobs[index - Written]; }
    // Ctrl-C or a failed output: nothing more is read or searched, and the
    // searches under way stop. Nobody waits for it to be told: the searches
    // read it themselves, and the end of each wakes those who wait on this
    // queue; the reader waits on the stop's descriptor beside its input.
    static bool Stopping() { return SolverStop().load(std::memory_order_relaxed); }
};

std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

void ReportBadLine(TBatchQueue& q, size_t lineNumber, const std::string& error) {
    std::lock_guard<std::mutex> guard(q.Lock);
    // Once the output failed, or Ctrl-C came, the lines after are not looked at.
    if (q.Stopping()) return;
    WriteErrorLine("reckondo-solve: line " + std::to_string(lineNumber) + ": " + error);
    q.AnyBad = true;
}

// 1. Read: every line parsed in turn, its errors reported at once.
void ReadLines(TBatchQueue& q, const TSolveOptions& defaults) {
    std::string pending;
    size_t lineNumber = 0;
    bool skipping = false;  // the rest of a line already refused as too long
    const std::string tooLong = "longer than " + std::to_string(kMaxLineBytes) + " bytes: no problem is that long";
    auto handle = [&](std::string line) {
        ++lineNumber;
        if (line.size() > kMaxLineBytes) {
            ReportBadLine(q, lineNumber, tooLong);
            return;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string text = Trimmed(line);
        if (text.empty() || text[0] == '#') return;
        std::vector<std::string> args;
        std::string error;
        TSolveOptions opts = defaults;
        if (!SplitBatchLine(text, args, error) || !ParseSolveOptions(args, opts, error, TArgSource::BatchLine)) {
            ReportBadLine(q, lineNumber, error);
            return;
        }
        std::unique_lock<std::mutex> guard(q.Lock);
        q.Changed.wait(guard, [&] { return q.Read - q.Written < q.Capacity || q.Stopping(); });
        if (q.Stopping()) return;
        TBatchJob job;
        job.Line = lineNumber;
        job.Opts = opts;
        q.Jobs.push_back(std::move(job));
        ++q.Read;
        q.Changed.notify_all();
    };
    char buf[1 << 16];
    while (!q.Stopping()) {
        // A line, the end of the input, or the stop.
        std::array<pollfd, 2> wait{{{STDIN_FILENO, POLLIN, 0}, {StopWakeFd(), POLLIN, 0}}};
        if (::poll(wait.data(), wait.size(), -1) < 0 && errno != EINTR) {
            ReportBadLine(q, lineNumber, std::string("cannot read standard input: ") + std::strerror(errno));
            break;
        }
        if (wait[0].revents == 0) continue;
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ReportBadLine(q, lineNumber, std::string("cannot read standard input: ") + std::strerror(errno));
            break;
        }
        if (n == 0) {
            if (!pending.empty() && !skipping) handle(pending);
            break;
        }
        pending.append(buf, static_cast<size_t>(n));
        size_t from = 0;
        for (size_t nl; (nl = pending.find('\n', from)) != std::string::npos && !q.Stopping();
             from = nl + 1) {
            if (skipping)
                skipping = false;
            else
                handle(pending.substr(from, nl - from));
        }
        pending.erase(0, from);
        if (q.Stopping()) break;
        if (skipping) {
            pending.clear();
        } else if (pending.size() > kMaxLineBytes) {
            handle(pending);
            pending.clear();
            skipping = true;
        }
    }
    std::lock_guard<std::mutex> guard(q.Lock);
    q.ReaderDone = true;
    q.Changed.notify_all();
}

// 2. Search: each worker takes the next job not started.
void SearchJobs(TBatchQueue& q) {
    std::unique_lock<std::mutex> guard(q.Lock);
    for (;;) {
        q.Changed.wait(guard, [&] { return q.Started < q.Read || q.ReaderDone; });
        if (q.Started == q.Read) return;
        const size_t index = q.Started++;
        TBatchJob& job = q.At(index);
        if (q.Stopping()) {
            job.Skipped = true;
        } else if (job.Opts.Problem.Nbrvars >= kValuesForAllThreads) {
            q.LargeWaiting.push_back(index);
            q.Changed.wait(guard, [&] {
                return q.Stopping() || (q.LargeWaiting.front() == index && q.SmallRunning == 0 && !q.LargeRunning);
            });
            q.LargeWaiting.erase(std::find(q.LargeWaiting.begin(), q.LargeWaiting.end(), index));
            if (q.Stopping()) {
                job.Skipped = true;
            } else {
                q.LargeRunning = true;
                guard.unlock();
                job.Result = SolveProblem(job.Opts, q.Threads, nullptr, nullptr);
                guard.lock();
                q.LargeRunning = false;
            }
        } else {
            q.Changed.wait(guard, [&] { return q.Stopping() || (q.LargeWaiting.empty() && !q.LargeRunning); });
            if (q.Stopping()) {
                job.Skipped = true;
            } else {
                ++q.SmallRunning;
                guard.unlock();
                job.Result = SolveProblem(job.Opts, 1, nullptr, nullptr);
                guard.lock();
                --q.SmallRunning;
            }
        }
        job.Done = true;
        q.Changed.notify_all();
    }
}

}  // namespace

int RunBatch(const TSolveOptions& defaults, int32_t threads, TOutput& out) {
    // No more problems side by side than the CPUs the process may run on: more
    // only wait, and a stop must then wake every one of them.
    const int32_t workers = UsableThreads(threads > 0 ? threads : 1);
    TBatchQueue q;
    q.Capacity = 4 * static_cast<size_t>(workers) + 16;
    q.Threads = workers;

    std::thread reader(ReadLines, std::ref(q), std::cref(defaults));
    std::vector<std::thread> pool;
    try {
        for (int32_t w = 0; w < workers; ++w) pool.emplace_back(SearchJobs, std::ref(q));
    } catch (const std::system_error&) {
        // Out of threads: fewer problems side by side.
        if (pool.empty()) {
            StopSolver();
            q.Changed.notify_all();
            reader.join();
            throw;
        }
    }

    // 3. Write: in input order, flushed whenever the next answer is not ready,
    // so that a batch fed by hand answers each line at once.
    bool noOperator = false;
    bool first = true;
    std::unique_lock<std::mutex> guard(q.Lock);
    const auto stop = [&] {
        StopSolver();
        q.Changed.notify_all();
    };
    for (;;) {
        auto ready = [&] { return (q.Written < q.Read && q.Jobs.front().Done) || (q.ReaderDone && q.Written == q.Read); };
        if (!ready()) {
            guard.unlock();
            const bool ok = out.Flush();
            guard.lock();
            if (!ok) {
                q.Abandoned = true;
                stop();
            }
            // Ctrl-C ends the reading and the searches; the problems they leave are not answers.
            q.Changed.wait(guard, ready);
        }
        if (q.Written == q.Read) break;
        TBatchJob job = std::move(q.Jobs.front());
        q.Jobs.pop_front();
        ++q.Written;
        q.Changed.notify_all();
        const bool cut = job.Result.Stopped == TStopCause::Interrupt;
        if (job.Skipped || q.Abandoned || (cut && !defaults.Json)) continue;
        guard.unlock();
        if (!job.Result.Message.empty()) {
            noOperator = true;
            WriteErrorLine("reckondo-solve: line " + std::to_string(job.Line) + ": " + job.Result.Message);
        }
        if (defaults.Json) {
            out.Write(ResultJson(job.Opts, job.Result, job.Line));
        } else {
            if (!first) out.Write("\n");
            out.Write(ResultText(job.Result, 0));
        }
        first = false;
        guard.lock();
        if (out.Failed()) {
            q.Abandoned = true;
            stop();
        }
    }
    const bool anyBad = q.AnyBad;
    guard.unlock();
    reader.join();
    for (std::thread& t : pool) t.join();

    if (const int status = FinishOutput(out); status != 0) return status;
    if (anyBad) return 2;
    return noOperator ? 1 : 0;
}
