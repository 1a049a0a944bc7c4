#include "values/Reachable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <limits>

#include "MemoryLimit.h"
#include "values/BuildPieces.h"
#include "values/Collector.h"
#include "values/Combine.h"
#include "values/EachOnThreads.h"
#include "values/NearCombine.h"
#include "values/NearestQuery.h"
#include "values/PositionSets.h"

namespace {

bool Has(const std::string& ops, char op) { return ops.find(op) != std::string::npos; }

// Sets built at once when any may grow large (more results to sort than
// kSmallSetWork): each holds its buffers, and each thread its own heap.
constexpr int32_t kMaxBuildThreads = 3;
constexpr double kSmallSetWork = 5e5;
// How the growth of the work from one size to the next shrinks a size on.
constexpr double kGrowthDecay = 0.7;
// The share of a size's operator applications that give a value far from
// zero not seen before, against the size before: it falls as the values
// crowd together.
constexpr double kShareDecay = 0.6;
// Less work than this (about fifteen milliseconds) is not worth starting
// threads for: on a busy machine a thread woken may wait that long for a core.
constexpr double kThreadedWork = 1e6;

}  // namespace

void TReachable::Start(const std::vector<int32_t>& values, int32_t n, const std::string& ops, bool useAll,
                       TReachBudget budget, int32_t threads, TWorkerPool* pool) {
    N = std::clamp(n, 0, 9);
    Threads = std::max(threads, 1);
    Lent = pool;
    Ops = ops;
    UseAll = useAll;
    Budget = budget;
    Budget.Bytes = WithinMemory(budget.Bytes);
    Release();
    Exhausted = false;
    LastWork = 0.0;
    LastShare = 1.0;
    Full = 0;
    if (N == 0) return;
    for (int32_t p = 1; p <= N; ++p) Full |= 1u << p;
    StandIns(values, N, Canon);
    for (int32_t p = 1; p <= N; ++p)
        if (Canon[1u << p] == 1u << p) {
            Sets[1u << p].push_back(values[p]);
            HeldBytes += sizeof(int64_t);
        }
    BuiltSize = 1;
}

void TReachable::Release() {
    PartsBound = {};
    for (auto& s : Sets) TValues().swap(s);
    HeldBytes = 0;
    BuiltSize = 0;
    Near = false;
    NearFrom = NearTop = NearSeedFrom = 0;
}

bool TReachable::Stopped() const { return Budget.Stop != nullptr && Budget.Stop->load(std::memory_order_relaxed); }

TReachable::TPlan TReachable::PlanSize(int32_t size) const {
    TPlan plan;
    for (const uint32_t mask : StandInsOf(Canon, Full, size)) {
        plan.Masks.push_back(mask);
        plan.Splits.push_back(SplitsOf(mask));
        double forThis = 0.0;
        for (const TSplit& s : plan.Splits.back())
            forThis += static_cast<double>(Sets[s.A].size()) * static_cast<double>(Sets[s.B].size()) *
                       static_cast<double>(OrdersOf(Ops, s.A == s.B));
        plan.Works.push_back(forThis);
        plan.Work += forThis;
        plan.MostForOne = std::max(plan.MostForOne, forThis);
    }
    return plan;
}

double TReachable::NextWork() const {
    if (N == 0 || Near || BuiltSize + 1 >= N) return 0.0;
    return PlanSize(BuiltSize + 1).Work;
}

bool TReachable::Grow(const TStop* stop, int32_t upTo) {
    const int32_t size = BuiltSize + 1;
    if (N == 0 || Exhausted || Near || size >= N) return false;
    if (Stopped()) {
        Exhausted = true;
        return false;
    }
    // 1. The size's masks and splits, and the work they predict.
    const TPlan plan = PlanSize(size);
    const std::vector<uint32_t>& masks = plan.Masks;
    const std::vector<std::vector<TSplit>>& splits = plan.Splits;
    const std::vector<double>& works = plan.Works;
    const double work = plan.Work, mostForOne = plan.MostForOne;
    // The work of the sizes still to come after this one: each grows on the
    // one before by a factor that shrinks by about a third a size, as the
    // sets' values crowd together.
    double ahead = work;
    if (LastWork > 0.0) {
        double growth = work / LastWork, next = work;
        for (int32_t s = size + 1; s <= upTo; ++s) {
            growth = std::max(1.0, growth * kGrowthDecay);
            next *= growth;
            ahead += next;
        }
    }
    if (work > Budget.Work || ahead > Budget.Work) {
        Exhausted = true;
        return false;
    }
    // 2. Every split of each set, every operator, both ways round where the
    // operator is not commutative; sets of one size on several threads, the
    // heaviest first, each collecting its own,
    // with the memory they all hold at once counted. A set is not cut up:
    // its splits give mostly the same values, and each piece would hold
    // most of them again, to be sorted and merged.
    const std::vector<size_t> order = HeaviestFirst(works);
    std::vector<TValues> built(masks.size());
    std::vector<size_t> hashed(masks.size(), 0);
    std::atomic<size_t> inFlight{0};
    std::atomic<bool> over{false}, abandoned{false};
    // A table's first size stays a small part of the memory still free.
    const size_t firstBytes = Budget.Bytes > HeldBytes ? (Budget.Bytes - HeldBytes) / (4 * kMaxBuildThreads) : 0;
    // Sets that may grow large are built a few at a time.
    const int32_t most = mostForOne > kSmallSetWork ? std::min(Threads, kMaxBuildThreads) : Threads;
    EachOnThreads(Pool(), masks.size(), work < kThreadedWork ? 1 : most, [&](size_t k) {
        const size_t i = order[k];
        int64_t farthest = 0;
        for (const TSplit& s : splits[i]) farthest = std::max(farthest, FarthestResult(Sets[s.A], Sets[s.B], Has(Ops, '*')));
        TCollector c(works[i] * LastShare * kShareDecay, firstBytes, farthest);
        c.Stop = Budget.Stop;
        size_t counted = 0;
        for (const TSplit& s : splits[i]) {
            const TValues& a = Sets[s.A];
            const TValues& b = Sets[s.B];
            EachOrder(Ops, a, b, s.A == s.B,
                      [&](char op, const TValues& l, const TValues& r) { Combine(op, l, r, UseAll, c); });
            const size_t now = c.Bytes();
            const size_t all = inFlight.fetch_add(now - counted) + now - counted;
            counted = now;
            if (HeldBytes + all > Budget.Bytes) over.store(true);
            if ((stop && stop->load(std::memory_order_relaxed) != 0) || Stopped()) abandoned.store(true);
            if (over.load() || abandoned.load()) break;
        }
        hashed[i] = c.Hashed();
        TValues values = c.Take();
        inFlight.fetch_sub(counted);
        built[i] = std::move(values);
        return !over.load() && !abandoned.load();
    });
    if (abandoned.load()) {
        // The budget's own stop ends the build for good; the run's may be retried.
        if (Stopped()) Exhausted = true;
        return false;
    }
    if (over.load()) {
        Exhausted = true;
        return false;
    }
    size_t bytes = 0, distinct = 0;
    for (size_t i = 0; i < masks.size(); ++i) {
        bytes += built[i].capacity() * sizeof(int64_t);
        distinct += hashed[i];
        Sets[masks[i]] = std::move(built[i]);
    }
    LastWork = work;
    if (work > 0.0) LastShare = static_cast<double>(distinct) / work;
    HeldBytes += bytes;
    BuiltSize = size;
    return true;
}

TNearest TReachable::NearestOverBuiltParts(int64_t x, int32_t top) {
    if (top == 0) top = N;
    const int32_t largest = LargestWhole();
    if (top < 4 || top > N || largest < (top + 1) / 2) return {};
    TBest best{x, TSide::Both};
    for (const uint32_t mask : StandInsOf(Canon, Full, top)) {
        if (best.Any && best.Distance == 0) break;
        const TNearest at = SplitNearest(mask, x, TSide::Both, largest);
        if (at.State == TReachState::Unknown) return {};
        if (at.State == TReachState::Found) best.Offer(at.Value);
    }
    PartsBound = {x, top, largest, best.Result()};
    return PartsBound.Nearest;
}

TWorkerPool& TReachable::Pool() {
    if (Lent != nullptr) return *Lent;
    if (!Own) Own = std::make_shared<TWorkerPool>();
    return *Own;
}

bool TReachable::MayGrowNear() const { return N >= 4; }

bool TReachable::Distinct() const {
    for (int32_t p = 1; p <= N; ++p)
        if (Canon[1u << p] != 1u << p) return false;
    return true;
}

bool TReachable::Build(const std::vector<int32_t>& values, int32_t n, const std::string& ops, bool useAll,
                       TReachBudget budget, int32_t threads, TWorkerPool* pool) {
    Start(values, n, ops, useAll, budget, threads, pool);
    while (Grow()) {
    }
    return !Exhausted && N > 0;
}

const std::vector<int64_t>& TReachable::ValuesOf(uint32_t mask) const { return Sets[Canon[mask & Full]]; }

std::vector<TReachable::TSplit> TReachable::SplitsOf(uint32_t mask) const {
    std::vector<TSplit> splits;
    EachPart(mask, [&](uint32_t a) {
        const uint32_t ca = Canon[a], cb = Canon[mask ^ a];
        splits.push_back({std::min(ca, cb), std::max(ca, cb)});
    });
    std::sort(splits.begin(), splits.end(),
              [](const TSplit& x, const TSplit& y) { return x.A != y.A ? x.A < y.A : x.B < y.B; });
    splits.erase(std::unique(splits.begin(), splits.end(),
                             [](const TSplit& x, const TSplit& y) { return x.A == y.A && x.B == y.B; }),
                 splits.end());
    return splits;
}

TNearest TReachable::SplitNearest(uint32_t mask, int64_t x, TSide side, int32_t largest, int32_t above) const {
    TBest best{x, side};
    std::vector<TSplit> splits = SplitsOf(mask);
    std::erase_if(splits, [&](const TSplit& s) {
        const int32_t larger = std::max(std::popcount(s.A), std::popcount(s.B));
        return larger > largest || larger <= above;
    });
    // Nothing is nearer than the value asked for itself: the splits after
    // the first to give it are not queried.
    const auto exact = [&] { return best.Any && best.Distance == 0; };
    // 1. The monotonic operators first: they bound the quotients to try.
    for (const TSplit& s : splits) {
        if (exact()) return best.Result();
        const TValues& a = Sets[s.A];
        const TValues& b = Sets[s.B];
        if (Has(Ops, '+')) NearestSum(a, b, best);
        if (Has(Ops, '-')) {
            NearestDifference(a, b, best);
            if (s.A != s.B) NearestDifference(b, a, best);
        }
        if (Has(Ops, '*')) NearestProduct(a, b, UseAll, best);
    }
    // 2. Division, both ways round.
    if (Has(Ops, '/'))
        for (const TSplit& s : splits) {
            if (exact()) return best.Result();
            if (!NearestQuotient(Sets[s.A], Sets[s.B], UseAll, best)) return {};
            if (s.A != s.B && !NearestQuotient(Sets[s.B], Sets[s.A], UseAll, best)) return {};
        }
    return best.Result();
}

TNearest TReachable::Nearest(int32_t k, int64_t x, TSide side) const {
    if (N == 0 || k < 0 || k > N) return {};
    if (k == 0) {
        TNearest out{TReachState::None};
        for (int32_t size = UseAll ? N : 1; size <= N; ++size) {
            const TNearest at = Nearest(size, x, side);
            if (at.State == TReachState::Unknown) return {};
            if (at.State == TReachState::Found &&
                (out.State != TReachState::Found || at.Distance < out.Distance ||
                 (at.Distance == out.Distance && at.Value < out.Value)))
                out = at;
        }
        return out;
    }
    if (k > BuiltSize + 1) return {};
    // A size built near for its own window too: exact within it.
    const bool nearOwn = Near && k >= NearFrom && k < NearTop;
    if (nearOwn && (k < NearSeedFrom || x != NearX || side != TSide::Both)) return {};
    TBest best{x, side};
    // The splits of parts built whole, when asked for the same before.
    const bool bound = k > BuiltSize && side == TSide::Both && PartsBound.Top == k && PartsBound.X == x &&
                       PartsBound.Largest == LargestWhole() && PartsBound.Nearest.State != TReachState::Unknown;
    if (bound && PartsBound.Nearest.State == TReachState::Found) best.Offer(PartsBound.Nearest.Value);
    for (const uint32_t mask : StandInsOf(Canon, Full, k)) {
        if (k > BuiltSize) {
            if (best.Any && best.Distance == 0) break;
            // Not built: the nearest over its splits.
            const TNearest at = SplitNearest(mask, x, side, 9, bound ? PartsBound.Largest : 0);
            if (at.State == TReachState::Unknown) return {};
            if (at.State == TReachState::Found) best.Offer(at.Value);
            continue;
        }
        const TValues& s = Sets[mask];
        const auto [p, q] = BesideIndexes(s, x, x);
        if (p >= 0) best.Offer(s[static_cast<size_t>(p)]);
        if (q < static_cast<ptrdiff_t>(s.size())) best.Offer(s[static_cast<size_t>(q)]);
    }
    const TNearest got = best.Result();
    if (nearOwn && (got.State != TReachState::Found || got.Distance > NearWithin)) return {TReachState::None};
    return got;
}

bool TReachable::DrawValues(int64_t lo, int64_t hi, std::vector<int64_t>& out) const {
    out.clear();
    if (N == 0 || BuiltSize < std::max(1, N - 1) || Near) return false;
    lo = std::max(lo, kMin32);
    hi = std::min(hi, kMax32);
    if (lo > hi) return true;
    TCollector reached(0.0, Budget.Bytes, std::max(-lo, hi));
    // 1. The built sizes, when they count.
    if (!UseAll || N == 1)
        for (uint32_t mask = 2; mask <= Full; mask += 2) {
            if (Canon[mask] != mask || (UseAll && mask != Full) || (mask == Full && N > 1)) continue;
            const TValues& s = Sets[mask];
            for (auto v = std::lower_bound(s.begin(), s.end(), lo); v != s.end() && *v <= hi; ++v) reached.Add(*v);
        }
    // 2. The full size, every split and operator, both ways round where the
    // operator is not commutative, for the values that land in lo..hi only.
    if (N > 1) {
        const std::vector<TSpan> range{{lo, hi}};
        double work = 0.0;
        for (const TSplit& split : SplitsOf(Full)) {
            const TValues& a = Sets[split.A];
            const TValues& b = Sets[split.B];
            EachOrder(Ops, a, b, split.A == split.B, [&](char op, const TValues& l, const TValues& r) {
                CombineNear(op, l, r, UseAll, range, reached, work);
            });
        }
    }
    out = reached.Take();
    return true;
}
