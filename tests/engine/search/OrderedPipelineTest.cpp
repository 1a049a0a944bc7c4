#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "search/OrderedPipeline.h"
#include "search/WorkerPool.h"

namespace {

void Raise(std::atomic<int64_t>& most, int64_t now) {
    for (int64_t seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
}

struct TItem {
    int64_t Index = -1;
    int64_t Square = 0;
};

struct PipelineCase {
    int32_t threads;
    int64_t count, first, window;
    size_t mostHeld;
};

// Every item worked once, taken back in order, never more than the window
// ahead of the consumer, and past mostHeld never more held than that and the
// item the consumer waits for.
TEST(OrderedPipeline, GivesEveryItemOnceInOrderWithinTheWindowAndWhatMayBeHeld) {
    const std::vector<PipelineCase> cases{
        {1, 50, 0, 4, SIZE_MAX}, {4, 500, 0, 3, SIZE_MAX}, {6, 400, 37, 8, SIZE_MAX},
        {5, 300, 0, 16, 10},     {3, 200, 5, 64, 1},       {4, 0, 0, 4, SIZE_MAX},
    };
    for (const PipelineCase& c : cases) {
        SCOPED_TRACE("threads " + std::to_string(c.threads) + " count " + std::to_string(c.count) + " window " +
                     std::to_string(c.window) + " most held " + std::to_string(c.mostHeld));
        TOrderedPipeline<TItem> line(c.count, c.first, c.window, c.mostHeld);
        std::atomic<int64_t> taken{c.first}, farthest{0}, held{0}, mostSeen{0};
        std::vector<std::atomic<int32_t>> worked(static_cast<size_t>(c.count));
        TWorkerPool pool;
        pool.Start(c.threads, [&](int32_t) {
            TItem item;
            for (int64_t i = 0; line.Claim(i);) {
                Raise(farthest, i - taken.load());
                ++worked[static_cast<size_t>(i)];
                item = {i, i * i};
                // Each item holds 3 units.
                Raise(mostSeen, held += 3);
                line.Put(i, item, 3);
            }
        });
        for (int64_t i = c.first; i < c.count; ++i) {
            const TItem* item = line.WaitFor(i);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->Index, i);
            EXPECT_EQ(item->Square, i * i);
            held -= 3;
            taken.store(i + 1);
            line.Release(i);
        }
        pool.Wait();
        for (int64_t i = 0; i < c.count; ++i) EXPECT_EQ(worked[static_cast<size_t>(i)].load(), i >= c.first ? 1 : 0);
        EXPECT_LT(farthest.load(), c.window);
        // Claims that began below mostHeld, and the one waited for.
        if (c.mostHeld != SIZE_MAX) {
            EXPECT_LE(mostSeen.load(), static_cast<int64_t>(c.mostHeld) + 3 * (c.threads + 1));
        }
    }
}

// An opening window: open items ahead at first, twice as many after each
// item taken, up to the window; every item still worked once and taken back
// in order, none left waiting for a slot the opening freed.
TEST(OrderedPipeline, OpensItsWindowAsTheConsumerTakesItems) {
    struct OpeningCase {
        int32_t threads;
        int64_t count, first, window, open;
    };
    const std::vector<OpeningCase> cases{
        {4, 300, 0, 64, 1}, {6, 200, 11, 48, 2}, {3, 100, 0, 8, 5}, {5, 3, 0, 32, 1}, {4, 100, 0, 4, 16},
    };
    for (const OpeningCase& c : cases) {
        SCOPED_TRACE("threads " + std::to_string(c.threads) + " count " + std::to_string(c.count) + " window " +
                     std::to_string(c.window) + " open " + std::to_string(c.open));
        TOrderedPipeline<TItem> line(c.count, c.first, c.window, SIZE_MAX, c.open);
        std::atomic<int64_t> taken{c.first}, tooFar{0};
        std::vector<std::atomic<int32_t>> worked(static_cast<size_t>(c.count));
        TWorkerPool pool;
        pool.Start(c.threads, [&](int32_t) {
            TItem item;
            for (int64_t i = 0; line.Claim(i);) {
                // The consumer counts an item taken before it lets it go.
                const int64_t t = taken.load();
                const int64_t doublings = std::min<int64_t>(t - c.first, 40);
                if (i - t >= std::min(c.window, c.open << doublings)) ++tooFar;
                ++worked[static_cast<size_t>(i)];
                item = {i, i * i};
                line.Put(i, item);
            }
        });
        for (int64_t i = c.first; i < c.count; ++i) {
            const TItem* item = line.WaitFor(i);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->Index, i);
            taken.store(i + 1);
            line.Release(i);
        }
        pool.Wait();
        for (int64_t i = 0; i < c.count; ++i) EXPECT_EQ(worked[static_cast<size_t>(i)].load(), i >= c.first ? 1 : 0);
        EXPECT_EQ(tooFar.load(), 0);
    }
}

TEST(OrderedPipeline, OpensItsWindowOnlyAfterItemsTheConsumerWaitedFor) {
    // A consumer that finds every item put before it asks never waits: the
    // window stays as it was opened, and each item taken lets exactly one
    // more be worked, on its own slot (the window not yet whole).
    for (const int64_t open : {1, 2, 5}) {
        SCOPED_TRACE("open " + std::to_string(open));
        const int64_t count = 200, window = 16;
        TOrderedPipeline<TItem> line(count, 0, window, SIZE_MAX, open, true);
        std::atomic<int64_t> taken{0}, tooFar{0};
        std::vector<std::atomic<bool>> put(static_cast<size_t>(count));
        TWorkerPool pool;
        pool.Start(4, [&](int32_t) {
            TItem item;
            for (int64_t i = 0; line.Claim(i);) {
                if (i - taken.load() >= open) ++tooFar;
                item = {i, i * i};
                line.Put(i, item);
                put[static_cast<size_t>(i)].store(true);
            }
        });
        for (int64_t i = 0; i < count; ++i) {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!put[static_cast<size_t>(i)].load() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            ASSERT_TRUE(put[static_cast<size_t>(i)].load()) << "item " << i << " never worked";
            const TItem* item = line.WaitFor(i);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->Square, i * i);
            taken.store(i + 1);
            line.Release(i);
        }
        pool.Wait();
        EXPECT_EQ(tooFar.load(), 0);
    }
}

// A stop wakes the workers waiting for room, which the consumer never
// makes; a failure ends the consumer's wait with nothing; a stop from
// outside ends it once the work in flight puts its item.
TEST(OrderedPipeline, StopsAndFailuresEndEveryWait) {
    {
        TOrderedPipeline<TItem> line(1000, 0, 2);
        TWorkerPool pool;
        std::atomic<int32_t> claimed{0};
        pool.Start(4, [&](int32_t) {
            TItem item;
            for (int64_t i = 0; line.Claim(i);) {
                ++claimed;
                line.Put(i, item);
            }
        });
        // Both items of the window are put before the stop: a worker that
        // had not yet claimed item 1 would see the stop instead.
        ASSERT_NE(line.WaitFor(0), nullptr);
        ASSERT_NE(line.WaitFor(1), nullptr);
        line.Stop();
        pool.Wait();
        EXPECT_TRUE(line.Stopped().load());
        EXPECT_FALSE(line.Failed());
        EXPECT_EQ(claimed.load(), 2);
    }
    {
        TOrderedPipeline<TItem> line(100, 0, 4);
        TWorkerPool pool;
        pool.Start(3, [&](int32_t) {
            try {
                TItem item;
                for (int64_t i = 0; line.Claim(i);) {
                    if (i == 5) throw std::runtime_error("out of room");
                    line.Put(i, item);
                }
            } catch (...) {
                line.Fail();
            }
        });
        const TItem* got = nullptr;
        for (int64_t i = 0; (got = line.WaitFor(i)) != nullptr; ++i) line.Release(i);
        pool.Wait();
        EXPECT_TRUE(line.Failed());
    }
    {
        TOrderedPipeline<TItem> line(10, 0, 4);
        std::atomic<bool> outside{false};
        TWorkerPool pool;
        pool.Start(1, [&](int32_t) {
            TItem item;
            int64_t i = 0;
            ASSERT_TRUE(line.Claim(i));
            outside.store(true);
            // The work in flight sees the stop and ends: it puts its item
            // (say, abandoned), which wakes the consumer.
            line.Put(i, item);
        });
        // Item 1 never comes; the consumer's wait ends on the stop from outside.
        EXPECT_EQ(line.WaitFor(1, [&] { return outside.load(); }), nullptr);
        line.Stop();
        pool.Wait();
    }
}

}  // namespace
