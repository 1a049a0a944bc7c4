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

// An arrangement's rank among the ordered selections, from the position of
// each operand ordinal (pos[1..k]) and the weights RowRankWeight gives: each
// choice skips the lower positions not taken before it.
// Set bits of a mask of positions, counted in the register: std::popcount is
// a library call on a processor the build may not assume has the instruction.
inline int32_t PositionsIn(uint32_t x) {
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    return static_cast<int32_t>((x * 0x01010101u) >> 24);
}

inline int64_t ArrangementRank(const int32_t* pos, int32_t k, const int64_t* weight) {
    int64_t rank = 0;
    uint32_t used = 0;
    for (int32_t j = 1; j <= k; ++j) {
        const uint32_t bit = 1u << pos[j];
        rank += ((pos[j] - 1) - PositionsIn(used & (bit - 2))) * weight[j];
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
