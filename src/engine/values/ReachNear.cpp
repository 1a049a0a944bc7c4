// The sets above a size built near a value alone (TReachable::GrowNear).

#include <algorithm>
#include <atomic>
#include <bit>

#include "values/BuildPieces.h"
#include "values/Collector.h"
#include "values/EachOnThreads.h"
#include "values/NearCombine.h"
#include "values/PositionSets.h"
#include "values/Reachable.h"

namespace {

// Spans a set may gather before they are merged.
constexpr size_t kMergeFrom = size_t{1} << 16;
// A range wider than this holds about every value a set can have: the set
// would be built whole.
constexpr i128 kWidest = i128{1} << 62;
// Lookups a thread takes at least, about a millisecond: fewer are not
// worth waking it for, and on a busy machine a thread woken may wait about
// that long for a core.
constexpr double kLookupsPerThread = 1e5;
// Values of the pieces a thread merges into sets at least.
constexpr double kMergedPerThread = 1e5;

}  // namespace

void TReachable::DropNear() {
    if (!Near) return;
    for (int32_t size = NearFrom; size < NearTop; ++size)
        for (const uint32_t mask : StandInsOf(Canon, Full, size)) {
            HeldBytes -= Sets[mask].capacity() * sizeof(int64_t);
            TValues().swap(Sets[mask]);
        }
    BuiltSize = NearFrom - 1;
    Near = false;
    NearFrom = NearTop = NearSeedFrom = 0;
}

bool TReachable::GrowNear(int64_t x, int64_t within, const TStop* stop, int32_t top, int32_t seedFrom) {
    DropNear();
    const int32_t whole = BuiltSize;
    if (top == 0) top = N;
    if (seedFrom == 0) seedFrom = top;
    // Every split has a part of `whole` or fewer positions: the smaller one.
    if (top < 4 || top > N || whole < top / 2 || whole >= top - 1 || seedFrom <= whole || seedFrom > top ||
        within < 0 || within > kMostNearWindow || Stopped())
        return false;
    const auto asked = [&] { return Stopped() || (stop != nullptr && stop->load(std::memory_order_relaxed) != 0); };
    double work = 0.0;
    size_t spanBytes = 0;
    const auto over = [&] { return work > Budget.Work || HeldBytes + spanBytes > Budget.Bytes || asked(); };
    // 1. The ranges of each set, from the top size down: a set of size s
    // receives them only from sets of more positions, all done by then.
    std::vector<std::vector<TSpan>> spans(static_cast<size_t>(Full) + 1);
    for (int32_t size = seedFrom; size <= top; ++size)
        for (const uint32_t mask : StandInsOf(Canon, Full, size)) spans[mask] = {{i128{x} - within, i128{x} + within}};
    for (int32_t size = top; size > whole; --size)
        for (const uint32_t mask : StandInsOf(Canon, Full, size)) {
            std::vector<TSpan>& mine = spans[mask];
            spanBytes -= mine.capacity() * sizeof(TSpan);
            MergeSpans(mine);
            spanBytes += mine.capacity() * sizeof(TSpan);
            // Every value needed: a set built whole, which Grow does.
            if (std::any_of(mine.begin(), mine.end(), [](const TSpan& sp) { return sp.Hi - sp.Lo > kWidest; }))
                return false;
            if (mine.empty() || size == whole + 1) continue;
            for (const TSplit& split : SplitsOf(mask)) {
                const bool aSmaller = std::popcount(split.A) <= std::popcount(split.B);
                const uint32_t known = aSmaller ? split.A : split.B, other = aSmaller ? split.B : split.A;
                if (std::popcount(other) <= whole) continue;
                std::vector<TSpan>& to = spans[other];
                work += static_cast<double>(Sets[known].size()) * static_cast<double>(mine.size());
                if (over()) return false;
                for (const int64_t c : Sets[known]) {
                    spanBytes -= to.capacity() * sizeof(TSpan);
                    for (const TSpan& s : mine) OperandSpans(Ops, c, UseAll, s.Lo, s.Hi, to);
                    if (to.size() > kMergeFrom) MergeSpans(to);
                    spanBytes += to.capacity() * sizeof(TSpan);
                    if (spanBytes > Budget.Bytes && over()) return false;
                }
            }
        }
    // 2. The sets, from the smallest up, each over its splits for just its
    // ranges: a part larger than `whole` holds every value the other part
    // can bring into them.
    Near = true;
    NearFrom = whole + 1;
    NearTop = top;
    NearSeedFrom = seedFrom;
    NearX = x;
    NearWithin = within;
    BuiltSize = top - 1;
    std::atomic<double> done{work};
    for (int32_t size = whole + 1; size < top; ++size) {
        // The size's sets cut into pieces of splits, each split's work about
        // its spans times the smaller part's values for each operator and way
        // round. A near set holds few values: its pieces' overlap costs little.
        std::vector<uint32_t> masks;
        std::vector<std::vector<TSplit>> splits;
        std::vector<std::vector<double>> works;
        double guess = 0.0;  // lookups, about
        for (const uint32_t mask : StandInsOf(Canon, Full, size)) {
            if (spans[mask].empty()) continue;
            masks.push_back(mask);
            splits.push_back(SplitsOf(mask));
            works.emplace_back();
            for (const TSplit& split : splits.back()) {
                const size_t smaller = std::min(Sets[split.A].size(), Sets[split.B].size());
                const double w = static_cast<double>(spans[mask].size()) * static_cast<double>(smaller + 1) *
                                 static_cast<double>(OrdersOf(Ops, split.A == split.B));
                works.back().push_back(w);
                guess += w;
            }
        }
        const int32_t threads = ThreadsFor(guess, kLookupsPerThread, Threads);
        const std::vector<TBuildPiece> pieces = CutIntoPieces(works, threads);
        std::vector<TValues> found(pieces.size());
        std::atomic<size_t> held{HeldBytes + spanBytes};
        std::atomic<bool> failed{false};
        EachOnThreads(Pool(), pieces.size(), threads, [&](size_t i) {
            const TBuildPiece& piece = pieces[i];
            const std::vector<TSpan>& mine = spans[masks[piece.Set]];
            // Every value kept lies in one of the set's spans.
            i128 farthest = 0;
            for (const TSpan& span : mine) farthest = std::max({farthest, -span.Lo, span.Hi});
            TCollector collected(0.0, Budget.Bytes, Clamp64(farthest));
            collected.Stop = Budget.Stop;
            size_t counted = 0;
            TNearSieves sieves;  // the piece's spans stay put, and so do the smaller sets
            for (uint32_t j = piece.FirstSplit; j < piece.EndSplit; ++j) {
                const TSplit& split = splits[piece.Set][j];
                const TValues& a = Sets[split.A];
                const TValues& b = Sets[split.B];
                double splitWork = 0.0;
                EachOrder(Ops, a, b, split.A == split.B, [&](char op, const TValues& l, const TValues& r) {
                    CombineNear(op, l, r, UseAll, mine, collected, splitWork, &sieves);
                });
                const size_t now = collected.Bytes();
                const size_t all = held.fetch_add(now - counted) + now - counted;
                counted = now;
                // A loop, not fetch_add: libc++ 14 has no fetch_add for a double.
                double before = done.load();
                while (!done.compare_exchange_weak(before, before + splitWork)) {
                }
                if (before + splitWork > Budget.Work || all > Budget.Bytes || asked() || failed.load()) {
                    failed.store(true);
                    return false;
                }
            }
            found[i] = collected.Take();
            held.fetch_add(found[i].capacity() * sizeof(int64_t));
            held.fetch_sub(counted);
            return true;
        });
        if (failed.load()) {
            DropNear();
            return false;
        }
        // Each set from its pieces' values; many values on the build's threads.
        const std::vector<std::vector<size_t>> bySet = PiecesBySet(pieces, masks.size());
        double values = 0.0;
        for (const TValues& f : found) values += static_cast<double>(f.size());
        EachOnThreads(
            Pool(), masks.size(), std::min(threads, ThreadsFor(values, kMergedPerThread, Threads)),
            [&](size_t m) {
                Sets[masks[m]] = UnionOf(found, bySet[m]);
                return true;
            },
            false);
        for (const uint32_t mask : masks) HeldBytes += Sets[mask].capacity() * sizeof(int64_t);
    }
    return true;
}
