#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "EveryCandidate.h"
#include "search/Evaluator.h"
#include "values/Reachable.h"
#include "search/Shapes.h"
#include "search/Tables.h"

namespace {

constexpr TReachBudget kRoomy{size_t{64} << 20, 1e12};

struct ReachCase {
    std::vector<int32_t> values;
    std::string ops;
    bool useAll;
};

// Every accepted value of every candidate the literal scan evaluates, by the
// set of positions it uses: pair checks first, then the evaluator.
std::map<uint32_t, std::set<int64_t>> BruteForce(const ReachCase& c) {
    const int32_t n = static_cast<int32_t>(c.values.size());
    std::vector<int32_t> values(1, 0);
    values.insert(values.end(), c.values.begin(), c.values.end());
    std::map<uint32_t, std::set<int64_t>> out;
    ForEveryCandidate(1, n, values, c.ops, c.useAll, [&](int32_t, const TExprShape&, const TCandidate& cand) {
        uint32_t mask = 0;
        for (const char d : cand.Positions) mask |= 1u << (d - '0');
        out[mask].insert(cand.Value);
    });
    return out;
}

// The literal answer to a nearest-value query over a set of accepted values.
TNearest NearestIn(const std::set<int64_t>& s, int64_t x, TSide side) {
    TNearest best{TReachState::None};
    for (const int64_t v : s) {
        if ((side == TSide::Below && v > x) || (side == TSide::Above && v < x)) continue;
        const int64_t d = v > x ? v - x : x - v;
        if (best.State == TReachState::None || d < best.Distance) best = {TReachState::Found, v, d};
    }
    return best;
}

// The case's values as a run holds them, entries 1..n.
std::vector<int32_t> FromOne(const ReachCase& c) {
    std::vector<int32_t> values(1, 0);
    values.insert(values.end(), c.values.begin(), c.values.end());
    return values;
}

std::string Describe(const ReachCase& c) {
    std::string s = c.ops;
    s += c.useAll ? " all:" : " some:";
    for (const int32_t v : c.values) {
        s += ' ';
        s += std::to_string(v);
    }
    return s;
}

// 0, +-1, negatives, equal values, values near the input limits, products
// that leave 32 bits in a part and 64 bits at the seventh factor, results on
// both sides of +-32768 and many hundreds to a set.
const ReachCase kCases[] = {
    {{0, 1, -1, 2, 3}, "+-*/", false},
    {{0, 1, -1, 2, 3}, "+-*/", true},
    {{999, -999, 998, 1, 0}, "+-*/", false},
    {{-7, 7, 2, -2}, "-/", true},
    {{5, 5, 5, 10}, "+-*/", false},
    {{4, 0, 0, 3}, "/", false},
    {{1, 1, 1}, "*/", false},
    {{1, 1, 1}, "*/", true},
    {{999, 999, 999, 999, 999, 999, 999}, "*", false},
    {{-999, -999, -999, -999, -999, -999}, "-*", true},
    {{-999, 999, 500, -2, 25}, "*/", false},
    {{6}, "+", false},
    {{32767, -32768, 1, 2, -1}, "+-", true},
    {{181, 182, 3, -5, 7, 11}, "+-*/", false},
};

// The fixed cases, then small random ones with any operators.
std::vector<ReachCase> Cases() {
    std::vector<ReachCase> cases(std::begin(kCases), std::end(kCases));
    std::mt19937 random(11);
    const std::string symbols = "+-*/";
    for (int i = 0; i < 60; ++i) {
        ReachCase c;
        const int32_t n = 2 + static_cast<int32_t>(random() % 3);
        for (int32_t j = 0; j < n; ++j) c.values.push_back(static_cast<int32_t>(random() % 25) - 12);
        for (int bit = 0; bit < 4; ++bit)
            if (random() % 2) c.ops += symbols[static_cast<size_t>(bit)];
        if (c.ops.empty()) c.ops.push_back('/');
        c.useAll = random() % 2;
        cases.push_back(c);
    }
    return cases;
}

TEST(Reachable, SetsAndNearestValuesMatchEveryCandidate) {
    for (const ReachCase& c : Cases()) {
        SCOPED_TRACE(Describe(c));
        const int32_t n = static_cast<int32_t>(c.values.size());
        const std::vector<int32_t> values = FromOne(c);
        TReachable reach;
        ASSERT_TRUE(reach.Build(values, n, c.ops, c.useAll, kRoomy));
        const auto brute = BruteForce(c);
        const uint32_t full = ((1u << n) - 1) << 1;
        // 1. Every set but the full one, within the 32 bits a final value keeps.
        std::vector<std::set<int64_t>> bySize(static_cast<size_t>(n) + 1);
        for (uint32_t mask = 2; mask <= full; mask += 2) {
            const auto it = brute.find(mask);
            const std::set<int64_t> expected = it == brute.end() ? std::set<int64_t>{} : it->second;
            bySize[static_cast<size_t>(std::popcount(mask))].insert(expected.begin(), expected.end());
            if (mask == full && n > 1) continue;
            std::set<int64_t> got;
            for (const int64_t v : reach.ValuesOf(mask))
                if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) got.insert(v);
            EXPECT_EQ(got, expected) << "mask " << mask;
        }
        // 2. Nearest values by size and for the whole draw, at points beside
        // reachable values, far away and at the range limits.
        std::set<int64_t> draw;
        for (int32_t k = c.useAll ? n : 1; k <= n; ++k) draw.insert(bySize[k].begin(), bySize[k].end());
        std::vector<int64_t> points{0, 1, -1, 2, 1000000, -1000000, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max(), 9999, -9999};
        std::mt19937 random(7);
        std::vector<int64_t> all(bySize[n].begin(), bySize[n].end());
        for (int i = 0; i < 60 && !all.empty(); ++i) {
            const int64_t v = all[random() % all.size()];
            points.insert(points.end(), {v, v - 1, v + 1});
        }
        for (int i = 0; i < 30; ++i) points.push_back(static_cast<int64_t>(random() % 40001) - 20000);
        std::vector<int64_t> drawValues;
        ASSERT_TRUE(reach.DrawValues(-20000, 20000, drawValues));
        std::vector<int64_t> drawWanted;
        for (const int64_t v : draw)
            if (v >= -20000 && v <= 20000) drawWanted.push_back(v);
        EXPECT_EQ(drawValues, drawWanted);
        for (const int64_t x : points)
            for (const TSide side : {TSide::Below, TSide::Above, TSide::Both})
                for (int32_t k = 0; k <= n; ++k) {
                    const TNearest want = NearestIn(k == 0 ? draw : bySize[static_cast<size_t>(k)], x, side);
                    const TNearest got = reach.Nearest(k, x, side);
                    ASSERT_EQ(got.State, want.State) << "k " << k << " x " << x << " side " << int(side);
                    if (want.State == TReachState::Found) {
                        // Of two equally near values the lower one.
                        ASSERT_EQ(got.Value, want.Value) << "k " << k << " x " << x << " side " << int(side);
                        ASSERT_EQ(got.Distance, want.Distance);
                    }
                }
    }
}

// Each case of four values or more, with its sets built whole.
template <typename F>
void EachCaseBuiltWhole(F f) {
    for (const ReachCase& c : Cases()) {
        const int32_t n = static_cast<int32_t>(c.values.size());
        if (n < 4) continue;
        SCOPED_TRACE(Describe(c));
        const std::vector<int32_t> values = FromOne(c);
        TReachable whole;
        ASSERT_TRUE(whole.Build(values, n, c.ops, c.useAll, kRoomy));
        f(c, n, values, whole);
    }
}

// Sets below the full size built for a window around x keep exactly what the
// last operator needs there, and the full size's nearest value stays exact
// up to the window's edge.
TEST(Reachable, SetsBuiltNearATargetServeTheFullSizeWithinTheirWindow) {
    int32_t served = 0;
    EachCaseBuiltWhole([&](const ReachCase& c, int32_t n, const std::vector<int32_t>& values, TReachable& whole) {
        const uint32_t full = ((1u << n) - 1) << 1;
        std::vector<int64_t> points{0, 1, -1, 9999, -9999};
        std::vector<int64_t> reached;
        ASSERT_TRUE(whole.DrawValues(-20000, 20000, reached));
        std::mt19937 random(5);
        for (int i = 0; i < 6 && !reached.empty(); ++i) {
            const int64_t v = reached[random() % reached.size()];
            points.insert(points.end(), {v, v + 3});
        }
        for (const int64_t x : points)
            for (const int64_t within : {0, 1, 7, 300}) {
                TReachable near;
                near.Start(values, n, c.ops, c.useAll, kRoomy);
                while (near.Built() < n - 2 && near.Grow(nullptr, n - 2)) {
                }
                ASSERT_EQ(near.Built(), n - 2);
                if (!near.GrowNear(x, within)) continue;  // x * 0 or 0 / x near x: every value needed
                ++served;
                ASSERT_TRUE(near.NearOnly());
                // 1. Each set: every value that the last operator, with the
                // value left out, takes into the window, and no value the
                // whole set lacks.
                for (uint32_t mask = 2; mask < full; mask += 2) {
                    if (std::popcount(mask) != n - 1) continue;
                    const int64_t left = values[static_cast<size_t>(std::countr_zero(full ^ mask))];
                    std::vector<int64_t> wanted;
                    for (const int64_t v : whole.ValuesOf(mask)) {
                        bool needed = false;
                        for (const char op : c.ops)
                            for (const bool first : {true, false}) {
                                int64_t r = first ? v : left;
                                if (ApplyOperator(op, r, first ? left : v, c.useAll) && r >= x - within &&
                                    r <= x + within)
                                    needed = true;
                            }
                        if (needed) wanted.push_back(v);
                    }
                    const std::vector<int64_t>& kept = near.ValuesOf(mask);
                    const std::vector<int64_t>& all = whole.ValuesOf(mask);
                    ASSERT_TRUE(std::includes(kept.begin(), kept.end(), wanted.begin(), wanted.end()))
                        << "mask " << mask << " x " << x << " within " << within;
                    ASSERT_TRUE(std::includes(all.begin(), all.end(), kept.begin(), kept.end())) << "mask " << mask;
                }
                // 2. The full size's nearest value: exact within the window,
                // and beyond it never nearer than the window's edge.
                const TNearest want = whole.Nearest(n, x, TSide::Both), got = near.Nearest(n, x, TSide::Both);
                if (want.State == TReachState::Found && want.Distance <= within) {
                    ASSERT_EQ(got.State, TReachState::Found) << "x " << x << " within " << within;
                    EXPECT_EQ(got.Value, want.Value);
                    EXPECT_EQ(got.Distance, want.Distance);
                } else if (got.State == TReachState::Found) {
                    EXPECT_GT(got.Distance, within) << "x " << x;
                }
                EXPECT_EQ(near.Nearest(n - 1, x, TSide::Both).State, TReachState::Unknown);
            }
    });
    EXPECT_GT(served, 100);
}

// Built near x from any size h on (every split then has a part of h or fewer
// positions, kept whole), the sets keep every pair the join can ask for:
// from each full-size value within the window down, each value a set must
// give comes from pairs whose values its parts hold, and every kept value
// is one the whole set has.
TEST(Reachable, SetsBuiltNearFromAnySizeKeepEveryPairThatGivesAWantedValue) {
    int32_t served = 0;
    for (const ReachCase& c : Cases()) {
        const int32_t n = static_cast<int32_t>(c.values.size());
        if (n < 4 || n > 7) continue;
        SCOPED_TRACE(Describe(c));
        const std::vector<int32_t> values = FromOne(c);
        TReachable whole;
        ASSERT_TRUE(whole.Build(values, n, c.ops, c.useAll, kRoomy));
        const uint32_t full = ((1u << n) - 1) << 1;
        std::vector<int64_t> reached;
        ASSERT_TRUE(whole.DrawValues(-20000, 20000, reached));
        std::vector<int64_t> points{0, 7, -9999};
        if (!reached.empty()) points.push_back(reached[reached.size() / 3]);
        // The whole sets, with the full size's values combined here.
        const auto wholeOf = [&](uint32_t mask, std::vector<int64_t>& out) {
            out.clear();
            if (mask != full) {
                out = whole.ValuesOf(mask);
                return;
            }
            for (uint32_t a = (full - 1) & full; a != 0; a = (a - 1) & full)
                for (const int64_t l : whole.ValuesOf(a))
                    for (const int64_t r : whole.ValuesOf(full ^ a))
                        for (const char op : c.ops) {
                            int64_t v = l;
                            if (ApplyOperator(op, v, r, c.useAll)) out.push_back(v);
                        }
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
        };
        // Near the values of the full size, and of every set one short of it;
        // for the top size alone, or for every size from just above h up
        // to it, each with its own window.
        for (const int32_t top : {n, n - 1})
            for (int32_t h = top / 2; h <= top - 2 && top >= 4; ++h)
                for (const int32_t from : {top, h + 1})
                for (const int64_t x : points)
                    for (const int64_t within : {0, 3, 300}) {
                        TReachable near;
                        near.Start(values, n, c.ops, c.useAll, kRoomy);
                        while (near.Built() < h && near.Grow()) {
                        }
                        ASSERT_EQ(near.Built(), h);
                        if (!near.GrowNear(x, within, nullptr, top, from)) continue;
                        ++served;
                        ASSERT_TRUE(near.NearOnly());
                        ASSERT_EQ(near.Built(), top - 1);
                        std::map<uint32_t, std::set<int64_t>> wanted;
                        std::vector<int64_t> topValues;
                        for (uint32_t mask = 2; mask <= full; mask += 2) {
                            if (std::popcount(mask) < from || std::popcount(mask) > top) continue;
                            wholeOf(mask, topValues);
                            for (const int64_t v : topValues)
                                if (v >= x - within && v <= x + within) wanted[mask].insert(v);
                        }
                        // From the top size down: a set's wanted values are
                        // known once every larger set has passed its own on.
                        for (int32_t size = top; size > h; --size)
                            for (uint32_t mask = 2; mask <= full; mask += 2) {
                                if (std::popcount(mask) != size || !wanted.count(mask)) continue;
                                for (uint32_t a = (mask - 1) & mask; a != 0; a = (a - 1) & mask)
                                    for (const int64_t l : whole.ValuesOf(a))
                                        for (const int64_t r : whole.ValuesOf(mask ^ a))
                                            for (const char op : c.ops) {
                                                int64_t v = l;
                                                if (!ApplyOperator(op, v, r, c.useAll) || !wanted[mask].count(v))
                                                    continue;
                                                for (const auto& [part, value] :
                                                     {std::pair{a, l}, std::pair{mask ^ a, r}}) {
                                                    const std::vector<int64_t>& kept = near.ValuesOf(part);
                                                    ASSERT_TRUE(std::binary_search(kept.begin(), kept.end(), value))
                                                        << "top " << top << " h " << h << " x " << x << " within "
                                                        << within << " mask " << mask << " part " << part << " value "
                                                        << value;
                                                    if (std::popcount(part) > h) wanted[part].insert(value);
                                                }
                                            }
                            }
                        for (uint32_t mask = 2; mask < full; mask += 2) {
                            if (std::popcount(mask) >= top) continue;
                            const std::vector<int64_t>& kept = near.ValuesOf(mask);
                            const std::vector<int64_t>& all = whole.ValuesOf(mask);
                            ASSERT_TRUE(std::includes(all.begin(), all.end(), kept.begin(), kept.end()))
                                << "mask " << mask;
                        }
                        // The top size's nearest value: exact within the window.
                        const TNearest want = whole.Nearest(top, x, TSide::Both);
                        const TNearest got = near.Nearest(top, x, TSide::Both);
                        if (want.State == TReachState::Found && want.Distance <= within) {
                            ASSERT_EQ(got.State, TReachState::Found);
                            EXPECT_EQ(got.Value, want.Value);
                        } else if (got.State == TReachState::Found) {
                            EXPECT_GT(got.Distance, within);
                        }
                        // A size below it: exact within its window where it
                        // has one, and nothing otherwise.
                        for (int32_t k = h + 1; k < top; ++k) {
                            const TNearest own = near.Nearest(k, x, TSide::Both);
                            if (k < from) {
                                EXPECT_EQ(own.State, TReachState::Unknown);
                                continue;
                            }
                            const TNearest all = whole.Nearest(k, x, TSide::Both);
                            if (all.State == TReachState::Found && all.Distance <= within) {
                                ASSERT_EQ(own.State, TReachState::Found) << "k " << k;
                                EXPECT_EQ(own.Value, all.Value) << "k " << k;
                            } else {
                                EXPECT_EQ(own.State, TReachState::None) << "k " << k;
                            }
                            EXPECT_EQ(near.Nearest(k, x + 1, TSide::Both).State, TReachState::Unknown);
                        }
                        EXPECT_FALSE(near.Grow());
                    }
    }
    EXPECT_GT(served, 100);
}

// The nearest value over the splits of parts built whole, from half the size
// on: never nearer than the size's own, and where it finds a value, that value
// is the size's or as near. Nearest on the sets built near after it, which
// then leaves those splits out, is what it is without it.
TEST(Reachable, TheBoundFromPartsBuiltWholeServesTheNearestAfterTheNearBuild) {
    int32_t bounded = 0;
    EachCaseBuiltWhole([&](const ReachCase& c, int32_t n, const std::vector<int32_t>& values, TReachable& whole) {
        for (const int64_t x : {int64_t{0}, int64_t{7}, int64_t{-9999}, int64_t{100}})
            for (int32_t h = (n + 1) / 2; h <= n - 2; ++h) {
                const TNearest want = whole.Nearest(n, x, TSide::Both);
                TReachable with, without;
                for (TReachable* r : {&with, &without}) {
                    r->Start(values, n, c.ops, c.useAll, kRoomy);
                    while (r->Built() < h && r->Grow()) {
                    }
                    ASSERT_EQ(r->Built(), h);
                }
                const TNearest bound = with.NearestOverBuiltParts(x);
                ASSERT_NE(bound.State, TReachState::Unknown) << "h " << h;
                if (bound.State == TReachState::Found) {
                    ++bounded;
                    ASSERT_EQ(want.State, TReachState::Found);
                    EXPECT_LE(want.Distance, bound.Distance) << "x " << x << " h " << h;
                }
                const int64_t within = bound.State == TReachState::Found ? std::min<int64_t>(bound.Distance, 300) : 300;
                if (!with.GrowNear(x, within) || !without.GrowNear(x, within)) continue;
                const TNearest got = with.Nearest(n, x, TSide::Both), plain = without.Nearest(n, x, TSide::Both);
                ASSERT_EQ(got.State, plain.State) << "x " << x << " h " << h;
                EXPECT_EQ(got.Value, plain.Value) << "x " << x << " h " << h;
                if (want.State == TReachState::Found && want.Distance <= within) {
                    EXPECT_EQ(got.Value, want.Value);
                }
            }
    });
    EXPECT_GT(bounded, 50);
}

TEST(Reachable, PartsKeepValuesBeyondThirtyTwoBitsUpToTheSixtyFourBitLimit) {
    std::vector<int32_t> values(8, 999);
    values[0] = 0;
    TReachable reach;
    ASSERT_TRUE(reach.Build(values, 7, "*", false, kRoomy));
    int64_t power = 1;
    for (int32_t k = 1; k <= 6; ++k) {
        power *= 999;
        const uint32_t mask = ((1u << k) - 1) << 1;
        EXPECT_EQ(reach.ValuesOf(mask), std::vector<int64_t>{power}) << k;
    }
    // The seventh factor leaves 64 bits: no value at all.
    EXPECT_EQ(reach.Nearest(7, 0, TSide::Both).State, TReachState::None);
}

TEST(Reachable, EqualValuesShareOneSet) {
    const std::vector<int32_t> values{0, 5, 7, 5, 5};
    TReachable reach;
    ASSERT_TRUE(reach.Build(values, 4, "+-*/", false, kRoomy));
    EXPECT_EQ(&reach.ValuesOf(0b00110), &reach.ValuesOf(0b01100));  // {5, 7} either way
    EXPECT_EQ(&reach.ValuesOf(0b10010), &reach.ValuesOf(0b01010));  // {5, 5}
    EXPECT_EQ(reach.ValuesOf(0b10010), (std::vector<int64_t>{0, 1, 10, 25}));
}

TEST(Reachable, SeveralThreadsBuildTheSameSets) {
    const std::vector<int32_t> values{0, 25, 50, 75, 100, 3, 6, 6};
    TReachable one, many;
    ASSERT_TRUE(one.Build(values, 7, "+-*/", false, kRoomy, 1));
    ASSERT_TRUE(many.Build(values, 7, "+-*/", false, kRoomy, 5));
    for (uint32_t mask = 2; mask < 0x7f << 1; mask += 2) EXPECT_EQ(one.ValuesOf(mask), many.ValuesOf(mask)) << mask;
    EXPECT_EQ(one.Nearest(7, 952, TSide::Both).Value, many.Nearest(7, 952, TSide::Both).Value);
}

// Built near a target on several threads (nine wide values with "use all",
// as the value scan builds them), the sets hold what one thread builds.
TEST(Reachable, SeveralThreadsBuildTheSameSetsNearATarget) {
    const std::vector<int32_t> values{0, 510, 877, 984, 974, 621, 849, 654, -866, 598};
    for (const int64_t within : {0, 3}) {
        TReachable one, many;
        for (auto [r, threads] : {std::pair{&one, 1}, std::pair{&many, 6}}) {
            r->Start(values, 9, "+-*/", true, kRoomy, threads);
            while (r->Built() < 5 && r->Grow()) {
            }
            ASSERT_TRUE(r->GrowNear(2141, within)) << threads;
        }
        for (uint32_t mask = 2; mask < 0x1ff << 1; mask += 2)
            EXPECT_EQ(one.ValuesOf(mask), many.ValuesOf(mask)) << mask << " within " << within;
        EXPECT_EQ(one.Nearest(9, 2141, TSide::Both).Value, many.Nearest(9, 2141, TSide::Both).Value);
    }
}

// A size's sets are cut into pieces by the threads there are (of splits, of
// runs of one split's values), the more threads the finer: whatever the
// cut, the sets hold what one thread builds. Wide values whole and near a
// target, a draw of few distinct values whose few sets have few splits each,
// and one build near for several sizes' own windows.
TEST(Reachable, SetsCutIntoPiecesHoldWhatOneThreadBuilds) {
    struct Case {
        std::vector<int32_t> values;  // entries 1..n
        std::string ops;
        bool useAll;
        int32_t whole;  // sizes built whole
        int64_t x, within;
        int32_t seedFrom;
    };
    const Case cases[] = {
        {{0, 702, -888, -504, -913, -662, 920, -718, -928, -796}, "+-*/", true, 5, 8682, 0, 0},
        {{0, -900, -777, -819, -550, 901, 987, 937, 583, -679}, "+-*/", false, 5, 140, 2, 7},
        {{0, 7, 7, 7, 7, 3, 3, 3, 100, 100}, "+-*/", false, 5, -7497, 5, 0},
        {{0, 5, 9, 25, 75, 1, 7, 9, 3}, "+-*", false, 6, 990, 1, 0},
        {{0, 5, 8, 606, 5, 5, 606, 606, 8, 5}, "+-*/", true, 7, 4252, 0, 0},
        {{0, 2, 5, 2, 2, 392, 5, 392, 5, 2}, "+-*/", true, 6, 5935, 3, 0},
    };
    for (const Case& c : cases) {
        const int32_t n = static_cast<int32_t>(c.values.size()) - 1;
        const uint32_t full = ((1u << n) - 1) << 1;
        TReachable one;
        one.Start(c.values, n, c.ops, c.useAll, kRoomy, 1);
        while (one.Built() < c.whole && one.Grow()) {
        }
        ASSERT_EQ(one.Built(), c.whole);
        ASSERT_TRUE(one.GrowNear(c.x, c.within, nullptr, 0, c.seedFrom)) << c.x;
        for (const int32_t threads : {2, 5, 15}) {
            TReachable many;
            many.Start(c.values, n, c.ops, c.useAll, kRoomy, threads);
            while (many.Built() < c.whole && many.Grow()) {
            }
            ASSERT_TRUE(many.GrowNear(c.x, c.within, nullptr, 0, c.seedFrom)) << c.x << " threads " << threads;
            ASSERT_EQ(many.Built(), one.Built());
            for (uint32_t mask = 2; mask < full; mask += 2)
                ASSERT_EQ(one.ValuesOf(mask), many.ValuesOf(mask)) << c.x << " mask " << mask << " threads " << threads;
            for (int32_t k = std::max(c.seedFrom, 1); k <= n; ++k) {
                const TNearest a = one.Nearest(k, c.x, TSide::Both), b = many.Nearest(k, c.x, TSide::Both);
                EXPECT_EQ(a.State, b.State) << k;
                EXPECT_EQ(a.Value, b.Value) << k;
            }
        }
    }
}

TEST(Reachable, AWorkBudgetLeavesTheNextSizeToQueriesOverSplits) {
    const std::vector<int32_t> values{0, 25, 50, 75, 100, 3, 6};
    TReachable whole, partial;
    ASSERT_TRUE(whole.Build(values, 6, "+-*/", false, kRoomy));
    EXPECT_FALSE(partial.Build(values, 6, "+-*/", false, {size_t{64} << 20, 500}));
    ASSERT_EQ(partial.Built(), 2);
    for (const int64_t x : {952, 0, -5000, 2000000, 3001})
        for (const TSide side : {TSide::Below, TSide::Above, TSide::Both}) {
            const TNearest want = whole.Nearest(3, x, side), got = partial.Nearest(3, x, side);
            EXPECT_EQ(got.State, want.State);
            EXPECT_EQ(got.Value, want.Value);
        }
    EXPECT_EQ(partial.Nearest(4, 952, TSide::Both).State, TReachState::Unknown);
    EXPECT_EQ(partial.Nearest(0, 952, TSide::Both).State, TReachState::Unknown);
}

TEST(Reachable, AWorkBudgetThatTheSizeAimedAtWouldPassRefusesEarly) {
    // Size by size the budget lets more through than a build aimed at size 5
    // may start: the work still to come is counted before each size.
    const std::vector<int32_t> values{0, 25, 50, 75, 100, 3, 6, 7, 8};
    const TReachBudget budget{size_t{64} << 20, 2e5};
    TReachable step, aimed;
    step.Start(values, 8, "+-*/", false, budget);
    while (step.Grow()) {
    }
    aimed.Start(values, 8, "+-*/", false, budget);
    while (aimed.Grow(nullptr, 5)) {
    }
    EXPECT_GE(step.Built(), 4);
    EXPECT_LT(aimed.Built(), step.Built());
    EXPECT_EQ(aimed.Nearest(5, 952, TSide::Both).State, TReachState::Unknown);
}

TEST(Reachable, AMemoryBudgetTooSmallStopsTheBuild) {
    const std::vector<int32_t> values{0, 25, 50, 75, 100, 3, 6};
    TReachable reach;
    EXPECT_FALSE(reach.Build(values, 6, "+-*/", false, {1024, 1e12}));
    EXPECT_LT(reach.Built(), 3);
    EXPECT_EQ(reach.Nearest(1, 952, TSide::Both).Value, 100);
    EXPECT_EQ(reach.Nearest(6, 952, TSide::Both).State, TReachState::Unknown);
}

}  // namespace
