#pragma once
// Sizes scanned from what their values can reach. Before a size is scanned the
// reachable values say how close it can come to the target: a size that cannot
// beat the best distance so far, nor reach the target, is only counted; any
// other is joined shape by shape for just the values that could still qualify,
// and those hits go through the result rules in scan order. What the values
// cannot serve (a budget passed, a flood of hits before anything is shown,
// "Use all input values" changed during the run) is left to the walk.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "walk/FastOptions.h"
#include "values/Reachable.h"

class TCountBeside;
#include "search/ResultRules.h"
#include "search/Stop.h"
#include "search/WorkerPool.h"

class TValueScan {
public:
    // At the start of a run, after its problem is read; builds nothing yet.
    // hitCap: the most hits a shape's join may list (all threads together).
    void Start(const std::vector<int32_t>& values, int32_t n, const std::string& ops, bool useAll,
               TValueChoice choice, int32_t threads, size_t hitCap, TWorkerPool& pool, const TStop* stop = nullptr);

    // One size, its shapes built, OpSeqCount set and ExprCount at 0. The
    // arrangements and operator rows are read only where the scan walks or
    // counts up to a candidate: makeTables builds them then (and does nothing
    // once they are). False: not served, and nothing changed; the caller
    // builds the tables and walks it.
    // pool: the run's, for the sets and the shapes joined ahead.
    bool ScanSize(TResultRules& rules, TRunControl& control, int32_t k, int32_t first,
                  const std::function<void()>& makeTables, TWorkerPool& pool);

    // Whether the size last left to the walk was left for a flood of hits,
    // whose lines the walk meets in its first blocks.
    bool LeftFlood() const { return Flood; }
    // The nearest distance of the size last left to the walk, when it was left
    // in a leap to it with nothing of the size shown; -1 otherwise.
    int32_t LeftNearest() const { return LeapNearest; }

    TValueScan();
    ~TValueScan();

private:
    bool ScanSizeServed(TResultRules& rules, TRunControl& control, int32_t k, int32_t first,
                        const std::function<void()>& makeTables, TWorkerPool& pool);
    // Whether every line the run can show is shown: the count in all is
    // known and reached, and the run has been the value scan's throughout
    // under one setting of "Filter solutions".
    bool AllShown(TResultRules& rules);
    // More exact candidates turned away by the filter; past a flood of them
    // the count in all begins beside the scan.
    void TurnedAway(const TScanTables& t, int64_t more);
    // Exact candidates turned away past which the count in all begins.
    int64_t FloodOffers() const;
    // Wider windows than this leap.
    int64_t LeapWindow() const;
    // The sets of the sizes below k from some size on, built for just the
    // values size k's join may ask for. False: not built. above: the larger
    // sizes may be served by the same build.
    bool GrowNearLast(int32_t k, int64_t target, int64_t bestDiff, const TStop* stop, bool above);

    TReachable Reach;
    TValueChoice Choice = TValueChoice::Off;
    bool Active = false;
    bool Flood = false;
    int32_t LeapNearest = -1;
    bool UseAll = false;
    int32_t Threads = 1;
    size_t HitCap = 1;
    std::unique_ptr<TCountBeside> Beside;
    bool Steady = true;  // every size so far the value scan's, the filter as at the start
    bool FilterRead = false;
    bool FilterAtStart = false;
    int64_t TurnedAwayCount = 0;
    // The last size whose shapes were joined to their end: its joins and how
    // long they took, for the next size's guess of its own.
    int32_t LastJoined = 0;
    double LastJoins = 1;
    double LastJoinSeconds = 0;
    int32_t LastShown = 0;  // lines it showed
};
