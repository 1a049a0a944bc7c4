// A block's exact rows put in the merge's order: by group, rows ascending,
// each group's range right. Every path of the sort is taken (one comparison
// sort of few keys; the counting sort with sparse groups sorted and dense
// ones through the bitmap) and checked against sorting the pairs.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "walk/ExactRows.h"
#include "walk/RankWeights.h"

namespace {

TEST(ExactRows, RowBitsHoldEveryRowOfTheSize) {
    for (int32_t n = 1; n <= 9; ++n)
        for (int32_t k = 1; k <= n; ++k) {
            const int64_t rows = RowRankWeight(n, k, 0);
            const int32_t bits = RowBitsOf(n, k);
            EXPECT_LT(rows, int64_t{1} << bits) << n << " " << k;
            EXPECT_GE(rows, int64_t{1} << (bits - 1)) << n << " " << k;
        }
}

TEST(ExactRows, SortedByGroupThenRowAsPairsSort) {
    struct Case {
        const char* what;
        int32_t n, k;
        size_t groups;
        // Of each group: every row, one row in `every`, or none.
        std::vector<int32_t> every;
    };
    const Case cases[] = {
        {"no rows", 9, 9, 16, {0, 0, 0}},
        {"few rows", 5, 4, 16, {0, 7, 0, 30, 0, 0, 11}},
        {"one group, sparse", 9, 9, 1, {997}},
        {"one group, dense", 9, 9, 1, {1}},
        {"dense and sparse, empty first and last", 9, 9, 16, {0, 1, 5000, 3, 0, 1, 40, 0}},
        {"dense at the edge", 9, 9, 16, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
        {"many small groups", 7, 4, 1024, {1, 0, 3, 0, 0, 9, 2, 0, 0, 0, 0, 1}},
        {"a group holding all", 9, 2, 4096, {0, 0, 1}},
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t bits = RowBitsOf(c.n, c.k);
        const int32_t rows = static_cast<int32_t>(RowRankWeight(c.n, c.k, 0));
        std::vector<std::pair<int32_t, int32_t>> pairs;
        for (size_t g = 0; g < c.groups; ++g) {
            const int32_t every = c.every[g % c.every.size()];
            if (every == 0) continue;
            for (int32_t row = 1 + static_cast<int32_t>(g) % every; row <= rows; row += every)
                pairs.emplace_back(static_cast<int32_t>(g), row);
        }
        std::shuffle(pairs.begin(), pairs.end(), rng);
        std::vector<int32_t> keys;
        for (const auto& [g, row] : pairs) keys.push_back(ExactKey(g, row, bits));
        std::vector<TGroupResult> groups(c.groups);
        SortExactRows(keys, groups, bits);

        std::sort(pairs.begin(), pairs.end());
        ASSERT_EQ(keys.size(), pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i) ASSERT_EQ(keys[i], pairs[i].second) << i;
        size_t at = 0;
        for (size_t g = 0; g < c.groups; ++g) {
            EXPECT_EQ(groups[g].ExactBegin, static_cast<int32_t>(at)) << g;
            while (at < pairs.size() && pairs[at].first == static_cast<int32_t>(g)) ++at;
            EXPECT_EQ(groups[g].ExactEnd, static_cast<int32_t>(at)) << g;
        }
    }
}

}  // namespace
