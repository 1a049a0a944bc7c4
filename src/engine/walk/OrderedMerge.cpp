#include "walk/OrderedMerge.h"

#include "literal/LiteralScan.h"

TOrderedMerge::TOrderedMerge(TResultRules& rules, TRunControl& control, TWorkAhead& ahead,
                             const TProgress& progress)
    : Rules(rules),
      Control(control),
      Ahead(ahead),
      Progress(progress),
      Published(rules.State.BestDiff),
      UseAllNow(ahead.UseAll()) {}

bool TOrderedMerge::AfterGroup() {
    ++GroupsMerged_;
    if (Rules.State.BestDiff != Published) {
        Published = Rules.State.BestDiff;
        Ahead.Publish(Published);
    }
    if (Rules.Tables.OpSeqCount > 0) {
        ++Progress.GroupsDone;
        Control.Pause(Progress);
        // "Use all input values" acts from the next block not yet walked.
        if (Rules.Input.UseAll() != UseAllNow) {
            UseAllNow = !UseAllNow;
            Ahead.SetUseAll(UseAllNow);
        }
    }
    return Rules.StopAsked();
}

bool TOrderedMerge::MergeBlock(const TBlockResult& result, const TExprShape& shape, const TRow* opRows) {
    const int64_t groups = static_cast<int64_t>(result.Groups.size());
    int64_t& exprCount = Rules.State.ExprCount;
    size_t nextMarked = 0;
    bool stop = false;
    int64_t g = 0;
    for (; g < groups && !stop; ++g) {
        const TRow& opRow = opRows[g];
        // 1. Too many exact rows to keep: the group is scanned as the literal engine does.
        if (result.Overflow) {
            ScanGroupLiteral(Rules, shape, opRow);
            stop = AfterGroup();
            continue;
        }
        // 2. A group with nothing to show only counts, and is counted below.
        if (nextMarked == result.Marked.size() || result.Marked[nextMarked] != g) {
            stop = AfterGroup();
            continue;
        }
        ++nextMarked;
        // 3. Exact rows in row order; the solution after the maximum counts up to itself.
        const TGroupResult& r = result.Groups[static_cast<size_t>(g)];
        bool maxReached = false;
        for (int32_t x = r.ExactBegin; x < r.ExactEnd; ++x) {
            const int32_t row = result.ExactRows[static_cast<size_t>(x)];
            if (!Rules.Offer(shape, opRow, static_cast<size_t>(row), Rules.Tables.Target)) {
                exprCount += LiteralCountUpTo(shape, opRow, Rules.Tables.Values, Rules.Tables.K,
                                              Rules.Tables.Nbrvars, row, Rules.Tables.Ops);
                maxReached = true;
                break;
            }
        }
        // 4. The closest candidate while nothing is exact, and the group's count.
        if (!maxReached) {
            if (r.ExactBegin == r.ExactEnd && r.BestD != kNoDistance)
                Rules.Offer(shape, opRow, static_cast<size_t>(r.BestRow), r.BestValue);
            exprCount += r.Count;
        }
        stop = AfterGroup();
    }
    // 5. The counts of the groups that had nothing to show.
    if (!result.Overflow) {
        if (g == groups) {
            exprCount += result.UnmarkedCount;
        } else {
            for (int64_t q = 0; q < g; ++q)
                if (!IsMarked(result.Groups[static_cast<size_t>(q)]))
                    exprCount += result.Groups[static_cast<size_t>(q)].Count;
        }
    }
    return !stop;
}
