#pragma once
// A block's exact candidates as the walk finds them: one word each, the
// group within the block in the high bits and the arrangement row below, so
// that what a block keeps is one row's four bytes. Once the walk is done they
// are put in the merge's order: a counting sort by group, then each group's
// rows, through a bitmap of the rows where they are dense.

#include <cstdint>
#include <vector>

#include "walk/BlockResult.h"

// Bits the rows of k operands from n positions take: they run 1..P(n, k).
int32_t RowBitsOf(int32_t n, int32_t k);

inline int32_t ExactKey(int64_t group, int64_t row, int32_t rowBits) {
    return static_cast<int32_t>((group << rowBits) | row);
}

// keys: ExactKey of every exact candidate kept, no two alike, in any order;
// every key's group below groups.size(). Leaves the rows alone, by group and
// ascending within each, and each group's ExactBegin and ExactEnd.
void SortExactRows(std::vector<int32_t>& keys, std::vector<TGroupResult>& groups, int32_t rowBits);
