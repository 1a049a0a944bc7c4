#pragma once
// The sets of input positions the value sets are kept by: bit p stands for
// position p (1..n), equal values share one stand-in, and a set splits into
// two parts that an operator takes one way round or both.

#include <array>
#include <bit>
#include <cstdint>
#include <string>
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

// The stand-ins among the sets of `size` positions of full, ascending.
inline std::vector<uint32_t> StandInsOf(const std::array<uint16_t, 1024>& canon, uint32_t full, int32_t size) {
    std::vector<uint32_t> masks;
    for (uint32_t mask = 2; mask <= full; mask += 2)
        if (std::popcount(mask) == size && canon[mask] == mask) masks.push_back(mask);
    return masks;
}

// How many calls EachOrder makes for one split.
inline int32_t OrdersOf(const std::string& ops, bool twin) {
    int32_t n = 0;
    for (const char op : ops) n += (op == '-' || op == '/') && !twin ? 2 : 1;
    return n;
}

// f(op, l, r) for each operator of ops over a split's two sets a and b, both
// ways round where the operator is not commutative and the sets differ
// (twin: a and b are one set).
template <typename S, typename F>
void EachOrder(const std::string& ops, const S& a, const S& b, bool twin, F f) {
    for (const char op : ops) {
        f(op, a, b);
        if ((op == '-' || op == '/') && !twin) f(op, b, a);
    }
}
