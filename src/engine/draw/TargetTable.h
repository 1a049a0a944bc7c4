#pragma once
// The targets table of a draw: for every target of a range, whether an
// expression reaches it, its number of solutions in all, and for an
// unreachable one the nearest reachable values below and above.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "draw/Draw.h"
#include "search/Stop.h"
#include "search/WorkerPool.h"
#include "values/Reachable.h"
#include "values/SolutionCount.h"

// Most targets one table covers.
inline constexpr int32_t kMaxTableTargets = 20000;

struct TTargetCell {
    int32_t Target = 0;
    TReachState Reach = TReachState::Unknown;
    int64_t Count = -1;  // solutions in all; -1 while not counted
    TNearest Below, Above;  // when Reach is None
};

class TTargetTable {
public:
    // Reachability and the nearest values of from..to at once, where the
    // reachable sets can be built; otherwise the counts tell reachability.
    // threads: for the sets (the table's own pool).
    void Start(const TDraw& draw, int32_t from, int32_t to, TReachBudget budget = {}, int32_t threads = 1);

    // With the filter, Start and every count in one: all cells counted at
    // once first, which tells which targets are reached; an unreached one's
    // nearest values are the reached targets beside it, and the sets are
    // built only for a side with none within the range. counted(i, cell)
    // then runs for every cell in order, each with its reach, count and
    // nearest values. False where the count at once cannot (or without the
    // filter, or when stopped): then Start as usual.
    bool StartCounted(const TDraw& draw, int32_t from, int32_t to, TReachBudget budget, int32_t threads,
                      const TStop& stop, const std::function<void(size_t, const TTargetCell&)>& counted,
                      const std::function<void(double)>& progress = {});

    // With the filter, every cell counted at once where the sets allow: the
    // counts also tell which targets are reached (without the nearest
    // values), so that FillReach, after it, has nothing left to do. The same
    // threads, stop and reports as FillCounts; false, nothing counted, where
    // they cannot, or without the filter.
    bool FillCountsAtOnce(int32_t threads, const TStop& stop,
                          const std::function<void(size_t, const TTargetCell&)>& counted,
                          const std::function<void(double)>& progress = {});

    // Where the sets could not tell, whether each target is reached, by a
    // search with maximum 1 each (soon over when it is); the same threads,
    // stop and report as FillCounts. The nearest values stay unknown.
    void FillReach(int32_t threads, const TStop& stop,
                   const std::function<void(size_t, const TTargetCell&)>& reached);

    // Counts every cell not counted yet, several targets at a time in
    // ascending order; counted(i, cell) runs on a counting thread once cell i
    // has its count. Returns when all are counted or, soon after stop is set,
    // with the rest left at -1. Where every cell is counted at once, nothing
    // is counted until all are: progress(share) then tells the share done,
    // rising, on one counting thread at a time.
    void FillCounts(int32_t threads, const TStop& stop,
                    const std::function<void(size_t, const TTargetCell&)>& counted,
                    const std::function<void(double)>& progress = {});

    const std::vector<TTargetCell>& Cells() const { return Table; }
    bool ReachKnown() const { return Known; }
    // Cells with a count so far.
    int64_t Counted() const { return CountedCells.load(); }

private:
    // The cells of from..to, nothing known yet.
    void Reset(const TDraw& draw, int32_t from, int32_t to);
    // The nearest values of the unreached cells from the reached ones beside
    // them; the sets for a side beyond the range where one has none.
    void SidesFromReached(TReachBudget budget, int32_t threads);
    // job(i) for every cell, on `threads` threads taking the cells in order;
    // a false job ends its thread.
    void ForEachCell(int32_t threads, const TStop& stop, const std::function<bool(size_t)>& job);
    // Counts cell i with counter's sets, or by a search without them; false when stopped.
    bool CountCell(size_t i, TSolutionCounter* counter, const TStop& stop,
                   const std::function<void(size_t, const TTargetCell&)>& counted);

    TDraw Draw;
    bool Known = false;
    bool AtOnceFailed = false;  // FillCountsAtOnce could not: not tried again
    std::vector<TTargetCell> Table;
    std::atomic<int64_t> CountedCells{0};
    // The table's threads, for its cells and its counting sets.
    TWorkerPool Pool;
};
