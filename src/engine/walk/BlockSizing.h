#pragma once
// How a size's scan groups are cut into blocks for the threads. A block is a
// run of one shape's operator sequences that share their first `Fixed` slots;
// a join covers a whole block, whose table a larger block shares among more
// groups, and a walk goes through a block in parts sharing `PartFixed` slots,
// about a million candidates each. Enough blocks are made to keep every
// thread busy to the end of the size. A size that starts too far from the
// target for a join has its first block cut into its parts, a block each:
// nothing is known before they are walked, and walked whole they would be
// one thread's work while the others wait, or walk on with a bound as far.

#include <cstdint>

// Candidates a block covers at most, unless that leaves too few blocks.
inline constexpr int64_t kBlockCandidates = int64_t{1} << 24;
// Candidates a part of a walk covers at most.
inline constexpr int64_t kPartCandidates = int64_t{1} << 20;
// Blocks a thread should find before the size ends.
inline constexpr int64_t kBlocksPerThread = 32;
// Blocks walked ahead of the merge, per thread: each holds its result in a slot.
inline constexpr int64_t kSlotsPerThread = 32;

struct TBlockSizing {
    int32_t Fixed = 0;          // slots every group of a block shares
    int64_t PerBlock = 1;       // groups in a block
    int32_t PartFixed = 0;      // slots every group of a part shares
    int64_t PerPart = 1;        // groups in a part
    int64_t BlocksPerShape = 1;
    int64_t Blocks = 1;
    int32_t Threads = 1;  // no more than there are blocks
    int64_t Window = 1;   // blocks that may be walked ahead of the merge, one slot each
    int64_t Opening = 1;  // blocks the size's first block is cut into: 1, or its parts
};

// Where a block lies and how it is walked: a run of `Groups` groups of one
// shape from its group `First` (0-based among the shape's operator sequences),
// sharing `Fixed` slots, walked in parts of PerPart groups sharing PartFixed.
struct TBlockSpan {
    int64_t Shape = 0;
    int64_t First = 0;
    int64_t Groups = 1;
    int32_t Fixed = 0;
    int32_t PartFixed = 0;
    int64_t PerPart = 1;
};
TBlockSpan SpanOf(const TBlockSizing& s, int64_t block);

// rows: arrangement rows of the size; opSeqCount: 0 for k = 1. openInParts:
// the size starts with a bound too far for a join.
TBlockSizing SizeBlocks(int32_t k, int64_t rows, int32_t opSeqCount, int32_t nbrOps, int64_t shapes,
                        int32_t threads, bool openInParts = false);
