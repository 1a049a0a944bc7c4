// Candidates counted without visiting any, against counting them one by one:
// every group's and every shape's count on draws whose pair checks pass
// unevenly (zeros, ±1, equal values, chains of divisors, wide values).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "literal/LiteralScan.h"
#include "search/Evaluator.h"
#include "search/Shapes.h"
#include "search/Tables.h"
#include "walk/CandidateCounts.h"

namespace {

// One problem to count over: K of the draw's values go into each candidate, so K may be smaller
// than the draw, and Ops lists the operators allowed.
struct TCountCase {
    std::vector<int32_t> Draw;
    int32_t K;
    std::string Ops;
};

// A case's tables and counts.
struct TCountTables {
    int32_t N;
    // Slot 0 is filler: the constructor appends the draw after it, so operands are numbered from
    // 1. The draw {7, 0} gives {0, 7, 0} with N = 2, and N never counts the filler.
    std::vector<int32_t> Values{0};
    TShapeList Shapes;
    std::vector<TRow> OpSeqs;
    int32_t OpSeqCount = 0;
    TCandidateCounts Counts;

    // The order matters: Values and Shapes must be filled before Counts.Build reads them.
    explicit TCountTables(const TCountCase& c) : N(static_cast<int32_t>(c.Draw.size())) {
        Values.insert(Values.end(), c.Draw.begin(), c.Draw.end());
        MakeShapes(c.K, Shapes);
        MakeOpSeqs(c.K, static_cast<int32_t>(c.Ops.size()), OpSeqs, OpSeqCount);
        Counts.Build(Values, N, c.K, Shapes, c.Ops);
    }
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
        const TCountTables t(c);
        const int64_t rows = ArrangementRows(c.K, t.N);
        for (size_t s = 0; s < t.Shapes.size(); ++s) {
            int64_t shapeTotal = 0;
            // Groups are numbered from 1, but a size of one value has no operator sequence. The
            // minimum then makes g run once, at 0, so that the size's single group is still
            // checked; with sequences it runs from 1 to OpSeqCount.
            for (int32_t g = std::min(t.OpSeqCount, 1); g <= t.OpSeqCount; ++g) {
                const TRow& opRow = t.OpSeqs[static_cast<size_t>(g)];
                // Passing the full row count as the limit makes the literal count cover the whole
                // group.
                const int64_t literal = LiteralCountUpTo(t.Shapes[s], opRow, t.Values, c.K, t.N, rows, c.Ops);
                ASSERT_EQ(t.Counts.Group(s, opRow), literal)
                    << "k " << c.K << " of " << t.N << " ops " << c.Ops << " shape " << s << " group " << g;
                // Checked before this group is added, because GroupsBefore leaves out group g
                // itself: at the first group it must be 0.
                ASSERT_EQ(t.Counts.GroupsBefore(s, g), shapeTotal) << "shape " << s << " group " << g;
                shapeTotal += literal;
            }
            EXPECT_EQ(t.Counts.Shape(s), shapeTotal) << "k " << c.K << " of " << t.N << " ops " << c.Ops << " shape " << s;
            if (t.OpSeqCount > 0) {
                // One past the last group is a valid argument and must give the whole shape's
                // total.
                EXPECT_EQ(t.Counts.GroupsBefore(s, t.OpSeqCount + 1), shapeTotal) << "k " << c.K << " shape " << s;
            }
        }
    }
}

TEST(CandidateCounts, RowsUpToAnyRowAsCountedOneByOne) {
    // The rows of a group up to one of them, from the first to past the
    // last: pair checks that fail early pass over whole blocks of rows.
    const std::vector<TCountCase> cases = {
        {{0, -3, 0, 4, 0, -17, 2}, 6, "/"},
        {{1, -1, 1, -1, 2, 4, 8}, 5, "+/"},
        {{6, 6, 6, 6, 6, 6}, 6, "*-"},
        {{-928, 922, 894, 959, -647, -834, -973, 558}, 5, "+-*/"},
    };
    for (const TCountCase& c : cases) {
        const TCountTables t(c);
        const int64_t rows = ArrangementRows(c.K, t.N);
        for (size_t s = 0; s < t.Shapes.size(); ++s)
            for (int32_t g = 1; g <= t.OpSeqCount; g += 3) {
                const TRow& opRow = t.OpSeqs[static_cast<size_t>(g)];
                int64_t passed = 0;
                for (TArrangementCursor cur(t.Values, c.K, t.N); !cur.Done(); cur.Next()) {
                    passed += PassesPairChecks(t.Shapes[s], opRow, cur.Row(), c.Ops);
                    // Row numbers start at 1, so this samples rows 1, 98, 195 and so on. The last
                    // row is asked for separately because it seldom falls on that step: 5040 rows
                    // leave 93 when divided by 97.
                    if (cur.Number() % 97 == 1 || cur.Number() == rows) {
                        ASSERT_EQ(t.Counts.RowsUpTo(s, opRow, static_cast<int32_t>(cur.Number())), passed)
                            << "k " << c.K << " of " << t.N << " ops " << c.Ops << " shape " << s << " group " << g
                            << " row " << cur.Number();
                    }
                }
                // A row number beyond the end must count as the whole group, with nothing added
                // for rows that don't exist.
                EXPECT_EQ(t.Counts.RowsUpTo(s, opRow, static_cast<int32_t>(rows + 5)), passed) << "past the last row";
            }
    }
}

}  // namespace
