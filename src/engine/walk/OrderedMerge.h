#pragma once
// The ordered merge: the blocks' results applied group by group in the
// canonical order, through the same result rules as the literal engine, with
// a pause after each group. Groups with nothing to show only add their counts.

#include <cstdint>

#include "walk/BlockResult.h"
#include "search/ResultRules.h"
#include "walk/WorkAhead.h"

class TOrderedMerge {
public:
    TOrderedMerge(TResultRules& rules, TRunControl& control, TWorkAhead& ahead, const TProgress& progress);

    // One block's groups, opRows[g] the operators of its group g. False when
    // the run stops within the block (the maximum, or a stop at a pause).
    bool MergeBlock(const TBlockResult& result, const TExprShape& shape, const TRow* opRows);

    int64_t GroupsMerged() const { return GroupsMerged_; }

private:
    // The pause after a group; true when the run is to stop there.
    bool AfterGroup();

    TResultRules& Rules;
    TRunControl& Control;
    TWorkAhead& Ahead;
    TProgress Progress;
    int64_t GroupsMerged_ = 0;
    // The shared values are written only when they change: the threads read
    // them, and a write a group would keep taking their cache lines away.
    int32_t Published;
    bool UseAllNow;
};
