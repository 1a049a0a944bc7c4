#pragma once
// Two questions about a draw's search: how many solution lines it would show
// with no maximum (counted from the values' sets, or, where they cannot say,
// the search run through a window that shows nothing), and the first line it
// shows for a target.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "draw/Draw.h"
#include "search/Stop.h"
#include "values/SolutionCount.h"

// The solution lines the search for target would show if there were no
// maximum. Stops within milliseconds once stop is set.
TSolutionCount CountSolutionsInAll(const TDraw& draw, int32_t target, int32_t threads,
                                   const TStop& stop);

// The draw's counting sets, built once for many targets (indexed, pool: see
// TSolutionCounter).
std::unique_ptr<TSolutionCounter> MakeSolutionCounter(const TDraw& draw, int32_t threads,
                                                      const TStop& stop,
                                                      size_t memoBytes = kCountMemoBytes, bool indexed = false,
                                                      TWorkerPool* pool = nullptr);

// The same as CountSolutionsInAll with the sets of counter, made for draw.
TSolutionCount CountSolutionsInAll(const TDraw& draw, TSolutionCounter& counter, int32_t target, int32_t threads,
                                   const TStop& stop);

// The same by running the search with no maximum, what the count falls back
// on. Stops at the next group of candidates, or sooner, once stop is set.
TSolutionCount SearchSolutionsInAll(const TDraw& draw, int32_t target, int32_t threads,
                                    const TStop& stop);

// The first solution line ("expr = target") of the search for target, or
// nothing when no expression reaches it or stop ended the search first.
std::optional<std::string> FirstSolutionLine(const TDraw& draw, int32_t target, int32_t threads,
                                             const TStop& stop);
