/*
 * Computes blocks on pool threads and hands the results to one merging thread. Each thread claims
 * a block, walks it under the current Guess, lowers FoundBest and puts the result in Line, where
 * WaitFor picks it up. Stop first ends Line, then waits for the pool.
 */
#include "walk/WorkAhead.h"

#include <algorithm>

TWorkAhead::TWorkAhead(const TBlockSizing& sizing, const TStop& stopTag, int32_t bestDiff,
                       int32_t firstGuess, bool useAll, int64_t open)
    : StopTag(stopTag),
      Line(sizing.Blocks, 0, sizing.Window, SIZE_MAX, open, true),
      PublishedBest(bestDiff),
      LiveUseAll(useAll),
      FoundBest(std::min(bestDiff, firstGuess)) {}

// Compute is set before the pool starts, since the threads call it at once.
void TWorkAhead::Start(TWorkerPool& pool, int32_t workers, TCompute compute) {
    Compute = std::move(compute);
    pool.Start(workers, [this](int32_t) { Work(); });
    Pool = &pool;
}

void TWorkAhead::Work() {
    try {
        TBlockResult result;
        TJoinTable table;
        for (int64_t b = 0; Line.Claim(b);) {
            Compute(b, result, Guess(), table);
            const bool abandoned = result.Abandoned;
            if (!abandoned) {
                const int64_t best = BestOf(result);
                // Lowers FoundBest without a lock: a failed exchange reloads seen, so of 7 and 5
                // arriving together 5 remains.
                for (int64_t seen = FoundBest.load(); best < seen && !FoundBest.compare_exchange_weak(seen, best);) {
                }
            }
            // An abandoned result is put too; WaitFor turns it into nullptr.
            Line.Put(b, result);
            // A stop: the blocks after this one are not wanted either.
            if (abandoned) return;
        }
    } catch (...) {
        Line.Fail();
    }
}

TBlockResult* TWorkAhead::WaitFor(int64_t block) {
    TBlockResult* result = Line.WaitFor(block, [&] { return StopTag.load(std::memory_order_relaxed); });
    return result == nullptr || result->Abandoned ? nullptr : result;
}

void TWorkAhead::Stop() {
    Line.Stop();
    if (Pool != nullptr) Pool->Wait();
    Pool = nullptr;
}
