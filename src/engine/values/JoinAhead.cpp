#include "values/JoinAhead.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <new>
#include <optional>

#include <malloc.h>

#include "values/BuildPieces.h"
#include "values/PositionSets.h"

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

namespace {

// Values past which the near sets are wide enough that a join asks for few
// of their values: those are left to it.
constexpr size_t kMostPrimed = size_t{1} << 12;
// Values looked up a thread takes at least, each split through its smaller
// side, about a millisecond with the operators' look-ups: fewer are not
// worth waking it for, and on a busy machine a thread woken may wait about
// that long for a core.
constexpr double kSidesPerThread = 2e4;

// About what one value's pairs over mask take: each split's smaller side.
double PairWork(const TReachable& reach, uint32_t mask) {
    double work = 0.0;
    EachPart(mask, [&](uint32_t a) {
        work += static_cast<double>(std::min(reach.ValuesOf(a).size(), reach.ValuesOf(mask ^ a).size()));
    });
    return work;
}

}  // namespace

bool PrimePairs(TShapeJoin& join, const TReachable& reach, int32_t k, const std::vector<int64_t>& wanted,
                TWorkerPool& pool, int32_t threads, size_t memoBytes) {
    if (!reach.Distinct()) return false;
    struct TItem {
        uint32_t Mask;
        int64_t Value;
    };
    // The largest sets first: theirs cost the most.
    std::vector<TItem> items;
    double work = 0.0;
    const int32_t n = reach.Size();
    const uint32_t all = ((1u << n) - 1) << 1;
    if (k == n && !wanted.empty()) {
        for (const int64_t v : wanted) items.push_back({all, v});
        work += PairWork(reach, all) * static_cast<double>(wanted.size());
    }
    if (reach.NearOnly())
        for (int32_t size = std::min(k - 1, reach.Built()); size > reach.LargestWhole(); --size)
            for (uint32_t mask = 2; mask <= all; mask += 2) {
                if (std::popcount(mask) != size || reach.ValuesOf(mask).empty()) continue;
                for (const int64_t v : reach.ValuesOf(mask)) items.push_back({mask, v});
                work += PairWork(reach, mask) * static_cast<double>(reach.ValuesOf(mask).size());
                if (items.size() > kMostPrimed) return false;
            }
    // Too little for two threads: the join works them out as it goes.
    threads = ThreadsFor(work, kSidesPerThread, threads);
    if (items.empty() || threads < 2) return false;
    threads = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(threads), items.size()));
    const size_t share = memoBytes / static_cast<size_t>(threads);
    // Each thread's own join, its pairs taken over by join at the end.
    std::vector<std::optional<TShapeJoin>> joins(static_cast<size_t>(threads));
    std::atomic<bool> over{false};
    pool.Each(items.size(), threads, [&](int32_t w, size_t i) {
        std::optional<TShapeJoin>& mine = joins[static_cast<size_t>(w)];
        if (!mine) mine.emplace(join);
        const TItem& item = items[i];
        for (int32_t left = 1; left < std::popcount(item.Mask); ++left)
            if (!mine->Prime(item.Mask, left, item.Value) || mine->MemoHeld() > share) {
                over.store(true);
                return false;
            }
        return true;
    });
    if (over.load()) {
        join.DropMemo();
        return false;
    }
    for (const std::optional<TShapeJoin>& j : joins)
        if (j) join.TakePairs(*j);
    return true;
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
