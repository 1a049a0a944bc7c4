#pragma once
// Where a candidate stands in the scan's order: an arrangement row's rank is a
// sum over its operands of what each position choice skips, and an operator
// row's the same over its slots. The walk and the shape join both rank this way.

#include <bit>
#include <cstdint>

// Rows skipped by one step of operand j's choice: P(n - j, k - j).
inline int64_t RowRankWeight(int32_t n, int32_t k, int32_t j) {
    int64_t w = 1;
    for (int32_t i = 0; i < k - j; ++i) w *= n - j - i;
    return w;
}

// An arrangement's rank among the ordered selections, from the position of
// each operand ordinal (pos[1..k]) and the weights RowRankWeight gives: each
// choice skips the lower positions not taken before it.
inline int64_t ArrangementRank(const int32_t* pos, int32_t k, const int64_t* weight) {
    int64_t rank = 0;
    uint32_t used = 0;
    for (int32_t j = 1; j <= k; ++j) {
        const uint32_t bit = 1u << pos[j];
        rank += ((pos[j] - 1) - std::popcount(used & (bit - 2))) * weight[j];
        used |= bit;
    }
    return rank;
}

// Operator rows skipped by one step of slot g's code: nbrOps^(k - 1 - g).
inline int64_t GroupRankWeight(int64_t nbrOps, int32_t k, int32_t g) {
    int64_t w = 1;
    for (int32_t i = g; i < k - 1; ++i) w *= nbrOps;
    return w;
}
