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
    // Wide distinct values under "use all", as the draws the priming is for:
    // enough pairs to be worth several threads.
    const PrimeCase cases[] = {
        {{0, 891, 470, -862, -557, 302, 691, 318, 700, -648}, "+-*/", true, -6351, 5},
        {{0, -411, 772, -787, 977, -197, -420, 822, 858, 180}, "+-*/", true, -4794, 5},
        {{0, 629, -830, 868, -996, -987, -776, 638, 796, 766}, "-*/", true, -6548, 5},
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
        ASSERT_TRUE(reach.GrowNear(c.target, 0)) << c.target;
        TShapeList shapes;
        MakeShapes(n, shapes);
        for (const bool filter : {true, false}) {
                const std::vector<int64_t> wanted{c.target};
                SCOPED_TRACE(c.ops + " target " + std::to_string(c.target) + " whole " + std::to_string(c.whole) +
                             " filter " + std::to_string(filter));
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
// flood, nor past the memory given, nor where there is too little for two
// threads, and the join is then left empty.
TEST(JoinAhead, PairsAreNotPrimedForEqualValuesNorPastTheMemoryGiven) {
    TWorkerPool pool;
    const std::vector<int32_t> equal{0, 891, 891, -862, -557, 302, 691, 318, 891, -648};
    const std::vector<int32_t> distinct{0, 891, 470, -862, -557, 302, 691, 318, 700, -648};
    const std::vector<int32_t> few{0, 891, 470, -862, -557, 302, 691, 318};  // too few pairs for two threads
    for (const auto& [values, bytes, primes] :
         {std::tuple{equal, size_t{16} << 20, false}, std::tuple{distinct, size_t{16} << 20, true},
          std::tuple{distinct, size_t{1} << 10, false}, std::tuple{few, size_t{16} << 20, false}}) {
        const int32_t n = static_cast<int32_t>(values.size()) - 1;
        TReachable reach;
        reach.Start(values, n, "+-*/", true, {size_t{64} << 20, 1e12});
        while (reach.Built() < n / 2 + 1 && reach.Grow()) {
        }
        ASSERT_TRUE(reach.GrowNear(-6351, 0));
        TShapeJoin join(reach, values, n, n, "+-*/", true, size_t{1} << 20);
        EXPECT_EQ(PrimePairs(join, reach, n, {-6351}, pool, 3, bytes), primes) << n << " " << values[2] << " " << bytes;
        EXPECT_EQ(join.MemoHeld() > 0, primes) << n << " " << values[2] << " " << bytes;
    }
}

}  // namespace
