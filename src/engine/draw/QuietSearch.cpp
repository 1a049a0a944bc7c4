#include "draw/QuietSearch.h"

#include <limits>
#include <vector>

#include "run/SearchRun.h"
#include "values/SignatureRange.h"

namespace {

// Keeps only the lines a search appends, and only when told to keep them.
class TQuietWindow final : public TSearchWindow {
public:
    TQuietWindow(const TDraw& draw, int32_t target, int32_t max, bool keepLines)
        : Draw(draw), Max(max), KeepLines(keepLines) {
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
    TProblem ReadProblem() override { return Problem; }
    bool UseAll() override { return Draw.UseAll; }
    bool Filter() override { return Draw.Filter; }
    int32_t MaxToShow() override { return Max; }

private:
    const TDraw& Draw;
    TProblem Problem;
    int32_t Max;
    bool KeepLines;
};


// With the filter, the signatures by value where the sets one target at a
// time cannot answer (every value of a large set wanted beside a 0).
TSolutionCount CountSignaturesOf(const TDraw& draw, int32_t target, int32_t threads, const TStop& stop) {
    if (!draw.Filter) return {};
    TWorkerPool pool;
    const std::optional<std::vector<int64_t>> all = CountSignaturesInRange(
        ValuesOf(draw.Problem), draw.Problem.Nbrvars, OpsOf(draw.Problem), draw.UseAll, target, target, threads, stop, pool);
    if (!all) return {};
    return {all->front(), true};
}

bool HasZero(const TDraw& draw) {
    for (int32_t i = 1; i <= draw.Problem.Nbrvars; ++i)
        if (draw.Problem.Values[static_cast<size_t>(i)] == 0) return true;
    return false;
}

// What the sets one target at a time are given first beside a 0: steps
// (about half a second of one thread's work), memory for the sets
// built in full and for the memo.
constexpr int64_t kZeroSteps = 10'000'000;
constexpr size_t kZeroSetBytes = size_t{24} << 20;
constexpr size_t kZeroMemoBytes = size_t{24} << 20;
// What they are given first on small values with the filter: about what
// the signatures by value cost there, so that a count of a second or two
// (4e7-9e7 steps) stays with the sets, and only the floods (1.5e8-7e8)
// pay both.
constexpr int64_t kFloodSteps = 100'000'000;

// One count's sets built in full, at most: wide values make them large,
// and past this the larger ones are back-solved instead.
constexpr size_t kOneSetBytes = size_t{64} << 20;

// One below the largest count the run can hold: a run that gets there stops
// and its count is a lower bound.
constexpr int32_t kNoMaximum = std::numeric_limits<int32_t>::max() - 1;

}  // namespace

std::unique_ptr<TSolutionCounter> MakeSolutionCounter(const TDraw& draw, int32_t threads,
                                                      const TStop& stop, size_t memoBytes, bool indexed,
                                                      TWorkerPool* pool) {
    return std::make_unique<TSolutionCounter>(ValuesOf(draw.Problem), draw.Problem.Nbrvars, OpsOf(draw.Problem),
                                              draw.UseAll, draw.Filter, threads, stop, memoBytes, kBuildAny, indexed,
                                              pool);
}

TSolutionCount CountSolutionsInAll(const TDraw& draw, TSolutionCounter& counter, int32_t target, int32_t threads,
                                   const TStop& stop) {
    if (OpsOf(draw.Problem).empty()) return {0, true};
    // Counted from the values' sets when they can answer; else the search itself.
    const TSolutionCount tally = counter.Count(target, threads, stop);
    if (tally.Complete) return tally;
    if (stop.load()) return {0, false};
    if (const TSolutionCount all = CountSignaturesOf(draw, target, threads, stop); all.Complete) return all;
    return SearchSolutionsInAll(draw, target, threads, stop);
}

TSolutionCount CountSolutionsInAll(const TDraw& draw, int32_t target, int32_t threads,
                                   const TStop& stop) {
    if (OpsOf(draw.Problem).empty()) return {0, true};
    // Beside a 0, x * 0 and 0 / x take every value of the other side, which
    // the sets one target at a time have only for the sizes built in full:
    // they may work long before they give up. So they are given a few
    // steps (a flood of 0s and 1s is often over in them), then the
    // signatures by value. So are small values with the filter, given more
    // steps: past those their signatures are a flood, which the signatures
    // by value count several times faster. Not under "use all": there the
    // sets one target at a time count the whole draw's signatures only,
    // faster and in less memory than the signatures by value, which build
    // all sets of six.
    const bool zero = HasZero(draw);
    const bool floods =
        !zero && draw.Filter && !draw.UseAll && RangeCountHolds(ValuesOf(draw.Problem), draw.Problem.Nbrvars);
    bool byValue = false;  // the signatures by value tried
    if (zero || floods) {
        {
            TSolutionCounter quick(ValuesOf(draw.Problem), draw.Problem.Nbrvars, OpsOf(draw.Problem), draw.UseAll,
                                   draw.Filter, threads, stop, kZeroMemoBytes, kBuildAny, false, nullptr,
                                   TCountBuild{TCountBuild{}.Work, kZeroSetBytes});
            const TSolutionCount c = quick.Count(target, threads, stop, zero ? kZeroSteps : kFloodSteps);
            if (c.Complete) return c;
        }
        if (stop.load()) return {0, false};
        if (const TSolutionCount all = CountSignaturesOf(draw, target, threads, stop); all.Complete) return all;
        byValue = true;
    }
    {
        // The sets and their memo are let go before any search.
        const TSolutionCount tally =
            TSolutionCounter(ValuesOf(draw.Problem), draw.Problem.Nbrvars, OpsOf(draw.Problem), draw.UseAll,
                             draw.Filter, threads, stop, kCountMemoBytes, kBuildAny, false, nullptr,
                             TCountBuild{TCountBuild{}.Work, kOneSetBytes})
                .Count(target, threads, stop);
        if (tally.Complete) return tally;
    }
    if (stop.load()) return {0, false};
    if (!byValue) {
        if (const TSolutionCount all = CountSignaturesOf(draw, target, threads, stop); all.Complete) return all;
    }
    return SearchSolutionsInAll(draw, target, threads, stop);
}

TSolutionCount SearchSolutionsInAll(const TDraw& draw, int32_t target, int32_t threads,
                                    const TStop& stop) {
    if (OpsOf(draw.Problem).empty()) return {0, true};
    TSearchRun run;
    run.Engine = TEngine::Fast;
    run.Fast.Threads = threads;
    TQuietWindow w(draw, target, kNoMaximum, false);
    run.Stop = &stop;
    const TRunSummary done = run.Execute(w);
    const int64_t count = done.BestDiff == 0 ? std::min(done.ShownCount, kNoMaximum) : 0;
    return {count, done.End == TRunEnd::Done};
}

std::optional<std::string> FirstSolutionLine(const TDraw& draw, int32_t target, int32_t threads,
                                             const TStop& stop) {
    if (OpsOf(draw.Problem).empty()) return std::nullopt;
    TSearchRun run;
    run.Engine = TEngine::Fast;
    run.Fast.Threads = threads;
    TQuietWindow w(draw, target, 1, true);
    run.Stop = &stop;
    const TRunSummary done = run.Execute(w);
    if (done.BestDiff != 0 || w.Lines.empty()) return std::nullopt;
    return w.Lines.front();
}
