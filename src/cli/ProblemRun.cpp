#include "ProblemRun.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Interrupt.h"
#include "TerminalWindow.h"
#include "draw/QuietSearch.h"

namespace {
constexpr std::chrono::milliseconds kInterruptPoll{5};
}

TDraw DrawOf(const TSolveOptions& opts) {
    TDraw draw;
    draw.Problem = opts.Problem;
    draw.UseAll = opts.UseAll;
    draw.Filter = opts.Filter;
    return draw;
}

TSolveResult SolveProblem(const TSolveOptions& opts, int32_t threads, TOutput* stream, TProgressLine* progress) {
    // 1. The search.
    TSearchRun run;
    run.Engine = opts.Literal ? TEngine::Literal : TEngine::Fast;
    run.Fast.Threads = threads;
    if (opts.WalkOnly) run.Fast.Values = TValueChoice::Off;
    TTerminalWindow window(opts, run, stream, progress);
    const auto start = std::chrono::steady_clock::now();
    {
        // The run looks at the window only between groups; this passes Ctrl-C
        // on to its stop flag, which its threads read as they walk.
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        std::thread watch([&] {
            std::unique_lock<std::mutex> guard(lock);
            while (!finished.wait_for(guard, kInterruptPoll, [&] { return done; }))
                if (Interrupted()) run.RequestStop();
        });
        run.Execute(window);
        {
            std::lock_guard<std::mutex> guard(lock);
            done = true;
        }
        finished.notify_one();
        watch.join();
    }
    TSolveResult result = std::move(window.Result);
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.Expressions = run.ExprCount;
    if (result.Message.empty()) {
        if (run.ShownCount > opts.MaxToShow)
            result.Stopped = TStopCause::Maximum;
        else if (run.Tag.load() != 0 && Interrupted())
            result.Stopped = TStopCause::Interrupt;
    }
    if (!result.Message.empty() || Interrupted()) return result;
    // 2. The questions beyond the search's own lines.
    const TDraw draw = DrawOf(opts);
    if (opts.CountAll) {
        if (result.Stopped == TStopCause::None) {
            // Nothing stopped the run: it showed every solution there is.
            result.SolutionsInAll = result.CountCaption.empty() ? 0 : result.SolutionsDisplayed;
        } else {
            const TSolutionCount c = CountSolutionsInAll(draw, opts.Problem.Target, threads, InterruptFlag());
            if (c.Complete) result.SolutionsInAll = c.Count;
        }
    }
    if (opts.BothSides) {
        TBothSides sides = NearestFromBothSides(draw, opts.Problem.Target, threads, InterruptFlag());
        if (!Interrupted()) result.Sides = sides;
    }
    return result;
}
