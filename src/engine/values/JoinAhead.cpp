#include "values/JoinAhead.h"

#include <algorithm>
#include <climits>
#include <new>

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

TJoinAhead::TJoinAhead(TShared& shared, TWorkerPool& pool, int32_t workers, size_t first,
                       size_t memoBytes)
    : Shared(shared),
      MemoBytes(memoBytes / static_cast<size_t>(std::max(workers, 1))),
      MemoBudget(memoBytes),
      HitCap(std::max<size_t>(shared.HitCap / static_cast<size_t>(std::max(workers, 1)), 1)),
      Line(static_cast<int64_t>(shared.Run.Shapes.size()), static_cast<int64_t>(first), kAhead, kMaxStored),
      Pool(pool),
      Workers(std::min(workers, pool.Reserve(workers))) {
    Working = Workers;
    Pool.Start(Workers, [this](int32_t) { Work(); });
}

TJoinAhead::~TJoinAhead() {
    Line.Stop();
    Pool.Wait();
}

bool TJoinAhead::Take(size_t s, std::vector<TJoinHit>& hits, int64_t& dropped) {
    TResult* result = Line.WaitFor(static_cast<int64_t>(s));
    if (result == nullptr) throw std::bad_alloc();
    hits.swap(result->Hits);
    std::vector<TJoinHit>().swap(result->Hits);
    dropped = result->Dropped;
    const bool whole = !result->Overflow;
    Line.Release(static_cast<int64_t>(s));
    return whole;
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
        TResult result;
        size_t counted = 0;  // of MemoHeld
        for (int64_t s = 0; Line.Claim(s);) {
            const std::vector<int64_t> wanted =
                WantedNow(Shared.Run.Target, Shared.BestDiff.load(), Shared.Nearest, Shared.Leap.load());
            result.Hits.clear();
            result.Dropped = 0;
            result.Overflow = false;
            join.MayNarrow(Shared.Narrow.load());
            if (!wanted.empty())
                result.Overflow = !join.Hits(Shared.Run.Shapes[static_cast<size_t>(s)], wanted, result.Hits, &result.Dropped);
            const bool whole = !result.Overflow;
            const size_t found = result.Hits.size();
            Line.Put(s, result, found);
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
        Line.Fail();
    }
}
