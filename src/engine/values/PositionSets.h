#pragma once
// The sets of input positions the value sets are kept by: bit p stands for
// position p (1..n), equal values share one stand-in, and a set splits into
// two parts.

#include <array>
#include <cstdint>
#include <vector>

// Every proper, non-empty part of mask.
template <typename F>
void EachPart(uint32_t mask, F f) {
    for (uint32_t a = (mask - 1) & mask; a != 0; a = (a - 1) & mask) f(a);
}

// Each set of positions 1..n mapped to its stand-in: of positions holding
// equal values (values: entries 1..n) the stand-in takes the first ones.
inline void StandIns(const std::vector<int32_t>& values, int32_t n, std::array<uint16_t, 1024>& canon) {
    const uint32_t full = ((1u << n) - 1) << 1;
    for (uint32_t mask = 0; mask <= full; mask += 2) {
        uint32_t stand = 0;
        for (int32_t p = 1; p <= n; ++p) {
            if (!(mask & (1u << p))) continue;
            int32_t q = 1;  // the first position with this value not yet taken
            while (values[q] != values[p] || (stand & (1u << q))) ++q;
            stand |= 1u << q;
        }
        canon[mask] = static_cast<uint16_t>(stand);
    }
}
