#include "draw/Solvable.h"

#include <algorithm>

#include "draw/QuietSearch.h"
#include "draw/ReachMap.h"

int32_t FirstSolvable(const TDraw& draw, const std::vector<int32_t>& targets, int32_t threads,
                      const TStop& stop, TReachBudget budget) {
    if (targets.empty()) return -1;
    const auto [lo, hi] = std::minmax_element(targets.begin(), targets.end());
    budget.Stop = &stop;  // the sets' build stops with the rest
    TReachMap map;
    const bool known = map.Build(draw, *lo, *hi, budget);
    for (size_t i = 0; i < targets.size() && !stop.load(); ++i) {
        // Without the sets a search with maximum 1 tells, soon when it can.
        const bool reached = known ? map.Reaches(targets[i]) : FirstSolutionLine(draw, targets[i], threads, stop).has_value();
        if (reached) return static_cast<int32_t>(i);
    }
    return -1;
}
