#include "draw/BothSides.h"

#include <limits>

#include "draw/QuietSearch.h"
#include "draw/ReachMap.h"

namespace {

// Without the sets, values this far from the target are tried one search each.
constexpr int32_t kMaxProbe = 200;

void Fill(TSideValue& side, const TNearest& n, const TDraw& draw, int32_t threads, const TStop& stop) {
    side.State = n.State;
    if (n.State != TReachState::Found) return;
    side.Value = static_cast<int32_t>(n.Value);
    const auto line = FirstSolutionLine(draw, side.Value, threads, stop);
    if (line)
        side.Line = *line;
    else
        side.State = TReachState::Unknown;  // stopped
}

// One search per value, outward from the target, until one shows a line.
void Probe(TSideValue& side, int32_t target, int32_t step, const TDraw& draw, int32_t threads,
           const TStop& stop) {
    for (int64_t d = 1; d <= kMaxProbe && !stop.load(); ++d) {
        const int64_t v = int64_t{target} + step * d;
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return;
        if (const auto line = FirstSolutionLine(draw, static_cast<int32_t>(v), threads, stop)) {
            side = {TReachState::Found, static_cast<int32_t>(v), *line};
            return;
        }
    }
}

}  // namespace

TBothSides NearestFromBothSides(const TDraw& draw, int32_t target, int32_t threads, const TStop& stop,
                                TReachBudget budget) {
    TBothSides out;
    budget.Stop = &stop;  // the sets' build stops with the rest
    TReachMap map;
    if (map.Build(draw, target, target, budget)) {
        out.Target = map.Reaches(target) ? TReachState::Found : TReachState::None;
        if (out.Target == TReachState::Found) return out;
        Fill(out.Below, map.Below(target), draw, threads, stop);
        Fill(out.Above, map.Above(target), draw, threads, stop);
        return out;
    }
    // Sets too large to build: the search answers, one value at a time.
    if (FirstSolutionLine(draw, target, threads, stop)) {
        out.Target = TReachState::Found;
        return out;
    }
    if (stop.load()) return out;
    out.Target = TReachState::None;
    Probe(out.Below, target, -1, draw, threads, stop);
    Probe(out.Above, target, +1, draw, threads, stop);
    return out;
}
