#include "walk/WorkAhead.h"

#include <algorithm>

TWorkAhead::TWorkAhead(const TBlockSizing& sizing, const TStop& stopTag, int32_t bestDiff,
                       int32_t firstGuess, bool useAll)
    : Sizing(sizing),
      StopTag(stopTag),
      Slots(static_cast<size_t>(sizing.Window)),
      PublishedBest(bestDiff),
      LiveUseAll(useAll),
      FoundBest(std::min(bestDiff, firstGuess)) {}

void TWorkAhead::Start(TWorkerPool& pool, TCompute compute) {
    Compute = std::move(compute);
    Pool = &pool;
    pool.Start([this] { Work(); });
}

void TWorkAhead::Work() {
    try {
        TBlockResult result;
        TJoinTable table;
        for (;;) {
            const int64_t b = NextBlock.fetch_add(1);
            if (b >= Sizing.Blocks) return;
            TSlot& slot = Slots[static_cast<size_t>(b % Sizing.Window)];
            {
                std::unique_lock<std::mutex> guard(Lock);
                slot.Free.wait(guard, [&] { return Abort.load() || b < Merged + Sizing.Window; });
                if (Abort.load()) return;
            }
            Compute(b, result,
                    std::min<int64_t>(PublishedBest.load(std::memory_order_relaxed), FoundBest.load()), table);
            const bool abandoned = result.Abandoned;
            if (!abandoned) {
                const int64_t best = BestOf(result);
                for (int64_t seen = FoundBest.load(); best < seen && !FoundBest.compare_exchange_weak(seen, best);) {
                }
            }
            {
                std::lock_guard<std::mutex> guard(Lock);
                std::swap(slot.Result, result);
                slot.Block = b;
            }
            BlockDone.notify_all();
            // A stop: the blocks after this one are not wanted either.
            if (abandoned) return;
        }
    } catch (...) {
        {
            std::lock_guard<std::mutex> guard(Lock);
            FailedFlag.store(true);
            Abort.store(true);
        }
        BlockDone.notify_all();
        for (TSlot& slot : Slots) slot.Free.notify_all();
    }
}

TBlockResult* TWorkAhead::WaitFor(int64_t block) {
    TSlot& slot = Slots[static_cast<size_t>(block % Sizing.Window)];
    std::unique_lock<std::mutex> guard(Lock);
    // A stop from outside comes without a wake-up (a signal handler may set
    // it): the walk of the block waited for sees it and ends, which wakes the merge.
    BlockDone.wait(guard, [&] { return slot.Block == block || FailedFlag.load() || StopTag.load(std::memory_order_relaxed); });
    if (slot.Block != block || slot.Result.Abandoned) return nullptr;
    return &slot.Result;
}

void TWorkAhead::Release(int64_t block) {
    TSlot& slot = Slots[static_cast<size_t>(block % Sizing.Window)];
    {
        std::lock_guard<std::mutex> guard(Lock);
        slot.Block = -1;
        Merged = block + 1;
    }
    // The slot freed is the one block + Window goes into: only its threads can
    // use it, and all of them are woken, so none is left asleep with its slot
    // free; a wake-up shared by all slots would wake threads that cannot use it.
    slot.Free.notify_all();
}

void TWorkAhead::Stop() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Abort.store(true);
    }
    for (TSlot& slot : Slots) slot.Free.notify_all();
    if (Pool != nullptr) Pool->Wait();
    Pool = nullptr;
}
