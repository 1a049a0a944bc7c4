#include "draw/ReachMap.h"

#include <algorithm>
#include <limits>

namespace {

// Reachable values within this of the range are marked with it.
constexpr int64_t kMargin = 1000;

}  // namespace

bool TReachMap::Build(const TDraw& draw, int32_t lo, int32_t hi, TReachBudget budget, int32_t threads,
                      TWorkerPool* pool) {
    IsKnown = false;
    RangeLo = lo;
    RangeHi = hi;
    Hit.clear();
    const int32_t n = draw.Problem.Nbrvars;
    const std::string ops = OpsOf(draw.Problem);
    if (n < 1 || n > 9 || lo > hi) return false;
    MarkLo = std::max<int64_t>(int64_t{lo} - kMargin, std::numeric_limits<int32_t>::min());
    MarkHi = std::min<int64_t>(int64_t{hi} + kMargin, std::numeric_limits<int32_t>::max());
    if (ops.empty()) {
        // No operator: the search ends before its first candidate.
        Hit.assign(static_cast<size_t>(MarkHi - MarkLo + 1), 0);
        BeyondLow = BeyondHigh = {TReachState::None};
        IsKnown = true;
        return true;
    }
    TReachable sets;
    sets.Build(ValuesOf(draw.Problem), n, ops, draw.UseAll, budget, threads, pool);
    // 1. The values the draw reaches within the marks: the sizes below the
    // full one read off, the full size combined for them only (false: a size
    // below it was not built).
    std::vector<int64_t> reached;
    if (!sets.DrawValues(MarkLo, MarkHi, reached)) return false;
    Hit.assign(static_cast<size_t>(MarkHi - MarkLo + 1), 0);
    for (const int64_t v : reached) Hit[static_cast<size_t>(v - MarkLo)] = 1;
    // 2. What lies beyond the marks, asked of the sets only when a target of
    // the range misses and no value within the margin stands on that side.
    constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
    int64_t firstMissed = kNone, lastMissed = kNone, firstHit = kNone, lastHit = kNone;
    for (int64_t v = MarkLo; v <= MarkHi; ++v) {
        const bool hit = Hit[static_cast<size_t>(v - MarkLo)] != 0;
        if (hit && firstHit == kNone) firstHit = v;
        if (hit) lastHit = v;
        if (!hit && v >= lo && v <= hi) {
            if (firstMissed == kNone) firstMissed = v;
            lastMissed = v;
        }
    }
    BeyondLow = BeyondHigh = {TReachState::Unknown};
    if (firstMissed != kNone && (firstHit == kNone || firstHit >= firstMissed))
        BeyondLow = sets.Nearest(0, MarkLo - 1, TSide::Below);
    if (lastMissed != kNone && (lastHit == kNone || lastHit <= lastMissed))
        BeyondHigh = sets.Nearest(0, MarkHi + 1, TSide::Above);
    IsKnown = true;
    return true;
}

TNearest TReachMap::Below(int32_t t) const {
    for (int64_t v = int64_t{t} - 1; v >= MarkLo; --v)
        if (Hit[static_cast<size_t>(v - MarkLo)]) return {TReachState::Found, v, t - v};
    if (BeyondLow.State != TReachState::Found) return BeyondLow;
    return {TReachState::Found, BeyondLow.Value, t - BeyondLow.Value};
}

TNearest TReachMap::Above(int32_t t) const {
    for (int64_t v = int64_t{t} + 1; v <= MarkHi; ++v)
        if (Hit[static_cast<size_t>(v - MarkLo)]) return {TReachState::Found, v, v - t};
    if (BeyondHigh.State != TReachState::Found) return BeyondHigh;
    return {TReachState::Found, BeyondHigh.Value, BeyondHigh.Value - t};
}
