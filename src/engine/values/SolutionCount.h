#pragma once
// How many exact candidates a draw has for one value, and how many duplicate-
// filter signatures among them, counted over the sets of input positions
// without listing a single line. All shapes of a size are one: a set's
// candidates are the candidates of its splits, whatever the bracket shape, so
// each set keeps its values with how many candidates take each. The small
// sets are built in full; a larger one is asked only for the values it needs,
// back-solved from the value wanted over its splits.
//
// Of the rules only the pair checks depend on the shape: a pair of single
// operands under "+" or "*" counts in one order (both when equal), which the
// sets of two positions take care of. A signature gives each input position
// the operator of its parent in the tree, so it is worked out alongside.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "search/Stop.h"
#include "search/WorkerPool.h"

// A count of solutions; Count is meaningful only when Complete.
struct TSolutionCount {
    int64_t Count = 0;
    bool Complete = false;  // false: stopped first, or past what the sets can answer
};

// Sets of up to this many positions built in full where the budget allows.
inline constexpr int32_t kBuildAny = 9;

// What building the sets in full may take: Work, pairs of values combined for
// one size's sets (the sizes past it are back-solved instead; a query needs
// one built side in every split), and Bytes, what all the built sets hold.
// The sets one short of the whole draw are never built: the full size asks
// them for a few values only, and they would be the largest.
// MostBacksolved: past this many sizes above those built (the full size
// among them), the count is not even tried: each one more multiplies what
// it works out.
struct TCountBuild {
    double Work = 6e7;
    size_t Bytes = size_t{256} << 20;
    int32_t MostBacksolved = 9;
};

// The largest size whose sets a count would build in full within build's
// work, worked out from how many values each set of up to `known` positions
// holds (valuesOf(mask)), without building any: -1 where that takes the
// sets of a larger size.
int32_t SizesBuiltInFull(const std::vector<int32_t>& values, int32_t n, const std::string& ops,
                         const TCountBuild& build, int32_t known, const std::function<size_t(uint32_t)>& valuesOf);

// values: entries 1..n. filter: count signatures, as "Filter solutions" would
// show them, instead of candidates. threads: for the sets and the splits.
// largestBuilt: no larger sets built in full, whatever the budget would allow
// (the tests make the small draws back-solve too); below half of n nothing
// is answered.
TSolutionCount CountExactSolutions(const std::vector<int32_t>& values, int32_t n, const std::string& ops,
                                   bool useAll, bool filter, int64_t target, int32_t threads,
                                   const TStop& stop, int32_t largestBuilt = kBuildAny);

// What one count keeps of the larger sets' values and signatures, at most.
inline constexpr size_t kCountMemoBytes = size_t{96} << 20;

// The sets of a draw built once, then asked for one value after another (the
// targets of a table), each count on as many threads as it is given; what one
// count works out for the larger sets is kept for the next, up to memoBytes
// for each count running at once.
// indexed: the large sets hashed as well, some memory more for look-ups that
// pay off over many targets. pool: the threads of the caller's job (null: a
// pool of the counter's own, its threads started when first needed). build:
// how far the sets are built in full.
class TSolutionCounter {
public:
    TSolutionCounter(const std::vector<int32_t>& values, int32_t n, const std::string& ops, bool useAll, bool filter,
                     int32_t threads, const TStop& stop, size_t memoBytes = kCountMemoBytes,
                     int32_t largestBuilt = kBuildAny, bool indexed = false, TWorkerPool* pool = nullptr,
                     const TCountBuild& build = {});
    ~TSolutionCounter();
    // False when stopped, or when the sets could not be built far enough.
    bool Ready() const;
    // Safe to call from several threads at once. steps: values the count may
    // run through on all its threads together before it gives up (not
    // Complete); 0: no bound.
    TSolutionCount Count(int64_t target, int32_t threads, const TStop& stop, int64_t steps = 0);

private:
    struct TState;
    std::unique_ptr<TState> State;
};
