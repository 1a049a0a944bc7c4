// Questions about a draw, each checked against the literal engine or against
// a scan of every candidate in the search's order.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "EveryCandidate.h"
#include "RecordingWindow.h"
#include "draw/BothSides.h"
#include "draw/QuietSearch.h"
#include "draw/ReachMap.h"
#include "draw/Solvable.h"
#include "draw/TargetTable.h"
#include "search/Evaluator.h"
#include "search/Filter.h"
#include "values/Reachable.h"
#include "values/SignatureRange.h"
#include "values/SolutionCount.h"

namespace {

const std::atomic<bool> kGoOn{false};
// Too small for any set beyond the single values: the searches must answer.
constexpr TReachBudget kNoRoom{1, 1.0};

// What every candidate of a draw gives, in the search's order.
struct TScan {
    std::map<int64_t, std::string> First;         // value -> its first line
    std::map<int64_t, int64_t> Lines;             // value -> exact candidates
    std::map<int64_t, std::set<std::string>> Sigs;  // value -> their signatures
};

TScan ScanAll(const TDraw& d) {
    const TProblem& p = d.Problem;
    const std::string ops = OpsOf(p);
    const std::vector<int32_t> values = ValuesOf(p);
    TScan out;
    if (ops.empty()) return out;
    ForEveryCandidate(d.UseAll ? p.Nbrvars : 1, p.Nbrvars, values, ops, d.UseAll,
                      [&](int32_t, const TExprShape& shape, const TCandidate& cand) {
                          // The readable text, and the text with positions the filter reads.
                          std::string text, work;
                          size_t g = 1, j = 0;
                          for (const char c : shape.Pattern) {
                              if (c == '@') {
                                  text += ops[cand.OpRow[g] - 1];
                                  work += ops[cand.OpRow[g++] - 1];
                              } else if (c == '#') {
                                  text += std::to_string(cand.Values[j + 1]);
                                  work += cand.Positions[j++];
                              } else {
                                  text += c;
                                  work += c;
                              }
                          }
                          out.First.emplace(cand.Value, text + " = " + std::to_string(cand.Value));
                          ++out.Lines[cand.Value];
                          out.Sigs[cand.Value].insert(SignatureOf(work));
                      });
    return out;
}

int64_t ExpectedCount(const TScan& scan, const TDraw& d, int64_t target) {
    if (!scan.Lines.count(target)) return 0;
    return d.Filter ? static_cast<int64_t>(scan.Sigs.at(target).size()) : scan.Lines.at(target);
}

// The nearest value of the scan strictly below (step -1) or above (+1) target.
TSideValue ExpectedSide(const TScan& scan, int64_t target, int step) {
    TSideValue side;
    side.State = TReachState::None;
    auto it = step < 0 ? scan.First.lower_bound(target) : scan.First.upper_bound(target);
    if (step < 0) {
        if (it == scan.First.begin()) return side;
        --it;
    } else if (it == scan.First.end()) {
        return side;
    }
    return {TReachState::Found, static_cast<int32_t>(it->first), it->second};
}

struct TRandomDraws {
    std::mt19937 Rng;
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(Rng); }
    TDraw Next(int maxValues) {
        static const int32_t special[] = {0, 1, -1, 2, 2, 3, 7, 10, 25, 100, -999, 999};
        TDraw d;
        d.Problem.Nbrvars = Pick(1, maxValues);
        for (int i = 1; i <= d.Problem.Nbrvars; ++i)
            d.Problem.Values[i] = Pick(0, 2) == 0 ? special[Pick(0, 11)] : Pick(-12, 40);
        const int ops = Pick(1, 15);
        d.Problem.Plus = ops & 1;
        d.Problem.Minus = ops & 2;
        d.Problem.Times = ops & 4;
        d.Problem.Divide = ops & 8;
        d.UseAll = Pick(0, 2) == 0;
        d.Filter = Pick(0, 1) == 0;
        return d;
    }
};

// Values, operators and one target.
struct TDrawCase {
    std::vector<int32_t> Values;
    std::string Ops;
    int32_t Target;
};

std::string Describe(const TDraw& d, int64_t target) {
    std::ostringstream out;
    out << "values";
    for (int i = 1; i <= d.Problem.Nbrvars; ++i) out << ' ' << d.Problem.Values[i];
    out << " ops " << OpsOf(d.Problem) << " useAll " << d.UseAll << " filter " << d.Filter << " target " << target;
    return out.str();
}

TEST(SolutionsInAll, EqualsTheLinesOfTheLiteralEngineWithAMaximumAboveIt) {
    TRandomDraws draws{std::mt19937(1412)};
    int backSolved = 0;
    for (int round = 0; round < 150; ++round) {
        const TDraw d = draws.Next(round % 10 == 0 ? 5 : 4);
        const TScan scan = ScanAll(d);
        // Mostly targets that are reached, some that are not.
        int32_t target = draws.Pick(-50, 200);
        if (!scan.Lines.empty() && draws.Pick(0, 3) != 0) {
            auto it = scan.Lines.begin();
            std::advance(it, draws.Pick(0, static_cast<int>(scan.Lines.size()) - 1));
            if (it->first >= -9999 && it->first <= 9999) target = static_cast<int32_t>(it->first);
        }
        SCOPED_TRACE(Describe(d, target));
        const TSolutionCount c = CountSolutionsInAll(d, target, 1 + round % 3, kGoOn);
        ASSERT_TRUE(c.Complete);
        EXPECT_EQ(c.Count, ExpectedCount(scan, d, target));
        // The search it falls back on where the sets cannot answer.
        const TSolutionCount searched = SearchSolutionsInAll(d, target, 1 + round % 3, kGoOn);
        ASSERT_TRUE(searched.Complete);
        EXPECT_EQ(searched.Count, c.Count);

        TRecordingWindow w;
        w.Problem = d.Problem;
        w.Problem.Target = target;
        w.UseAllBox = d.UseAll;
        w.FilterBox = d.Filter;
        w.MaxShow = static_cast<int32_t>(c.Count) + 1;
        TSearchRun literal;
        literal.Execute(w);
        EXPECT_EQ(literal.Summary().End, TRunEnd::Done);  // never stopped by the maximum
        EXPECT_EQ(w.CountCaption, c.Count > 0 ? std::to_string(c.Count) + " solutions displayed" : "");

        // The count from the sets with as few built in full as they allow, so
        // that the larger ones are back-solved, filter on and off.
        for (const bool filter : {false, true}) {
            TDraw f = d;
            f.Filter = filter;
            const int32_t n = d.Problem.Nbrvars;
            const TSolutionCount t = CountExactSolutions(ValuesOf(d.Problem), n, OpsOf(d.Problem), d.UseAll, filter,
                                                         target, 1 + round % 3, kGoOn, n / 2);
            // Unknown only where x * 0 or 0 / x would need every value of a set not built.
            if (!t.Complete) continue;
            ++backSolved;
            EXPECT_EQ(t.Count, ExpectedCount(scan, f, target)) << "filter " << filter;
        }
    }
    EXPECT_GT(backSolved, 250);
}

TEST(SolutionsInAll, ZerosWithATargetEqualToAValue) {
    // x * 0 and 0 / x let any value of the other side through: with the target
    // one of the values, that side is every other position but the zero.
    std::mt19937 rng(2412);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int known = 0;
    for (int round = 0; round < 60; ++round) {
        TDraw d;
        d.Problem.Nbrvars = pick(3, 5);
        for (int i = 1; i <= d.Problem.Nbrvars; ++i) d.Problem.Values[i] = pick(0, 3) == 0 ? 0 : pick(-4, 12);
        d.Problem.Values[pick(1, d.Problem.Nbrvars)] = 0;
        const int32_t target = d.Problem.Values[pick(1, d.Problem.Nbrvars)];
        d.Problem.Plus = pick(0, 1);
        d.Problem.Minus = pick(0, 1);
        d.Problem.Times = true;
        d.Problem.Divide = pick(0, 2) != 0;
        d.UseAll = round % 3 == 0;
        const TScan scan = ScanAll(d);
        for (const bool filter : {false, true}) {
            d.Filter = filter;
            SCOPED_TRACE(Describe(d, target));
            const TSolutionCount c = CountSolutionsInAll(d, target, 1 + round % 3, kGoOn);
            ASSERT_TRUE(c.Complete);
            EXPECT_EQ(c.Count, ExpectedCount(scan, d, target));
            // With the sets as small as they may be, where they can answer.
            const int32_t n = d.Problem.Nbrvars;
            const TSolutionCount t = CountExactSolutions(ValuesOf(d.Problem), n, OpsOf(d.Problem), d.UseAll, filter,
                                                         target, 2, kGoOn, n / 2);
            if (!t.Complete) continue;
            ++known;
            EXPECT_EQ(t.Count, ExpectedCount(scan, d, target));
        }
    }
    EXPECT_GT(known, 20);
}

TEST(SolutionsInAll, ZerosOnesAndRepeatsCountAsEveryCandidate) {
    // Draws where x * 0, 0 / x and the rule on 1 let whole sets through, the
    // target a value of the draw or not; filter and "use all" on and off, and
    // the sets as small as they may be so that the larger ones are back-solved.
    const TDrawCase cases[] = {
        {{50, 75, 25, 9, 0}, "+-*/", 50},
        {{50, 75, 25, 9, 0}, "+-*/", 0},
        {{100, 9, 5, 0, 8}, "+*", 100},
        {{0, 1, 1, -1, 0}, "-/", 1},
        {{0, 0, 0, 3}, "+-*/", 0},
        {{7, 7, 7, 7, 7}, "+*", 14},
        {{1, 1, 2, 0, 5}, "*/", 5},
        {{-3, 0, 3, 6, 0}, "-*", -3},
        {{2, 0, 2, 0, 2}, "/", 2},
    };
    for (const TDrawCase& c : cases) {
        TDraw d;
        d.Problem = MakeProblem(c.Values, c.Target, c.Ops);
        const int32_t n = d.Problem.Nbrvars;
        for (const bool useAll : {false, true}) {
            d.UseAll = useAll;
            const TScan scan = ScanAll(d);
            for (const bool filter : {false, true}) {
                d.Filter = filter;
                SCOPED_TRACE(Describe(d, c.Target));
                const TSolutionCount all = CountSolutionsInAll(d, c.Target, 2, kGoOn);
                ASSERT_TRUE(all.Complete);
                EXPECT_EQ(all.Count, ExpectedCount(scan, d, c.Target));
                const TSolutionCount small =
                    CountExactSolutions(ValuesOf(d.Problem), n, OpsOf(d.Problem), useAll, filter, c.Target, 3, kGoOn, n / 2);
                if (small.Complete) {
                    EXPECT_EQ(small.Count, ExpectedCount(scan, d, c.Target));
                }
            }
        }
    }
}

TEST(SolutionsInAll, SetsHoldingEverySignatureCountAsEveryCandidate) {
    // Floods where a set of positions meets every signature it can have
    // (every code at every position, but all different), so that its
    // signatures are taken as complete before all its splits are asked; the
    // smaller sets back-solved too, and several threads at the top.
    const TDrawCase cases[] = {
        {{2, 2, 2, 2, 2}, "+-*/", 2},  {{2, 2, 2, 2, 2}, "+-*/", 0},   {{338, 338, 338, 338, 338}, "+-*/", 338},
        {{1, 1, 1, 1, 1}, "+-*/", 1},  {{0, 1, 1, -1, 1}, "+-*/", 0},  {{1, 1, -1, 1, 1}, "-*/", 1},
        {{3, 3, 3, 3, 3, 3}, "+*", 3}, {{1, 1, 1, 1, 1}, "*", 1},      {{5, 5, 5, 5, 5, 5}, "-/", 0},
        {{7, 1, 7, 1, 7}, "+-*/", 7},
    };
    int complete = 0;
    for (const TDrawCase& c : cases) {
        TDraw d;
        d.Problem = MakeProblem(c.Values, c.Target, c.Ops);
        d.Filter = true;
        const int32_t n = d.Problem.Nbrvars;
        size_t most = 1, distinct = 1;
        for (int32_t i = 0; i < n; ++i) {
            most *= c.Ops.size();
            distinct *= c.Ops.size() > static_cast<size_t>(i) ? c.Ops.size() - static_cast<size_t>(i) : 0;
        }
        most -= distinct;
        for (const bool useAll : {false, true}) {
            d.UseAll = useAll;
            SCOPED_TRACE(Describe(d, c.Target));
            const int64_t want = ExpectedCount(ScanAll(d), d, c.Target);
            complete += useAll && want == static_cast<int64_t>(most);
            for (const int32_t built : {kBuildAny, n / 2}) {
                const TSolutionCount got =
                    CountExactSolutions(ValuesOf(d.Problem), n, c.Ops, useAll, true, c.Target, 4, kGoOn, built);
                // Beside a 0, or with fewer sets built, a set's every value
                // may be wanted: the count may then give up.
                const bool zero = std::find(c.Values.begin(), c.Values.end(), 0) != c.Values.end();
                ASSERT_TRUE(got.Complete || zero || built < n - 2) << built;
                if (got.Complete) {
                    EXPECT_EQ(got.Count, want) << built;
                }
            }
        }
    }
    // The whole draw's signatures complete in some cases.
    EXPECT_GE(complete, 2);
}

TEST(SolutionsInAll, HashedSetsCountAsTheSortedOnes) {
    // Draws large enough for hashed sets: every target of a range counted
    // both ways, filter and "use all" on and off, zeros and repeats among them.
    const std::vector<std::vector<int32_t>> draws = {
        {0, 25, 50, 75, 100, 3, 6},
        {0, 1, 2, 3, 4, 5, 6, 7},
        {0, 7, 7, 7, 0, 2, 9, -3},
        {0, -40, 13, 999, 8, -7, 31},
    };
    int indexed = 0;
    for (const std::vector<int32_t>& values : draws) {
        const int32_t n = static_cast<int32_t>(values.size()) - 1;
        for (const bool filter : {false, true})
            for (const bool useAll : {false, true}) {
                TSolutionCounter plain(values, n, "+-*/", useAll, filter, 2, kGoOn);
                TSolutionCounter hashed(values, n, "+-*/", useAll, filter, 3, kGoOn, kCountMemoBytes, kBuildAny, true);
                ASSERT_EQ(plain.Ready(), hashed.Ready());
                for (int32_t target = -20; target <= 120; target += filter ? 7 : 1) {
                    SCOPED_TRACE(::testing::Message() << "n " << n << " filter " << filter << " useAll " << useAll
                                                      << " target " << target);
                    const TSolutionCount a = plain.Count(target, 1, kGoOn), b = hashed.Count(target, 2, kGoOn);
                    ASSERT_EQ(a.Complete, b.Complete);
                    EXPECT_EQ(a.Count, b.Count);
                    indexed += a.Complete && a.Count > 0;
                }
            }
    }
    EXPECT_GT(indexed, 200);
}

TEST(SolutionsInAll, ATightBudgetCountsAsTheFullOneOrGivesUp) {
    // The count beside a scan ends the scan early: on a smaller build and
    // memo it must give the same count or none, never a wrong one. Wide
    // values, zeros (x * 0 asks for every value of a set) and repeats.
    const std::vector<std::vector<int32_t>> draws = {
        {0, 25, 50, 75, 100, 3, 6, 1},
        {0, -811, 977, 4, -197, 822, 7, 858},
        {0, 7, 0, 7, 0, 2, 9, -3},
        {0, 1, 1, -1, 0, 2, 1, -1},
    };
    struct TBudget {
        TCountBuild Build;
        size_t Memo;
        bool Room;  // false: the sets cannot be built far enough
    };
    const std::vector<TBudget> budgets = {
        {{3e5, size_t{1} << 20}, size_t{1} << 16, true},  // the small sizes, a memo that forgets
        {{4e6, size_t{16} << 20}, size_t{16} << 20, true},
        {{6e7, 1}, kCountMemoBytes, false},  // no room past the single values
        {{4e6, size_t{16} << 20, 3}, size_t{16} << 20, true},  // the count beside a scan
        {{6e7, size_t{256} << 20, 1}, kCountMemoBytes, false},  // the size below the full one is never built
    };
    int agreed = 0, gaveUp = 0, quickAgreed = 0, quickGaveUp = 0;
    for (const std::vector<int32_t>& values : draws) {
        const int32_t n = static_cast<int32_t>(values.size()) - 1;
        for (const bool filter : {false, true})
            for (const bool useAll : {false, true}) {
                TSolutionCounter full(values, n, "+-*/", useAll, filter, 2, kGoOn);
                ASSERT_TRUE(full.Ready());
                for (const TBudget& b : budgets) {
                    TSolutionCounter tight(values, n, "+-*/", useAll, filter, 3, kGoOn, b.Memo, kBuildAny, false,
                                           nullptr, b.Build);
                    if (!b.Room) {
                        ASSERT_FALSE(tight.Ready());
                    }
                    for (int32_t target = -30; target <= 130; target += filter ? 11 : 3) {
                        SCOPED_TRACE(::testing::Message() << "n " << n << " filter " << filter << " useAll " << useAll
                                                          << " work " << b.Build.Work << " target " << target);
                        const TSolutionCount want = full.Count(target, 2, kGoOn);
                        // A few steps at most: the same count, or none. One thread, so
                        // that where the steps run out does not hang on how the
                        // threads happened to share the splits.
                        const TSolutionCount quick = full.Count(target, 1, kGoOn, 3000);
                        if (quick.Complete) {
                            EXPECT_EQ(quick.Count, want.Count);
                            ++quickAgreed;
                        } else {
                            ++quickGaveUp;
                        }
                        const TSolutionCount got = tight.Count(target, 3, kGoOn);
                        if (!got.Complete) {
                            ++gaveUp;
                            continue;
                        }
                        ASSERT_TRUE(want.Complete);
                        EXPECT_EQ(got.Count, want.Count);
                        agreed += got.Count > 0;
                    }
                }
            }
    }
    EXPECT_GT(agreed, 200);
    EXPECT_GT(gaveUp, 0);
    EXPECT_GT(quickAgreed, 0);
    EXPECT_GT(quickGaveUp, 0);
}

TEST(SolutionsInAll, SizesBuiltInFullFromTheScansSetsAsTheCountBuildsThem) {
    // Worked out from a scan's sets, how far the count builds its own says
    // whether it can start: wherever the work alone stops it, the two agree
    // on every limit of sizes back-solved. Wide values, zeros, repeats, and
    // seven to nine values.
    const std::vector<std::vector<int32_t>> draws = {
        {0, -811, 977, 4, -197, 822, 7, 858},
        {0, 7, 0, 7, 0, 2, 9, -3, 5},
        {0, 10, 2, 3, 5, 5, 9, 9, 1, 3},
        {0, 25, 50, 75, 100, 3, 6, 1, 2, 4},
    };
    int agreed = 0;
    for (const std::vector<int32_t>& values : draws) {
        const int32_t n = static_cast<int32_t>(values.size()) - 1;
        for (const std::string ops : {"+-*/", "-*", "+"}) {
            // As far as a scan builds them before it builds near the target.
            TReachable reach;
            reach.Build(values, n, ops, false, {size_t{64} << 20, 1e7});
            for (const double work : {1e4, 3e5, 4e6}) {
                const TCountBuild build{work, size_t{1} << 30};
                const int32_t built =
                    SizesBuiltInFull(values, n, ops, build, reach.LargestWhole(),
                                     [&](uint32_t mask) { return reach.ValuesOf(mask).size(); });
                if (built < 0) continue;
                for (int32_t most = 1; most <= 4; ++most) {
                    SCOPED_TRACE(::testing::Message() << "n " << n << " ops " << ops << " work " << work << " most "
                                                      << most << " built " << built);
                    TSolutionCounter counter(values, n, ops, false, true, 2, kGoOn, size_t{16} << 20, kBuildAny,
                                             false, nullptr, {work, size_t{1} << 30, most});
                    EXPECT_EQ(counter.Ready(), n - built <= most && built >= std::min(n - 1, n / 2));
                    agreed += counter.Ready();
                }
            }
            // Sets known only up to size 2 tell nothing past size 3.
            EXPECT_EQ(SizesBuiltInFull(values, n, ops, {1e12}, 2,
                                       [&](uint32_t mask) { return reach.ValuesOf(mask).size(); }),
                      n > 4 ? -1 : n - 2);
        }
    }
    EXPECT_GT(agreed, 10);
}

TEST(SolutionsInAll, StopsWhenAsked) {
    TDraw d;
    d.Problem = MakeProblem({1, 2, 3, 4, 5, 6, 7, 8}, 100);
    const std::atomic<bool> stop{true};
    for (const bool filter : {false, true}) {
        d.Filter = filter;
        EXPECT_FALSE(CountSolutionsInAll(d, 100, 2, stop).Complete);
        EXPECT_FALSE(SearchSolutionsInAll(d, 100, 2, stop).Complete);
        const std::vector<int32_t> values = ValuesOf(d.Problem);
        EXPECT_FALSE(CountExactSolutions(values, 8, "+-*/", false, filter, 100, 2, stop).Complete);
        EXPECT_FALSE(CountExactSolutions(values, 8, "+-*/", false, filter, 100, 2, stop, 4).Complete);
    }
}

TEST(BothSides, NearestValuesAndFirstLinesAgreeWithEveryCandidate) {
    TRandomDraws draws{std::mt19937(77)};
    for (int round = 0; round < 200; ++round) {
        const TDraw d = draws.Next(4);
        const TScan scan = ScanAll(d);
        const int32_t target = draws.Pick(-300, 300);
        SCOPED_TRACE(Describe(d, target));
        // With the sets, and (every eighth draw, each probe a search) with a
        // budget that leaves the searches to answer.
        for (const TReachBudget budget : {TReachBudget{}, kNoRoom}) {
            if (budget.Bytes == kNoRoom.Bytes && round % 8 != 0) continue;
            const TBothSides sides = NearestFromBothSides(d, target, 2, kGoOn, budget);
            if (scan.First.count(target)) {
                EXPECT_EQ(sides.Target, TReachState::Found);
                continue;
            }
            ASSERT_EQ(sides.Target, TReachState::None);
            for (const auto& [got, step] : {std::pair{sides.Below, -1}, std::pair{sides.Above, +1}}) {
                const TSideValue want = ExpectedSide(scan, target, step);
                // Without the sets only values within reach of a probe are found.
                if (budget.Bytes == kNoRoom.Bytes && want.State == TReachState::Found &&
                    std::llabs(int64_t{want.Value} - target) > 200)
                    continue;
                if (budget.Bytes == kNoRoom.Bytes && want.State == TReachState::None) {
                    EXPECT_NE(got.State, TReachState::Found);
                    continue;
                }
                EXPECT_EQ(got.State, want.State) << "step " << step;
                EXPECT_EQ(got.Value, want.Value) << "step " << step;
                EXPECT_EQ(got.Line, want.Line) << "step " << step;
            }
        }
    }
}

TEST(BothSides, TheFirstLineIsTheSearchesFirstLineWithMaximumOne) {
    // 2 and 3 make -1, 1, 2, 3, 5 and 6: below 4 the first line is the value itself.
    TDraw d;
    d.Problem = MakeProblem({2, 3}, 0);
    const TBothSides sides = NearestFromBothSides(d, 4, 1, kGoOn);
    ASSERT_EQ(sides.Target, TReachState::None);
    EXPECT_EQ(sides.Below.Line, "3 = 3");
    EXPECT_EQ(sides.Above.Line, "2+3 = 5");
}

TEST(TargetTable, EveryCellAgreesWithEveryCandidate) {
    TRandomDraws draws{std::mt19937(9001)};
    for (int round = 0; round < 40; ++round) {
        const TDraw d = draws.Next(4);
        const TScan scan = ScanAll(d);
        const int32_t from = draws.Pick(-60, 20), to = from + draws.Pick(0, 80);
        SCOPED_TRACE(Describe(d, from));
        for (const TReachBudget budget : {TReachBudget{}, kNoRoom}) {
            TTargetTable table;
            table.Start(d, from, to, budget);
            ASSERT_EQ(table.Cells().size(), static_cast<size_t>(to - from + 1));
            // The full size is combined without its sets.
            EXPECT_EQ(table.ReachKnown(), budget.Bytes != kNoRoom.Bytes || d.Problem.Nbrvars <= 2);
            // Without the sets, a search per target tells reachability first.
            table.FillReach(2, kGoOn, nullptr);
            for (const TTargetCell& cell : table.Cells())
                EXPECT_EQ(cell.Reach, scan.First.count(cell.Target) ? TReachState::Found : TReachState::None)
                    << cell.Target;
            std::vector<int> calls(table.Cells().size(), 0);
            std::mutex lock;
            table.FillCounts(3, kGoOn, [&](size_t i, const TTargetCell& cell) {
                std::lock_guard<std::mutex> guard(lock);
                ++calls[i];
                EXPECT_EQ(cell.Target, from + static_cast<int32_t>(i));
            });
            EXPECT_EQ(table.Counted(), static_cast<int64_t>(table.Cells().size()));
            for (const TTargetCell& cell : table.Cells()) {
                SCOPED_TRACE(cell.Target);
                const bool reached = scan.First.count(cell.Target) != 0;
                EXPECT_EQ(cell.Reach, reached ? TReachState::Found : TReachState::None);
                EXPECT_EQ(cell.Count, ExpectedCount(scan, d, cell.Target));
                if (reached || !table.ReachKnown()) continue;
                for (const auto& [got, step] : {std::pair{cell.Below, -1}, std::pair{cell.Above, +1}}) {
                    // Far beyond the range only the sets tell, which the small budget refuses.
                    if (budget.Bytes == kNoRoom.Bytes && got.State == TReachState::Unknown) continue;
                    const TSideValue want = ExpectedSide(scan, cell.Target, step);
                    EXPECT_EQ(got.State, want.State) << "step " << step;
                    if (want.State == TReachState::Found) {
                        EXPECT_EQ(got.Value, want.Value) << "step " << step;
                    }
                }
            }
            // Cells counted at once (the unreachable ones) are not reported again.
            for (size_t i = 0; i < calls.size(); ++i) EXPECT_LE(calls[i], 1);
        }
    }
}

TEST(TargetTable, CountsAtOnceTellWhichTargetsAreReached) {
    // Without the reachable sets (too small a budget), the filter's counts
    // of the whole range at once say which targets are reached: no search
    // for each is left. Without the filter there are none at once.
    TRandomDraws draws{std::mt19937(9002)};
    for (int round = 0; round < 30; ++round) {
        TDraw d = draws.Next(5);
        const int32_t from = draws.Pick(-60, 20), to = from + draws.Pick(0, 80);
        for (const bool filter : {true, false}) {
            d.Filter = filter;
            SCOPED_TRACE(Describe(d, from));
            TTargetTable table;
            table.Start(d, from, to, kNoRoom);
            if (table.ReachKnown()) continue;
            const int64_t before = table.Counted();
            const bool atOnce = table.FillCountsAtOnce(2, kGoOn, nullptr);
            EXPECT_EQ(atOnce, filter);
            if (!atOnce) {
                EXPECT_EQ(table.Counted(), before);
                continue;
            }
            int searched = 0;
            table.FillReach(2, kGoOn, [&](size_t, const TTargetCell&) { ++searched; });
            EXPECT_EQ(searched, 0);
            const TScan scan = ScanAll(d);
            EXPECT_EQ(table.Counted(), static_cast<int64_t>(table.Cells().size()));
            for (const TTargetCell& cell : table.Cells()) {
                EXPECT_EQ(cell.Reach, scan.First.count(cell.Target) ? TReachState::Found : TReachState::None)
                    << cell.Target;
                EXPECT_EQ(cell.Count, ExpectedCount(scan, d, cell.Target)) << cell.Target;
            }
        }
    }
}

TEST(TargetTable, CountedFirstAgreesWithEveryCandidate) {
    // Every cell from the counts at once: the reach, the count, and the
    // nearest values, from the reached targets beside a cell or, past the
    // range's reached ones, from the sets (which the small budget refuses).
    TRandomDraws draws{std::mt19937(9003)};
    for (int round = 0; round < 40; ++round) {
        TDraw d = draws.Next(5);
        d.Filter = true;
        const TScan scan = ScanAll(d);
        // Some ranges start or end where nothing is reached, some hold nothing reached.
        const int32_t from = draws.Pick(-120, 40), to = from + draws.Pick(0, 120);
        SCOPED_TRACE(Describe(d, from));
        for (const TReachBudget budget : {TReachBudget{}, kNoRoom}) {
            TTargetTable table;
            std::vector<size_t> order;
            std::vector<TTargetCell> told;
            ASSERT_TRUE(table.StartCounted(d, from, to, budget, 2, kGoOn, [&](size_t i, const TTargetCell& cell) {
                order.push_back(i);
                told.push_back(cell);
            }));
            EXPECT_TRUE(table.ReachKnown());
            EXPECT_EQ(table.Counted(), to - from + 1);
            ASSERT_EQ(order.size(), static_cast<size_t>(to - from + 1));
            for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
            bool reachedBelow = false;
            for (size_t i = 0; i < told.size(); ++i) {
                const TTargetCell& cell = told[i];
                SCOPED_TRACE(cell.Target);
                EXPECT_EQ(cell.Target, from + static_cast<int32_t>(i));
                const bool reached = scan.First.count(cell.Target) != 0;
                EXPECT_EQ(cell.Reach, reached ? TReachState::Found : TReachState::None);
                EXPECT_EQ(cell.Count, ExpectedCount(scan, d, cell.Target));
                const bool reachedAbove = std::any_of(told.begin() + static_cast<std::ptrdiff_t>(i) + 1, told.end(),
                                                      [](const TTargetCell& c) { return c.Reach == TReachState::Found; });
                if (!reached) {
                    for (const auto& [got, step, within] :
                         {std::tuple{cell.Below, -1, reachedBelow}, std::tuple{cell.Above, +1, reachedAbove}}) {
                        if (budget.Bytes == kNoRoom.Bytes && !within && got.State == TReachState::Unknown) continue;
                        const TSideValue want = ExpectedSide(scan, cell.Target, step);
                        EXPECT_EQ(got.State, want.State) << "step " << step;
                        if (want.State != TReachState::Found) continue;
                        EXPECT_EQ(got.Value, want.Value) << "step " << step;
                        EXPECT_EQ(got.Distance, std::abs(int64_t{want.Value} - cell.Target)) << "step " << step;
                    }
                }
                reachedBelow = reachedBelow || reached;
            }
            // The same cells as the table keeps.
            for (size_t i = 0; i < told.size(); ++i) EXPECT_EQ(table.Cells()[i].Count, told[i].Count);
        }
        // Without the filter there is no count at once.
        d.Filter = false;
        TTargetTable table;
        EXPECT_FALSE(table.StartCounted(d, from, to, {}, 2, kGoOn, nullptr));
    }
}

TEST(TargetTable, RangesHoldingAValueOfADrawWithAZero) {
    // Every cell, the values' own among them, counted as every candidate says.
    std::mt19937 rng(977);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 16; ++round) {
        TDraw d;
        d.Problem.Nbrvars = pick(3, 5);
        for (int i = 1; i <= d.Problem.Nbrvars; ++i) d.Problem.Values[i] = pick(-3, 30);
        d.Problem.Values[pick(1, d.Problem.Nbrvars)] = 0;
        d.Problem.Plus = pick(0, 1);
        d.Problem.Minus = pick(0, 1);
        d.Problem.Times = true;
        d.Problem.Divide = pick(0, 1);
        d.UseAll = round % 4 == 0;
        d.Filter = round % 2 == 0;
        const int32_t value = d.Problem.Values[pick(1, d.Problem.Nbrvars)];
        const int32_t from = value - pick(0, 6), to = value + pick(0, 6);
        SCOPED_TRACE(Describe(d, value));
        const TScan scan = ScanAll(d);
        TTargetTable table;
        table.Start(d, from, to);
        table.FillCounts(3, kGoOn, nullptr);
        ASSERT_EQ(table.Counted(), static_cast<int64_t>(table.Cells().size()));
        for (const TTargetCell& cell : table.Cells())
            EXPECT_EQ(cell.Count, ExpectedCount(scan, d, cell.Target)) << cell.Target;
    }
}

TEST(SignaturesInRange, EveryTargetAsEveryCandidateWithFewSetsInFull) {
    // Small draws with fewer sets in full than they have positions, so that
    // the larger sets are worked out only at the values the range asks of
    // them, up to three levels; zeros beside a value of the draw let every
    // value of a set through.
    TRandomDraws draws{std::mt19937(5150)};
    TWorkerPool pool;
    int windowed = 0;
    for (int round = 0; round < 48; ++round) {
        TDraw d = draws.Next(5);
        d.Problem.Nbrvars = 4 + round % 2;
        for (int i = 1; i <= d.Problem.Nbrvars; ++i)
            if (d.Problem.Values[i] > 12) d.Problem.Values[i] = draws.Pick(-6, 12);
        if (round % 3 == 0) {
            d.Problem.Values[draws.Pick(1, d.Problem.Nbrvars)] = 0;
            d.Problem.Times = true;
        }
        d.Filter = true;
        const int32_t n = d.Problem.Nbrvars;
        const int32_t value = d.Problem.Values[draws.Pick(1, n)];
        const int32_t from = value - draws.Pick(0, 30), to = value + draws.Pick(0, 30);
        SCOPED_TRACE(Describe(d, from));
        const TScan scan = ScanAll(d);
        for (int32_t full = std::max(2, n - 3); full <= n; ++full) {
            const std::optional<std::vector<int64_t>> got =
                CountSignaturesInRange(ValuesOf(d.Problem), n, OpsOf(d.Problem), d.UseAll, from, to, 1 + round % 3,
                                       kGoOn, pool, kRangeCountBytes, full);
            ASSERT_TRUE(got.has_value()) << "in full up to " << full;
            windowed += full < n;
            // Past the budget it gives up, for the count target by target.
            EXPECT_FALSE(CountSignaturesInRange(ValuesOf(d.Problem), n, OpsOf(d.Problem), d.UseAll, from, to, 2, kGoOn,
                                                pool, 1, full)
                             .has_value());
            for (int32_t t = from; t <= to; ++t)
                ASSERT_EQ((*got)[static_cast<size_t>(t - from)], ExpectedCount(scan, d, t))
                    << "target " << t << ", in full up to " << full;
        }
    }
    EXPECT_GT(windowed, 100);
}

// One, two and three levels above the sets in full, with a 0 (where a
// set's every value is joined) and without, and a range too wide for the
// bitmaps at once.
struct TRangeCase {
    std::vector<int32_t> Values;
    int32_t FullUpTo;
    size_t Budget;
};

template <typename F>
void EachRangeCase(F f) {
    const TRangeCase cases[] = {
        {{25, 50, 75, 100, 3, 6, 1}, 6, kRangeCountBytes}, {{25, 50, 75, 100, 3, 6, 1}, 5, kRangeCountBytes},
        {{25, 50, 75, 100, 3, 6, 1}, 4, kRangeCountBytes}, {{9, 8, 0, 5, 2, 7, 6}, 4, kRangeCountBytes},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 5, size_t{12} << 20},
    };
    for (const TRangeCase& c : cases) {
        TDraw d;
        d.Problem = MakeProblem(c.Values, 0, "+-*/");
        SCOPED_TRACE(Describe(d, c.FullUpTo));
        f(c, static_cast<int32_t>(c.Values.size()), d);
    }
}

TEST(SignaturesInRange, TellsTheShareDoneRisingToTheWhole) {
    // The shares rise, one at a time, to 1, and telling them changes no count.
    TWorkerPool pool;
    EachRangeCase([&](const TRangeCase& c, int32_t n, const TDraw& d) {
        std::vector<double> told;
        std::atomic<int> inside{0};
        bool together = false;
        const std::function<void(double)> progress = [&](double share) {
            together = together || inside.fetch_add(1) > 0;
            told.push_back(share);
            inside.fetch_sub(1);
        };
        const std::vector<int32_t> values = ValuesOf(d.Problem);
        const std::optional<std::vector<int64_t>> quiet =
            CountSignaturesInRange(values, n, "+-*/", false, 100, 999, 4, kGoOn, pool, c.Budget, c.FullUpTo);
        const std::optional<std::vector<int64_t>> got =
            CountSignaturesInRange(values, n, "+-*/", false, 100, 999, 4, kGoOn, pool, c.Budget, c.FullUpTo, progress);
        ASSERT_TRUE(quiet && got);
        EXPECT_EQ(*got, *quiet);
        EXPECT_FALSE(together);
        ASSERT_GE(told.size(), size_t{8});
        EXPECT_GT(told.front(), 0.0);
        EXPECT_EQ(told.back(), 1.0);
        for (size_t i = 1; i < told.size(); ++i) EXPECT_GT(told[i], told[i - 1]) << i;
    });
}

TEST(SignaturesInRange, AStopEndsTheCountWhereItIs) {
    // Stopped a third of the way in, two and three levels above the sets in
    // full (many jobs a level; one level above has a few), the count gives up
    // within the jobs in flight: no share near the whole is told after it.
    TWorkerPool pool;
    EachRangeCase([&](const TRangeCase& c, int32_t n, const TDraw& d) {
        if (n == c.FullUpTo + 1) return;
        std::atomic<bool> stop{false};
        double most = 0.0;
        const std::function<void(double)> progress = [&](double share) {
            most = std::max(most, share);
            if (share >= 0.3) stop.store(true);
        };
        const std::optional<std::vector<int64_t>> got = CountSignaturesInRange(
            ValuesOf(d.Problem), n, "+-*/", false, 100, 999, 4, stop, pool, c.Budget, c.FullUpTo, progress);
        EXPECT_FALSE(got.has_value());
        EXPECT_TRUE(stop.load());
        EXPECT_LT(most, 0.9);
    });
}

TEST(SignaturesInRange, LargerDrawsAsTheCountsTargetByTarget) {
    // Seven to nine values, where every candidate is too many: against the
    // count of one target at a time, itself checked against every candidate.
    struct TCase {
        std::vector<int32_t> Values;
        std::string Ops;
        bool UseAll;
        int32_t From, To;
    };
    const TCase cases[] = {
        {{25, 50, 75, 100, 3, 6, 1, 2, 4}, "+-*/", false, 951, 953},
        {{1, 2, 3, 4, 5, 6, 7, 8}, "+-*/", false, 98, 101},
        {{3, 3, 7, 7, 10, 25, 1}, "+-*/", false, -4, 4},
        {{9, 8, 0, 5, 2, 7, 6, 4}, "+-*", true, 40, 44},
        {{50, 75, 25, 100, 9, 5, 1, 8, 0}, "+*", false, 99, 101},
        {{2, 2, 2, 2, 2, 2, 2}, "*/", true, 0, 16},
        {{-7, 4, 11, -2, 6, 9, -5, 3}, "-/", false, -20, -15},
        {{50, 75, 25, 100, 9, 5, 0}, "+-*/", false, 99, 101},
        {{50, 75, 0, 100, 9, 5, 1}, "+-*/", false, 0, 1},
    };
    TWorkerPool pool;
    for (const TCase& c : cases) {
        const int32_t n = static_cast<int32_t>(c.Values.size());
        TDraw d;
        d.Problem = MakeProblem(c.Values, 0, c.Ops);
        SCOPED_TRACE(Describe(d, c.From));
        const std::optional<std::vector<int64_t>> got =
            CountSignaturesInRange(ValuesOf(d.Problem), n, c.Ops, c.UseAll, c.From, c.To, 4, kGoOn, pool);
        ASSERT_TRUE(got.has_value());
        d.UseAll = c.UseAll;
        for (int32_t t = c.From; t <= c.To; ++t) {
            TSolutionCount want = CountExactSolutions(ValuesOf(d.Problem), n, c.Ops, c.UseAll, true, t, 4, kGoOn);
            // Beside a 0 those sets may not answer: then the search itself.
            if (!want.Complete) want = SearchSolutionsInAll(d, t, 4, kGoOn);
            ASSERT_TRUE(want.Complete) << t;
            EXPECT_EQ((*got)[static_cast<size_t>(t - c.From)], want.Count) << t;
        }
    }
}

TEST(SignaturesInRange, HoldsTheDrawsItCountsAndNoOthers) {
    // Which draws the count can take is told without building a set: the
    // six largest sizes' product against the packed value's room, either
    // side of it (181^6 and 182^6), negative values by their size.
    struct TCase {
        std::vector<int32_t> Values;
        bool Holds;
    };
    const TCase cases[] = {
        {{25, 50, 75, 100, 3, 6, 1}, true},
        {{181, 181, 181, 181, 181, 181, 1}, true},
        {{182, 182, 182, 182, 182, 182, 1}, false},
        {{-182, 182, -182, 182, -182, 182, 2, 1}, false},
        {{1, -182, 182, -182, 182, -182, 181, 2}, false},
        {{1, -181, 181, -181, 181, -181, 181, 2}, true},
        {{999, -998, 997, 996, -995, 994, 993}, false},
        {{999, 999, 999, 999, 999}, false},
        {{0, 0, 9, 0, 0}, true},
    };
    TWorkerPool pool;
    for (const TCase& c : cases) {
        const int32_t n = static_cast<int32_t>(c.Values.size());
        TDraw d;
        d.Problem = MakeProblem(c.Values, 0, "+-*/");
        SCOPED_TRACE(Describe(d, 0));
        EXPECT_EQ(RangeCountHolds(ValuesOf(d.Problem), n), c.Holds);
        const int32_t target = c.Values.front();
        EXPECT_EQ(CountSignaturesInRange(ValuesOf(d.Problem), n, "+-*/", false, target, target, 4, kGoOn, pool)
                      .has_value(),
                  c.Holds);
    }
}

TEST(SignaturesInRange, SmallBudgetsCountTheRangePieceByPiece) {
    // Less room: the larger sets work for fewer targets at a time, on the
    // same full sets; every budget that answers gives the same counts.
    const std::vector<int32_t> values = {0, 3, 3, 7, 7, 10, 25, 1};
    TWorkerPool pool;
    const std::optional<std::vector<int64_t>> whole =
        CountSignaturesInRange(values, 7, "+-*/", false, -40, 40, 3, kGoOn, pool);
    ASSERT_TRUE(whole.has_value());
    int answered = 0;
    for (size_t budget = size_t{1} << 20; budget <= size_t{64} << 20; budget = budget / 16 * 17) {
        const std::optional<std::vector<int64_t>> got =
            CountSignaturesInRange(values, 7, "+-*/", false, -40, 40, 3, kGoOn, pool, budget);
        if (!got) continue;
        ++answered;
        EXPECT_EQ(*got, *whole) << budget;
    }
    EXPECT_GE(answered, 3);
}

TEST(ReachMap, AgreesWithTheSetsOwnQueriesOnLargerDraws) {
    // Too many candidates for a scan: the reachable sets, tested on their own
    // against every candidate, answer each target through their splits.
    TRandomDraws draws{std::mt19937(31337)};
    for (int round = 0; round < 12; ++round) {
        TDraw d = draws.Next(4);
        d.Problem.Nbrvars = 5 + round % 3;
        for (int i = 1; i <= d.Problem.Nbrvars; ++i)
            d.Problem.Values[i] = round % 2 ? draws.Pick(1, 12) : draws.Pick(-30, 120);
        SCOPED_TRACE(Describe(d, 0));
        TReachable sets;
        ASSERT_TRUE(sets.Build(ValuesOf(d.Problem), d.Problem.Nbrvars, OpsOf(d.Problem), d.UseAll,
                               {size_t{256} << 20, 1e12}));
        TReachMap map;
        ASSERT_TRUE(map.Build(d, -400, 600));
        for (int32_t t = -400; t <= 600; t += 1 + round % 4) {
            const TNearest below = sets.Nearest(0, t, TSide::Below);
            ASSERT_EQ(map.Reaches(t), below.State == TReachState::Found && below.Value == t) << t;
            if (map.Reaches(t)) continue;
            const TNearest above = sets.Nearest(0, t, TSide::Above);
            EXPECT_EQ(map.Below(t).State, below.State) << t;
            EXPECT_EQ(map.Below(t).Value, below.Value) << t;
            EXPECT_EQ(map.Above(t).State, above.State) << t;
            EXPECT_EQ(map.Above(t).Value, above.Value) << t;
        }
    }
}

TEST(ReachMap, GivesUpWhenStopped) {
    // Seconds of building for these nine values, were it not stopped.
    TDraw d;
    d.Problem = MakeProblem({1, 2, 3, 4, 5, 6, 7, 8, 9}, 0);
    const std::atomic<bool> stop{true};
    TReachBudget budget;
    budget.Stop = &stop;
    TReachMap map;
    EXPECT_FALSE(map.Build(d, 100, 999, budget));
    TTargetTable table;
    table.Start(d, 100, 102, budget);
    EXPECT_FALSE(table.ReachKnown());
    EXPECT_EQ(table.Cells().size(), 3u);
}

TEST(TargetTable, StopLeavesTheRestUncounted) {
    TDraw d;
    d.Problem = MakeProblem({25, 50, 75, 100, 3, 6}, 0);
    TTargetTable table;
    table.Start(d, 100, 999);
    ASSERT_TRUE(table.ReachKnown());
    std::atomic<bool> stop{false};
    table.FillCounts(2, stop, [&](size_t, const TTargetCell&) { stop.store(true); });
    int64_t uncounted = 0;
    for (const TTargetCell& cell : table.Cells()) uncounted += cell.Count < 0;
    EXPECT_GT(uncounted, 700);
    EXPECT_EQ(table.Counted() + uncounted, 900);
}

TEST(Solvable, PicksTheFirstReachableTargetInTheOrderDrawn) {
    TRandomDraws draws{std::mt19937(5)};
    for (int round = 0; round < 60; ++round) {
        const TDraw d = draws.Next(4);
        const TScan scan = ScanAll(d);
        std::vector<int32_t> targets;
        for (int i = 0; i < 6; ++i) targets.push_back(draws.Pick(-100, 400));
        int32_t want = -1;
        for (size_t i = 0; i < targets.size() && want < 0; ++i)
            if (scan.First.count(targets[i])) want = static_cast<int32_t>(i);
        SCOPED_TRACE(Describe(d, targets[0]));
        EXPECT_EQ(FirstSolvable(d, targets, 2, kGoOn), want);
        EXPECT_EQ(FirstSolvable(d, targets, 2, kGoOn, kNoRoom), want);
    }
}

}  // namespace
