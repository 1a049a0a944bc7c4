// Every long job takes its caller's stop: one set before the job starts must
// leave it short of what it does unstopped, whatever the job.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "RecordingWindow.h"
#include "draw/BothSides.h"
#include "draw/QuietSearch.h"
#include "draw/ReachMap.h"
#include "draw/Solvable.h"
#include "draw/TargetTable.h"
#include "run/SearchRun.h"
#include "values/Reachable.h"
#include "values/SignatureRange.h"
#include "values/SolutionCount.h"

namespace {

// Too small for any set beyond the single values: the table must search.
constexpr TReachBudget kNoRoom{1, 1.0};

// Puts the caller's flag into a copy of the budget by address, so the flag must outlive whatever
// the budget is handed to. The other limits stay as passed, or at their defaults.
TReachBudget WithStop(const TStop& stop, TReachBudget budget = {}) {
    budget.Stop = &stop;
    return budget;
}

// How far a job got: 1 or 0 for one that finishes or not, the candidates
// evaluated for a search.
struct TJob {
    std::string Name;
    // Gives an amount that must be above 0 for a run left alone, since the test asks a stopped run
    // for strictly less.
    std::function<int64_t(const TDraw&, const TStop&)> Run;
};

// Takes only the problem from the draw; its other settings are not carried over to the window.
int64_t Searched(const TDraw& d, const TStop& stop, TEngine engine, TValueChoice values) {
    TRecordingWindow w;
    w.Problem = d.Problem;
    TSearchRun run;
    run.Engine = engine;
    run.Fast.Threads = 2;
    run.Fast.Values = values;
    run.Stop = &stop;
    const TRunSummary done = run.Execute(w);
    // Nothing here changes the flag, so reading it after the run still tells how the run began. An
    // unstopped run must end by itself, not at the window's maximum, or its count would be no full
    // measure.
    EXPECT_EQ(done.End, stop.load() ? TRunEnd::Stopped : TRunEnd::Done);
    // The int64_t start value makes the sum 64 bits wide; a plain 0 would add in int.
    return std::accumulate(done.SizeExprCounts.begin(), done.SizeExprCounts.end(), int64_t{0});
}

// Built once, on the first call. The jobs capture nothing, so the draw and the stop passed in are
// all that differs between two runs of one job.
const std::vector<TJob>& Jobs() {
    static const std::vector<TJob> jobs = {
        {"literal search", [](const TDraw& d, const TStop& s) { return Searched(d, s, TEngine::Literal, TValueChoice::Off); }},
        {"walk", [](const TDraw& d, const TStop& s) { return Searched(d, s, TEngine::Fast, TValueChoice::Off); }},
        {"value scan", [](const TDraw& d, const TStop& s) { return Searched(d, s, TEngine::Fast, TValueChoice::Auto); }},
        {"count in all",
         [](const TDraw& d, const TStop& s) -> int64_t { return CountSolutionsInAll(d, d.Problem.Target, 2, s).Complete; }},
        {"count from the sets",
         [](const TDraw& d, const TStop& s) -> int64_t {
             return CountExactSolutions(ValuesOf(d.Problem), d.Problem.Nbrvars, OpsOf(d.Problem), d.UseAll, d.Filter,
                                        d.Problem.Target, 2, s)
                 .Complete;
         }},
        {"counting sets made once",
         [](const TDraw& d, const TStop& s) -> int64_t {
             // The same stop reaches both steps, the making of the counter and the count from it,
             // but only the count's Complete is judged.
             return CountSolutionsInAll(d, *MakeSolutionCounter(d, 2, s), d.Problem.Target, 2, s).Complete;
         }},
        {"count by searching",
         [](const TDraw& d, const TStop& s) -> int64_t { return SearchSolutionsInAll(d, d.Problem.Target, 2, s).Complete; }},
        {"first line",
         [](const TDraw& d, const TStop& s) -> int64_t { return FirstSolutionLine(d, d.Problem.Target, 2, s).has_value(); }},
        {"both sides",
         [](const TDraw& d, const TStop& s) -> int64_t {
             // Any settled answer counts as finished, reachable or not; only Unknown gives 0.
             return NearestFromBothSides(d, d.Problem.Target, 2, s).Target != TReachState::Unknown;
         }},
        {"first solvable",
         [](const TDraw& d, const TStop& s) -> int64_t { return FirstSolvable(d, {d.Problem.Target}, 2, s) == 0; }},
        {"reachable sets",
         [](const TDraw& d, const TStop& s) -> int64_t {
             // A new object for each run, so that the stopped run cannot show sets left over from
             // the unstopped one.
             TReachable reach;
             return reach.Build(ValuesOf(d.Problem), d.Problem.Nbrvars, OpsOf(d.Problem), d.UseAll, WithStop(s), 2);
         }},
        {"reach map",
         [](const TDraw& d, const TStop& s) -> int64_t {
             TReachMap map;
             return map.Build(d, 100, 999, WithStop(s));
         }},
        {"targets table's sets",
         [](const TDraw& d, const TStop& s) -> int64_t {
             TTargetTable table;
             table.Start(d, 100, 199, WithStop(s));
             // Start's outcome is asked of the table afterwards, since the stop travels inside the
             // budget.
             return table.ReachKnown();
         }},
        {"targets table's reach",
         [](const TDraw& d, const TStop& s) -> int64_t {
             TTargetTable table;
             // This budget carries no stop: the sets fail for want of room in both runs, so the
             // difference between them comes from FillReach alone.
             table.Start(d, 100, 199, kNoRoom);
             // Reported from each of the threads.
             std::atomic<int64_t> reached{0};
             table.FillReach(2, s, [&](size_t, const TTargetCell&) { ++reached; });
             return reached.load();
         }},
        {"signatures by value for a range",
         [](const TDraw& d, const TStop& s) -> int64_t {
             TWorkerPool pool;
             return CountSignaturesInRange(ValuesOf(d.Problem), d.Problem.Nbrvars, OpsOf(d.Problem), d.UseAll, 100,
                                           999, 2, s, pool)
                 .has_value();
         }},
        {"targets table's counts",
         [](const TDraw& d, const TStop& s) -> int64_t {
             TTargetTable table;
             // Started without a stop, so that only FillCounts is under test.
             table.Start(d, 100, 199);
             table.FillCounts(2, s, [](size_t, const TTargetCell&) {});
             return table.Counted();
         }},
    };
    return jobs;
}

}  // namespace

TEST(Stop, ASetStopLeavesEveryJobShortOfItsUnstoppedRun) {
    TDraw d;
    // The target has to be reachable: "first line" and "first solvable" would otherwise give 0
    // even when unstopped, and the check for more than 0 would fail.
    d.Problem = MakeProblem({25, 50, 75, 100, 3, 6}, 952);
    for (const TJob& job : Jobs()) {
        SCOPED_TRACE(job.Name);
        const TStop goOn{false};
        const TStop stop{true};
        const int64_t unstopped = job.Run(d, goOn);
        EXPECT_GT(unstopped, 0);
        // For a job that gives 1 or 0 this demands 0; a search may still evaluate some candidates
        // before it sees the flag.
        EXPECT_LT(job.Run(d, stop), unstopped);
        EXPECT_TRUE(stop.load());  // no job clears its caller's stop
    }
}
