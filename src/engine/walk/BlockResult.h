#pragma once
// What the walk of one block leaves for the merge. A block is a run of
// consecutive scan groups of one shape that share the operators of their
// first slots; one walk covers all of them at once.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

inline constexpr int64_t kNoDistance = std::numeric_limits<int64_t>::max();

// What one scan group holds that the merge needs.
struct TGroupResult {
    int64_t Count = 0;            // candidates that pass the pair checks
    int64_t BestD = kNoDistance;  // smallest non-zero distance below the bound
    int64_t BestRow = 0;          // first row with BestD
    int32_t BestValue = 0;
    int32_t ExactBegin = 0;  // this group's rows in the block's exact list
    int32_t ExactEnd = 0;
};

// Whether the merge has anything to do at a group beyond counting it.
inline bool IsMarked(const TGroupResult& r) { return r.ExactBegin < r.ExactEnd || r.BestD != kNoDistance; }

struct TBlockResult {
    std::vector<TGroupResult> Groups;
    std::vector<int32_t> ExactRows;  // grouped by group, rows ascending
    // Groups with exact rows or a close candidate, ascending; the merge reads
    // only these, and the sum of the other groups' counts.
    std::vector<int32_t> Marked;
    int64_t UnmarkedCount = 0;
    bool Overflow = false;   // too many exact rows kept: the merge scans it itself
    size_t ExactCap = 0;     // the exact rows it could keep at first
    int64_t Borrowed = 0;    // and those it took from the spare rows
    int64_t ExactSeen = 0;   // exact candidates, kept or not
    bool Abandoned = false;  // a stop came during the walk: the rest is not to be read
    bool Restart = false;    // the walk ended, to start again with a nearer bound
    int64_t Bound = 0;       // distances at or above it were not looked at
    int64_t Leaves = 0;      // the walk's own work, for the run's figures
    int64_t Probes = 0;
};

// Smallest distance a finished block found.
inline int64_t BestOf(const TBlockResult& r) {
    if (r.Overflow) return 0;
    int64_t best = kNoDistance;
    for (const TGroupResult& g : r.Groups) {
        const int64_t d = g.ExactBegin < g.ExactEnd ? 0 : g.BestD;
        best = d < best ? d : best;
    }
    return best;
}
