#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "EveryCandidate.h"
#include "search/Evaluator.h"
#include "search/Filter.h"
#include "values/ShapeJoin.h"
#include "search/Tables.h"

namespace {

struct JoinCase {
    std::vector<int32_t> values;
    std::string ops;
    bool useAll;
    std::vector<int64_t> wanted;
};

// The literal scan's candidates of one shape and size whose value is wanted.
std::vector<TJoinHit> LiteralHits(const JoinCase& c, int32_t k, const TExprShape& shape,
                                  const std::vector<int32_t>& values) {
    const int32_t n = static_cast<int32_t>(c.values.size());
    std::vector<TJoinHit> hits;
    ForEveryRow(k, n, values, c.ops, c.useAll, shape, [&](const TCandidate& cand) {
        if (std::find(c.wanted.begin(), c.wanted.end(), cand.Value) != c.wanted.end())
            hits.push_back({cand.OpIndex, static_cast<int32_t>(cand.Row), cand.Value});
    });
    return hits;
}

std::vector<JoinCase> Cases() {
    std::vector<JoinCase> cases{
        {{25, 50, 75, 100, 3}, "+-*/", false, {952, 950}},
        {{0, 0, 3, 5}, "+-*/", false, {0}},       // products and dividends of 0
        {{0, 0, 3, 5}, "*/", true, {0, 15}},
        {{1, 1, 2, 3}, "*/", false, {6, 3}},      // factors and divisors of 1
        {{1, 1, 2, 3}, "*/", true, {6, 3}},
        {{-4, 2, -2, 8, 1}, "-/", false, {-1, 2}},
        {{999, 999, -999, 998}, "*/-", false, {-999, 998001}},
        {{7}, "+", false, {7}},
        // Floods: many candidates of one value share their operators beside
        // each position, and the parts kept stand for them.
        {{0, 1, -1, 1, 0}, "+/", true, {1, 0}},
        {{5, 5, 5, 5, 5}, "*/", true, {1, 5}},
        {{2, 0, -1, 2, 0}, "-*", true, {0, -2}},
        {{1, 1, 1, 1, 2}, "+-", false, {2, 3}},
    };
    std::mt19937 random(5);
    for (int i = 0; i < 25; ++i) {
        JoinCase c;
        const int32_t n = 2 + static_cast<int32_t>(random() % 3);
        for (int32_t j = 0; j < n; ++j) c.values.push_back(static_cast<int32_t>(random() % 13) - 6);
        for (const char op : std::string("+-*/"))
            if (random() % 2) c.ops.push_back(op);
        if (c.ops.empty()) c.ops.push_back('-');
        c.useAll = random() % 2;
        c.wanted = {static_cast<int64_t>(random() % 21) - 10, static_cast<int64_t>(random() % 5)};
        cases.push_back(c);
    }
    return cases;
}

// The case's values as entries 1..n.
std::vector<int32_t> Entries(const JoinCase& c) {
    std::vector<int32_t> values(1, 0);
    values.insert(values.end(), c.values.begin(), c.values.end());
    return values;
}

void ExpectSameHits(const std::vector<TJoinHit>& got, const std::vector<TJoinHit>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].Group, want[i].Group);
        EXPECT_EQ(got[i].Row, want[i].Row);
        EXPECT_EQ(got[i].Value, want[i].Value);
    }
}

// With no room for a memo, each shape's larger side is formed as it is
// taken instead of kept: the same hits.
TEST(ShapeJoin, FindsExactlyTheLiteralScansCandidatesInScanOrder) {
    size_t total = 0;
    for (const JoinCase& c : Cases()) {
        const int32_t n = static_cast<int32_t>(c.values.size());
        const std::vector<int32_t> values = Entries(c);
        TReachable reach;
        ASSERT_TRUE(reach.Build(values, n, c.ops, c.useAll, {size_t{64} << 20, 1e12}));
        for (int32_t k = 1; k <= n; ++k) {
            for (const size_t memo : {size_t{16} << 20, size_t{0}}) {
                TShapeJoin join(reach, values, n, k, c.ops, c.useAll, size_t{1} << 20, memo);
                TShapeList shapes;
                MakeShapes(k, shapes);
                for (const TExprShape& shape : shapes) {
                    SCOPED_TRACE(c.ops + " k " + std::to_string(k) + " " + shape.Pattern + " first value " +
                                 std::to_string(c.values[0]) + " memo " + std::to_string(memo));
                    std::vector<TJoinHit> got;
                    ASSERT_TRUE(join.Hits(shape, c.wanted, got));
                    const std::vector<TJoinHit> want = LiteralHits(c, k, shape, values);
                    total += want.size();
                    ExpectSameHits(got, want);
                }
            }
        }
    }
    EXPECT_GT(total, 2000u);
}

// Kept first: of the full list in scan order, the first hit of each value
// other than the target, and with the filter the first exact hit of each
// signature not met at an earlier shape of the size (without it every exact
// hit); the exact ones left out counted. With no room for a memo too, where
// the larger side is formed as taken. Each exact hit kept with the filter
// carries its signature.
TEST(ShapeJoin, KeepsTheFirstHitOfEachValueAndOfEachSignature) {
    size_t kept = 0, total = 0, marked = 0;
    for (const JoinCase& c : Cases()) {
        const int32_t n = static_cast<int32_t>(c.values.size());
        const std::vector<int32_t> values = Entries(c);
        TReachable reach;
        ASSERT_TRUE(reach.Build(values, n, c.ops, c.useAll, {size_t{64} << 20, 1e12}));
        const int64_t target = c.wanted[0];
        for (const auto& [filter, memo] : {std::pair{true, size_t{16} << 20}, std::pair{true, size_t{0}},
                                           std::pair{false, size_t{16} << 20}}) {
            for (int32_t k = 1; k <= n; ++k) {
                TShapeJoin all(reach, values, n, k, c.ops, c.useAll, size_t{1} << 20);
                TShapeJoin first(reach, values, n, k, c.ops, c.useAll, size_t{1} << 20, memo);
                first.KeepFirst(target, filter);
                TShapeList shapes;
                MakeShapes(k, shapes);
                // Over the shapes of the size so far: a signature an earlier
                // shape's hits had is left out of a later one too.
                std::set<std::string> signatures;
                for (const TExprShape& shape : shapes) {
                    SCOPED_TRACE(c.ops + " k " + std::to_string(k) + " " + shape.Pattern + " filter " +
                                 std::to_string(filter) + " memo " + std::to_string(memo));
                    std::vector<TJoinHit> every, got;
                    int64_t dropped = -1;
                    ASSERT_TRUE(all.Hits(shape, c.wanted, every));
                    ASSERT_TRUE(first.Hits(shape, c.wanted, got, &dropped));
                    std::vector<TJoinHit> want;
                    std::set<int64_t> valuesSeen;
                    int64_t duplicates = 0;
                    for (const TJoinHit& h : every) {
                        if (h.Value != target) {
                            if (valuesSeen.insert(h.Value).second) want.push_back(h);
                            continue;
                        }
                        const TRow opRow =
                            h.Group > 0 ? OpSeqRow(h.Group, k, static_cast<int32_t>(c.ops.size())) : TRow{};
                        const std::string sig =
                            CandidateSignature(shape, opRow, ArrangementDigits(h.Row, k, n), c.ops);
                        if (!filter || signatures.insert(sig).second)
                            want.push_back(h);
                        else
                            ++duplicates;
                    }
                    total += every.size();
                    kept += got.size();
                    EXPECT_GE(dropped, duplicates);
                    ExpectSameHits(got, want);
                    // With the filter, an exact hit carries the signature the
                    // rules would work out from its text; any other none.
                    for (const TJoinHit& h : got) {
                        const TRow opRow =
                            h.Group > 0 ? OpSeqRow(h.Group, k, static_cast<int32_t>(c.ops.size())) : TRow{};
                        const uint32_t sig =
                            PackSignature(CandidateSignature(shape, opRow, ArrangementDigits(h.Row, k, n), c.ops));
                        EXPECT_EQ(h.Signature, filter && h.Value == target ? sig : TJoinHit::kNoSignature);
                        marked += h.Signature != TJoinHit::kNoSignature;
                    }
                }
            }
        }
    }
    // Some are left out.
    EXPECT_LT(kept, total);
    EXPECT_GT(marked, 100u);
}

// The full size with the sets built only up to two sizes below it: a value
// of the larger part of a split is taken unchecked and checked through that
// part's own splits. The same hits, for values other than 0; for 0, which x *
// 0 and 0 / x give from any value, the join gives up where it would need one.
TEST(ShapeJoin, FullSizeWithTheSizeBelowUnbuiltFindsTheSameHits) {
    std::vector<JoinCase> cases = Cases();
    cases.push_back({{1, 3, 7, 10, 25}, "+-*/", false, {765, 831, 257}});
    cases.push_back({{100, 75, 50, 25, 6}, "+-*/", false, {831, 830}});
    cases.push_back({{-4, 0, 2, 0, 9}, "+*", false, {18, 0}});
    size_t total = 0;
    for (const JoinCase& c : cases) {
        const int32_t n = static_cast<int32_t>(c.values.size());
        if (n < 3) continue;
        const std::vector<int32_t> values = Entries(c);
        TReachable reach;
        reach.Start(values, n, c.ops, c.useAll, {size_t{64} << 20, 1e12});
        while (reach.Built() < n - 2 && reach.Grow()) {
        }
        ASSERT_EQ(reach.Built(), n - 2);
        JoinCase nonZero = c;
        std::erase(nonZero.wanted, 0);
        TShapeList shapes;
        MakeShapes(n, shapes);
        TShapeJoin join(reach, values, n, n, c.ops, c.useAll, size_t{1} << 20);
        bool gaveUp = false;
        for (const TExprShape& shape : shapes) {
            SCOPED_TRACE(c.ops + " " + shape.Pattern + " first value " + std::to_string(c.values[0]));
            std::vector<TJoinHit> got;
            ASSERT_TRUE(join.Hits(shape, nonZero.wanted, got));
            const std::vector<TJoinHit> want = LiteralHits(nonZero, n, shape, values);
            total += want.size();
            ExpectSameHits(got, want);
            std::vector<TJoinHit> zero;
            if (c.values == std::vector<int32_t>{-4, 0, 2, 0, 9} && !join.Hits(shape, {0}, zero)) gaveUp = true;
        }
        if (c.values == std::vector<int32_t>{-4, 0, 2, 0, 9}) {
            EXPECT_TRUE(gaveUp);
        }
    }
    EXPECT_GT(total, 500u);
}

// Every position used, the target its value that most signatures reach:
// once most of the signatures the operators allow have been met, a part is
// formed only where it agrees with one still to come. The first exact hit of
// each new signature, shape after shape, as the literal scan meets them; with
// no room for a memo too.
TEST(ShapeJoin, NarrowedToTheSignaturesLeftFindsTheSameFirstHits) {
    const std::vector<JoinCase> cases{
        {{-4, 0, 2, -1, 3}, "-*", true, {}},  {{1, -1, 1, 0, -2}, "+/", true, {}},
        {{2, 0, -1, 2, 0}, "-*", true, {}},   {{3, 1, -2, 0, 1, 1}, "+-", true, {}},
        {{1, 0, -1, 2, 1}, "+-*", true, {}},  {{-3, 2, 0, 1, -1}, "+*/", true, {}},
    };
    size_t checked = 0;
    for (const JoinCase& c : cases) {
        const int32_t n = static_cast<int32_t>(c.values.size());
        const std::vector<int32_t> values = Entries(c);
        TShapeList shapes;
        MakeShapes(n, shapes);
        // The value most signatures reach, and every candidate of each shape in scan order.
        std::map<int32_t, std::set<std::string>> reached;
        for (const TExprShape& shape : shapes)
            ForEveryRow(n, n, values, c.ops, true, shape, [&](const TCandidate& cand) {
                reached[cand.Value].insert(CandidateSignature(shape, cand.OpRow, cand.Positions, c.ops));
            });
        const auto most = std::max_element(reached.begin(), reached.end(), [](const auto& a, const auto& b) {
            return a.second.size() < b.second.size();
        });
        const int64_t target = most->first;
        size_t space = 1;
        for (int32_t p = 0; p < n; ++p) space *= c.ops.size();
        SCOPED_TRACE(c.ops + " first value " + std::to_string(c.values[0]) + " target " + std::to_string(target));
        // Well past half of them: the join narrows for the last shapes.
        ASSERT_GT(3 * most->second.size(), 2 * space);
        TReachable reach;
        ASSERT_TRUE(reach.Build(values, n, c.ops, true, {size_t{64} << 20, 1e12}));
        for (const size_t memo : {size_t{16} << 20, size_t{0}}) {
            TShapeJoin join(reach, values, n, n, c.ops, true, size_t{1} << 20, memo);
            join.KeepFirst(target, true);
            join.MayNarrow(true);
            std::set<std::string> seen;
            for (const TExprShape& shape : shapes) {
                SCOPED_TRACE(shape.Pattern + " memo " + std::to_string(memo));
                std::vector<TJoinHit> want;
                ForEveryRow(n, n, values, c.ops, true, shape, [&](const TCandidate& cand) {
                    if (cand.Value == target &&
                        seen.insert(CandidateSignature(shape, cand.OpRow, cand.Positions, c.ops)).second)
                        want.push_back({cand.OpIndex, static_cast<int32_t>(cand.Row), cand.Value});
                });
                std::vector<TJoinHit> got;
                ASSERT_TRUE(join.Hits(shape, {target}, got));
                ExpectSameHits(got, want);
                checked += want.size();
            }
            EXPECT_EQ(seen.size(), most->second.size());
        }
    }
    EXPECT_GT(checked, 500u);
}

TEST(ShapeJoin, GivesUpPastItsCap) {
    const std::vector<int32_t> values{0, 0, 0, 0, 0, 0};
    TReachable reach;
    ASSERT_TRUE(reach.Build(values, 5, "+-*/", false, {size_t{64} << 20, 1e12}));
    TShapeJoin join(reach, values, 5, 5, "+-*/", false, 1000);
    TShapeList shapes;
    MakeShapes(5, shapes);
    std::vector<TJoinHit> hits;
    EXPECT_FALSE(join.Hits(shapes[0], {0}, hits));
    // A cap once passed leaves the next shape's answer whole.
    TShapeJoin roomy(reach, values, 5, 5, "+", false, size_t{1} << 20);
    ASSERT_TRUE(roomy.Hits(shapes[0], {0}, hits));
    EXPECT_EQ(hits.size(), 120u);
}

}  // namespace
