/*
 * Cuts a size's groups into runs by fixing leading operator slots, each dividing a run by the
 * number of operators. SpanOf inverts the numbering SizeBlocks sets up, so both must count the
 * opening parts alike.
 */
#include "walk/BlockSizing.h"

#include <algorithm>

TBlockSizing SizeBlocks(int32_t k, int64_t rows, int32_t opSeqCount, int32_t nbrOps, int64_t shapes,
                        int32_t threads, bool openInParts) {
    TBlockSizing s;
    const int64_t sequences = opSeqCount > 0 ? opSeqCount : 1;
    // The fewest leading slots whose groups hold at most cap candidates.
    auto fixedFor = [&](int64_t cap, int64_t& per) {
        int32_t f = 0;
        per = sequences;
        // With k = 6, 4 operators, 1024 sequences and 20160 rows, a cap of 2^20 fixes three slots:
        // 1024, 256, 64, then 16 groups, 322560 candidates.
        while (f < k - 1 && per * rows > cap) {
            ++f;
            per /= nbrOps;
        }
        return f;
    };
    s.Fixed = fixedFor(kBlockCandidates, s.PerBlock);
    s.PartFixed = fixedFor(kPartCandidates, s.PerPart);
    // Smaller blocks, down to one part each, while there are too few for the threads.
    while (s.Fixed < s.PartFixed && shapes * (sequences / s.PerBlock) < kBlocksPerThread * int64_t{threads}) {
        ++s.Fixed;
        s.PerBlock /= nbrOps;
    }
    s.BlocksPerShape = sequences / s.PerBlock;
    s.Opening = openInParts ? s.PerBlock / s.PerPart : 1;
    s.Blocks = shapes * s.BlocksPerShape + s.Opening - 1;
    s.Threads = static_cast<int32_t>(std::clamp<int64_t>(s.Blocks, 1, std::max(1, threads)));
    s.Window = s.Threads == 1 ? 1 : kSlotsPerThread * static_cast<int64_t>(s.Threads);
    return s;
}

TBlockSpan SpanOf(const TBlockSizing& s, int64_t block) {
    if (block < s.Opening && s.Opening > 1)
        return {0, block * s.PerPart, s.PerPart, s.PartFixed, s.PartFixed, s.PerPart};
    // The opening parts together stand for full block 0, so with 16 of them block 16 is full block
    // 1.
    const int64_t b = block - (s.Opening - 1);
    return {b / s.BlocksPerShape, (b % s.BlocksPerShape) * s.PerBlock, s.PerBlock, s.Fixed, s.PartFixed, s.PerPart};
}
