#pragma once
// Where a candidate stands in the scan's order: an arrangement row's rank is a
// sum over its operands of what each position choice skips, and an operator
// row's the same over its slots. The walk and the shape join both rank this way.

#include <cstdint>

// Rows skipped by one step of operand j's choice: P(n - j, k - j).
inline int64_t RowRankWeight(int32_t n, int32_t k, int32_t j) {
    int64_t w = 1;
    for (int32_t i = 0; i < k - j; ++i) w *= n - j - i;
    return w;
}

// Operator rows skipped by one step of slot g's code: nbrOps^(k - 1 - g).
inline int64_t GroupRankWeight(int64_t nbrOps, int32_t k, int32_t g) {
    int64_t w = 1;
    for (int32_t i = g; i < k - 1; ++i) w *= nbrOps;
    return w;
}
