// A walk whose bound is narrowed in flight, as a block walked ahead of the
// merge is once the merge finds a nearer distance: what it leaves below the
// nearer bound must be what a walk with that bound from its start leaves.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "search/Shapes.h"
#include "search/Stop.h"
#include "search/Tables.h"
#include "walk/BlockResult.h"
#include "walk/PrefixWalk.h"
#include "walk/ShapePlan.h"

namespace {

constexpr int64_t kFar = 1000000;

struct TGroups {
    std::vector<int32_t> Values;  // entries 1..n
    int32_t Target;
    std::string Ops;
    TExprShape Shape;
    std::vector<TRow> OpSeqs;
};

// Groups first..first + count - 1 of the shape, walked one group a part;
// with guess, the walk reads the merge's best distance from it as it goes.
TBlockResult WalkGroups(const TGroups& g, int32_t k, int64_t first, int64_t count, int64_t bound,
                        const std::function<int64_t()>* guess) {
    const TStop stop{false};
    const std::atomic<bool> abort{false};
    TBlockWalk walk(g.Values, static_cast<int32_t>(g.Values.size()) - 1, k, g.Target, g.Ops, size_t{1} << 20, stop,
                    abort, nullptr);
    walk.RestartWhenJoinable(guess);
    const TShapePlan plan = PlanOf(g.Shape);
    TBlockResult out;
    out.Groups.assign(static_cast<size_t>(count), TGroupResult{});
    walk.Begin(plan, false, bound, out);
    for (int64_t q = 0; q < count; ++q) walk.WalkPart(g.OpSeqs[static_cast<size_t>(first + q + 1)], k - 1, q);
    walk.Finish();
    return out;
}

TEST(PrefixWalk, ANarrowedWalkLeavesBelowItsBoundWhatAWalkWithThatBoundLeaves) {
    const std::vector<int32_t> values{0, 3, 7, 11, 25, 50, 6};
    const int32_t k = 6;
    TShapeList shapes;
    MakeShapes(k, shapes);
    int64_t narrowedMore = 0;
    for (const int32_t target : {911, -305, 4999}) {
        for (const size_t s : {size_t{0}, shapes.size() / 2, shapes.size() - 1}) {
            TGroups g{values, target, "+-*/", shapes[s], {}};
            int32_t opSeqCount = 0;
            MakeOpSeqs(k, 4, g.OpSeqs, opSeqCount);
            // Bounds too far for a join (which would end the walk to start again).
            for (const int64_t bound : {4, 9, 40}) {
                SCOPED_TRACE("target " + std::to_string(target) + " shape " + std::to_string(s) + " bound " +
                             std::to_string(bound));
                const int64_t first = 64, count = 64;
                const TBlockResult whole = WalkGroups(g, k, first, count, bound, nullptr);
                // The merge's best distance is far at first and comes to `bound` a few reads in.
                int32_t reads = 0;
                const std::function<int64_t()> guess = [&] { return ++reads > 3 ? bound : kFar; };
                const TBlockResult narrowed = WalkGroups(g, k, first, count, kFar, &guess);
                ASSERT_FALSE(narrowed.Restart);
                EXPECT_EQ(narrowed.Bound, bound);
                EXPECT_EQ(narrowed.ExactRows, whole.ExactRows);
                narrowedMore += narrowed.Leaves > whole.Leaves;
                for (size_t q = 0; q < whole.Groups.size(); ++q) {
                    const TGroupResult& w = whole.Groups[q];
                    const TGroupResult& n = narrowed.Groups[q];
                    EXPECT_EQ(n.ExactEnd - n.ExactBegin, w.ExactEnd - w.ExactBegin) << "group " << q;
                    if (w.BestD != kNoDistance) {
                        // Below the bound: the same nearest candidate, its first row.
                        EXPECT_EQ(n.BestD, w.BestD) << "group " << q;
                        EXPECT_EQ(n.BestRow, w.BestRow) << "group " << q;
                        EXPECT_EQ(n.BestValue, w.BestValue) << "group " << q;
                    } else {
                        // Only what it found before it narrowed, none of it below the bound.
                        EXPECT_TRUE(n.BestD == kNoDistance || n.BestD >= bound) << "group " << q;
                    }
                }
            }
        }
    }
    // The walks did narrow in flight: they looked at more than the walks with the bound from the start.
    EXPECT_GT(narrowedMore, 0);
}

}  // namespace
