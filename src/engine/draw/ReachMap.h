#pragma once
// Which targets of a range a draw reaches, and for the others the nearest
// reachable values below and above, all from the reachable-value sets: the
// sizes below the full one are read off, the full size is combined over its
// splits for the values that land near the range only.

#include <cstdint>
#include <vector>

#include "draw/Draw.h"
#include "values/Reachable.h"

class TReachMap {
public:
    // False when the sets would cost more than the budget; the map then knows
    // nothing and the searches have to answer instead.
    // threads: for the sets; pool: the caller's (null: the sets' own).
    bool Build(const TDraw& draw, int32_t lo, int32_t hi, TReachBudget budget = {}, int32_t threads = 1,
               TWorkerPool* pool = nullptr);

    bool Known() const { return IsKnown; }
    int32_t Lo() const { return RangeLo; }
    int32_t Hi() const { return RangeHi; }
    // For t in Lo()..Hi() of a known map.
    bool Reaches(int32_t t) const { return Hit[static_cast<size_t>(int64_t{t} - MarkLo)] != 0; }
    // The largest reachable value below t and the smallest above it (None:
    // there is none); Unknown where a query would cost too much.
    TNearest Below(int32_t t) const;
    TNearest Above(int32_t t) const;

private:
    bool IsKnown = false;
    int32_t RangeLo = 0, RangeHi = -1;
    // Marks cover the range and a margin on each side, so that most nearest
    // values are read off them; the rest come from the sets.
    int64_t MarkLo = 0, MarkHi = -1;
    std::vector<uint8_t> Hit;
    TNearest BeyondLow, BeyondHigh;  // below MarkLo, above MarkHi
};
