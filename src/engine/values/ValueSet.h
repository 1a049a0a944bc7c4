#pragma once
// A set of values as the value reasoning keeps it, sorted and distinct, and
// the look-ups on it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "values/IntMath.h"

using TValues = std::vector<int64_t>;

// The first index whose value is not below key (strict: above key), by
// halving without a branch on the comparison: the look-ups land at random in
// the sets, so a branch on it would be mispredicted about every other step.
template <bool Strict>
inline size_t FirstAfter(const int64_t* data, size_t n, int64_t key) {
    if (n == 0) return 0;
    const int64_t* base = data;
    while (n > 1) {
        const size_t half = n / 2;
        base = (Strict ? base[half] <= key : base[half] < key) ? base + half : base;
        n -= half;
    }
    return static_cast<size_t>(base - data) + ((Strict ? *base <= key : *base < key) ? 1 : 0);
}
template <bool Strict>
inline size_t FirstAfter(const TValues& s, int64_t key) {
    return FirstAfter<Strict>(s.data(), s.size(), key);
}

// FirstAfter for up to kBatchKeys keys at once, over n elements whose keys
// key(i) ascend: the halvings of every key in step, so that the loads of
// different keys, each waiting only on its own, overlap.
inline constexpr size_t kBatchKeys = 16;
template <bool Strict, typename Key>
inline void FirstAfterBatch(size_t n, const int64_t* keys, size_t count, size_t* out, Key key) {
    std::array<size_t, kBatchKeys> at{};
    if (n == 0) {
        std::fill(out, out + count, size_t{0});
        return;
    }
    for (size_t len = n; len > 1;) {
        const size_t half = len / 2;
        for (size_t k = 0; k < count; ++k) {
            const int64_t v = key(at[k] + half);
            at[k] = (Strict ? v <= keys[k] : v < keys[k]) ? at[k] + half : at[k];
        }
        len -= half;
    }
    for (size_t k = 0; k < count; ++k) {
        const int64_t v = key(at[k]);
        out[k] = at[k] + ((Strict ? v <= keys[k] : v < keys[k]) ? 1 : 0);
    }
}

inline bool Contains(const TValues& s, int64_t v) {
    const size_t at = FirstAfter<false>(s, v);
    return at < s.size() && s[at] == v;
}

// Index of the largest element <= key, or -1; of the smallest >= key, or size.
// Keys beyond 64 bits are clamped: a neighbour too many is only one more
// candidate, which the evaluator's rules then judge.
inline ptrdiff_t PredIndex(const TValues& s, i128 key) {
    return static_cast<ptrdiff_t>(FirstAfter<true>(s, Clamp64(key))) - 1;
}
inline ptrdiff_t SuccIndex(const TValues& s, i128 key) { return static_cast<ptrdiff_t>(FirstAfter<false>(s, Clamp64(key))); }

// Index of the largest element <= lo, or -1, and of the smallest >= hi, or
// size, for hi equal to lo or one above it, from the latter (succ).
inline std::pair<ptrdiff_t, ptrdiff_t> BesideSucc(const TValues& s, i128 lo, ptrdiff_t succ) {
    const bool at = succ < static_cast<ptrdiff_t>(s.size()) && s[static_cast<size_t>(succ)] <= Clamp64(lo);
    return {at ? succ : succ - 1, succ};
}
// Both from one search.
inline std::pair<ptrdiff_t, ptrdiff_t> BesideIndexes(const TValues& s, i128 lo, i128 hi) {
    return BesideSucc(s, lo, SuccIndex(s, hi));
}

// The indexes of the values of s from first, the first not below some lo,
// up to hi: [first, last).
inline std::pair<size_t, size_t> RangeFromFirst(const TValues& s, size_t first, i128 hi) {
    // Mostly a single value, or a few: the end is looked for past the start only.
    const int64_t end = Clamp64(hi);
    if (first == s.size() || s[first] > end) return {first, first};
    if (first + 1 == s.size() || s[first + 1] > end) return {first, first + 1};
    return {first, first + 1 + FirstAfter<true>(s.data() + first + 1, s.size() - first - 1, end)};
}

// The indexes of the values of s within lo..hi: [first, last).
inline std::pair<size_t, size_t> RangeOf(const TValues& s, i128 lo, i128 hi) {
    if (lo > hi || s.empty() || hi < s.front() || lo > s.back()) return {0, 0};
    return RangeFromFirst(s, static_cast<size_t>(SuccIndex(s, lo)), hi);
}

// SuccIndex for a sweep, keys in order one look-up after another: from a
// small draw's crowded sets they often land a step or two from the last
// (last, then set to this one), which are tried before a search.
inline size_t SuccInSweep(const TValues& s, int64_t key, size_t& last) {
    size_t at = std::min(last, s.size());
    for (int step = 0;; ++step) {
        if (step == 3) {
            at = FirstAfter<false>(s, key);
            break;
        }
        if (at > 0 && s[at - 1] >= key)
            --at;
        else if (at < s.size() && s[at] < key)
            ++at;
        else
            break;
    }
    last = at;
    return at;
}

// RangeOf for a sweep, as SuccInSweep.
inline std::pair<size_t, size_t> RangeInSweep(const TValues& s, i128 lo, i128 hi, size_t& last) {
    if (lo > hi || s.empty() || hi < s.front() || lo > s.back()) return {0, 0};
    return RangeFromFirst(s, SuccInSweep(s, Clamp64(lo), last), hi);
}

// BesideIndexes for a sweep, as SuccInSweep.
inline std::pair<ptrdiff_t, ptrdiff_t> BesideInSweep(const TValues& s, i128 lo, i128 hi, size_t& last) {
    return BesideSucc(s, lo, static_cast<ptrdiff_t>(SuccInSweep(s, Clamp64(hi), last)));
}
