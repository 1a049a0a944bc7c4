#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <set>
#include <vector>

#include "values/BuildPieces.h"

namespace {

struct PiecesCase {
    const char* name;
    std::vector<std::vector<double>> works;
    std::vector<std::vector<size_t>> cut;
    int32_t threads;
};

// Even sets; one set of one split far heavier than the rest; a heavy split
// of too few values to cut; nothing to cut at all; a single set.
const PiecesCase kPiecesCases[] = {
    {"even", {{10, 10, 10}, {10, 10, 10}, {10, 10, 10}}, {{100, 100, 100}, {100, 100, 100}, {100, 100, 100}}, 4},
    {"one heavy split", {{1, 1000, 1}, {1, 1}, {2}}, {{500, 500, 500}, {64, 64}, {64}}, 6},
    {"heavy but short", {{1, 1000, 1}, {1, 1}}, {{500, 40, 500}, {64, 64}}, 6},
    {"uncut", {{5, 50, 500}, {7}}, {{0, 0, 0}, {0}}, 3},
    {"alone", {{300, 200, 100, 0}}, {{1000, 1000, 1000, 1000}}, 15},
    {"one thread", {{10, 1000}, {10}}, {{1000, 1000}, {1000}}, 1},
};

TEST(BuildPieces, PiecesCoverEverySplitAndEveryValueOnceTheHeaviestFirst) {
    for (const PiecesCase& c : kPiecesCases) {
        const std::vector<TBuildPiece> pieces = CutIntoPieces(c.works, c.cut, c.threads);
        // Per set and split: the runs of values its pieces take.
        std::vector<std::vector<std::vector<std::pair<size_t, size_t>>>> taken(c.works.size());
        for (size_t i = 0; i < c.works.size(); ++i) taken[i].resize(c.works[i].size());
        double total = 0.0, pieced = 0.0;
        for (const auto& set : c.works) total = std::accumulate(set.begin(), set.end(), total);
        for (size_t p = 0; p < pieces.size(); ++p) {
            const TBuildPiece& piece = pieces[p];
            ASSERT_LT(piece.Set, c.works.size()) << c.name;
            ASSERT_LT(piece.FirstSplit, piece.EndSplit) << c.name;
            ASSERT_LE(piece.EndSplit, c.works[piece.Set].size()) << c.name;
            if (p > 0) {
                EXPECT_GE(pieces[p - 1].Work, piece.Work) << c.name << " piece " << p;
            }
            pieced += piece.Work;
            if (piece.To > 0) {
                ASSERT_EQ(piece.EndSplit, piece.FirstSplit + 1) << c.name << ": a run is of one split";
                ASSERT_LT(piece.From, piece.To) << c.name;
            }
            for (uint32_t j = piece.FirstSplit; j < piece.EndSplit; ++j)
                taken[piece.Set][j].push_back(piece.To > 0 ? std::pair{piece.From, piece.To}
                                                           : std::pair{size_t{0}, c.cut[piece.Set][j]});
        }
        EXPECT_NEAR(pieced, total, 1e-9 * total) << c.name;
        for (size_t i = 0; i < taken.size(); ++i)
            for (size_t j = 0; j < taken[i].size(); ++j) {
                auto runs = taken[i][j];
                ASSERT_FALSE(runs.empty()) << c.name << " set " << i << " split " << j;
                std::sort(runs.begin(), runs.end());
                EXPECT_EQ(runs.front().first, 0u) << c.name;
                EXPECT_EQ(runs.back().second, c.cut[i][j]) << c.name;
                for (size_t r = 1; r < runs.size(); ++r)
                    EXPECT_EQ(runs[r - 1].second, runs[r].first) << c.name << " set " << i << " split " << j;
            }
    }
}

TEST(BuildPieces, OnlyAHeavySplitOfEnoughValuesIsCut) {
    const auto runsOf = [](const std::vector<TBuildPiece>& pieces, uint32_t set, uint32_t split) {
        return std::count_if(pieces.begin(), pieces.end(), [&](const TBuildPiece& p) {
            return p.Set == set && p.FirstSplit <= split && split < p.EndSplit;
        });
    };
    const PiecesCase& heavy = kPiecesCases[1];
    const std::vector<TBuildPiece> cutUp = CutIntoPieces(heavy.works, heavy.cut, heavy.threads);
    EXPECT_GT(runsOf(cutUp, 0, 1), 4);
    EXPECT_EQ(runsOf(cutUp, 1, 0), 1);
    // The first pieces are the heavy split's runs.
    EXPECT_EQ(cutUp.front().Set, 0u);
    EXPECT_GT(cutUp.front().To, 0u);
    const PiecesCase& shortOne = kPiecesCases[2];
    EXPECT_EQ(runsOf(CutIntoPieces(shortOne.works, shortOne.cut, shortOne.threads), 0, 1), 1);
    // One thread: a piece a set.
    const PiecesCase& one = kPiecesCases[5];
    EXPECT_EQ(CutIntoPieces(one.works, one.cut, one.threads).size(), one.works.size());
}

TEST(BuildPieces, ThreadsForGivesEachThreadItsShareAtLeast) {
    EXPECT_EQ(ThreadsFor(0.0, 100.0, 15), 1);
    EXPECT_EQ(ThreadsFor(99.0, 100.0, 15), 1);
    EXPECT_EQ(ThreadsFor(450.0, 100.0, 15), 4);
    EXPECT_EQ(ThreadsFor(1e300, 100.0, 15), 15);
    EXPECT_EQ(ThreadsFor(1e6, 100.0, 0), 1);
}

TEST(BuildPieces, UnionOfRunsHoldsEachValueOnceSortedAndFreesThem) {
    std::vector<TValues> runs{{-5, 0, 3, 70000}, {}, {-5, 1, 3}, {-100000, 3, 4, 70000}, {9}};
    std::set<int64_t> want;
    for (const TValues& r : runs) want.insert(r.begin(), r.end());
    const TValues got = UnionOf(runs, {0, 1, 2, 3});
    EXPECT_EQ(got, (TValues{-100000, -5, 0, 1, 3, 4, 70000}));
    for (size_t r = 0; r < 4; ++r) EXPECT_TRUE(runs[r].empty()) << r;
    EXPECT_EQ(runs[4], TValues{9}) << "a run not named stays";
    // One run is handed over as it is.
    const int64_t* data = runs[4].data();
    const TValues alone = UnionOf(runs, {4});
    EXPECT_EQ(alone.data(), data);
    EXPECT_TRUE(UnionOf(runs, {}).empty());
}

}  // namespace
