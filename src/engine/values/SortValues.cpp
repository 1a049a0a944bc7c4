/*
 * Puts 64-bit values in ascending order in place, larger lists by scattering them back and forth
 * between v and a second buffer of equal size.
 */
#include "values/SortValues.h"

#include <algorithm>
#include <array>

void SortValues(TValues& v) {
    constexpr size_t kRadixFrom = 256;
    if (v.size() < kRadixFrom) {
        std::sort(v.begin(), v.end());
        return;
    }
    constexpr uint64_t kSign = uint64_t{1} << 63;
    // Counted once for all passes, since reordering the values leaves each byte's totals
    // unchanged.
    std::array<std::array<uint32_t, 256>, 8> counts{};
    for (const int64_t x : v) {
        const uint64_t u = static_cast<uint64_t>(x) ^ kSign;
        for (int b = 0; b < 8; ++b) ++counts[b][(u >> (8 * b)) & 0xFF];
    }
    TValues other(v.size());
    TValues* from = &v;
    TValues* to = &other;
    for (int b = 0; b < 8; ++b) {
        auto& c = counts[b];
        const uint64_t first = (static_cast<uint64_t>((*from)[0]) ^ kSign) >> (8 * b) & 0xFF;
        if (c[first] == v.size()) continue;
        uint32_t at = 0;
        // Turns counts into start offsets: 3, 0, 2 become 0, 3, 3.
        for (uint32_t& n : c) {
            const uint32_t here = n;
            n = at;
            at += here;
        }
        // Reading front to back keeps values with equal bytes in the order the lower bytes gave
        // them; without that the earlier passes would be lost.
        for (const int64_t x : *from) (*to)[c[((static_cast<uint64_t>(x) ^ kSign) >> (8 * b)) & 0xFF]++] = x;
        std::swap(from, to);
    }
    // After an odd number of passes not skipped, the sorted values are in other.
    if (from != &v) v.swap(*from);
}
