#include "walk/ExactRows.h"

#include <algorithm>
#include <bit>

#include "search/Invariant.h"
#include "walk/RankWeights.h"

namespace {

// Up to this many rows one comparison sort of the keys is cheapest.
constexpr size_t kFewRows = 256;
// A group's rows go through the bitmap once they are at least this share of
// its words (a sort costs some twenty steps a row, the bitmap one a word).
constexpr size_t kWordsPerDenseRow = 16;

}  // namespace

int32_t RowBitsOf(int32_t n, int32_t k) {
    return static_cast<int32_t>(std::bit_width(static_cast<uint64_t>(RowRankWeight(n, k, 0))));
}

void SortExactRows(std::vector<int32_t>& keys, std::vector<TGroupResult>& groups, int32_t rowBits) {
    const uint32_t rowMask = (uint32_t{1} << rowBits) - 1;
    auto groupOf = [&](int32_t key) { return static_cast<size_t>(static_cast<uint32_t>(key) >> rowBits); };
    const bool few = keys.size() <= kFewRows;
    if (few) std::sort(keys.begin(), keys.end());
    // 1. Each group's range, from its count.
    for (TGroupResult& g : groups) g.ExactBegin = g.ExactEnd = 0;
    for (const int32_t key : keys) ++groups[groupOf(key)].ExactEnd;
    int32_t at = 0;
    for (TGroupResult& g : groups) {
        g.ExactBegin = at;
        at += g.ExactEnd;
        g.ExactEnd = at;
    }
    if (!few) {
        // 2. The counting sort's placement, in place: each key is swapped
        // into the next free place of its group's range until the key that
        // comes back belongs where the cycle began.
        std::vector<int32_t> next(groups.size());
        for (size_t g = 0; g < groups.size(); ++g) next[g] = groups[g].ExactBegin;
        for (size_t g = 0; g < groups.size(); ++g) {
            while (next[g] < groups[g].ExactEnd) {
                int32_t key = keys[static_cast<size_t>(next[g])];
                for (size_t h = groupOf(key); h != g; h = groupOf(key))
                    std::swap(key, keys[static_cast<size_t>(next[h]++)]);
                keys[static_cast<size_t>(next[g]++)] = key;
            }
        }
        // 3. Each group's rows ascending.
        std::vector<uint64_t> bitmap;
        const size_t words = (size_t{rowMask} >> 6) + 1;
        for (const TGroupResult& g : groups) {
            const auto begin = keys.begin() + g.ExactBegin, end = keys.begin() + g.ExactEnd;
            const size_t rows = static_cast<size_t>(end - begin);
            if (rows * kWordsPerDenseRow < words) {
                std::sort(begin, end);
                continue;
            }
            if (bitmap.empty()) bitmap.assign(words, 0);
            for (auto it = begin; it != end; ++it) {
                const uint32_t row = static_cast<uint32_t>(*it) & rowMask;
                bitmap[row >> 6] |= uint64_t{1} << (row & 63);
            }
            auto out = begin;
            for (size_t w = 0; w < words; ++w) {
                for (uint64_t bits = bitmap[w]; bits != 0; bits &= bits - 1)
                    *out++ = static_cast<int32_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits)));
                bitmap[w] = 0;
            }
            RECKONDO_INVARIANT(out == end);  // no two keys alike
        }
    }
    for (int32_t& key : keys) key = static_cast<int32_t>(static_cast<uint32_t>(key) & rowMask);
}
