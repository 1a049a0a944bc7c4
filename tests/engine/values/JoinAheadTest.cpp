#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "search/Shapes.h"
#include "search/WorkerPool.h"
#include "values/JoinAhead.h"
#include "values/ShapeJoin.h"

namespace {

struct PrimeCase {
    std::vector<int32_t> values;  // entries 1..n
    std::string ops;
    bool useAll;
    int64_t target;
    int32_t whole;  // sizes built whole; the rest near the target
};

// A join whose pairs were worked out beforehand on several threads finds
// what one that works them out as it goes finds, shape after shape (the
// filter's signatures carried from shape to shape included), and it did
// have pairs to start from.
TEST(JoinAhead, PairsPrimedOnThreadsLeaveEveryShapesHitsAsTheyWere) {
    const PrimeCase cases[] = {
        {{0, -910, 978, 612, 902, 871, 745, 792}, "-*/", true, -5055, 3},
        {{0, 891, 470, -862, -557, 302, 691, 318}, "+-*/", true, -6351, 3},
        {{0, 891, 470, -862, -557, 302, 691, 318}, "+-*/", true, -6351, 4},
        {{0, 25, 50, 75, 100, 3, 6, 2}, "+-*/", true, 952, 3},
        // A 0 lets products through.
        {{0, 5, -5, 7, 17, -3, 0, 11}, "+-*", true, 70, 3},
        {{0, 4, 9, 16, -2, 3, 8, 1}, "+/", false, 24, 4},
    };
    TWorkerPool pool;
    int32_t hits = 0;
    for (const PrimeCase& c : cases) {
        const int32_t n = static_cast<int32_t>(c.values.size()) - 1;
        TReachable reach;
        reach.Start(c.values, n, c.ops, c.useAll, {size_t{64} << 20, 1e12});
        while (reach.Built() < c.whole && reach.Grow()) {
        }
        ASSERT_EQ(reach.Built(), c.whole);
        ASSERT_TRUE(reach.GrowNear(c.target, 1)) << c.target;
        TShapeList shapes;
        MakeShapes(n, shapes);
        for (const bool filter : {true, false})
            for (const std::vector<int64_t>& wanted :
                 {std::vector<int64_t>{c.target}, std::vector<int64_t>{c.target - 1, c.target + 1}}) {
                SCOPED_TRACE(c.ops + " target " + std::to_string(c.target) + " whole " + std::to_string(c.whole) +
                             " filter " + std::to_string(filter) + " wanted " + std::to_string(wanted[0]));
                TShapeJoin plain(reach, c.values, n, n, c.ops, c.useAll, size_t{1} << 20);
                TShapeJoin primed(reach, c.values, n, n, c.ops, c.useAll, size_t{1} << 20);
                plain.KeepFirst(c.target, filter);
                primed.KeepFirst(c.target, filter);
                ASSERT_TRUE(PrimePairs(primed, reach, n, wanted, pool, 3, size_t{16} << 20));
                EXPECT_GT(primed.MemoHeld(), 0u);
                for (const TExprShape& shape : shapes) {
                    std::vector<TJoinHit> want, got;
                    int64_t wantDropped = 0, gotDropped = 0;
                    ASSERT_TRUE(plain.Hits(shape, wanted, want, &wantDropped)) << shape.Pattern;
                    ASSERT_TRUE(primed.Hits(shape, wanted, got, &gotDropped)) << shape.Pattern;
                    ASSERT_EQ(got.size(), want.size()) << shape.Pattern;
                    for (size_t i = 0; i < got.size(); ++i) {
                        EXPECT_EQ(got[i].Group, want[i].Group);
                        EXPECT_EQ(got[i].Row, want[i].Row);
                        EXPECT_EQ(got[i].Value, want[i].Value);
                        EXPECT_EQ(got[i].Signature, want[i].Signature);
                    }
                    EXPECT_EQ(gotDropped, wantDropped) << shape.Pattern;
                    hits += static_cast<int32_t>(got.size());
                }
            }
    }
    EXPECT_GT(hits, 1000);
}

// Nothing is worked out for a draw with equal values, where the pairs
// flood, nor past the memory given, and the join is then left empty.
TEST(JoinAhead, PairsAreNotPrimedForEqualValuesNorPastTheMemoryGiven) {
    TWorkerPool pool;
    const std::vector<int32_t> equal{0, 5, 5, 7, 7, -3, 2, 11};
    const std::vector<int32_t> distinct{0, 891, 470, -862, -557, 302, 691, 318};
    for (const auto& [values, bytes, primes] : {std::tuple{equal, size_t{16} << 20, false},
                                                std::tuple{distinct, size_t{16} << 20, true},
                                                std::tuple{distinct, size_t{1} << 10, false}}) {
        TReachable reach;
        reach.Start(values, 7, "+-*/", true, {size_t{64} << 20, 1e12});
        while (reach.Built() < 3 && reach.Grow()) {
        }
        ASSERT_TRUE(reach.GrowNear(70, 1));
        TShapeJoin join(reach, values, 7, 7, "+-*/", true, size_t{1} << 20);
        EXPECT_EQ(PrimePairs(join, reach, 7, {70}, pool, 3, bytes), primes) << values[1] << " " << bytes;
        EXPECT_EQ(join.MemoHeld() > 0, primes) << values[1] << " " << bytes;
    }
}

}  // namespace
