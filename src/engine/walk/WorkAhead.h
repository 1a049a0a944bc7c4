#pragma once
// The work-ahead pipeline over the pool: the threads walk blocks in order, up
// to a window of slots ahead of the merge, while the merge takes them one by
// one. Blocks ahead take as their bound the best distance found in any block
// so far, a guess that holds unless the merge reaches them with a larger best
// distance; then the merge walks them again itself. A stop, asked for from
// outside or by the merge, ends the walks in flight within milliseconds.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>

#include "search/Stop.h"
#include "walk/BackJoin.h"
#include "walk/BlockResult.h"
#include "walk/BlockSizing.h"
#include "search/OrderedPipeline.h"
#include "search/WorkerPool.h"

class TWorkAhead {
public:
    // Walks block `block` into out with the given bound; table is the thread's own.
    using TCompute = std::function<void(int64_t block, TBlockResult& out, int64_t bound, TJoinTable& table)>;

    // open: blocks that may be walked ahead at first, doubling with each
    // block the merge had to wait for; 0: the whole window from the start.
    TWorkAhead(const TBlockSizing& sizing, const TStop& stopTag, int32_t bestDiff, int32_t firstGuess,
               bool useAll, int64_t open = 0);
    ~TWorkAhead() { Stop(); }
    TWorkAhead(const TWorkAhead&) = delete;
    TWorkAhead& operator=(const TWorkAhead&) = delete;

    // `workers` threads of the pool walk blocks until they run out or Stop.
    void Start(TWorkerPool& pool, int32_t workers, TCompute compute);

    // Merge: block's result once walked; nullptr when a stop came first or a
    // thread failed (Failed tells which). An abandoned result is a stop too.
    TBlockResult* WaitFor(int64_t block);
    // Merge: done with block, its slot may take the next.
    void Release(int64_t block) { Line.Release(block); }
    // Ends the walks and returns once every thread has left them.
    void Stop();
    bool Failed() const { return Line.Failed(); }

    // The merge's view, for the blocks not yet walked: written only when it changes.
    void Publish(int32_t bestDiff) { PublishedBest.store(bestDiff, std::memory_order_relaxed); }
    void SetUseAll(bool useAll) { LiveUseAll.store(useAll, std::memory_order_relaxed); }
    bool UseAll() const { return LiveUseAll.load(std::memory_order_relaxed); }
    const std::atomic<bool>& AbortFlag() const { return Line.Stopped(); }
    // The bound a block walked now takes: the best distance the merge has or
    // any block found.
    int64_t Guess() const { return std::min<int64_t>(MergeBest(), FoundBest.load()); }
    // The merge's best distance now: it has no larger one at any block to come.
    int64_t MergeBest() const { return PublishedBest.load(std::memory_order_relaxed); }

private:
    void Work();

    const TStop& StopTag;
    TCompute Compute;
    TWorkerPool* Pool = nullptr;
    TOrderedPipeline<TBlockResult> Line;
    std::atomic<int32_t> PublishedBest;
    std::atomic<bool> LiveUseAll;
    std::atomic<int64_t> FoundBest;  // the best distance found in any block so far
};
