// The spare exact rows of the blocks walked ahead: the merge's next block
// takes the reserve and never waits; any other waits until rows come back
// or the merge comes to it, and the merge's end (or a stop it is woken to
// see) ends its wait. Waits are checked with a generous timeout, never a
// guess of how long they take.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>

#include "walk/SpareRows.h"

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);
// Long enough that a wait that should go on is seen still waiting.
constexpr auto kStillWaiting = std::chrono::milliseconds(50);

// Ends a wait left going by a failed check, before its future is joined.
struct TQuitOnExit {
    TSpareRows& Spare;
    ~TQuitOnExit() { Spare.Close(); }
};

TEST(SpareRows, TheMergesNextBlockTakesTheReserveWithoutWaiting) {
    TSpareRows spare(100, 50);
    auto never = [] { return false; };
    EXPECT_EQ(spare.Take(0, 10, 80, never), 80);  // the next block: from all 150
    EXPECT_EQ(spare.Take(0, 10, 80, never), 70);  // whatever is left, less than asked
    EXPECT_EQ(spare.Take(0, 10, 80, never), 0);   // nothing left: no wait
    spare.Give(150);
    // A block ahead leaves the reserve.
    EXPECT_EQ(spare.Take(3, 10, 500, never), 100);
    EXPECT_EQ(spare.Take(0, 10, 500, never), 50);
}

TEST(SpareRows, ABlockAheadWaitsForRowsOrForTheMerge) {
    // Block 1 took `taken` of the 100 shared rows; block 2 asks for 30, at
    // least 10, and waits until `end`.
    struct Case {
        const char* what;
        int64_t taken;
        std::function<void(TSpareRows&)> end;
    };
    const Case cases[] = {
        {"rows given back", 100, [](TSpareRows& s) { s.Give(40); }},
        // Fewer left than the least asked for: the merge coming to the block,
        // which then takes the reserve.
        {"the merge comes to it", 95, [](TSpareRows& s) { s.Next(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSpareRows spare(100, 50);
        auto never = [] { return false; };
        ASSERT_EQ(spare.Take(1, 10, c.taken, never), c.taken);
        auto waiting = std::async(std::launch::async, [&] { return spare.Take(2, 10, 30, never); });
        const TQuitOnExit end{spare};
        EXPECT_EQ(waiting.wait_for(kStillWaiting), std::future_status::timeout);
        c.end(spare);
        ASSERT_EQ(waiting.wait_for(kGenerous), std::future_status::ready);
        EXPECT_EQ(waiting.get(), 30);
    }
}

TEST(SpareRows, TheMergesEndOrAStopItIsWokenToSeeEndsAWaitWithoutRows) {
    struct Case {
        const char* what;
        std::function<void(TSpareRows&, std::atomic<bool>&)> end;
    };
    const Case cases[] = {
        // The merge is done: every wait ends, and nothing is taken after.
        {"closed", [](TSpareRows& s, std::atomic<bool>&) { s.Close(); }},
        // A stop comes without a wake-up: seen at the next one, here rows
        // too few for the least asked for.
        {"stopped, then woken", [](TSpareRows& s, std::atomic<bool>& stop) {
             stop.store(true);
             s.Next(1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSpareRows spare(0, 50);
        std::atomic<bool> stop{false};
        auto waiting = std::async(std::launch::async, [&] { return spare.Take(4, 1, 10, [&] { return stop.load(); }); });
        const TQuitOnExit end{spare};
        EXPECT_EQ(waiting.wait_for(kStillWaiting), std::future_status::timeout);
        c.end(spare, stop);
        ASSERT_EQ(waiting.wait_for(kGenerous), std::future_status::ready);
        EXPECT_EQ(waiting.get(), 0);
    }
    TSpareRows closed(100, 50);
    closed.Close();
    EXPECT_EQ(closed.Take(3, 1, 10, [] { return false; }), 0);
}

}  // namespace
