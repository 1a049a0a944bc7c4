#include "ValueScan.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "CandidateCounts.h"
#include "SearchRun.h"
#include "ShapeJoin.h"

namespace {

// Sets of parts bigger than this are left to the walk: 48 MiB, about a second of work.
constexpr TReachBudget kReachBudget{size_t{48} << 20, 1.5e8};
// Values a join may be asked for at once, and candidates a shape may yield.
constexpr int64_t kAutoWindow = 64;
constexpr int64_t kMaxWindow = 4096;
constexpr size_t kMaxHits = size_t{1} << 20;

// The values a candidate must have to qualify now: the target, when the size
// can reach it, and every value strictly closer than the best so far but not
// closer than the size can come.
std::vector<int64_t> Wanted(int64_t target, int64_t bestDiff, int64_t nearest) {
    std::vector<int64_t> out;
    if (nearest == 0) out.push_back(target);
    for (int64_t d = std::max<int64_t>(nearest, 1); d < bestDiff; ++d) {
        if (target - d >= INT32_MIN) out.push_back(target - d);
        if (target + d <= INT32_MAX) out.push_back(target + d);
    }
    return out;
}

// Stopped before the size's first line, where the literal scan may have
// shown others: the stop takes effect after the size's first group instead,
// which the last progress report then names. Nothing of the size has been
// shown yet.
void StopAfterFirstGroup(TSearchRun& run, TSearchWindow& w, TProgress progress) {
    run.ExprCount = 0;
    run.ScanShape(w, run.Shapes[0], run.OpSeqs[1]);
    progress.GroupsDone = 1;
    w.Pause(progress);
}

}  // namespace

void TValueScan::Start(const TSearchRun& run, bool useAll, TValueChoice choice) {
    Choice = choice;
    UseAll = useAll;
    Active = choice != TValueChoice::Off;
    // The sets themselves are built as the sizes need them.
    if (Active) Reach.Start(run.Values, run.Nbrvars, run.Ops, useAll, kReachBudget, run.Threads);
}

bool TValueScan::ScanSize(TSearchRun& run, TSearchWindow& w, int32_t k, int32_t first) {
    if (!Active) return false;
    // A change of "Use all input values" takes effect at this size: from here on the walk.
    if (w.UseAll() != UseAll) {
        Active = false;
        return false;
    }
    TProgress progress{k, first, run.Nbrvars, 0, static_cast<int64_t>(run.Shapes.size()) * run.OpSeqCount};
    if (Reach.Built() < k - 1 && run.OpSeqCount > 0) {
        // Building may take a while: the window shows the size, and a stop
        // asked for meanwhile ends the build.
        w.Pause(progress);
        while (run.Tag.load() == 0 && Reach.Built() < k - 1 && Reach.Grow(&run.Tag)) {
        }
        if (run.Tag.load() != 0) {
            StopAfterFirstGroup(run, w, progress);
            return true;
        }
    }
    const TNearest nearest = Reach.Nearest(k, run.Target, TSide::Both);
    if (nearest.State == TReachState::Unknown) return false;
    const bool canShow =
        nearest.State == TReachState::Found && (nearest.Distance == 0 || nearest.Distance < run.BestDiff);
    // Values in the window of Wanted, at most.
    const int64_t window = (nearest.Distance == 0 ? 1 : 0) +
                           2 * std::max<int64_t>(0, run.BestDiff - std::max<int64_t>(nearest.Distance, 1));
    // Too wide a window: only the values at the size's own nearest distance,
    // up to the first of them, which every closer candidate before it would
    // have given way to.
    bool leap = canShow && window > (Choice == TValueChoice::Always ? kMaxWindow : kAutoWindow);
    if (canShow) {
        if (Reach.Built() < k - 1) return false;
    }

    TCandidateCounts counts;
    counts.Build(run.Perms, k, run.Shapes, run.Ops);
    TShapeJoin join(Reach, run.Values, run.Nbrvars, k, run.Ops, UseAll, kMaxHits);
    const TRow zeros{};
    std::vector<TJoinHit> hits;
    bool joining = canShow;
    for (size_t s = 0; s < run.Shapes.size(); ++s) {
        const TExprShape& shape = run.Shapes[s];
        std::vector<int64_t> wanted;
        if (joining && leap) {
            wanted.push_back(run.Target - nearest.Distance);
            if (nearest.Distance > 0) wanted.push_back(run.Target + nearest.Distance);
        } else if (joining) {
            wanted = Wanted(run.Target, run.BestDiff, nearest.Distance);
        }
        joining = !wanted.empty();
        if (joining && leap && !join.Hits(shape, wanted, hits)) {
            // Nothing shown yet: the walk takes the whole size.
            run.ExprCount = 0;
            return false;
        }
        if (joining && !leap && !join.Hits(shape, wanted, hits)) {
            // Too many hits to list: this shape group by group, as the literal scan does.
            for (int32_t g = run.OpSeqCount > 0 ? 1 : 0; g <= run.OpSeqCount; ++g) {
                run.ScanShape(w, shape, g > 0 ? run.OpSeqs[static_cast<size_t>(g)] : zeros);
                if (g > 0) {
                    ++progress.GroupsDone;
                    w.Pause(progress);
                }
                if (run.Tag.load() != 0) return true;
            }
            continue;
        }
        // 1. The hits through the scan's rules, in scan order.
        for (const TJoinHit& hit : hits) {
            if (!joining) break;
            leap = false;
            const int64_t d = std::llabs(int64_t{hit.Value} - run.Target);
            if (!(d < run.BestDiff || d == 0)) continue;
            if (d == 0 && run.BestDiff > 0) w.MemoClear();
            run.BestDiff = static_cast<int32_t>(d);
            const TRow& opRow = hit.Group > 0 ? run.OpSeqs[static_cast<size_t>(hit.Group)] : zeros;
            const std::string work = run.FillPlaces(shape, opRow, static_cast<size_t>(hit.Row));
            if (run.BestDiff == 0 && w.Filter() && !IsNewSignature(work, run.Signatures)) continue;
            const std::string text = run.PositionsToValues(work);
            if (run.BestDiff > 0) {
                w.MemoSetLine(0, "Closest:");
                w.MemoSetLine(1, "   " + text + " = " + std::to_string(hit.Value));
                continue;
            }
            ++run.ShownCount;
            if (w.MaxToShow() < run.ShownCount) {
                run.RequestStop();
                // Counted up to and with the candidate that stopped the run.
                run.ExprCount += counts.GroupsBefore(s, run.OpSeqs, hit.Group) +
                                 counts.RowsUpTo(shape, opRow, hit.Row);
                return true;
            }
            w.MemoAppend(text + " = " + std::to_string(hit.Value));
        }
        // 2. Every group of the shape counted; a pause for the shape's groups.
        run.ExprCount += counts.Shape(s);
        if (run.OpSeqCount > 0) {
            progress.GroupsDone += run.OpSeqCount;
            w.Pause(progress);
            if (run.Tag.load() != 0 && leap) {
                StopAfterFirstGroup(run, w, progress);
                return true;
            }
            if (run.Tag.load() != 0) return true;
        }
    }
    return true;
}
