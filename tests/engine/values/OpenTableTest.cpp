#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "values/OpenTable.h"

namespace {

// The value that marks a free slot, values that share a slot's hash bits,
// and enough of them to double the table several times: with counts or
// without, each value comes out once, with the sum of what it was added with.
TEST(OpenTable, KeepsEachValueOnceWithItsSummedCount) {
    constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
    struct TCase {
        const char* Name;
        std::vector<std::pair<int64_t, int64_t>> Adds;
    };
    std::vector<TCase> cases{
        {"empty", {}},
        {"the free marker alone", {{kLowest, 3}, {kLowest, 4}}},
        {"the free marker among others", {{kLowest, 1}, {0, 2}, {-1, 5}, {kLowest, 1}, {std::numeric_limits<int64_t>::max(), 7}}},
        // Multiples of 2^58 leave the top six bits of the hash alike.
        {"one hash slot", {}},
        {"thousands, doubling often", {}},
    };
    for (int64_t i = 0; i < 40; ++i) cases[3].Adds.push_back({i << 58, i + 1});
    std::mt19937_64 rng(21);
    for (int i = 0; i < 5000; ++i)
        cases[4].Adds.push_back({static_cast<int64_t>(rng() % 3000) - 1500 + (i % 2 ? 0 : kLowest / 2), i % 7 + 1});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::map<int64_t, int64_t> want;
        TOpenTable<true> counted;
        TOpenTable<false> plain;
        for (const auto& [v, n] : c.Adds) {
            want[v] += n;
            counted.Add(v, n);
            plain.Add(v);
        }
        std::map<int64_t, int64_t> got;
        counted.Each([&](int64_t v, int64_t n) { EXPECT_TRUE(got.emplace(v, n).second) << v; });
        EXPECT_EQ(got, want);
        EXPECT_EQ(counted.Size(), want.size());
        std::map<int64_t, int64_t> seen;
        plain.Each([&](int64_t v) { ++seen[v]; });
        EXPECT_EQ(seen.size(), want.size());
        for (const auto& [v, times] : seen) EXPECT_EQ(times, 1) << v;
        EXPECT_EQ(plain.Size(), want.size());
    }
}

}  // namespace
