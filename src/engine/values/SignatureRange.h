#pragma once
// The duplicate filter's counts for a whole range of targets at once, with
// the sets shared by every target. Each set of input positions keeps, for
// each value, the signatures that reach it: the sets of up to six positions
// in full, the larger ones only at the values that can still lead into the
// range (back-solved from the range through the positions left over), each
// such value with a bitmap of its signatures. A signature that several splits
// give is counted once, as the filter shows it once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "search/Stop.h"
#include "search/WorkerPool.h"

// What the sets and bitmaps of one range count may hold, at most.
inline constexpr size_t kRangeCountBytes = size_t{224} << 20;
// Sets up to this size are built in full; every split of a larger one (at
// most three positions more) has a full side.
inline constexpr int32_t kRangeFullUpTo = 6;

// Whether the full sets can hold the draw's values at all (values: entries
// 1..n): where not, a range count gives up before it builds the larger ones.
bool RangeCountHolds(const std::vector<int32_t>& values, int32_t n, int32_t fullUpTo = kRangeFullUpTo);

// For each target from..to (values: entries 1..n), the solution lines the
// search with "Filter solutions" would show with no maximum. Nothing when
// stopped, or where the sets or bitmaps would pass budget, or where a count
// would need every value of a set of eight positions: the caller then counts
// target by target. fullUpTo: fewer sets in full (the tests make small draws
// take the larger sets' way too); n may pass it by two, or by three where
// it is 2 or more. progress(share): the share of the count done so far,
// rising, about every half percent, on any of the count's threads, never
// two at once.
std::optional<std::vector<int64_t>> CountSignaturesInRange(const std::vector<int32_t>& values, int32_t n,
                                                           const std::string& ops, bool useAll, int32_t from,
                                                           int32_t to, int32_t threads, const TStop& stop,
                                                           TWorkerPool& pool, size_t budget = kRangeCountBytes,
                                                           int32_t fullUpTo = kRangeFullUpTo,
                                                           const std::function<void(double)>& progress = {});
