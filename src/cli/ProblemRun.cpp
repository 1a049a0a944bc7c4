#include "ProblemRun.h"

#include <chrono>

#include "Interrupt.h"
#include "TerminalWindow.h"

TSolveResult SolveProblem(const TSolveOptions& opts, int32_t threads, TOutput* stream, TProgressLine* progress) {
    TSearchRun run;
    run.Engine = opts.Literal ? TEngine::Literal : TEngine::Fast;
    run.Threads = threads;
    TTerminalWindow window(opts, run, stream, progress);
    const auto start = std::chrono::steady_clock::now();
    run.Execute(window);
    TSolveResult result = std::move(window.Result);
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.Expressions = run.ExprCount;
    if (result.Message.empty()) {
        if (run.ShownCount > opts.MaxToShow)
            result.Stopped = TStopCause::Maximum;
        else if (run.Tag.load() != 0 && Interrupted())
            result.Stopped = TStopCause::Interrupt;
    }
    return result;
}
