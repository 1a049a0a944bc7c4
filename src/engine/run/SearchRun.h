#pragma once
// One "Evaluate": every size, shape, operator sequence and arrangement, in that
// order, with the closest/exact logic, the duplicate filter and the maximum.
// The run's state is its own; what it leaves is its summary.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "search/SearchWindow.h"
#include "search/Stop.h"
#include "walk/FastOptions.h"

// Literal: every candidate evaluated from scratch, one group after another, the
// reference. Fast: shared prefixes, pruning and counted-not-visited candidates,
// on several threads, with the same results to the character.
enum class TEngine { Literal, Fast };

// Why a run ended: every size scanned, the solution after the maximum, a stop
// asked for from outside (RequestStop or the caller's Stop), or no operator to
// search with.
enum class TRunEnd { Done, Maximum, Stopped, NoOperators };

// What a run leaves. Asked from a window callback during the run, the figures so far.
struct TRunSummary {
    int32_t BestDiff = kNoCandidateYet;  // 0 once an exact solution was found
    int32_t ShownCount = 0;              // exact solutions accepted, the one past the maximum too
    TRunEnd End = TRunEnd::Done;
    int64_t ExprCount = 0;  // candidates evaluated in the last size scanned
    // ExprCount of every size scanned; the search's signature.
    std::array<int64_t, 10> SizeExprCounts{};
    // What the fast engine's walks did.
    TFastWork FastWork;
};

class TSearchRun {
public:
    TSearchRun();
    ~TSearchRun();
    TSearchRun(const TSearchRun&) = delete;
    TSearchRun& operator=(const TSearchRun&) = delete;

    // How to search, set before Execute.
    TEngine Engine = TEngine::Literal;
    TFastOptions Fast;
    // The caller's stop, for a run that is one step of a longer job: read by
    // the run's own threads, never cleared by it, and not read once Execute
    // returns. A signal handler may set it.
    const TStop* Stop = nullptr;

    // Safe from any thread. The run clears what it asked at its start; a stop
    // that must hold from before the run, or be set by a signal handler, is
    // the caller's Stop.
    void RequestStop();

    // The whole run, from the emptied memo to the timing line.
    TRunSummary Execute(TSearchWindow& w);
    // The last run's summary, or the current one's so far.
    TRunSummary Summary() const;

    struct TState;  // the problem, the run state and the tables: the run's own

private:
    std::unique_ptr<TState> State;
};
