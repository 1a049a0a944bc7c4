#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "values/Collector.h"

namespace {

TEST(Collector, KeepsEveryValueOnceSortedWithinItsReach) {
    // Told how far from 0 its values lie, a collector reads only that much of
    // its bitmap: the values at both ends of the reach, at the bitmap's own
    // edges and past them (in the table) must all come out, once each, sorted.
    const int64_t near = TCollector::kNear;
    std::mt19937_64 rng(18);
    for (const int64_t most : {int64_t{0}, int64_t{1}, int64_t{63}, int64_t{64}, int64_t{65}, int64_t{1000},
                               near - 65, near - 64, near - 1, near, near + 1, int64_t{1} << 40}) {
        TCollector c(0.0, size_t{1} << 20, most);
        std::vector<int64_t> added{-most, most, 0};
        for (const int64_t edge : {-near - 1, -near, -near + 1, near - 1, near, near + 1})
            if (edge >= -most && edge <= most) added.push_back(edge);
        for (int i = 0; i < 2000; ++i) {
            const int64_t span = std::min<int64_t>(most, int64_t{1} << 40);
            added.push_back(static_cast<int64_t>(rng() % static_cast<uint64_t>(2 * span + 1)) - span);
        }
        for (const int64_t v : added) c.Add(v);
        for (const int64_t v : added) c.Add(v);  // each again: still once
        std::sort(added.begin(), added.end());
        added.erase(std::unique(added.begin(), added.end()), added.end());
        EXPECT_EQ(c.Take(), added) << "reach " << most;
    }
}

}  // namespace
