// The fast engine scanning by reachable values, forced wherever it can serve,
// against the literal engine (small problems) and against the walk it falls
// back to (larger ones): every observable result must agree.

#include <gtest/gtest.h>

#include <random>
#include <functional>
#include <tuple>

#include "EngineCompare.h"

namespace {

using TSeen = TOutcome;

TSeen Solve(const TProblem& p, bool useAll, bool filter, int32_t max, TEngine engine, TValueChoice values,
            const std::function<void(TRecordingWindow&, TSearchRun&, const TProgress&)>& onPause = {}) {
    return SolveOutcome(p, {useAll, filter, max, engine, 2, TJoinChoice::Auto, values, onPause});
}

// The fast engine on two threads, the value scan as chosen, its join's hit cap as given.
TSolveHow FastHow(bool useAll, bool filter, int32_t max, size_t cap, TValueChoice values = TValueChoice::Always) {
    TSolveHow how;
    how.UseAll = useAll;
    how.Filter = filter;
    how.Max = max;
    how.Engine = TEngine::Fast;
    how.Threads = 2;
    how.Values = values;
    how.JoinHits = cap;
    return how;
}

TEST(ValueScan, AgreesWithTheLiteralEngineOnRandomProblems) {
    const uint32_t seed = 1222;
    std::mt19937 rng(seed);
    for (int round = 0; round < 2000; ++round) {
        const auto [p, useAll, filter, max] = RandomCase(rng, round);
        ASSERT_EQ(Solve(p, useAll, filter, max, TEngine::Fast, TValueChoice::Always),
                  Solve(p, useAll, filter, max, TEngine::Literal, TValueChoice::Off))
            << "seed " << seed << " round " << round << ": " << Describe(p, useAll, filter, max);
    }
}

// A join that lists more hits than it may: the shape then goes group by group
// through the literal scan, or, while nothing of the size is shown yet, the
// walk takes the whole size. Either way nothing observable changes.
TEST(ValueScan, ShapesWithMoreHitsThanTheCapAgreeWithTheLiteralEngine) {
    const uint32_t seed = 2212;
    std::mt19937 rng(seed);
    for (int round = 0; round < 400; ++round) {
        const auto [p, useAll, filter, max] = RandomCase(rng, round);
        for (const size_t cap : {size_t{0}, size_t{2}}) {
            const TSolveHow how = FastHow(useAll, filter, max, cap);
            ASSERT_EQ(SolveOutcome(p, how), Solve(p, useAll, filter, max, TEngine::Literal, TValueChoice::Off))
                << "seed " << seed << " round " << round << " cap " << cap << ": " << Describe(p, useAll, filter, max);
        }
    }
}

struct Case {
    std::vector<int32_t> values;
    int32_t target;
    std::string ops;
    bool useAll;
    int32_t max;
};

TEST(ValueScan, AgreesWithTheWalkOnSevenToNineValues) {
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7}, 9999, "+*", false, 1000},
        {{1, 2, 3, 4, 5, 6, 7}, 281, "+-", false, 50},
        {{5, 5, 5, 10, 10, 10, 25, 25}, 9837, "+*", true, 1000},
        {{0, 0, 3, 3, 7, 9, -2}, 0, "*-", false, 200},  // zeros let anything through
        {{1, 2, 3, 4, 5, 6, 7, 8}, 30, "+-", false, 20},
        {{3, 5, 7, 11, 13, 17, 19, 23}, 7, "-/", true, 10},
        {{2, 3, 5, 7, 11, 13, 17, 19, 23}, 31, "-", false, 5},
        // Large distinct values under "use all": sets built near the target.
        {{-910, 978, 612, 902, 871, 745, 792}, -5055, "-*/", true, 10},
        {{712, 765, 644, 531, -689, 600, 842, 672}, 330, "+-*/", true, 20},
        {{-794, -263, 434, -949, -423, 503, -831, 1}, -2688, "+/", true, 1},
        // Nine of them with every operator and an exact target: sizes six to
        // eight near it over windows of single values, after the bound of
        // the parts built whole; + and * alone, near from the size whose
        // millions of values would be built whole.
        {{510, 877, 984, 974, 621, 849, 654, -866, 598}, 2141, "+-*/", true, 10},
        {{924, -909, -931, 796, -829, -667, 864, 889}, -829, "+*", false, 1},
        // Floods of exact candidates that the filter turns away, a single
        // operator, all values equal, zeros and ones.
        {{1, 2, 3, 4, 5, 6, 7, 8}, 36, "+", true, 1},
        {{142, 142, 142, 142, 142, 142, 142}, 994, "+", true, 1000},
        {{-7, -7, -7, -7, -7, -7, -7, -7}, 49, "+*", true, 10},
        {{8, 8, 8, 8, 8, 8, 8, 8}, -32, "-", false, 1000},
        {{-10, -4, -7, -5, 2, 3, 10, 0}, 10, "-", false, 1000},
        {{0, 1, 1, -1, 0, 1, 1}, 1, "-/", true, 1000},
    };
    for (const Case& c : cases) {
        const TProblem p = MakeProblem(c.values, c.target, c.ops);
        const TSeen walk = Solve(p, c.useAll, true, c.max, TEngine::Fast, TValueChoice::Off);
        EXPECT_EQ(Solve(p, c.useAll, true, c.max, TEngine::Fast, TValueChoice::Always), walk)
            << Describe(p, c.useAll, true, c.max);
        EXPECT_EQ(Solve(p, c.useAll, true, c.max, TEngine::Fast, TValueChoice::Auto), walk)
            << Describe(p, c.useAll, true, c.max);
    }
}

// Six-value game draws, targets of three digits: where only the target can
// still be shown, a size is joined without its nearest value worked out, and
// the full size without the sets of the size below it. Targets each
// reachable first at the full size, reachable at some size before, or at
// none, with the best so far one away.
TEST(ValueScan, SixValueGameDrawsAgreeWithTheWalk) {
    const Case fixed[] = {
        {{1, 3, 7, 10, 25, 50}, 765, "+-*/", false, 1000},
        {{1, 3, 7, 10, 25, 50}, 831, "+-*/", false, 1000},   // none reaches it; 832 does
        {{100, 75, 50, 25, 6, 3}, 831, "+-*/", false, 1000}, // only all six
        {{25, 50, 75, 100, 3, 6}, 952, "+-*/", false, 10},
        {{1, 2, 3, 4, 5, 6}, 9999, "+-*/", false, 1000},
    };
    std::vector<Case> cases(std::begin(fixed), std::end(fixed));
    std::mt19937 rng(618);
    const int32_t large[] = {25, 50, 75, 100};
    for (int round = 0; round < 24; ++round) {
        Case c{{}, std::uniform_int_distribution<int32_t>(100, 999)(rng), round % 3 == 0 ? "+-*" : "+-*/",
               round % 4 == 0, round % 2 == 0 ? 1000 : 3};
        const int32_t big = std::uniform_int_distribution<int32_t>(0, 4)(rng);
        for (int32_t i = 0; i < 6; ++i)
            c.values.push_back(i < big ? large[i] : std::uniform_int_distribution<int32_t>(1, 10)(rng));
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        const TProblem p = MakeProblem(c.values, c.target, c.ops);
        for (const bool filter : {true, false}) {
            const TSeen walk = Solve(p, c.useAll, filter, c.max, TEngine::Fast, TValueChoice::Off);
            EXPECT_EQ(Solve(p, c.useAll, filter, c.max, TEngine::Fast, TValueChoice::Auto), walk)
                << Describe(p, c.useAll, filter, c.max);
            EXPECT_EQ(Solve(p, c.useAll, filter, c.max, TEngine::Fast, TValueChoice::Always), walk)
                << Describe(p, c.useAll, filter, c.max);
        }
    }
}

// Draws full of 0 and ±1 flood the join with exact hits, most of them
// duplicates the filter turns away; the join keeps only the first hit of each
// signature (and of each inexact value), with any hit cap, filter on or off.
TEST(ValueScan, FloodsOfExactHitsAgreeWithTheWalkAndTheLiteralEngine) {
    const Case small[] = {
        {{-760, 0, -9, -760, 0, -9}, 0, "-*", false, 1000},
        {{0, -6, -2, 8, 6, 12}, 0, "*/", false, 1000},
        {{0, 1, 1, -1, 0, 1}, 1, "-/", true, 1000},
        {{-1, 1, -1, 0, 0, -2}, 1, "+/", true, 7},
        {{-1, 0, -1, 0, 0, 7}, 734, "+-*/", true, 1},
        // Equal values: every arrangement of a group takes one value, closer
        // lines first, then exact groups turned away by their signatures.
        {{4, 4, 4, 4, 4, 4}, 5, "+-*/", true, 30},
        {{-3, -3, -3, -3, -3}, 700, "+*", true, 10},
        {{5, 5, 5, 5, 5, 5}, 4, "-/", false, 1000},
        {{0, 0, 0, 0, 0}, 0, "+-/", true, 1000},
    };
    for (const Case& c : small) {
        const TProblem p = MakeProblem(c.values, c.target, c.ops);
        for (const bool filter : {true, false}) {
            const TSeen literal = Solve(p, c.useAll, filter, c.max, TEngine::Literal, TValueChoice::Off);
            for (const size_t cap : {size_t{1} << 20, size_t{3}}) {
                const TSolveHow how = FastHow(c.useAll, filter, c.max, cap);
                EXPECT_EQ(SolveOutcome(p, how), literal) << "cap " << cap << ": " << Describe(p, c.useAll, filter, c.max);
            }
        }
    }
    const Case large[] = {
        {{9, 0, -7, -8, 0, -8, 4}, 6, "+-", true, 1000},
        {{-1, 1, -1, 1, 0, 0, -2}, 1, "+/", true, 1000},
        {{-1, 0, -1, 0, 0, 0, 7}, 734, "+-*/", true, 1},
        {{0, 1, 1, -1, 0, 1, 1}, 1, "-/", true, 40},
        // Every line the filter lets through shown: each shape joined for
        // the first candidate of each signature.
        {{285, 285, 285, 285, 285, 285, 285}, 1, "*/", true, 1000},
        {{7, 100, 8, 50, 5, 2, 100}, -53, "+-", true, 1000},
        {{-14, 0, -20, -4, 18, -18, 0}, -108, "-*", true, 1000},
        {{3, 3, 3, 3, 3, 3, 3}, 6, "+-*/", true, 100},
        // Few lines to show: the leap past the cap scans the shape's first
        // groups as the literal scan does, and past its budget the walk
        // takes the size.
        {{-1, -1, -1, 1, 0, 0, -7}, -7, "+-*/", true, 1},
        {{-1, -1, -1, 1, 0, 0, -7, 0}, -7, "+-*/", true, 1},
        {{0, 0, 0, 0, 0, 18, -17, 5}, -5, "+-*/", true, 10},
        {{1, 1, 1, 1, 1, 1, 1, 1}, 1, "+-/", true, 1},
        // Out of reach, every candidate 20 or 0: the leap's one line comes first.
        {{0, 0, 0, 20, 0, 0, 0}, 9249, "+-*/", true, 1000},
        // Equal values past the cap: only the groups whose value qualifies
        // are scanned.
        {{451, 451, 451, 451, 451, 451, 451}, 450, "+-*/", true, 10},
        {{-7, -7, -7, -7, -7, -7, -7, -7}, 2107, "+*", true, 10},
        {{2, 2, 2, 2, 2, 2, 2}, 2, "+-*/", true, 1000},
        {{9, 9, 9, 9, 9, 9, 9}, 9998, "+-*/", true, 10},
    };
    for (const Case& c : large) {
        const TProblem p = MakeProblem(c.values, c.target, c.ops);
        const TSeen walk = Solve(p, c.useAll, true, c.max, TEngine::Fast, TValueChoice::Off);
        for (const TValueChoice values : {TValueChoice::Always, TValueChoice::Auto})
            for (const size_t cap : {size_t{64}, size_t{1} << 20}) {
                const TSolveHow how = FastHow(c.useAll, true, c.max, cap, values);
                EXPECT_EQ(SolveOutcome(p, how), walk) << "cap " << cap << ": " << Describe(p, c.useAll, true, c.max);
            }
    }
}

// Equal values past the cap: each group's candidates take one value, so
// only a group whose value qualifies is scanned, its first candidate alone
// while that is a closer line, and an exact group's candidates turned away
// by the signatures the filter has seen before their text is made. Caps at
// which the join gives up while the scan may go on for a few groups.
TEST(ValueScan, EqualValuesPastTheCapAgreeWithTheLiteralEngineAndTheWalk) {
    const Case small[] = {
        {{4, 4, 4, 4, 4, 4}, 5, "+-*/", true, 1000},    // closer lines, then exact groups
        {{4, 4, 4, 4, 4, 4}, 5, "+-*/", false, 7},
        {{-3, -3, -3, -3, -3, -3}, 7000, "+-*", true, 10},  // out of reach: closer lines only
        {{6, 6, 6, 6, 6, 6}, 1, "-*/", true, 1000},
        {{1, 1, 1, 1, 1, 1}, 2, "+*/", false, 30},      // factors of 1 refused unless use all
        {{0, 0, 0, 0, 0, 0}, 0, "+-/", true, 1000},     // no divisor passes its check
        // With the filter, an exact group's rows of new signatures only, each
        // the first of its own; every signature two operators allow shown,
        // then only counted; the maximum within a group.
        {{5, 5, 5, 5, 5, 5}, 5, "+-", true, 1000},
        {{5, 5, 5, 5, 5, 5}, 5, "+-", true, 20},
        {{-2, -2, -2, -2, -2, -2}, 4, "-*", true, 1000},
        {{2, 2, 2, 2, 2}, 2, "+-*", true, 1000},
        {{3, 3, 3, 3, 3, 3}, 3, "+-/", false, 1000},
    };
    for (const Case& c : small) {
        const TProblem p = MakeProblem(c.values, c.target, c.ops);
        for (const bool filter : {true, false}) {
            const TSeen literal = Solve(p, c.useAll, filter, c.max, TEngine::Literal, TValueChoice::Off);
            for (const size_t cap : {size_t{3}, size_t{1000}, size_t{5000}}) {
                const TSolveHow how = FastHow(c.useAll, filter, c.max, cap);
                EXPECT_EQ(SolveOutcome(p, how), literal) << "cap " << cap << ": " << Describe(p, c.useAll, filter, c.max);
            }
        }
    }
    const Case large[] = {
        {{451, 451, 451, 451, 451, 451, 451}, 450, "+-*/", true, 1000},
        {{3, 3, 3, 3, 3, 3, 3}, 6, "+-*/", true, 1000},
        {{-7, -7, -7, -7, -7, -7, -7}, 2107, "+*", true, 10},
        {{2, 2, 2, 2, 2, 2, 2}, 9998, "+-*/", true, 10},
        {{10, 10, 10, 10, 10, 10, 10}, 10, "+-", true, 1000},
    };
    for (const Case& c : large) {
        const TProblem p = MakeProblem(c.values, c.target, c.ops);
        const TSeen walk = Solve(p, c.useAll, true, c.max, TEngine::Fast, TValueChoice::Off);
        for (const size_t cap : {size_t{20000}, size_t{100000}}) {
            const TSolveHow how = FastHow(c.useAll, true, c.max, cap);
            EXPECT_EQ(SolveOutcome(p, how), walk) << "cap " << cap << ": " << Describe(p, c.useAll, true, c.max);
        }
    }
}

// A flood past the hit cap goes group by group, leaping (out of reach, or
// exact) or not; stopped at a pause there, the literal engine stopped where
// the last progress report says shows the same, filter on or off.
TEST(ValueScan, StopsDuringAFloodPastTheCapActAsInTheLiteralEngine) {
    const Case cases[] = {
        {{-1, -1, 1, 0, 0, -7}, -7, "+-*/", true, 3},
        {{0, 0, 20, 0, 0, 0}, 9249, "+-*/", true, 10},
        {{0, 1, 1, -1, 0, 1}, 1, "-/", false, 1000},
        {{3, 3, 3, 3, 3, 3}, 6, "+-*/", true, 1000},
        {{-3, -3, -3, -3, -3, -3}, 7000, "+-*", true, 10},  // leaping past the first shape
    };
    int stopped = 0;
    for (const Case& c : cases) {
        const TProblem p = MakeProblem(c.values, c.target, c.ops);
        for (const bool filter : {true, false})
            for (const int64_t groups : {1, 2, 7, 40}) {
                bool asked = false;
                int64_t last = 0;
                TSolveHow how = FastHow(c.useAll, filter, c.max, 3);
                how.OnPause = [&](TRecordingWindow&, TSearchRun& run, const TProgress& at) {
                    last = at.Size == 6 ? at.GroupsDone : 0;
                    if (at.Size == 6 && at.GroupsDone >= groups && !asked) {
                        asked = true;
                        run.RequestStop();
                    }
                };
                const TSeen fast = SolveOutcome(p, how);
                if (!asked) continue;  // ended before
                ++stopped;
                const TSeen literal =
                    Solve(p, c.useAll, filter, c.max, TEngine::Literal, TValueChoice::Off,
                          [&](TRecordingWindow&, TSearchRun& run, const TProgress& at) {
                              if (at.Size == 6 && at.GroupsDone == last) run.RequestStop();
                          });
                EXPECT_EQ(fast, literal) << groups << " stopped after " << last << ": "
                                         << Describe(p, c.useAll, filter, c.max);
            }
    }
    EXPECT_GE(stopped, 12);
}

// A join past the cap at a size's first shape, nothing of the size shown: the
// walk takes the size in the same leap, every block walked for the size's own
// nearest distance from the start (exact, or out of reach, where the rest of
// the size is then only counted). Small values and zeros under every operator.
TEST(ValueScan, LeapsLeftToTheWalkAgreeWithTheWalk) {
    const Case cases[] = {
        {{-9, -6, -2, -3, -9, -3, 3, -9}, -144, "+-*/", true, 1000},
        {{1, -5, 0, -1, 8, -1, 0, 0}, -2, "+-*/", true, 1000},
        {{2, 5, 2, 5, 5, 525, 525, 5}, 0, "+-*/", true, 1000},
        {{10, 0, 0, 9, 6, 0, 0, 0}, 0, "+-*/", true, 10},
        {{0, -1, -1, 0, 10, 2, 5, 1}, -7, "+-/", true, 1},
        {{1, -6, 1, 0, 0, 0, 1, -1}, -5, "+-/", true, 10},
        {{0, 0, 0, 20, 0, 0, 0, 0}, 9249, "+-*/", true, 1000},  // out of reach
        {{0, 0, 3, 0, -1, 0, 0}, 777, "+-", true, 10},           // out of reach
    };
    for (const Case& c : cases) {
        const TProblem p = MakeProblem(c.values, c.target, c.ops);
        for (const bool filter : {true, false}) {
            const TSeen walk = Solve(p, c.useAll, filter, c.max, TEngine::Fast, TValueChoice::Off);
            for (const size_t cap : {size_t{64}, size_t{1} << 20}) {
                const TSolveHow how = FastHow(c.useAll, filter, c.max, cap, TValueChoice::Auto);
                EXPECT_EQ(SolveOutcome(p, how), walk) << "cap " << cap << ": " << Describe(p, c.useAll, filter, c.max);
            }
        }
    }
}

// Stopped during such a leap, before its line, at any pause: the run ends as
// the literal engine does after the size's first group, which the last
// progress report names; after the line, where the stop came.
TEST(ValueScan, StopsDuringALeapLeftToTheWalkActAsInTheLiteralEngine) {
    const Case cases[] = {
        {{1, -5, 0, -1, 8, -1, 0}, -2, "+-*/", true, 1000},
        {{-9, -6, -2, -3, -9, 3, 7}, -144, "+-*/", true, 20},
        // Out of reach at six values already: the literal engine reaches
        // the stop in a fraction of the seven-value scan's time.
        {{0, 0, 20, 0, 0, 0}, 9249, "+-*/", true, 10},
    };
    int stopped = 0;
    for (const Case& c : cases) {
        const TProblem p = MakeProblem(c.values, c.target, c.ops);
        for (const int64_t groups : {1, 3, 30, 300}) {
            bool asked = false;
            int64_t last = 0;
            TSolveHow how = FastHow(c.useAll, true, c.max, 16, TValueChoice::Auto);
            how.OnPause = [&](TRecordingWindow&, TSearchRun& run, const TProgress& at) {
                last = at.GroupsDone;
                if (at.GroupsDone >= groups && !asked) {
                    asked = true;
                    run.RequestStop();
                }
            };
            const TSeen fast = SolveOutcome(p, how);
            if (!asked) continue;  // ended before
            ++stopped;
            const TSeen literal = Solve(p, c.useAll, true, c.max, TEngine::Literal, TValueChoice::Off,
                                        [&](TRecordingWindow&, TSearchRun& run, const TProgress& at) {
                                            if (at.GroupsDone == last) run.RequestStop();
                                        });
            EXPECT_EQ(fast, literal) << groups << " stopped after " << last << ": "
                                     << Describe(p, c.useAll, true, c.max);
        }
    }
    EXPECT_GE(stopped, 6);
}

TEST(ValueScan, StopAndLiveSettingsActAsInTheLiteralEngine) {
    const TProblem p = MakeProblem({3, 8, 11, 14, 27, 31}, 9998);
    // Stopped at the first pause of size 6 past a number of groups: the
    // literal engine stopped where the last progress report says shows the same.
    for (const int64_t groups : {1, 500, 20000})
        for (const TValueChoice choice : {TValueChoice::Always, TValueChoice::Auto}) {
            bool asked = false;
            int64_t last = 0;
            const TSeen fast = Solve(p, false, true, 10, TEngine::Fast, choice,
                                     [&](TRecordingWindow&, TSearchRun& run, const TProgress& at) {
                                         last = at.Size == 6 ? at.GroupsDone : 0;
                                         if (at.Size == 6 && at.GroupsDone >= groups && !asked) {
                                             asked = true;
                                             run.RequestStop();
                                         }
                                     });
            ASSERT_TRUE(asked);
            const TSeen literal = Solve(p, false, true, 10, TEngine::Literal, TValueChoice::Off,
                                        [&](TRecordingWindow&, TSearchRun& run, const TProgress& at) {
                                            if (at.Size == 6 && at.GroupsDone == last) run.RequestStop();
                                        });
            EXPECT_EQ(fast, literal) << groups << " stopped after " << last;
        }
    // "Filter solutions" and "Max solutions to show" changed during the run.
    const TProblem q = MakeProblem({1, 2, 3, 4, 5, 7}, 300);
    auto change = [](TRecordingWindow& w, TSearchRun&, const TProgress& at) {
        if (at.Size == 4 && at.GroupsDone >= 60) w.FilterBox = false;
        if (at.Size == 5 && at.GroupsDone >= 300) w.FilterBox = true;
        if (at.Size == 6 && at.GroupsDone >= 2000) w.MaxShow = 40;
    };
    // The literal engine sees each change at the group where the fast one saw it.
    std::vector<std::tuple<int32_t, int64_t>> seen;
    const TSeen fast = Solve(q, false, true, 1000, TEngine::Fast, TValueChoice::Always,
                             [&](TRecordingWindow& w, TSearchRun& run, const TProgress& at) {
                                 const bool filter = w.FilterBox;
                                 const int32_t max = w.MaxShow;
                                 change(w, run, at);
                                 if (w.FilterBox != filter || w.MaxShow != max)
                                     seen.emplace_back(at.Size, at.GroupsDone);
                             });
    ASSERT_EQ(seen.size(), 3u);
    size_t next = 0;
    const TSeen literal = Solve(q, false, true, 1000, TEngine::Literal, TValueChoice::Off,
                                [&](TRecordingWindow& w, TSearchRun&, const TProgress& at) {
                                    if (next < seen.size() && seen[next] == std::make_tuple(at.Size, at.GroupsDone)) {
                                        if (next == 0) w.FilterBox = false;
                                        if (next == 1) w.FilterBox = true;
                                        if (next == 2) w.MaxShow = 40;
                                        ++next;
                                    }
                                });
    EXPECT_EQ(fast, literal);
}

}  // namespace
