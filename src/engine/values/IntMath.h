#pragma once
// Integer helpers of the value sets: 128-bit bounds clamped to 64 bits, and
// division rounded down or up, for operands past 64 bits too.

#include <cstdint>
#include <limits>

using i128 = __int128;

constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();

inline int64_t Clamp64(i128 v) {
    if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

template <typename I>
I FloorIn(I a, I b) {
    I q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

inline i128 FloorDiv(i128 a, i128 b) {
    // Most operands fit 64 bits, where dividing is far cheaper.
    const auto fits = [](i128 v) {
        return v >= std::numeric_limits<int64_t>::min() + 1 && v <= std::numeric_limits<int64_t>::max();
    };
    if (fits(a) && fits(b)) return FloorIn(static_cast<int64_t>(a), static_cast<int64_t>(b));
    return FloorIn(a, b);
}

inline i128 CeilDiv(i128 a, i128 b) { return -FloorDiv(-a, b); }
