#include "draw/QuietSearch.h"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "run/SearchRun.h"
#include "search/WorkerPool.h"

namespace {

// Keeps only the lines a search appends, and only when told to keep them.
class TQuietWindow final : public TSearchWindow {
public:
    TQuietWindow(const TDraw& draw, int32_t target, int32_t max, bool keepLines, TSearchRun& run,
                 const std::atomic<bool>& stop)
        : Draw(draw), Max(max), KeepLines(keepLines), Run(run), Stop(stop) {
        Problem = draw.Problem;
        Problem.Target = target;
    }

    std::vector<std::string> Lines;

    void MemoClear() override { Lines.clear(); }
    void MemoAppend(const std::string& line) override {
        if (KeepLines) Lines.push_back(line);
    }
    void MemoSetLine(int, const std::string&) override {}
    int MemoCount() override { return static_cast<int>(Lines.size()); }
    void SetCountCaption(const std::string&) override {}
    void SetTimeCaption(const std::string&) override {}
    void ShowMessage(const std::string&) override {}
    void Pause(const TProgress&) override {
        if (Stop.load(std::memory_order_relaxed)) Run.RequestStop();
    }
    TProblem ReadProblem() override { return Problem; }
    bool UseAll() override { return Draw.UseAll; }
    bool Filter() override { return Draw.Filter; }
    int32_t MaxToShow() override { return Max; }

private:
    const TDraw& Draw;
    TProblem Problem;
    int32_t Max;
    bool KeepLines;
    TSearchRun& Run;
    const std::atomic<bool>& Stop;
};

// Passes stop on to a run's flag, which its walks read as they go: a stop
// takes effect within milliseconds, not only at the next group. Where no
// thread can start, the window's Pause passes it on at the next group.
class TStopRelay {
public:
    TStopRelay(TSearchRun& run, const std::atomic<bool>& stop) {
        if (!kCanStartThreads) return;
        Watch = std::thread([this, &run, &stop] {
            std::unique_lock<std::mutex> guard(Lock);
            while (!Finished.wait_for(guard, std::chrono::milliseconds(2), [this] { return Done; }))
                if (stop.load(std::memory_order_relaxed)) run.RequestStop();
        });
    }
    ~TStopRelay() {
        if (!Watch.joinable()) return;
        {
            std::lock_guard<std::mutex> guard(Lock);
            Done = true;
        }
        Finished.notify_one();
        Watch.join();
    }

private:
    std::mutex Lock;
    std::condition_variable Finished;
    bool Done = false;
    std::thread Watch;
};

// One below the largest count the run can hold: a run that gets there stops
// and its count is a lower bound.
constexpr int32_t kNoMaximum = std::numeric_limits<int32_t>::max() - 1;

}  // namespace

std::unique_ptr<TSolutionCounter> MakeSolutionCounter(const TDraw& draw, int32_t threads,
                                                      const std::atomic<bool>& stop, size_t memoBytes) {
    return std::make_unique<TSolutionCounter>(ValuesOf(draw.Problem), draw.Problem.Nbrvars, OpsOf(draw.Problem),
                                              draw.UseAll, draw.Filter, threads, stop, memoBytes);
}

TSolutionCount CountSolutionsInAll(const TDraw& draw, TSolutionCounter& counter, int32_t target, int32_t threads,
                                   const std::atomic<bool>& stop) {
    if (OpsOf(draw.Problem).empty()) return {0, true};
    // Counted from the values' sets when they can answer; else the search itself.
    const TSolutionCount tally = counter.Count(target, threads, stop);
    if (tally.Complete) return tally;
    if (stop.load()) return {0, false};
    return SearchSolutionsInAll(draw, target, threads, stop);
}

TSolutionCount CountSolutionsInAll(const TDraw& draw, int32_t target, int32_t threads,
                                   const std::atomic<bool>& stop) {
    if (OpsOf(draw.Problem).empty()) return {0, true};
    {
        // The sets and their memo are let go before any search.
        const TSolutionCount tally = MakeSolutionCounter(draw, threads, stop)->Count(target, threads, stop);
        if (tally.Complete) return tally;
    }
    if (stop.load()) return {0, false};
    return SearchSolutionsInAll(draw, target, threads, stop);
}

TSolutionCount SearchSolutionsInAll(const TDraw& draw, int32_t target, int32_t threads,
                                    const std::atomic<bool>& stop) {
    if (OpsOf(draw.Problem).empty()) return {0, true};
    TSearchRun run;
    run.Engine = TEngine::Fast;
    run.Fast.Threads = threads;
    TQuietWindow w(draw, target, kNoMaximum, false, run, stop);
    TRunSummary done;
    {
        const TStopRelay relay(run, stop);
        done = run.Execute(w);
    }
    const int64_t count = done.BestDiff == 0 ? std::min(done.ShownCount, kNoMaximum) : 0;
    return {count, done.End == TRunEnd::Done};
}

std::optional<std::string> FirstSolutionLine(const TDraw& draw, int32_t target, int32_t threads,
                                             const std::atomic<bool>& stop) {
    if (OpsOf(draw.Problem).empty()) return std::nullopt;
    TSearchRun run;
    run.Engine = TEngine::Fast;
    run.Fast.Threads = threads;
    TQuietWindow w(draw, target, 1, true, run, stop);
    TRunSummary done;
    {
        const TStopRelay relay(run, stop);
        done = run.Execute(w);
    }
    if (done.BestDiff != 0 || w.Lines.empty()) return std::nullopt;
    return w.Lines.front();
}
