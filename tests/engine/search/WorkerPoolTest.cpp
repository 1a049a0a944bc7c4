#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "search/WorkerPool.h"

namespace {

struct EachCase {
    int32_t threads;
    size_t count;
};

// One pool through loops of every width, one after another as a job's loops
// come: every item once, each worker name on one thread at a time, no more
// threads than asked, and none started again for a later loop.
TEST(WorkerPool, EachLoopOnOnePoolTakesEveryItemOnceOnTheThreadsAsked) {
    const std::vector<EachCase> cases{{1, 100}, {4, 1000}, {8, 3}, {2, 0}, {16, 5000}, {3, 1}, {8, 777}};
    TWorkerPool pool;
    int32_t mostAsked = 1;
    for (int round = 0; round < 3; ++round) {
        for (const EachCase& c : cases) {
            SCOPED_TRACE("round " + std::to_string(round) + " threads " + std::to_string(c.threads) + " count " +
                         std::to_string(c.count));
            std::vector<std::atomic<int32_t>> taken(c.count);
            std::vector<std::atomic<int32_t>> inside(static_cast<size_t>(c.threads));
            std::atomic<bool> shared{false};
            const int32_t used = pool.Each(c.count, c.threads, [&](int32_t w, size_t i) {
                if (w < 0 || w >= c.threads || inside[static_cast<size_t>(w)]++ != 0) shared.store(true);
                ++taken[i];
                --inside[static_cast<size_t>(w)];
                return true;
            });
            EXPECT_FALSE(shared.load());
            EXPECT_GE(used, 1);
            EXPECT_LE(used, c.threads);
            for (size_t i = 0; i < c.count; ++i) ASSERT_EQ(taken[i].load(), 1) << i;
            mostAsked = std::max(mostAsked, c.threads);
            EXPECT_LE(pool.Size(), mostAsked - 1);
        }
    }
}

// A false item ends the loop; an error in any copy comes back to the caller
// once all have ended, and the pool serves the next loop; a loop asked for
// from one of the pool's own jobs runs on that thread alone instead of
// waiting for itself.
TEST(WorkerPool, EachEndsOnFalseAndErrorsAndRunsANestedLoopAlone) {
    TWorkerPool pool;
    std::atomic<int32_t> after{0};
    pool.Each(100000, 4, [&](int32_t, size_t i) {
        if (i >= 10) ++after;
        return i != 10;
    });
    EXPECT_LT(after.load(), 1000);

    std::atomic<int32_t> running{0};
    EXPECT_THROW(pool.Each(1000, 4,
                           [&](int32_t, size_t i) {
                               ++running;
                               if (i == 500) throw std::runtime_error("no room");
                               --running;
                               return true;
                           }),
                 std::runtime_error);
    EXPECT_EQ(running.load(), 1);

    std::atomic<int32_t> nestedUsed{0}, nestedItems{0};
    pool.Start(2, [&](int32_t) {
        nestedUsed += pool.Each(50, 4, [&](int32_t, size_t) {
            ++nestedItems;
            return true;
        });
    });
    pool.Wait();
    EXPECT_EQ(nestedUsed.load(), 2);
    EXPECT_EQ(nestedItems.load(), 100);

    std::atomic<int32_t> items{0};
    EXPECT_GE(pool.Each(1000, 4, [&](int32_t, size_t) { return ++items > 0; }), 1);
    EXPECT_EQ(items.load(), 1000);
}

}  // namespace
