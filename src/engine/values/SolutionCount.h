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
#include <cstdint>
#include <string>
#include <vector>

struct TSolutionTally {
    int64_t Count = 0;
    bool Known = false;  // false: stopped, or past what the sets can answer
};

// values: entries 1..n. filter: count signatures, as "Filter solutions" would
// show them, instead of candidates. threads: for the sets and the splits.
// largestBuilt: no larger sets built in full, whatever the budget would allow
// (the tests make the small draws back-solve too); below half of n nothing
// is answered.
TSolutionTally CountExactSolutions(const std::vector<int32_t>& values, int32_t n, const std::string& ops,
                                   bool useAll, bool filter, int64_t target, int32_t threads,
                                   const std::atomic<bool>& stop, int32_t largestBuilt = 9);
