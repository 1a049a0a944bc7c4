/*
 * Checks how sets of splits are cut into pieces of work for threads, how work is ordered and
 * threads counted, and how sorted runs merge into one set. The first two tests share one table of
 * cases. The second picks its cases by index, so reordering the table changes what it checks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <set>
#include <vector>

#include "values/BuildPieces.h"

namespace {

struct PiecesCase {
    const char* name;
    // works[i][j] is the work of split j of set i, so the inner vectors may differ in length.
    std::vector<std::vector<double>> works;
    int32_t threads;
};

// Even sets; one split far heavier than the rest; splits of no work; a
// single set; one thread.
const PiecesCase kPiecesCases[] = {
    {"even", {{10, 10, 10}, {10, 10, 10}, {10, 10, 10}}, 4},
    {"one heavy split", {{1, 1000, 1}, {1, 1}, {2}}, 6},
    {"no work", {{0, 0}, {0}}, 3},
    {"alone", {std::vector<double>(127, 5.0)}, 15},
    {"one thread", {{10, 1000}, {10}}, 1},
};

TEST(BuildPieces, PiecesCoverEverySplitOnceTheHeaviestFirst) {
    for (const PiecesCase& c : kPiecesCases) {
        const std::vector<TBuildPiece> pieces = CutIntoPieces(c.works, c.threads);
        // Counts the pieces that hold each split; a gap leaves 0 and an overlap gives 2, and both
        // fail the final check for 1.
        std::vector<std::vector<int32_t>> taken(c.works.size());
        for (size_t i = 0; i < c.works.size(); ++i) taken[i].assign(c.works[i].size(), 0);
        double total = 0.0, pieced = 0.0;
        for (const auto& set : c.works) total = std::accumulate(set.begin(), set.end(), total);
        for (size_t p = 0; p < pieces.size(); ++p) {
            const TBuildPiece& piece = pieces[p];
            // These three checks stop the test on failure because the loop below indexes taken and
            // c.works with the piece's set and its half-open range of splits.
            ASSERT_LT(piece.Set, c.works.size()) << c.name;
            ASSERT_LT(piece.FirstSplit, piece.EndSplit) << c.name;
            ASSERT_LE(piece.EndSplit, c.works[piece.Set].size()) << c.name;
            if (p > 0) {
                EXPECT_GE(pieces[p - 1].Work, piece.Work) << c.name << " piece " << p;
            }
            double own = 0.0;
            for (uint32_t j = piece.FirstSplit; j < piece.EndSplit; ++j) {
                ++taken[piece.Set][j];
                own += c.works[piece.Set][j];
            }
            EXPECT_DOUBLE_EQ(piece.Work, own) << c.name << " piece " << p;
            pieced += piece.Work;
        }
        // The works are small whole numbers, so their sums are exact in whatever order the pieces
        // come.
        EXPECT_DOUBLE_EQ(pieced, total) << c.name;
        for (size_t i = 0; i < taken.size(); ++i)
            for (size_t j = 0; j < taken[i].size(); ++j)
                EXPECT_EQ(taken[i][j], 1) << c.name << " set " << i << " split " << j;
    }
}

TEST(BuildPieces, ASetIsCutOnlyWhenThereAreThreadsToShareIt) {
    // Three splits in two sets give two pieces: even the split of 1000 is not parted from its
    // neighbour of 10.
    EXPECT_EQ(CutIntoPieces(kPiecesCases[4].works, 1).size(), 2u) << "one thread: a piece a set";
    const std::vector<TBuildPiece> alone = CutIntoPieces(kPiecesCases[3].works, 15);
    EXPECT_GT(alone.size(), 15u) << "a set alone is shared by every thread";
    // The heavy split is a piece of its own, handed out first.
    const std::vector<TBuildPiece> heavy = CutIntoPieces(kPiecesCases[1].works, 6);
    EXPECT_EQ(heavy.front().Set, 0u);
    EXPECT_EQ(heavy.front().FirstSplit, 1u);
    EXPECT_EQ(heavy.front().EndSplit, 2u);
}

TEST(BuildPieces, HeaviestFirstAndThreadsForTheWork) {
    // The result holds indices, not works; the two 9s tie and keep their order, 1 before 3.
    EXPECT_EQ(HeaviestFirst({3, 9, 1, 9, 0}), (std::vector<size_t>{1, 3, 0, 2, 4}));
    EXPECT_TRUE(HeaviestFirst({}).empty());
    EXPECT_EQ(ThreadsFor(0.0, 100.0, 15), 1);
    EXPECT_EQ(ThreadsFor(99.0, 100.0, 15), 1);
    // 450 / 100 is 4.5 and rounds down to 4; the cases around it pin the limits, at least 1 even
    // with no threads and at most the threads given.
    EXPECT_EQ(ThreadsFor(450.0, 100.0, 15), 4);
    EXPECT_EQ(ThreadsFor(1e300, 100.0, 15), 15);
    EXPECT_EQ(ThreadsFor(1e6, 100.0, 0), 1);
}

TEST(BuildPieces, UnionOfRunsHoldsEachValueOnceSortedAndFreesThem) {
    std::vector<TValues> runs{{-5, 0, 3, 70000}, {}, {-5, 1, 3}, {-100000, 3, 4, 70000}, {9}};
    const TValues got = UnionOf(runs, {0, 1, 2, 3});
    EXPECT_EQ(got, (TValues{-100000, -5, 0, 1, 3, 4, 70000}));
    EXPECT_EQ(got.capacity(), got.size()) << "the set takes just the room it needs";
    for (size_t r = 0; r < 4; ++r) EXPECT_TRUE(runs[r].empty()) << r;
    EXPECT_EQ(runs[4], TValues{9}) << "a run not named stays";
    // One run is handed over as it is.
    const int64_t* data = runs[4].data();
    // The data pointer was taken before the call, so finding it again in the result shows that the
    // run's buffer was moved, not copied.
    const TValues alone = UnionOf(runs, {4});
    EXPECT_EQ(alone.data(), data);
    EXPECT_TRUE(UnionOf(runs, {}).empty());
}

}  // namespace
