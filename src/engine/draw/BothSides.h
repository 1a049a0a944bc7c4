#pragma once
// Nearest from both sides: when no expression reaches the target, the largest
// reachable value below it and the smallest above, each with the first
// expression in the search's order that takes it.

#include <atomic>
#include <cstdint>
#include <string>

#include "draw/Draw.h"
#include "search/Stop.h"
#include "values/Reachable.h"

struct TSideValue {
    TReachState State = TReachState::Unknown;  // None: no value on this side
    int32_t Value = 0;
    std::string Line;  // the search's first line for Value: "expr = value"
};

struct TBothSides {
    TReachState Target = TReachState::Unknown;  // Found: the target itself is reached, no sides
    TSideValue Below, Above;
};

// Stops with what it has (Unknown for the rest) once stop is set; the sets
// of budget are built under stop too.
TBothSides NearestFromBothSides(const TDraw& draw, int32_t target, int32_t threads, const TStop& stop,
                                TReachBudget budget = {});
