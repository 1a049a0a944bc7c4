// How a size is cut into blocks: by hand for the edges, where a wrong cut
// would leave threads idle, walk parts that straddle blocks, or lose groups.

#include <gtest/gtest.h>

#include <algorithm>

#include "walk/BlockSizing.h"

namespace {

// A size to cut: its operands, rows, sequences, operators, shapes, and the threads asked.
struct TSize {
    const char* what;
    int32_t k;
    int64_t rows;
    int32_t opSeqCount, nbrOps;
    int64_t shapes;
    int32_t threads;

    TBlockSizing Sizing(bool openInParts = false) const {
        return SizeBlocks(k, rows, opSeqCount, nbrOps, shapes, threads, openInParts);
    }
};

TEST(SizeBlocks, EdgesOfSizeBlocksAndThreads) {
    struct Case : TSize {
        TBlockSizing want;
    };
    const Case cases[] = {
        // Size 1: one group and no operators; one thread whatever is asked.
        {{"size 1", 1, 6, 0, 4, 1, 8}, {0, 1, 0, 1, 1, 1, 1, 1}},
        // Fewer blocks than threads: only as many threads as blocks.
        {{"few blocks", 2, 30, 4, 4, 1, 15}, {0, 4, 0, 4, 1, 1, 1, 1}},
        // Seven values: 4096 sequences of 5040 rows, blocks of 1024 groups, parts of 64.
        {{"one thread", 7, 5040, 4096, 4, 132, 1}, {1, 1024, 3, 64, 4, 528, 1, 1}},
        {{"enough blocks", 7, 5040, 4096, 4, 132, 15}, {1, 1024, 3, 64, 4, 528, 15, 480}},
        // Many threads: smaller blocks until 32 a thread...
        {{"many threads", 7, 5040, 4096, 4, 132, 64}, {2, 256, 3, 64, 16, 2112, 64, 2048}},
        // ...but never smaller than one part.
        {{"more threads than parts allow", 7, 5040, 4096, 4, 132, 1000}, {3, 64, 3, 64, 64, 8448, 1000, 32000}},
        // Nine values: every slot but the last two fixed in a block, walked one group at a time.
        {{"nine values", 9, 362880, 65536, 4, 1430, 15}, {6, 16, 8, 1, 4096, 1430 * 4096, 15, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TBlockSizing s = c.Sizing();
        EXPECT_EQ(s.Fixed, c.want.Fixed);
        EXPECT_EQ(s.PerBlock, c.want.PerBlock);
        EXPECT_EQ(s.PartFixed, c.want.PartFixed);
        EXPECT_EQ(s.PerPart, c.want.PerPart);
        EXPECT_EQ(s.BlocksPerShape, c.want.BlocksPerShape);
        EXPECT_EQ(s.Blocks, c.want.Blocks);
        EXPECT_EQ(s.Threads, c.want.Threads);
        EXPECT_EQ(s.Window, c.want.Window);
        // Every group in exactly one block, every block in whole parts.
        EXPECT_EQ(s.PerBlock * s.BlocksPerShape, c.opSeqCount > 0 ? c.opSeqCount : 1);
        EXPECT_EQ(s.PerBlock % s.PerPart, 0);
    }
}

TEST(SizeBlocks, SpansCoverEveryGroupOnceInScanOrder) {
    // A size that starts too far for a join has its first block cut into its
    // parts: the blocks then lie one after another over every shape's groups,
    // in the order the merge takes them, each in whole parts, as without the cut.
    struct Case : TSize {
        int64_t opening;  // blocks the first one is cut into
    };
    const Case cases[] = {
        {{"size 1", 1, 6, 0, 4, 1, 8}, 1},
        {{"seven values, one thread", 7, 5040, 4096, 4, 132, 1}, 16},
        {{"seven values", 7, 5040, 4096, 4, 132, 15}, 16},
        {{"parts already", 7, 5040, 4096, 4, 132, 1000}, 1},
        {{"nine values", 9, 362880, 65536, 4, 3, 15}, 16},
        {{"one operator", 5, 120, 1, 1, 14, 15}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TBlockSizing whole = c.Sizing(), s = c.Sizing(true);
        EXPECT_EQ(whole.Opening, 1);
        EXPECT_EQ(s.Opening, c.opening);
        EXPECT_EQ(s.Blocks, whole.Blocks + c.opening - 1);
        EXPECT_EQ(s.Threads, std::min<int64_t>(s.Blocks, c.threads));
        const int64_t perShape = c.opSeqCount > 0 ? c.opSeqCount : 1;
        for (const TBlockSizing* sizing : {&whole, &s}) {
            int64_t shape = 0, next = 0;  // the group the next block must start at
            for (int64_t b = 0; b < sizing->Blocks; ++b) {
                const TBlockSpan span = SpanOf(*sizing, b);
                ASSERT_EQ(span.Shape, shape) << "block " << b;
                ASSERT_EQ(span.First, next) << "block " << b;
                ASSERT_EQ(span.Groups % span.PerPart, 0) << "block " << b;
                const bool opening = sizing->Opening > 1 && b < sizing->Opening;
                EXPECT_EQ(span.Groups, opening ? sizing->PerPart : sizing->PerBlock) << "block " << b;
                EXPECT_EQ(span.Fixed, opening ? sizing->PartFixed : sizing->Fixed) << "block " << b;
                EXPECT_EQ(span.PartFixed, sizing->PartFixed);
                next += span.Groups;
                if (next == perShape) {
                    ++shape;
                    next = 0;
                }
            }
            EXPECT_EQ(shape, c.shapes);
            EXPECT_EQ(next, 0);
        }
    }
}

}  // namespace
