/*
 * Takes the program from its arguments to its exit status. Parsing comes first, and help and
 * version are answered before signal handlers are installed. After that one of three jobs runs: a
 * targets table, a batch or a single problem. Errors for lack of memory or threads that reach this
 * level become status 4.
 */
#include "SolveMain.h"

#include <new>
#include <system_error>

#include "BatchDriver.h"
#include "Interrupt.h"
#include "ExitStatus.h"
#include "Output.h"
#include "ProblemRun.h"
#include "ProgressLine.h"
#include "ResultFormat.h"
#include "SolveOptions.h"
#include "TargetsRun.h"
#include "MemoryLimit.h"
#include "run/SearchRun.h"
#include "search/WorkerPool.h"

namespace {

int PrintText(TOutput& out, const std::string& text) {
    out.Write(text);
    return out.Flush() ? 0 : WriteFailed(out);
}

int SolveOne(const TSolveOptions& opts, int32_t threads, TOutput& out) {
    TProgressLine progress;
    // Without JSON the lines may be streamed during the search, and ResultText then starts at
    // r.Streamed so that none is printed twice. JSON passes no stream, since its object is written
    // whole at the end.
    const TSolveResult r = SolveProblem(opts, threads, opts.Json ? nullptr : &out, &progress);
    progress.Erase();
    out.Write(opts.Json ? ResultJson(opts, r, 0) : ResultText(r, r.Streamed));
    if (!out.Flush()) return WriteFailed(out);
    // A message means the problem was not answered, so status 1 is returned without looking at
    // signals.
    if (!r.Message.empty()) {
        WriteErrorLine(r.Message);
        return 1;
    }
    if (!opts.Json) {
        if (!r.CountCaption.empty()) WriteErrorLine(r.CountCaption);
        // Plain digits, for scripts.
        if (r.SolutionsInAll) WriteErrorLine(std::to_string(*r.SolutionsInAll) + " solutions in all");
        WriteErrorLine(r.TimeCaption);
    }
    return FinishOutput(out);
}

}  // namespace

int RunSolve(const std::vector<std::string>& args) {
    TSolveOptions opts;
    std::string error;
    if (!ParseSolveOptions(args, opts, error)) {
        WriteErrorLine("reckondo-solve: " + error);
        return 2;
    }
    TOutput out(1);
    if (opts.Help) return PrintText(out, SolveUsage());
    if (opts.Version) return PrintText(out, "reckondo-solve " RECKONDO_VERSION "\n");

    // A batch runs that many problems side by side; one search needs no more
    // threads than there are CPUs to run them.
    const int32_t threads = opts.Threads > 0 ? opts.Threads : DefaultThreadCount();
    const int32_t searchThreads = UsableThreads(threads);
    // The handlers go in before the jobs start, so that a signal or a failed thread finds them in
    // place.
    CatchInterrupt();
    CatchOutOfMemory();
    FitAllocatorToMemory();
    try {
        if (opts.Targets) return RunTargets(opts, searchThreads, out);
        return opts.Batch ? RunBatch(opts, threads, out) : SolveOne(opts, searchThreads, out);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(out);
    } catch (const std::system_error& e) {
        // Other system errors are no shortage: they leave main uncaught and end in the terminate
        // handler's abort.
        if (e.code() != std::errc::resource_unavailable_try_again) throw;
        return OutOfMemory(out);
    }
}
