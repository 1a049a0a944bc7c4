#pragma once
// For the generators' "Solvable targets only": which of the targets drawn, in
// the order drawn, is the first that the draw reaches exactly.

#include <atomic>
#include <cstdint>
#include <vector>

#include "draw/Draw.h"
#include "search/Stop.h"
#include "values/Reachable.h"

// The index of the first target that some expression reaches, or -1 when
// none does or stop ended the check first; the sets of budget are built
// under stop too.
int32_t FirstSolvable(const TDraw& draw, const std::vector<int32_t>& targets, int32_t threads,
                      const TStop& stop, TReachBudget budget = {});
