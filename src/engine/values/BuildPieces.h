#pragma once
// A size's sets cut into pieces of about equal predicted work for the pool's
// threads, and each set put together again from its pieces' values: a thread
// a set leaves most threads idle while the few largest sets are built.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "values/ValueSet.h"

// Consecutive splits of one set.
struct TBuildPiece {
    uint32_t Set = 0;  // index among the size's sets
    uint32_t FirstSplit = 0, EndSplit = 0;
    double Work = 0.0;
};

// How many threads a build of `work` keeps busy: each at least `perThread`
// of it, so that waking them costs less than it saves.
int32_t ThreadsFor(double work, double perThread, int32_t most);

// The indexes of works, the largest first: handed out in that order, the
// last to end are the lightest.
std::vector<size_t> HeaviestFirst(const std::vector<double>& works);

// works[i][j]: the predicted work of split j of set i. On one thread a piece
// is a set; on more, pieces of about an eighth of each thread's share, the
// heaviest first.
std::vector<TBuildPiece> CutIntoPieces(const std::vector<std::vector<double>>& works, int32_t threads);

// The pieces of each set, by index into pieces: entry i for set i.
std::vector<std::vector<size_t>> PiecesBySet(const std::vector<TBuildPiece>& pieces, size_t sets);

// The sorted union of sorted runs of distinct values, each value once, the
// runs given as indexes into runs; those runs are freed. One run is moved.
TValues UnionOf(std::vector<TValues>& runs, const std::vector<size_t>& which);
