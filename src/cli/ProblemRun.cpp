/*
 * Runs one problem from its options to a finished result. The search executes with a terminal
 * window that collects the lines, the result is moved out of that window, and the cause of an
 * early stop is worked out from the run's summary. The extra questions then run one after the
 * other, each watching the same stop flag as the search.
 */
#include "ProblemRun.h"

#include <chrono>

#include "Interrupt.h"
#include "TerminalWindow.h"
#include "draw/QuietSearch.h"

TDraw DrawOf(const TSolveOptions& opts) {
    TDraw draw;
    draw.Problem = opts.Problem;
    draw.UseAll = opts.UseAll;
    draw.Filter = opts.Filter;
    return draw;
}

TSolveResult SolveProblem(const TSolveOptions& opts, int32_t threads, TOutput* stream, TProgressLine* progress) {
    const TStop& stop = SolverStop();
    // 1. The search.
    TSearchRun run;
    run.Engine = opts.Literal ? TEngine::Literal : TEngine::Fast;
    run.Fast.Threads = threads;
    if (opts.WalkOnly) run.Fast.Values = TValueChoice::Off;
    run.Stop = &stop;
    TTerminalWindow window(opts, run, stream, progress);
    const auto start = std::chrono::steady_clock::now();
    const TRunSummary done = run.Execute(window);
    TSolveResult result = std::move(window.Result);
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.Expressions = done.ExprCount;
    if (result.Message.empty()) {
        // The maximum shows only once the count goes past it: with a maximum of 10, ten solutions
        // leave Stopped alone and an eleventh sets it. This test comes first, so it wins over a
        // signal.
        if (done.ShownCount > opts.MaxToShow)
            result.Stopped = TStopCause::Maximum;
        else if (done.End != TRunEnd::Done && stop.load())
            result.Stopped = TStopCause::Interrupt;
    }
    if (!result.Message.empty()) return result;
    if (stop.load()) {
        // The questions after the search are left unanswered.
        if (opts.CountAll || opts.BothSides) result.Stopped = TStopCause::Interrupt;
        return result;
    }
    // 2. The questions beyond the search's own lines.
    const TDraw draw = DrawOf(opts);
    if (opts.CountAll) {
        if (result.Stopped == TStopCause::None) {
            // Nothing stopped the run: it showed every solution there is.
            result.SolutionsInAll = result.CountCaption.empty() ? 0 : result.SolutionsDisplayed;
        } else {
            // The search was cut short, so its own tally is too low and a separate count is
            // needed. If that ends incomplete without a stop, SolutionsInAll stays unset.
            const TSolutionCount c = CountSolutionsInAll(draw, opts.Problem.Target, threads, stop);
            if (c.Complete)
                result.SolutionsInAll = c.Count;
            else if (stop.load())
                result.Stopped = TStopCause::Interrupt;  // what the count did not finish
        }
    }
    if (opts.BothSides && !stop.load()) {
        TBothSides sides = NearestFromBothSides(draw, opts.Problem.Target, threads, stop);
        // The stop is read again because it may have come during the call; the answer is then
        // dropped, as it may be partial.
        if (!stop.load())
            result.Sides = sides;
        else
            result.Stopped = TStopCause::Interrupt;
    }
    return result;
}
