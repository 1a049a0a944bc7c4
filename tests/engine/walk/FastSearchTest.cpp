// The fast engine against the literal one: every observable result must agree.

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <random>
#include <thread>
#include <tuple>
#include <utility>

#include "EngineCompare.h"

namespace {

TOutcome Solve(const TProblem& p, bool useAll, bool filter, int32_t max, TEngine engine, int32_t threads,
               TJoinChoice join = TJoinChoice::Auto) {
    return SolveOutcome(p, {useAll, filter, max, engine, threads, join, TValueChoice::Auto, {}});
}

// A problem on several threads against one thread, where no block is walked ahead.
struct TThreadsCase {
    std::vector<int32_t> values;
    int32_t target;
    bool useAll;
    int32_t max;
    TValueChoice scan;
};

void ExpectSameOnThreadsAsOnOne(const TThreadsCase& c, bool filter, std::initializer_list<int32_t> threadCounts) {
    const TProblem p = MakeProblem(c.values, c.target);
    auto solve = [&](int32_t threads) {
        return SolveOutcome(p, {c.useAll, filter, c.max, TEngine::Fast, threads, TJoinChoice::Auto, c.scan, {}});
    };
    const TOutcome one = solve(1);
    for (const int32_t threads : threadCounts)
        EXPECT_EQ(solve(threads), one) << Describe(p, c.useAll, filter, c.max) << " threads " << threads;
}

TEST(FastSearch, AgreesWithTheLiteralEngineOnRandomProblems) {
    const uint32_t seed = 20261222;
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 2000; ++round) {
        const auto [p, useAll, filter, max] = RandomCase(rng, round);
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

// Where a run paused last: the group boundary it stopped at, as its progress names it.
using TBoundary = std::pair<int32_t, int64_t>;  // size, groups of it done

TEST(FastSearch, StopEndsAtTheSameGroupAsTheLiteralEngine) {
    // Asked to stop at its first pause of size 6 past a number of groups, the
    // fast engine must show what the literal engine shows stopped at the group
    // boundary the fast one paused at last.
    const TProblem p = MakeProblem({3, 8, 11, 14, 27, 31}, 9998);
    auto fastStopped = [&](int32_t threads, int64_t groups, TValueChoice values, TBoundary& last) {
        TRecordingWindow w;
        w.Problem = p;
        TSearchRun run;
        run.Engine = TEngine::Fast;
        run.Fast.Threads = threads;
        run.Fast.AllThreads = true;
        run.Fast.Values = values;
        bool asked = false;
        w.OnPause = [&](int, const TProgress& at) {
            last = {at.Size, at.GroupsDone};
            if (at.Size == 6 && at.GroupsDone >= groups && !asked) {
                asked = true;
                run.RequestStop();
            }
        };
        run.Execute(w);
        return std::make_pair(w.Memo, run.Summary().ExprCount);
    };
    auto literalStopped = [&](TBoundary at) {
        TRecordingWindow w;
        w.Problem = p;
        TSearchRun run;
        w.OnPause = [&](int, const TProgress& now) {
            if (TBoundary{now.Size, now.GroupsDone} == at) run.RequestStop();
        };
        run.Execute(w);
        return std::make_pair(w.Memo, run.Summary().ExprCount);
    };
    for (const int64_t groups : {1, 500, 20000})
        for (const int32_t threads : {1, 6})
            for (const TValueChoice values : {TValueChoice::Auto, TValueChoice::Off}) {
                TBoundary last;
                const auto fast = fastStopped(threads, groups, values, last);
                EXPECT_EQ(last.first, 6);
                EXPECT_EQ(fast, literalStopped(last)) << groups << " threads " << threads << " stopped after "
                                                      << last.second << " values " << static_cast<int>(values);
            }
}

TEST(FastSearch, StopFromAnotherThreadAtAnyMomentEndsAtAGroupBoundary) {
    // Stops as the window's button gives them: at any moment, also while the
    // walks are in flight or the merge waits. Whatever group boundary the fast
    // engine's last progress report names, the literal engine stopped there
    // must show the same.
    using TClock = std::chrono::steady_clock;
    const TProblem p = MakeProblem({2, 3, 5, 7, 11, 13}, 9999);
    struct TStopped {
        std::vector<std::string> Memo;
        int64_t ExprCount;
        std::array<int64_t, 10> Sizes;
        TBoundary Last;  // the last pause's progress
        int Pauses;      // not compared: the fast engine may pause once for several groups
        bool operator==(const TStopped& o) const {
            return Memo == o.Memo && ExprCount == o.ExprCount && Sizes == o.Sizes && Last == o.Last;
        }
    };
    // No delay: no stop at all.
    auto fastStoppedAfter = [&](std::optional<std::chrono::microseconds> delay) {
        TRecordingWindow w;
        w.Problem = p;
        w.UseAllBox = true;
        TSearchRun run;
        run.Engine = TEngine::Fast;
        run.Fast.Threads = 4;
        run.Fast.AllThreads = true;
        TBoundary last;
        w.OnPause = [&](int, const TProgress& at) { last = {at.Size, at.GroupsDone}; };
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
        return TStopped{w.Memo, run.Summary().ExprCount, run.Summary().SizeExprCounts, last, w.Pauses};
    };
    auto literalStoppedAt = [&](TBoundary at) {
        TRecordingWindow w;
        w.Problem = p;
        w.UseAllBox = true;
        TSearchRun run;
        TBoundary last;
        w.OnPause = [&](int, const TProgress& now) {
            last = {now.Size, now.GroupsDone};
            if (last == at) run.RequestStop();
        };
        run.Execute(w);
        return TStopped{w.Memo, run.Summary().ExprCount, run.Summary().SizeExprCounts, last, w.Pauses};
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
        EXPECT_EQ(fast, literalStoppedAt(fast.Last)) << "stopped after " << delay.count() << " us";
        stoppedEarly += fast.Last != whole.Last;
    }
    // A stop at the very start too, before any walk has begun.
    const TStopped first = fastStoppedAfter(std::chrono::microseconds(0));
    EXPECT_EQ(first, literalStoppedAt(first.Last));
    RecordProperty("StoppedEarly", stoppedEarly);
}

TEST(FastSearch, FilterAndMaximumChangedMidRunActAsInTheLiteralEngine) {
    // Each change is made at the first pause at or past a group; the literal
    // engine gets it at the boundary where the fast one paused then.
    struct TChange {
        int32_t Size;
        int64_t Groups;
    };
    const TChange changes[] = {{3, 7}, {4, 100}, {5, 2000}};
    auto apply = [](TRecordingWindow& w, size_t i) {
        if (i == 0) w.FilterBox = false;
        if (i == 1) w.FilterBox = true;
        if (i == 2) w.MaxShow = 40;
    };
    using TOutcome = std::tuple<std::vector<std::string>, std::string, int64_t>;
    auto run = [&](TEngine engine, int32_t threads, std::vector<TBoundary>& at, bool record) -> TOutcome {
        TRecordingWindow w;
        w.Problem = MakeProblem({1, 2, 3, 4, 5}, 10);
        w.MaxShow = 1000;
        size_t next = 0;
        w.OnPause = [&](int, const TProgress& p) {
            if (next == (record ? std::size(changes) : at.size())) return;
            const bool now = record ? p.Size == changes[next].Size && p.GroupsDone >= changes[next].Groups
                                    : TBoundary{p.Size, p.GroupsDone} == at[next];
            if (!now) return;
            if (record) at.emplace_back(p.Size, p.GroupsDone);
            apply(w, next++);
        };
        TSearchRun r;
        r.Engine = engine;
        r.Fast.Threads = threads;
        r.Fast.AllThreads = true;
        r.Execute(w);
        return {w.Memo, w.CountCaption, r.Summary().ExprCount};
    };
    for (const int32_t threads : {1, 4}) {
        std::vector<TBoundary> at;
        const TOutcome fast = run(TEngine::Fast, threads, at, true);
        ASSERT_EQ(at.size(), std::size(changes));
        EXPECT_EQ(fast, run(TEngine::Literal, 1, at, false)) << threads;
        // The changes matter: without them the run shows other lines, and the
        // lowered maximum stops it before the end of size 5.
        std::vector<TBoundary> none;
        const TOutcome unchanged = run(TEngine::Literal, 1, none, false);
        EXPECT_NE(std::get<0>(unchanged), std::get<0>(fast));
        EXPECT_LT(std::get<2>(fast), std::get<2>(unchanged));
    }
}

TEST(FastSearch, BlocksWithTooManyExactRowsAreScannedByTheMerge) {
    // Zeros make nearly every candidate exact; a tiny cap sends blocks to the merge.
    auto solve = [](TEngine engine, size_t cap, int32_t threads, size_t ahead = size_t{1} << 23,
                    TValueChoice values = TValueChoice::Auto, bool soon = false) {
        TRecordingWindow w;
        w.Problem = MakeProblem({0, 0, 2, 0, -2}, 0);
        w.MaxShow = 1000;
        TSearchRun run;
        run.Engine = engine;
        run.Fast.Threads = threads;
        run.Fast.AllThreads = true;
        run.Fast.ExactCap = cap;
        run.Fast.AheadExactRows = ahead;
        run.Fast.Values = values;
        run.Fast.LinesSoon = soon;
        run.Execute(w);
        return std::make_tuple(w.Memo, w.CountCaption, run.Summary().ExprCount, run.Summary().SizeExprCounts);
    };
    const auto literal = solve(TEngine::Literal, 0, 1);
    EXPECT_EQ(solve(TEngine::Fast, 3, 1), literal);
    EXPECT_EQ(solve(TEngine::Fast, 3, 4), literal);
    EXPECT_EQ(solve(TEngine::Fast, size_t{1} << 20, 4), literal);
    // Blocks ahead of the merge with more exact rows than their share: some
    // take more from the spare ones, the rest wait for rows until the merge
    // comes to them, or are scanned by it where even a whole block's cap is
    // too small. The walk
    // alone: the value scan would answer first. With lines expected soon the
    // blocks ahead start as one and the window opens as the merge goes.
    for (const bool soon : {false, true})
        for (const size_t ahead : {size_t{0}, size_t{2}, size_t{64}, size_t{1000}})
            for (const size_t cap : {size_t{3}, size_t{40}, size_t{1} << 20})
                for (const int32_t threads : {3, 4})
                    EXPECT_EQ(solve(TEngine::Fast, cap, threads, ahead, TValueChoice::Off, soon), literal)
                        << "ahead " << ahead << " cap " << cap << " threads " << threads << " soon " << soon;
}

TEST(FastSearch, BlocksWalkedInFullStartAgainJoinedOnceTheBestComesNear) {
    // The blocks taken first are walked in full with a far bound, and the
    // merge's best distance comes within a join's reach while several are in flight:
    // they end and start again joined, with the rows they had taken given
    // back. Against one thread, where no block is walked ahead (the engines
    // agree there on smaller problems): seven values to a far target, walked
    // alone; and a flood of nine equal values the value scan leaves to the walk.
    const TThreadsCase cases[] = {
        {{1, 2, 3, 4, 5, 6, 7}, 2000, false, 12, TValueChoice::Off},
        {{451, 451, 451, 451, 451, 451, 451, 451, 451}, 450, true, 10, TValueChoice::Auto},
    };
    for (const TThreadsCase& c : cases) ExpectSameOnThreadsAsOnOne(c, true, {2, 4, 8});
}

TEST(FastSearch, BlocksAheadTakeTheMergesNearerBoundAndTheFirstBlockIsWalkedInParts) {
    // A size that starts far from the target walks its first block's parts
    // as blocks of their own, and the best distance comes down step by step
    // (35, 28, ... 2 on the nine values, which the value scan leaves to the
    // walk), so that the blocks in flight take each nearer bound as the merge
    // finds it. Against one thread, where no block is walked ahead.
    const TThreadsCase cases[] = {
        {{-7, 0, -7, 0, 0, -7, -7, -7, -194}, 0, true, 10, TValueChoice::Auto},
        {{3, 5, 8, 13, 21, 34, 55}, -1999, false, 3, TValueChoice::Off},
        {{-9, 4, 7, 100, 3, 3, 8}, 7919, true, 10, TValueChoice::Off},
    };
    for (const TThreadsCase& c : cases)
        for (const bool filter : {true, false}) ExpectSameOnThreadsAsOnOne(c, filter, {2, 3, 8});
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
            run.Fast.AllThreads = true;
            run.Fast.FirstGuess = guess;
            run.Execute(w);
            EXPECT_EQ(w.Memo, literal.Memo) << Describe(p, false, filter, 12) << " guess " << guess;
            EXPECT_EQ(run.Summary().SizeExprCounts, literal.Sizes) << Describe(p, false, filter, 12);
        }
    }
}

}  // namespace
