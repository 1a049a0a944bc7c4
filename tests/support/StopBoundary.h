#pragma once
// Where a run stopped, as its last progress report names it, and how many
// candidates the literal engine goes through to get there: what bounds the
// work of a differential test by candidates, never by time.

#include <cstdint>
#include <utility>

using TBoundary = std::pair<int32_t, int64_t>;  // size, groups done

// The candidates the literal engine goes through, each evaluated or turned
// away by its pair checks, before the boundary after `groups` groups of size
// `size`: every arrangement under every shape and operator row of the sizes
// before, one group being a shape and an operator row.
inline int64_t LiteralCandidates(int32_t n, int32_t ops, bool useAll, int32_t size, int64_t groups) {
    int64_t total = 0, arrangements = 1, shapes = 1, rows = 1;
    for (int32_t k = 1; k <= size; ++k) {
        arrangements *= n - k + 1;
        if (k > 1) {
            shapes = shapes * 2 * (2 * k - 3) / k;  // Catalan(k - 1)
            rows *= ops;
        }
        if (useAll && k < n) continue;
        total += k < size ? shapes * rows * arrangements : groups * arrangements;
    }
    return total;
}
