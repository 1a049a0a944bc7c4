#include "ProblemRun.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "Interrupt.h"
#include "TerminalWindow.h"
#include "draw/QuietSearch.h"

namespace {

constexpr std::chrono::milliseconds kInterruptPoll{5};

// Passes Ctrl-C on to a run's stop flag, which its threads read as they walk
// (the run itself looks at the window only between groups), for as long as it
// lives. At the end the watch is neither woken nor waited for: it sees at its
// next look that the run is over, and leaves. Waking it and waiting for it to
// leave took longer than a small search.
class TInterruptWatch {
public:
    TInterruptWatch(TSearchRun& run, const std::atomic<bool>& stop) : State(std::make_shared<TState>()) {
        // The run is touched only under the lock while it is not over, so
        // never after this ends.
        try {
            std::thread([state = State, &run, &stop] {
                for (;;) {
                    std::this_thread::sleep_for(kInterruptPoll);
                    std::lock_guard<std::mutex> guard(state->Lock);
                    if (state->Over) return;
                    if (Interrupted() || stop.load(std::memory_order_relaxed)) run.RequestStop();
                }
            }).detach();
        } catch (const std::system_error&) {
            // Out of threads: the run still looks at the window between groups.
        }
    }
    ~TInterruptWatch() {
        std::lock_guard<std::mutex> guard(State->Lock);
        State->Over = true;
    }
    TInterruptWatch(const TInterruptWatch&) = delete;
    TInterruptWatch& operator=(const TInterruptWatch&) = delete;

private:
    struct TState {
        std::mutex Lock;
        bool Over = false;
    };
    std::shared_ptr<TState> State;
};

}  // namespace

TDraw DrawOf(const TSolveOptions& opts) {
    TDraw draw;
    draw.Problem = opts.Problem;
    draw.UseAll = opts.UseAll;
    draw.Filter = opts.Filter;
    return draw;
}

TSolveResult SolveProblem(const TSolveOptions& opts, int32_t threads, TOutput* stream, TProgressLine* progress,
                          const std::atomic<bool>& stop) {
    // 1. The search.
    TSearchRun run;
    run.Engine = opts.Literal ? TEngine::Literal : TEngine::Fast;
    run.Fast.Threads = threads;
    if (opts.WalkOnly) run.Fast.Values = TValueChoice::Off;
    TTerminalWindow window(opts, run, stream, progress);
    const auto start = std::chrono::steady_clock::now();
    {
        const TInterruptWatch watch(run, stop);
        run.Execute(window);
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
    if (!result.Message.empty()) return result;
    if (Interrupted()) {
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
            const TSolutionCount c = CountSolutionsInAll(draw, opts.Problem.Target, threads, InterruptFlag());
            if (c.Complete)
                result.SolutionsInAll = c.Count;
            else if (Interrupted())
                result.Stopped = TStopCause::Interrupt;  // what the count did not finish
        }
    }
    if (opts.BothSides && !Interrupted()) {
        TBothSides sides = NearestFromBothSides(draw, opts.Problem.Target, threads, InterruptFlag());
        if (!Interrupted())
            result.Sides = sides;
        else
            result.Stopped = TStopCause::Interrupt;
    }
    return result;
}
