#include "values/JoinAhead.h"

#include <algorithm>
#include <climits>
#include <new>
#include <system_error>

#include <malloc.h>

std::vector<int64_t> WantedNow(int64_t target, int64_t bestDiff, int64_t nearest, bool leap) {
    std::vector<int64_t> out;
    if (leap) {
        out.push_back(target - nearest);
        if (nearest > 0) out.push_back(target + nearest);
        return out;
    }
    if (nearest == 0) out.push_back(target);
    for (int64_t d = std::max<int64_t>(nearest, 1); d < bestDiff; ++d) {
        if (target - d >= INT32_MIN) out.push_back(target - d);
        if (target + d <= INT32_MAX) out.push_back(target + d);
    }
    return out;
}

TJoinAhead::TJoinAhead(TShared& shared, int32_t workers, size_t first, size_t memoBytes)
    : Shared(shared), Results(shared.Run.Shapes.size()), Next(first), Merged(first) {
    MemoBytes = memoBytes / static_cast<size_t>(std::max(workers, 1));
    MemoBudget = memoBytes;
    Working = workers;
    HitCap = std::max<size_t>(shared.HitCap / static_cast<size_t>(std::max(workers, 1)), 1);
    for (int32_t t = 0; t < workers; ++t) {
        try {
            Threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // Fewer threads, as long as there is one.
            if (Threads.empty()) throw;
            Working = static_cast<int32_t>(Threads.size());
            break;
        }
    }
}

TJoinAhead::~TJoinAhead() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Abort = true;
    }
    Space.notify_all();
    for (std::thread& t : Threads) t.join();
}

bool TJoinAhead::Take(size_t s, std::vector<TJoinHit>& hits, int64_t& dropped) {
    std::unique_lock<std::mutex> guard(Lock);
    Ready.wait(guard, [&] { return Results[s].Done || Failed; });
    if (Failed) throw std::bad_alloc();
    hits.swap(Results[s].Hits);
    dropped = Results[s].Dropped;
    std::vector<TJoinHit>().swap(Results[s].Hits);
    Stored -= hits.size();
    Merged = s + 1;
    guard.unlock();
    Space.notify_all();
    return !Results[s].Overflow;
}

bool TJoinAhead::LeaveUnlessLast() {
    for (int32_t n = Working.load(); n > 1;)
        if (Working.compare_exchange_weak(n, n - 1)) return true;
    return false;
}

void TJoinAhead::Work() {
    try {
        TShapeJoin join(Shared.Reach, Shared.Run.Values, Shared.Run.Nbrvars, Shared.K, Shared.Run.Ops,
                        Shared.UseAll, HitCap, MemoBytes);
        join.KeepFirst(Shared.Run.Target, Shared.Filter);
        std::vector<TJoinHit> hits;
        size_t counted = 0;  // of MemoHeld
        for (;;) {
            const size_t s = Next++;
            if (s >= Results.size()) return;
            {
                std::unique_lock<std::mutex> guard(Lock);
                // Not too far ahead, and not while too many hits wait for the
                // merge, unless this is the shape it waits for.
                Space.wait(guard, [&] {
                    return Abort || (s < Merged + kAhead && (Stored < kMaxStored || s == Merged));
                });
                if (Abort) return;
            }
            const std::vector<int64_t> wanted =
                WantedNow(Shared.Run.Target, Shared.BestDiff.load(), Shared.Nearest, Shared.Leap.load());
            bool whole = true;
            int64_t dropped = 0;
            hits.clear();
            if (!wanted.empty()) whole = join.Hits(Shared.Run.Shapes[s], wanted, hits, &dropped);
            {
                std::lock_guard<std::mutex> guard(Lock);
                Stored += hits.size();
                Results[s].Hits.swap(hits);
                Results[s].Dropped = dropped;
                Results[s].Overflow = !whole;
                Results[s].Done = true;
            }
            Ready.notify_all();
            // Over the budget, all workers' parts together, or past its share
            // of the hits, which the merge then joins again itself: this one
            // leaves, and its parts with it, unless it is the last.
            const size_t held = join.MemoHeld();
            const size_t total = MemoHeld.fetch_add(held - counted) + held - counted;
            counted = held;
            if ((total > MemoBudget || !whole) && LeaveUnlessLast()) {
                MemoHeld.fetch_sub(counted);
                join.DropMemo();
                // The thread's heap keeps what the parts took unless told to
                // give it back (glibc's own call; other C libraries keep one heap).
#if defined(__GLIBC__)
                malloc_trim(0);
#endif
                return;
            }
        }
    } catch (...) {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Failed = true;
        }
        Ready.notify_all();
    }
}
