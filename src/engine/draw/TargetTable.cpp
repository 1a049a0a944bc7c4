/*
 * Keeps one cell per target of a contiguous range and settles in it whether a draw reaches the
 * target, how many solution lines it has and, for an unreached target, the nearest reachable
 * values on both sides. Start or StartCounted must come first, since they lay out the cells;
 * FillReach and FillCounts then work only on cells still open, so either can carry on after a
 * stop. A cell is open for reach while its state is Unknown and for counting while its Count is
 * negative. CountedCells follows the settled counts, and the sets and the per-cell jobs share one
 * thread pool.
 */
#include "draw/TargetTable.h"

#include <algorithm>
#include <cstdlib>

#include "draw/QuietSearch.h"
#include "draw/ReachMap.h"
#include "values/EachOnThreads.h"
#include "values/SignatureRange.h"

namespace {
// What the counts of a table keep for one another, at most.
constexpr size_t kTableMemoBytes = size_t{160} << 20;
}  // namespace

// An inverted range leaves the table empty. Size and targets are worked out in 64 bits, as to -
// from can exceed 32: 101 to 103 gives three cells, and cell i stands for from + i, which the
// other methods rely on.
void TTargetTable::Reset(const TDraw& draw, int32_t from, int32_t to) {
    Draw = draw;
    Known = false;
    Table.clear();
    CountedCells.store(0);
    if (from > to) return;
    Table.resize(static_cast<size_t>(int64_t{to} - from + 1));
    for (size_t i = 0; i < Table.size(); ++i) Table[i].Target = static_cast<int32_t>(from + static_cast<int64_t>(i));
}

void TTargetTable::Start(const TDraw& draw, int32_t from, int32_t to, TReachBudget budget, int32_t threads) {
    Reset(draw, from, to);
    if (Table.empty()) return;
    TReachMap map;
    // When the sets go over budget the cells stay Unknown, and FillReach has to search for each of
    // them.
    Known = map.Build(draw, from, to, budget, threads, &Pool);
    if (!Known) return;
    int64_t counted = 0;
    for (TTargetCell& cell : Table) {
        if (map.Reaches(cell.Target)) {
            cell.Reach = TReachState::Found;
            continue;
        }
        // Nothing reaches it: nothing to count.
        cell.Reach = TReachState::None;
        cell.Count = 0;
        ++counted;
        cell.Below = map.Below(cell.Target);
        cell.Above = map.Above(cell.Target);
    }
    CountedCells.store(counted);
}

// Works the other way round from Start: the counts come first, reach follows from them (a count
// above 0 is Found), and the nearest values come last. On false, cells filled before a stop keep
// their values.
bool TTargetTable::StartCounted(const TDraw& draw, int32_t from, int32_t to, TReachBudget budget, int32_t threads,
                                const TStop& stop, const std::function<void(size_t, const TTargetCell&)>& counted,
                                const std::function<void(double)>& progress) {
    Reset(draw, from, to);
    AtOnceFailed = false;
    if (!Draw.Filter || Table.empty()) return false;
    // The cells' own callback waits for their nearest values.
    if (!FillCountsAtOnce(threads, stop, nullptr, progress) || stop.load()) return false;
    SidesFromReached(budget, threads);
    // Every cell has its reach by now, so FillReach has nothing left to do.
    Known = true;
    for (size_t i = 0; i < Table.size() && counted; ++i) counted(i, Table[i]);
    return true;
}

// Needs the reach of every cell settled and the targets ascending. With 10 to 14 where only 11 and
// 14 are reached, the forward pass gives 12 and 13 the value 11 below, at distances 1 and 2, and
// the backward pass gives them 14 above. Only 10 has nothing below it, so the map is built for
// that side.
void TTargetTable::SidesFromReached(TReachBudget budget, int32_t threads) {
    // Each unreached cell takes the last reached one met on the way to it;
    // true where some had none.
    const auto fromReached = [](auto first, auto last, TNearest TTargetCell::*side) {
        const TTargetCell* reached = nullptr;
        bool missing = false;
        for (auto it = first; it != last; ++it) {
            if (it->Reach == TReachState::Found)
                reached = &*it;
            else if (reached)
                (*it).*side = {TReachState::Found, reached->Target, std::abs(int64_t{it->Target} - reached->Target)};
            else
                missing = true;
        }
        return missing;
    };
    const bool lowMissing = fromReached(Table.begin(), Table.end(), &TTargetCell::Below);
    const bool highMissing = fromReached(Table.rbegin(), Table.rend(), &TTargetCell::Above);
    if (!lowMissing && !highMissing) return;
    // The sets reach past the range; where they cannot be built, the side stays unknown.
    TReachMap map;
    if (!map.Build(Draw, Table.front().Target, Table.back().Target, budget, threads, &Pool)) return;
    for (TTargetCell& cell : Table) {
        if (cell.Reach != TReachState::None) continue;
        // Only sides the two passes left open are asked of the map.
        if (cell.Below.State == TReachState::Unknown) cell.Below = map.Below(cell.Target);
        if (cell.Above.State == TReachState::Unknown) cell.Above = map.Above(cell.Target);
    }
}

void TTargetTable::FillReach(int32_t threads, const TStop& stop,
                             const std::function<void(size_t, const TTargetCell&)>& reached) {
    if (Known) return;
    ForEachCell(threads, stop, [&](size_t i) {
        TTargetCell& cell = Table[i];
        if (cell.Reach != TReachState::Unknown) return true;
        const bool found = FirstSolutionLine(Draw, cell.Target, 1, stop).has_value();
        // A stopped search returns no line, just as an unreachable target does, so stop is checked
        // before None and a count of 0 are written.
        if (stop.load()) return false;
        cell.Reach = found ? TReachState::Found : TReachState::None;
        if (!found) {
            cell.Count = 0;
            CountedCells.fetch_add(1);
        }
        if (reached) reached(i, cell);
        return true;
    });
}

void TTargetTable::FillCounts(int32_t threads, const TStop& stop,
                              const std::function<void(size_t, const TTargetCell&)>& counted,
                              const std::function<void(double)>& progress) {
    if (CountedCells.load() == static_cast<int64_t>(Table.size())) return;
    // With the filter, every target at once where the sets allow.
    if (FillCountsAtOnce(threads, stop, counted, progress)) return;
    // A stop also makes the attempt above return false; building the sets would then be wasted.
    if (stop.load()) return;
    // The sets are built once for the whole table, on every thread, and what
    // a count works out for the larger sets the next ones find; several
    // targets at a time, each on one thread.
    const std::unique_ptr<TSolutionCounter> counter = MakeSolutionCounter(Draw, threads, stop, kTableMemoBytes, true, &Pool);
    // Without usable sets the null pointer makes CountCell run a full search for each target.
    TSolutionCounter* sets = counter->Ready() ? counter.get() : nullptr;
    ForEachCell(threads, stop, [&](size_t i) { return CountCell(i, sets, stop, counted); });
}

// True means the counts were obtained, not that every cell holds one: a stop can end the copying
// early, which is why StartCounted checks stop again.
bool TTargetTable::FillCountsAtOnce(int32_t threads, const TStop& stop,
                                    const std::function<void(size_t, const TTargetCell&)>& counted,
                                    const std::function<void(double)>& progress) {
    if (!Draw.Filter || AtOnceFailed || Table.empty()) return false;
    const std::optional<std::vector<int64_t>> all =
        CountSignaturesInRange(ValuesOf(Draw.Problem), Draw.Problem.Nbrvars, OpsOf(Draw.Problem), Draw.UseAll,
                               Table.front().Target, Table.back().Target, threads, stop, Pool, kRangeCountBytes,
                               kRangeFullUpTo, progress);
    if (!all) {
        // Only a failure without a stop is remembered, so an interrupted attempt can be made again
        // later.
        AtOnceFailed = !stop.load();
        return false;
    }
    for (size_t i = 0; i < Table.size(); ++i) {
        TTargetCell& cell = Table[i];
        if (cell.Count >= 0) continue;
        // The counts start at the front cell's target, so both share an index: for 101 to 103,
        // entry 2 belongs to 103.
        cell.Count = (*all)[i];
        if (cell.Reach == TReachState::Unknown) cell.Reach = cell.Count > 0 ? TReachState::Found : TReachState::None;
        CountedCells.fetch_add(1);
        if (counted) counted(i, cell);
        if (stop.load()) break;
    }
    return true;
}

// Counts one cell on a single thread, since the cells themselves are spread over the threads.
bool TTargetTable::CountCell(size_t i, TSolutionCounter* counter, const TStop& stop,
                             const std::function<void(size_t, const TTargetCell&)>& counted) {
    TTargetCell& cell = Table[i];
    if (cell.Count >= 0) return true;
    const TSolutionCount c = counter ? CountSolutionsInAll(Draw, *counter, cell.Target, 1, stop)
                                     : SearchSolutionsInAll(Draw, cell.Target, 1, stop);
    // An incomplete count may be just a lower bound, so it is dropped and the cell stays open.
    if (!c.Complete) return false;
    cell.Count = c.Count;
    if (cell.Reach == TReachState::Unknown) cell.Reach = c.Count > 0 ? TReachState::Found : TReachState::None;
    CountedCells.fetch_add(1);
    if (counted) counted(i, cell);
    return true;
}

// Once stop is set no further job begins, while those under way have to notice it themselves. Jobs
// for different cells can overlap, so each writes to its own cell and the shared tally is atomic;
// the callbacks they make can overlap too.
void TTargetTable::ForEachCell(int32_t threads, const TStop& stop,
                               const std::function<bool(size_t)>& job) {
    EachOnThreads(Pool, Table.size(), threads, [&](size_t i) { return !stop.load() && job(i); });
}
