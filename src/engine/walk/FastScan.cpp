#include "walk/FastScan.h"

#include <algorithm>
#include <functional>
#include <new>
#include <vector>

#include "walk/BlockSizing.h"
#include "walk/CandidateCounts.h"
#include "walk/OrderedMerge.h"
#include "walk/PairCounts.h"
#include "walk/PrefixWalk.h"
#include "walk/ShapePlan.h"
#include "walk/SpareRows.h"
#include "walk/WorkAhead.h"

namespace {

// Lines left to show at or below which a leap keeps few exact rows a block:
// a block with more is scanned as the literal engine does, which meets
// those few lines early and ends there, rather than walked to its end.
constexpr int32_t kFewLinesLeft = 10;
constexpr size_t kFewLinesRows = size_t{1} << 16;

}  // namespace

void ScanSizeFast(TResultRules& rules, TRunControl& control, const TFastOptions& options,
                  TWorkerPool& pool, TFastWork& work, int32_t k, int32_t first) {
    const TScanTables& t = rules.Tables;
    int32_t& bestDiff = rules.State.BestDiff;
    // A leap to the size's known nearest distance: until the merge shows its
    // line there, every block is walked for that distance alone.
    const int32_t nearest = options.KnownNearest;
    const bool leap = nearest >= 0 && nearest < bestDiff;
    const bool useAllAtLeap = rules.Input.UseAll();
    const auto leaping = [&] { return leap && bestDiff > nearest; };
    const auto mergeBound = [&] { return leaping() ? int64_t{nearest} + 1 : int64_t{bestDiff}; };
    const size_t exactCap = leap && rules.Input.MaxToShow() - rules.State.ShownCount <= kFewLinesLeft
                                ? std::min(options.ExactCap, kFewLinesRows)
                                : options.ExactCap;
    // 1. Plans and counts of this size.
    std::vector<TShapePlan> plans;
    plans.reserve(t.Shapes.size());
    for (const TExprShape& shape : t.Shapes) plans.push_back(PlanOf(shape));
    TPairCounts counts;
    counts.Build(t.Values, t.Nbrvars, k);

    // 2. Blocks, and the walk of one.
    const bool far = mergeBound() - 1 > kMaxJoinWindow;
    const TBlockSizing sizing =
        SizeBlocks(k, ArrangementRows(k, t.Nbrvars), t.OpSeqCount, static_cast<int32_t>(t.Ops.size()),
                   static_cast<int64_t>(t.Shapes.size()), options.Threads, far);
    const TRow zeros{};
    auto opRowsOf = [&](const TBlockSpan& span) -> const TRow* {
        return t.OpSeqCount > 0 ? &t.OpSeqs[static_cast<size_t>(span.First + 1)] : &zeros;
    };
    // Blocks walked ahead with a bound as far as the size's start are mostly
    // walked again or narrowed once the first is merged, and a size whose
    // lines come soon leaves the rest unmerged: there the threads start on
    // one block, and more as the merge finds itself waiting.
    const int32_t firstGuess = leap ? std::min(options.FirstGuess, nearest + 1) : options.FirstGuess;
    TWorkAhead ahead(sizing, rules.State.Tag, bestDiff, firstGuess, rules.Input.UseAll(),
                     options.LinesSoon || far ? 1 : 0);
    // A change of "Use all input values" during a leap, which may move the
    // size's nearest value, takes effect once it has landed.
    const auto leapHolds = [&] { return leap && ahead.MergeBest() > nearest; };
    const TStop noTag{false};
    const std::atomic<bool> noAbort{false};
    // The walk of one block as cut by `blocks`; unstoppable: whatever stop comes.
    // Blocks walked ahead keep fewer exact rows, so that what the slots hold
    // stays the same on any number of threads: half of it shared out among
    // the slots, half spare for the blocks that have more, until the merge is
    // done with them; and a reserve of a merge's own block for the block the
    // merge takes next, which never waits for rows as the others may.
    const size_t aheadCap =
        std::clamp<size_t>(options.AheadExactRows / 2 / static_cast<size_t>(sizing.Window), 1, exactCap);
    TSpareRows spareRows(static_cast<int64_t>(options.AheadExactRows / 2), static_cast<int64_t>(exactCap));
    auto walkBlock = [&](int64_t block, TBlockResult& out, int64_t bound, TJoinTable& table,
                         const TBlockSpan& span, bool unstoppable, size_t cap, TSpareRows* spare,
                         const std::function<int64_t()>* guess) {
        out.ExactCap = cap;
        out.Borrowed = 0;
        // A slot keeps no more room than its share.
        if (out.ExactRows.capacity() > cap) out.ExactRows = {};
        TBlockWalk walk(t.Values, t.Nbrvars, k, t.Target, t.Ops, cap, unstoppable ? noTag : rules.State.Tag,
                        unstoppable ? noAbort : ahead.AbortFlag(), unstoppable ? nullptr : rules.State.CallerStop,
                        TRowLoan{spare, block, exactCap});
        walk.RestartWhenJoinable(guess);
        const TShapePlan& plan = plans[static_cast<size_t>(span.Shape)];
        const TRow* opRows = opRowsOf(span);
        out.Overflow = false;
        out.Groups.assign(static_cast<size_t>(span.Groups), TGroupResult{});
        for (int64_t g = 0; g < span.Groups; ++g) out.Groups[g].Count = counts.Count(plan, opRows[g], t.Ops);
        out.Bound = bound;
        walk.Begin(plan, leapHolds() ? useAllAtLeap : ahead.UseAll(), bound, out);
        if (!walk.Join(opRows[0], span.Fixed, options.Join, table))
            for (int64_t g = 0; g < span.Groups; g += span.PerPart) walk.WalkPart(opRows[g], span.PartFixed, g);
        walk.Finish();
    };
    auto compute = [&](int64_t block, TBlockResult& out, int64_t bound, TJoinTable& table) {
        walkBlock(block, out, bound, table, SpanOf(sizing, block), false, exactCap, nullptr, nullptr);
    };
    // A block ahead taken while the best distance was far, as at a size's
    // start, is walked in full, narrowing its bound as the merge's comes
    // nearer; once the merge has one near enough for a join, the walks in
    // flight start again joined, which is far cheaper. The merge's own best
    // distance, not a guess: the walk narrowed or started again is never
    // one the merge has to walk again.
    const std::function<int64_t()> guess = [&] { return ahead.MergeBest(); };
    auto computeAhead = [&](int64_t block, TBlockResult& out, int64_t bound, TJoinTable& table) {
        for (;;) {
            walkBlock(block, out, bound, table, SpanOf(sizing, block), false, aheadCap, &spareRows, &guess);
            if (!out.Restart) return;
            spareRows.Give(out.Borrowed);
            bound = guess();
        }
    };
    const bool threaded = sizing.Threads > 1;
    if (threaded) {
        ahead.Start(pool, options.Threads, computeAhead);
    }

    // 3. The merge, block by block in the canonical order.
    const int64_t groups = static_cast<int64_t>(t.Shapes.size()) * t.OpSeqCount;
    TOrderedMerge merge(rules, control, ahead, TProgress{k, first, t.Nbrvars, 0, groups});
    TBlockResult own;
    TJoinTable ownTable;
    // A stop during a leap, before its line: the size from its start again,
    // its first group alone.
    bool firstGroupOnly = false;
    try {
        for (int64_t block = 0; block < sizing.Blocks; ++block) {
            if (leap && nearest > 0 && bestDiff == nearest && rules.Input.UseAll() == useAllAtLeap) {
                // The leap's line, not exact, is shown: nothing else of the
                // size can be, and the rest of it is only counted.
                TCandidateCounts all;
                all.Build(t.Values, t.Nbrvars, k, t.Shapes, t.Ops);
                const TBlockSpan span = SpanOf(sizing, block);
                const size_t shape = static_cast<size_t>(span.Shape);
                rules.State.ExprCount -= all.GroupsBefore(shape, span.First + 1);
                for (size_t s = shape; s < t.Shapes.size(); ++s) rules.State.ExprCount += all.Shape(s);
                control.Pause(TProgress{k, first, t.Nbrvars, groups, groups});
                break;
            }
            const TBlockResult* result = &own;
            const TBlockResult* walked = nullptr;  // the slot's
            if (threaded) {
                spareRows.Next(block);
                result = walked = ahead.WaitFor(block);
                if (result == nullptr && ahead.Failed()) break;
                // Walked with a bound below the best distance the merge has now:
                // what lies between was not looked at.
                // Or with more exact rows than a block ahead may keep.
                const bool cut = result != nullptr && !result->Abandoned && result->Overflow &&
                                 result->ExactCap + static_cast<size_t>(result->Borrowed) < exactCap &&
                                 result->ExactSeen <= static_cast<int64_t>(exactCap);
                if (result != nullptr && (result->Bound < mergeBound() || cut)) {
                    compute(block, own, mergeBound(), ownTable);
                    result = &own;
                }
            } else {
                compute(block, own, mergeBound(), ownTable);
            }
            if (result == nullptr || result->Abandoned) {
                // The literal engine scans a size's first group before it
                // looks for a stop: if no group is merged yet, that one is
                // walked alone, whatever the stop says, and merged.
                firstGroupOnly = merge.GroupsMerged() == 0 || leaping();
                break;
            }
            work.Leaves += result->Leaves;
            work.Probes += result->Probes;
            const TBlockSpan span = SpanOf(sizing, block);
            const bool goOn = merge.MergeBlock(*result, t.Shapes[static_cast<size_t>(span.Shape)], opRowsOf(span));
            if (threaded) {
                spareRows.Give(walked->Borrowed);
                ahead.Release(block);
            }
            // Nothing shown in a leap: a stop at a pause.
            if (!goOn) {
                firstGroupOnly = leaping();
                break;
            }
        }
        if (firstGroupOnly) {
            rules.State.ExprCount = 0;
            const TBlockSpan one{0, 0, 1, k - 1, k - 1, 1};
            walkBlock(0, own, bestDiff, ownTable, one, true, exactCap, nullptr, nullptr);
            TOrderedMerge firstOnly(rules, control, ahead, TProgress{k, first, t.Nbrvars, 0, groups});
            firstOnly.MergeBlock(own, t.Shapes[0], opRowsOf(one));
        }
    } catch (...) {
        spareRows.Close();
        ahead.Stop();
        throw;
    }
    spareRows.Close();
    ahead.Stop();
    if (ahead.Failed()) throw std::bad_alloc();
}
