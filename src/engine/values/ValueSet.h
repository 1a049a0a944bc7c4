#pragma once
// A set of values as the value reasoning keeps it, sorted and distinct, and
// the look-ups on it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "values/IntMath.h"

using TValues = std::vector<int64_t>;

inline bool Contains(const TValues& s, int64_t v) { return std::binary_search(s.begin(), s.end(), v); }

// Index of the largest element <= key, or -1; of the smallest >= key, or size.
// Keys beyond 64 bits are clamped: a neighbour too many is only one more
// candidate, which the evaluator's rules then judge.
inline ptrdiff_t PredIndex(const TValues& s, i128 key) {
    return std::upper_bound(s.begin(), s.end(), Clamp64(key)) - s.begin() - 1;
}
inline ptrdiff_t SuccIndex(const TValues& s, i128 key) {
    return std::lower_bound(s.begin(), s.end(), Clamp64(key)) - s.begin();
}

// The indexes of the values of s within lo..hi: [first, last).
inline std::pair<size_t, size_t> RangeOf(const TValues& s, i128 lo, i128 hi) {
    if (lo > hi || s.empty() || hi < s.front() || lo > s.back()) return {0, 0};
    const size_t first = static_cast<size_t>(SuccIndex(s, lo));
    const size_t last = static_cast<size_t>(PredIndex(s, hi) + 1);
    return {first, std::max(first, last)};
}
