#pragma once
// One "Evaluate": every size, shape, operator sequence and arrangement, in that
// order, with the closest/exact logic, the duplicate filter and the maximum.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "walk/FastOptions.h"
#include "search/Filter.h"
#include "search/LineText.h"
#include "search/ResultRules.h"
#include "search/SearchWindow.h"
#include "search/Shapes.h"
#include "search/Tables.h"
#include "search/WorkerPool.h"

// Literal: every candidate evaluated from scratch, one group after another, the
// reference. Fast: shared prefixes, pruning and counted-not-visited candidates,
// on several threads, with the same results to the character.
enum class TEngine { Literal, Fast };

class TSearchRun {
public:
    // The problem, filled at the start of each run.
    int32_t Nbrvars = 0;
    std::vector<int32_t> Values;
    int32_t Target = 0;
    std::string Ops;
    int32_t NbrOps = 0;

    // Run state.
    int64_t ExprCount = 0;  // candidates evaluated in the current size
    int32_t BestDiff = kNoCandidateYet;
    int32_t ShownCount = 0;
    std::atomic<int32_t> Tag{0};  // 1 asks the run to stop
    TSignatureList Signatures;
    // ExprCount of every size scanned in the last run; the search's signature.
    std::array<int64_t, 10> SizeExprCounts{};

    // The tables of the current size. Under the value scan, Perms and OpSeqs
    // are built only for a size it walks, and may be an earlier size's.
    TShapeList Shapes;
    int32_t K = 0;
    std::vector<TRow> Perms;
    std::vector<TRow> OpSeqs;
    int32_t OpSeqCount = 0;

    // How to search, set before Execute.
    TEngine Engine = TEngine::Literal;
    TFastOptions Fast;
    // What the fast engine's walks did in the last run.
    TFastWork FastWork;

    // Safe from any thread.
    void RequestStop() { Tag.store(1, std::memory_order_relaxed); }

    // The whole run, from the emptied memo to the timing line.
    void Execute(TSearchWindow& w);

private:
    // The fast engine's threads, from its first size with several to the end of the run.
    std::unique_ptr<TWorkerPool> Pool;
};
