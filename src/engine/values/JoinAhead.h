#pragma once
// Shapes joined ahead of the value scan's merge on the pool's threads, and the
// values a shape is joined for.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "search/OrderedPipeline.h"
#include "search/ResultRules.h"
#include "search/WorkerPool.h"
#include "values/Reachable.h"
#include "values/ShapeJoin.h"

// The values a shape is joined for: while leaping, those at the size's own
// nearest distance; otherwise the target, when the size can reach it, and
// every value strictly closer than the best so far but not closer than the
// size can come.
std::vector<int64_t> WantedNow(int64_t target, int64_t bestDiff, int64_t nearest, bool leap);

// Before a size's first shape: the pairs its join asks of the sets built
// near (every value of each over every split; every shape asks for them,
// and each costs up to a millisecond over the large sets built whole
// below), and those of the wanted values over all k positions, worked out
// on up to `threads` of the pool's threads and handed to join. Only for a
// draw of distinct values: with equal ones a flood of pairs is near.
// False: nothing worked out: no such values, too many of them (wide sets,
// whose values a join asks for few of), too little work for two threads
// (where waking them costs more than it saves), or pairs past memoBytes,
// all threads' together.
bool PrimePairs(TShapeJoin& join, const TReachable& reach, int32_t k, const std::vector<int64_t>& wanted,
                TWorkerPool& pool, int32_t threads, size_t memoBytes);

// Each worker has its own join. A worker takes the best distance and the leap
// as the merge last published them; both only narrow what is wanted, so its
// hits are a superset of what the merge needs, and the merge applies the
// rules to each.
class TJoinAhead {
public:
    struct TShared {
        const TReachable& Reach;
        const TScanTables& Run;
        int32_t K;
        bool UseAll;
        int64_t Nearest;
        size_t HitCap;  // all workers together
        bool Filter;    // as at the start of the run
        std::atomic<int32_t> BestDiff;
        std::atomic<bool> Leap;
        // Whether the hits left out as turned away need no longer be counted (ShapeJoin's MayNarrow).
        std::atomic<bool> Narrow{false};
    };

    // On up to `workers` threads of the pool, started where it has fewer.
    // first: the shape the merge takes first; those before it it joined
    // itself. memoBytes: the parts the workers keep memoised, all together;
    // while they keep more, workers leave, down to one.
    TJoinAhead(TShared& shared, TWorkerPool& pool, int32_t workers, size_t first, size_t memoBytes);
    ~TJoinAhead();
    TJoinAhead(const TJoinAhead&) = delete;
    TJoinAhead& operator=(const TJoinAhead&) = delete;

    // Shape s's hits once joined, and those left out as duplicates; false
    // when it had too many.
    bool Take(size_t s, std::vector<TJoinHit>& hits, int64_t& dropped);

private:
    struct TResult {
        std::vector<TJoinHit> Hits;
        int64_t Dropped = 0;
        bool Overflow = false;
    };

    void Work();
    // One worker fewer, unless it is the last.
    bool LeaveUnlessLast();

    // Shapes a worker may run ahead of the merge, and hits that may wait for it.
    static constexpr int64_t kAhead = 64;
    static constexpr size_t kMaxStored = size_t{1} << 20;

    TShared& Shared;
    size_t MemoBytes = 0;   // each worker's share
    size_t MemoBudget = 0;  // all workers' parts together, past which they leave one by one
    size_t HitCap = 0;      // hits a worker lists for a shape; past it the merge joins the shape itself
    TOrderedPipeline<TResult> Line;
    TWorkerPool& Pool;
    std::atomic<size_t> MemoHeld{0};
    std::atomic<int32_t> Working{0};
    const int32_t Workers;
};
