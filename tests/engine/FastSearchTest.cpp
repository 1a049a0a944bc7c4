// The fast engine against the literal one: every observable result must agree.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <thread>

#include "EngineCompare.h"

namespace {

TOutcome Solve(const TProblem& p, bool useAll, bool filter, int32_t max, TEngine engine, int32_t threads,
               TJoinChoice join = TJoinChoice::Auto) {
    return SolveOutcome(p, {useAll, filter, max, engine, threads, join});
}

TEST(FastSearch, AgreesWithTheLiteralEngineOnRandomProblems) {
    const uint32_t seed = 20261222;
    std::mt19937 rng(seed);
    // Values that stress the rules: 0, 1, -1, repeats and the extremes.
    const int32_t special[] = {0, 1, -1, 2, 2, 999, -999, 3, 7, 10, 25, 100};
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 2000; ++round) {
        TProblem p;
        p.Nbrvars = pick(1, round % 10 == 0 ? 6 : 5);
        for (int i = 1; i <= p.Nbrvars; ++i)
            p.Values[i] = pick(0, 2) == 0 ? special[pick(0, 11)] : pick(-20, 60);
        const int targetKind = pick(0, 3);
        p.Target = targetKind == 0 ? pick(-9999, 9999) : (targetKind == 1 ? pick(-50, 50) : pick(0, 400));
        const int ops = pick(1, 15);
        p.Plus = ops & 1;
        p.Minus = ops & 2;
        p.Times = ops & 4;
        p.Divide = ops & 8;
        const bool useAll = pick(0, 1);
        const bool filter = pick(0, 1);
        const int32_t max = pick(1, 20);
        const int32_t threads = pick(1, 4);
        const TOutcome literal = Solve(p, useAll, filter, max, TEngine::Literal, 1);
        // Walks only, and joins wherever a join can be made.
        for (const TJoinChoice join : {TJoinChoice::Off, TJoinChoice::Always}) {
            const TOutcome fast = Solve(p, useAll, filter, max, TEngine::Fast, threads, join);
            ASSERT_EQ(fast, literal) << "seed " << seed << " round " << round << ": "
                                     << Describe(p, useAll, filter, max) << " threads " << threads << " join "
                                     << static_cast<int>(join);
        }
    }
}

TEST(FastSearch, JoinsAgreeWhereZerosLetAnyValueThrough) {
    // x * 0 = 0 and 0 / x = 0 hold for every x, so a look-up cannot name the
    // value it needs: such ways must still be evaluated, with their rules.
    const uint32_t seed = 77;
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        TProblem p;
        p.Nbrvars = pick(3, 5);
        for (int i = 1; i <= p.Nbrvars; ++i) p.Values[i] = pick(0, 2) == 0 ? 0 : pick(-6, 9);
        p.Target = pick(-3, 3);
        p.Plus = pick(0, 1);
        p.Minus = pick(0, 1);
        p.Times = true;
        p.Divide = true;
        const bool useAll = round % 2;
        const bool filter = round % 3 == 0;
        const TOutcome literal = Solve(p, useAll, filter, 20, TEngine::Literal, 1);
        ASSERT_EQ(Solve(p, useAll, filter, 20, TEngine::Fast, 1 + round % 3, TJoinChoice::Always), literal)
            << "seed " << seed << " round " << round << ": " << Describe(p, useAll, filter, 20);
    }
}

TEST(FastSearch, AgreesOnTheBenchmarkProblems) {
    struct Case {
        std::vector<int32_t> values;
        int32_t target;
        int32_t max;
        bool filter;
    };
    const Case cases[] = {
        {{25, 50, 75, 100, 3, 6}, 952, 1000, true},
        {{1, 3, 7, 10, 25, 50}, 765, 1000, true},
        {{1, 3, 7, 10, 25, 50}, 765, 1000, false},
        {{1, 2, 3, 4, 5, 6}, 9999, 1000, true},
        {{1, 2, 3, 4, 5, 6}, 0, 37, false},  // stops in the middle of a group
    };
    for (const Case& c : cases) {
        const TProblem p = MakeProblem(c.values, c.target);
        const TOutcome literal = Solve(p, false, c.filter, c.max, TEngine::Literal, 1);
        for (int32_t threads : {1, 3, 8}) {
            EXPECT_EQ(Solve(p, false, c.filter, c.max, TEngine::Fast, threads), literal)
                << Describe(p, false, c.filter, c.max) << " threads " << threads;
        }
    }
}

TEST(FastSearch, StopEndsAtTheSameGroupAsTheLiteralEngine) {
    auto stoppedAt = [](TEngine engine, int32_t threads, int stopAfter) {
        TRecordingWindow w;
        w.Problem = MakeProblem({3, 8, 11, 14, 27, 31}, 9998);
        TSearchRun run;
        run.Engine = engine;
        run.Fast.Threads = threads;
        int size6 = 0;
        w.OnPause = [&](int, const TProgress& p) {
            if (p.Size == 6 && ++size6 == stopAfter) run.RequestStop();
        };
        run.Execute(w);
        return std::make_pair(w.Memo, run.ExprCount);
    };
    for (int stopAfter : {1, 500, 20000}) {
        const auto literal = stoppedAt(TEngine::Literal, 1, stopAfter);
        EXPECT_EQ(stoppedAt(TEngine::Fast, 1, stopAfter), literal) << stopAfter;
        EXPECT_EQ(stoppedAt(TEngine::Fast, 6, stopAfter), literal) << stopAfter;
    }
}

TEST(FastSearch, StopFromAnotherThreadAtAnyMomentEndsAtAGroupBoundary) {
    // Stops as the window's button gives them: at any moment, also while the
    // walks are in flight or the merge waits. Whatever group the fast engine
    // paused at last, the literal engine stopped there must show the same.
    using TClock = std::chrono::steady_clock;
    const TProblem p = MakeProblem({2, 3, 5, 7, 11, 13}, 9999);
    struct TStopped {
        std::vector<std::string> Memo;
        int64_t ExprCount;
        std::array<int64_t, 10> Sizes;
        int Pauses;
        bool operator==(const TStopped&) const = default;
    };
    // No delay: no stop at all.
    auto fastStoppedAfter = [&](std::optional<std::chrono::microseconds> delay) {
        TRecordingWindow w;
        w.Problem = p;
        w.UseAllBox = true;
        TSearchRun run;
        run.Engine = TEngine::Fast;
        run.Fast.Threads = 4;
        std::thread stopper;
        if (delay) {
            const TClock::time_point at = TClock::now() + *delay;
            stopper = std::thread([&run, at] {
                std::this_thread::sleep_until(at);
                run.RequestStop();
            });
        }
        run.Execute(w);
        if (stopper.joinable()) stopper.join();
        return TStopped{w.Memo, run.ExprCount, run.SizeExprCounts, w.Pauses};
    };
    auto literalStoppedAt = [&](int pause) {
        TRecordingWindow w;
        w.Problem = p;
        w.UseAllBox = true;
        TSearchRun run;
        w.OnPause = [&](int n, const TProgress&) {
            if (n == pause) run.RequestStop();
        };
        run.Execute(w);
        return TStopped{w.Memo, run.ExprCount, run.SizeExprCounts, w.Pauses};
    };
    // The whole run's length sets the range of the stops.
    const TClock::time_point start = TClock::now();
    const TStopped whole = fastStoppedAfter(std::nullopt);
    const auto length = std::chrono::duration_cast<std::chrono::microseconds>(TClock::now() - start);
    std::mt19937 rng(11);
    int stoppedEarly = 0;
    for (int trial = 0; trial < 6; ++trial) {
        const auto delay = std::chrono::microseconds(
            std::uniform_int_distribution<int64_t>(0, std::max<int64_t>(1, length.count()))(rng));
        const TStopped fast = fastStoppedAfter(delay);
        ASSERT_GE(fast.Pauses, 1) << "a size's first group is always scanned";
        EXPECT_EQ(fast, literalStoppedAt(fast.Pauses)) << "stopped after " << delay.count() << " us";
        stoppedEarly += fast.Pauses < whole.Pauses;
    }
    // A stop at the very start too, before any walk has begun.
    const TStopped first = fastStoppedAfter(std::chrono::microseconds(0));
    EXPECT_EQ(first, literalStoppedAt(first.Pauses));
    RecordProperty("StoppedEarly", stoppedEarly);
}

TEST(FastSearch, FilterAndMaximumChangedMidRunActAsInTheLiteralEngine) {
    auto run = [](TEngine engine, int32_t threads, bool change = true) {
        TRecordingWindow w;
        w.Problem = MakeProblem({1, 2, 3, 4, 5}, 10);
        w.MaxShow = 1000;
        int pauses = 0;
        w.OnPause = [&](int, const TProgress& p) {
            ++pauses;
            if (!change) return;
            if (p.Size == 3 && p.GroupsDone == 7) w.FilterBox = false;
            if (p.Size == 4 && p.GroupsDone == 100) w.FilterBox = true;
            if (p.Size == 5 && p.GroupsDone == 2000) w.MaxShow = 40;
        };
        TSearchRun r;
        r.Engine = engine;
        r.Fast.Threads = threads;
        r.Execute(w);
        return std::make_tuple(w.Memo, w.CountCaption, r.ExprCount, pauses);
    };
    const auto literal = run(TEngine::Literal, 1);
    // The changes matter: without them the run shows other lines, and the
    // lowered maximum stops it before the end of size 5.
    const auto unchanged = run(TEngine::Literal, 1, false);
    ASSERT_NE(std::get<0>(unchanged), std::get<0>(literal));
    ASSERT_LT(std::get<2>(literal), std::get<2>(unchanged));
    EXPECT_EQ(run(TEngine::Fast, 1), literal);
    EXPECT_EQ(run(TEngine::Fast, 4), literal);
}

TEST(FastSearch, BlocksWithTooManyExactRowsAreScannedByTheMerge) {
    // Zeros make nearly every candidate exact; a tiny cap sends blocks to the merge.
    auto solve = [](TEngine engine, size_t cap, int32_t threads) {
        TRecordingWindow w;
        w.Problem = MakeProblem({0, 0, 2, 0, -2}, 0);
        w.MaxShow = 1000;
        TSearchRun run;
        run.Engine = engine;
        run.Fast.Threads = threads;
        run.Fast.ExactCap = cap;
        run.Execute(w);
        return std::make_tuple(w.Memo, w.CountCaption, run.ExprCount, run.SizeExprCounts);
    };
    const auto literal = solve(TEngine::Literal, 0, 1);
    EXPECT_EQ(solve(TEngine::Fast, 3, 1), literal);
    EXPECT_EQ(solve(TEngine::Fast, 3, 4), literal);
    EXPECT_EQ(solve(TEngine::Fast, size_t{1} << 20, 4), literal);
}

TEST(FastSearch, BlocksWalkedWithAWrongGuessAreWalkedAgain) {
    // A guess of 0 or 1 is wrong for every block until an exact solution is merged.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        TProblem p;
        p.Nbrvars = 3 + round % 3;
        for (int i = 1; i <= p.Nbrvars; ++i) p.Values[i] = std::uniform_int_distribution<int>(-9, 40)(rng);
        p.Target = std::uniform_int_distribution<int>(-500, 3000)(rng);
        const bool filter = round % 2;
        const TOutcome literal = Solve(p, false, filter, 12, TEngine::Literal, 1);
        for (int32_t guess : {0, 1}) {
            TRecordingWindow w;
            w.Problem = p;
            w.FilterBox = filter;
            w.MaxShow = 12;
            TSearchRun run;
            run.Engine = TEngine::Fast;
            run.Fast.Threads = 3;
            run.Fast.FirstGuess = guess;
            run.Execute(w);
            EXPECT_EQ(w.Memo, literal.Memo) << Describe(p, false, filter, 12) << " guess " << guess;
            EXPECT_EQ(run.SizeExprCounts, literal.Sizes) << Describe(p, false, filter, 12);
        }
    }
}

}  // namespace
