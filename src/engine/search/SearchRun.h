#pragma once
// One "Evaluate": every size, shape, operator sequence and arrangement, in that
// order, with the closest/exact logic, the duplicate filter and the maximum.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Filter.h"
#include "SearchWindow.h"
#include "Shapes.h"
#include "Tables.h"
#include "ValueScan.h"
#include "WorkerPool.h"

inline constexpr int32_t kNoCandidateYet = 1000000;

// Literal: every candidate evaluated from scratch, one group after another, the
// reference. Fast: shared prefixes, pruning and counted-not-visited candidates,
// on several threads, with the same results to the character.
enum class TEngine { Literal, Fast };

// Whether the fast engine may turn a walk into look-ups once only exact or
// nearly exact values matter: when it estimates that to pay, never, or
// whenever it can (for the tests).
enum class TJoinChoice { Auto, Off, Always };

// Threads a search uses unless told otherwise: every core.
int32_t DefaultThreadCount();

// "%6.1f seconds,  %9.0n expressions" with the given separators.
std::string FormatTimeLine(double seconds, int64_t exprCount, const TNumberFormat& fmt);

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

    // The tables of the current size.
    TShapeList Shapes;
    std::vector<TRow> Perms;
    std::vector<std::string> PermStrs;
    std::vector<TRow> OpSeqs;
    int32_t OpSeqCount = 0;

    // How to search, set before Execute.
    TEngine Engine = TEngine::Literal;
    int32_t Threads = 1;
    // Exact rows the fast engine keeps per block of groups; past it the merge
    // scans that block itself. Bounds memory when nearly everything is exact.
    size_t FastExactCap = size_t{1} << 20;
    // The first guess of the best distance that blocks walked ahead take as
    // their bound; a wrong guess only costs walking them again. Tests lower it
    // to make every block's guess fail.
    int32_t FastFirstGuess = kNoCandidateYet;
    TJoinChoice FastJoin = TJoinChoice::Auto;
    // Whether the fast engine scans sizes from their reachable values first.
    TValueChoice FastValues = TValueChoice::Auto;

    // Safe from any thread.
    void RequestStop() { Tag.store(1, std::memory_order_relaxed); }

    // The whole run, from the emptied memo to the timing line.
    void Execute(TSearchWindow& w);

    // One shape with one operator row over every arrangement row.
    void ScanShape(TSearchWindow& w, const TExprShape& shape, const TRow& opRow);

    // Readable text of a qualifying candidate: positions first, then values.
    std::string FillPlaces(const TExprShape& shape, const TRow& opRow, size_t row) const;
    std::string PositionsToValues(const std::string& work) const;

private:
    // The fast engine's threads, from its first size with several to the end of the run.
    std::unique_ptr<TWorkerPool> Pool;

    // One size's scan groups, in order; both end early when Tag is set.
    void ScanSizeLiteral(TSearchWindow& w, int32_t k, int32_t first);
    void ScanSizeFast(TSearchWindow& w, int32_t k, int32_t first);
};
