// Candidates counted without visiting any, against counting them one by one:
// every group's and every shape's count on draws whose pair checks pass
// unevenly (zeros, ±1, equal values, chains of divisors, wide values).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "literal/LiteralScan.h"
#include "search/Shapes.h"
#include "search/Tables.h"
#include "walk/CandidateCounts.h"

namespace {

struct TCountCase {
    std::vector<int32_t> Draw;
    int32_t K;
    std::string Ops;
};

TEST(CandidateCounts, EveryGroupAndShapeAsCountedOneByOne) {
    const std::vector<TCountCase> cases = {
        {{-928, 922, 894, 959, -647, -834, -973, 558, 660}, 5, "+-*/"},
        {{0, -3, 0, 0, 0, -17, 0, 0, -11}, 4, "+-*/"},
        {{0, -3, 0, 0, 0, -17, 0, 0, -11}, 6, "/"},
        {{1, -1, 1, -1, 2, 4, 8}, 7, "+/"},
        {{1, -1, 1, -1, 2, 4, 8}, 3, "+-*/"},
        {{6, 6, 6, 6, 6, 6}, 6, "+-*/"},
        {{2, 4, 8, 16, 3, 6, 12, 24}, 8, "/"},
        {{2, 4, 8, 16, 3, 6, 12, 24}, 8, "*"},
        {{5, -5, 10, -10, 0, 1, 25, -1, 50}, 6, "/"},
        {{5, -5, 10, -10, 0, 1, 25, -1, 50}, 1, "+"},
        {{7, 0}, 2, "+-*/"},
    };
    for (const TCountCase& c : cases) {
        const int32_t n = static_cast<int32_t>(c.Draw.size());
        std::vector<int32_t> values{0};
        values.insert(values.end(), c.Draw.begin(), c.Draw.end());
        TShapeList shapes;
        MakeShapes(c.K, shapes);
        std::vector<TRow> opSeqs;
        int32_t opSeqCount = 0;
        MakeOpSeqs(c.K, static_cast<int32_t>(c.Ops.size()), opSeqs, opSeqCount);
        TCandidateCounts counts;
        counts.Build(values, n, c.K, shapes, c.Ops);
        const int64_t rows = ArrangementRows(c.K, n);
        for (size_t s = 0; s < shapes.size(); ++s) {
            int64_t shapeTotal = 0;
            for (int32_t g = std::min(opSeqCount, 1); g <= opSeqCount; ++g) {
                const TRow& opRow = opSeqs[static_cast<size_t>(g)];
                const int64_t literal = LiteralCountUpTo(shapes[s], opRow, values, c.K, n, rows, c.Ops);
                ASSERT_EQ(counts.Group(s, opRow), literal)
                    << "k " << c.K << " of " << n << " ops " << c.Ops << " shape " << s << " group " << g;
                ASSERT_EQ(counts.GroupsBefore(s, opSeqs, g), shapeTotal) << "shape " << s << " group " << g;
                shapeTotal += literal;
            }
            EXPECT_EQ(counts.Shape(s), shapeTotal) << "k " << c.K << " of " << n << " ops " << c.Ops << " shape " << s;
        }
    }
}

}  // namespace
