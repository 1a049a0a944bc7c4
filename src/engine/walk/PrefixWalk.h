#pragma once
// The walk over one block: operands and the free operators in postfix order
// (the plan's, larger operand first), so that every prefix of values and
// operators is worked out once, and a rejected prefix, or one that can no
// longer come closer to the target than the merge already has, ends its whole
// subtree. When a join pays, the walk stops at its cut and looks the value
// there up instead of walking on.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "search/Stop.h"
#include "walk/BackJoin.h"
#include "walk/BlockResult.h"
#include "walk/FastOptions.h"
#include "walk/ShapePlan.h"
#include "walk/SpareRows.h"
#include "search/Tables.h"

// Sets of positions 0..kMaxOperands as bit masks.
inline constexpr size_t kPositionSets = size_t{1} << (kMaxOperands + 1);

class TBlockWalk {
public:
    // The walk gives up, leaving its block abandoned, once any flag is set.
    // Past exactCap exact rows it takes more on loan, when given, and notes
    // them in the block's result.
    TBlockWalk(const std::vector<int32_t>& values, int32_t n, int32_t k, int64_t target, const std::string& ops,
               size_t exactCap, const TStop& stopTag, const std::atomic<bool>& abort,
               const TStop* callerStop, TRowLoan loan = {});

    // A block walked ahead of the merge: guess() gives the merge's best
    // distance since. The walk takes it as its bound once it is nearer (the
    // merge has no larger one at the block), and when a walk too far for a
    // join finds it near enough for one, the walk ends, its block to be walked
    // again (Restart in its result).
    void RestartWhenJoinable(const std::function<int64_t()>* guess) { Guess = guess; }

    // Only distances below bound matter to the merge: it never falls below the
    // run's best distance at any of the block's groups.
    void Begin(const TShapePlan& plan, bool useAll, int64_t bound, TBlockResult& out);

    // The groups from opRow on that share the codes of slots 1..fixed (one
    // part of the block), walked; their indexes in the block start at first.
    void WalkPart(const TRow& opRow, int32_t fixed, int64_t first);

    // The whole block's groups (sharing slots 1..fixed) joined at the
    // cheapest cut, when a join pays or is asked for. False: not joined.
    bool Join(const TRow& opRow, int32_t fixed, TJoinChoice choice, TJoinTable& table);

    // The exact rows by group, each group's in row order; the work figures.
    void Finish();

private:
    void Walk(int32_t i, int32_t depth, uint32_t used, int32_t placed, int64_t group);
    void Probe(int64_t x, uint32_t used, int64_t group);
    void Check(const TJoinEntry& e, int64_t group);
    int64_t Row() const;
    // Only distances below bound matter from here on.
    void Narrow(int64_t bound);
    void Leaf(int64_t v, int64_t group);
    // Room for one more exact row, within ExactCap or past it on loan;
    // false when there is none.
    bool Room();
    // Rows taken on loan at least, or, as a block's rows grow, half of what it has.
    static constexpr int64_t kRowsChunk = 4096;
    // The flags share their cache lines with what other threads write all
    // the time: read them only every so many steps.
    bool StopNow() {
        if (++SinceStopCheck < kStopCheckSteps) return Stopped;
        SinceStopCheck = 0;
        if (!Stopped && Guess != nullptr) {
            const int64_t merge = (*Guess)();
            if (CutAt == 0 && Allowed > kMaxJoinWindow && merge - 1 <= kMaxJoinWindow)
                Restarting = Stopped = true;
            else if (merge - 1 < Allowed)
                Narrow(merge);
        }
        return StopAsked();
    }
    bool StopAsked() {
        if (!Stopped)
            Stopped = StopTag.load(std::memory_order_relaxed) || Abort.load(std::memory_order_relaxed) ||
                      (CallerStop != nullptr && CallerStop->load(std::memory_order_relaxed));
        return Stopped;
    }
    static constexpr int32_t kStopCheckSteps = 256;

    int32_t N, K, NbrOps;
    int64_t Target;
    const std::string& Ops;
    size_t ExactCap;
    TRowLoan Loan;
    int64_t Exact = 0;  // exact leaves, kept or not
    const TStop& StopTag;
    const std::atomic<bool>& Abort;
    const TStop* CallerStop;
    bool Stopped = false;
    bool Restarting = false;
    bool Full = false;  // past the merge's exact rows: the walk ends, its block overflowed
    const std::function<int64_t()>* Guess = nullptr;
    int32_t SinceStopCheck = kStopCheckSteps;  // the first call reads them
    std::array<int64_t, kMaxOperands + 1> Value{};
    uint32_t AllPositions = 0;  // bits 1..n
    bool Repeats = false;       // some value stands in two positions
    int64_t Recorded = 0;       // candidates close enough to matter to the merge, so far
    int64_t Leaves = 0;
    int64_t Probes = 0;
    std::array<double, kPositionSets> FreeGrowth{};
    std::array<double, kPositionSets> FreeSize{};
    std::array<int64_t, kMaxOperands + 1> RowWeight{};
    std::array<int64_t, kMaxOperands + 1> GroupWeight{};
    const TShapePlan* Plan = nullptr;
    int32_t Fixed = 0;
    TRow FixedOps{};
    bool UseAll = false;
    int64_t Allowed = 0;
    double Gap = 0.0;  // how far below |Target| a value may stay and still matter
    std::array<int64_t, kMaxOperands + 2> Stack{};
    std::array<int32_t, kMaxOperands + 1> Pos{};   // position of each operand ordinal
    std::array<int32_t, kMaxOperands + 1> Code{};  // code of each operator slot
    TBlockResult* Out = nullptr;
    int32_t RowBits = 0;  // of an exact row's key, below its group
    // The join: the cut's entry (0: none) and its table.
    int32_t CutAt = 0;
    const TJoinTable* Table = nullptr;
};
