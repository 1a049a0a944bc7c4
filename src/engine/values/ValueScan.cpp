#include "values/ValueScan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <climits>
#include <cstdlib>

#include "search/Evaluator.h"
#include "search/Filter.h"
#include "walk/CandidateCounts.h"
#include "walk/RankWeights.h"
#include "literal/LiteralScan.h"
#include "values/CountBeside.h"
#include "values/JoinAhead.h"
#include "values/ShapeJoin.h"

namespace {

// Sets of parts bigger than this are left to the walk: 48 MiB, about a second of work.
constexpr TReachBudget kReachBudget{size_t{48} << 20, 1.5e8};
// Bytes of sets up to which the next size's are built before a size needs them.
constexpr size_t kAheadBytes = size_t{128} << 10;
// Work of the next size built whole past which the sizes above are built
// near the target instead: about ten milliseconds, and for wide values with
// + and * alone millions of values that hardly ever meet the target.
constexpr double kNearFromWork = 2e6;
// Exact candidates the duplicate filter turns away before the count in all
// is worked out beside the scan: about fifty milliseconds of them.
constexpr int64_t kFloodOffers = int64_t{1} << 14;
// Lines still to show from which a size scanned exact-only builds the near
// sets of every larger size at once, for its own window and theirs, and as
// many times the lines shown so far (a size may add about twenty times those
// before it): with fewer, its own join mostly ends the run, and the larger
// sizes' sets would be built in vain.
constexpr int32_t kSharedNearShown = 256;
constexpr int32_t kSharedNearGrowth = 32;
// Draws of up to this many values join a size for the target alone without
// asking first whether the size reaches it: past it a size's join costs more
// than the queries that can spare it.
constexpr int32_t kTargetOnlyMost = 6;
// Values a join may be asked for at once.
constexpr int64_t kAutoWindow = 64;
constexpr int64_t kMaxWindow = 4096;
// Parts the joins of a size keep memoised, all threads together.
constexpr size_t kJoinMemoBytes = size_t{16} << 20;
// Sizes with this many joins, shapes times distinct sets of values, are
// joined ahead from their first shape on up to kMaxJoinThreads threads. Each
// worker memoises its own parts, so more workers repeat more of that work
// than they save; positions holding equal values give the same parts, so a
// draw with repeated values has fewer joins than it has sets of positions.
constexpr double kAheadJoins = 2000;
// And only where the size is guessed to take this long on the merge alone,
// the size before's time a join times this one's joins (a join only grows
// with the size), and its sets are this large: few operators or small values
// give small sets, whose joins over a size take a millisecond or two, less
// than the workers take to start and fill their memos.
constexpr double kAheadGuessSeconds = 0.002;
constexpr size_t kAheadSetBytes = size_t{1} << 20;
// Nor where fewer lines are left to show than the size before showed: each
// size shows several times the lines of the one before, so the maximum comes
// within its first shapes, and the workers' shapes ahead are thrown away.
// Any other size's shapes are joined on the merge's own thread until they
// have taken this long and their pace predicts as long again for the rest,
// which is then joined ahead. The first shapes, which fill the memo, say
// little of the pace.
constexpr double kAheadSeconds = 0.02;
// Nor where each shape so far has added more parts than this to the memo: a
// flood of small values, whose later shapes keep forming new parts, each
// worker all of them again in a memo of its share, where the merge's own
// join keeps them (2-6 shapes at 0.4-2 MB each there, against a few KB a
// shape on wide draws).
constexpr size_t kAheadPartsPerShape = size_t{256} << 10;
constexpr int32_t kMaxJoinThreads = 4;
// Shapes past which the pairs every shape asks of the sets built near are
// worked out on the pool's threads before the first.
constexpr size_t kPrimeShapes = 64;
// Lines left to show from which that pays: with fewer, a run mostly ends
// after a few shapes, which ask for a few of those pairs.
constexpr int32_t kPrimeShown = 100;
// A maximum at or below which a leap to an exact flood is left to the walk.
constexpr int32_t kFewToShow = 10;
// Candidates of a shape with too many hits to list that are scanned as the
// literal scan does before the walk takes the size instead, per hit the join
// may list: about fifty milliseconds at the default cap.
constexpr int64_t kLiteralPerHit = 2;
// Candidates such a leap forms for a shape before it scans the shape as the
// literal scan does: about ten milliseconds of them. A flood shows itself long
// before a million; wide draws with an exact hit or two form up to about
// this many.
constexpr size_t kFewFormed = size_t{1} << 18;
// Groups of a draw of equal values' first shape that reach the target past
// which its join is a flood: with 4 operators, 65536 groups, every group
// that does brings as many hits as arrangements; at most 16 the join has
// listed them all within a few milliseconds, past 64 it has given up on
// them after 20-70 ms.
constexpr int32_t kEqualFloodGroups = 64;

// How many values a join would be asked for: the target, when the size can
// reach it, and those on both sides nearer than the best so far.
int64_t WindowOf(int64_t bestDiff, int64_t nearest) {
    return (nearest == 0 ? 1 : 0) + 2 * std::max<int64_t>(0, bestDiff - std::max<int64_t>(nearest, 1));
}

// How many distinct multisets of k values the draw holds (entries 1..n): the
// coefficient of x^k in the product over distinct values of 1 + x + ... + x^m,
// m the times the value occurs.
double DistinctSets(const std::vector<int32_t>& values, int32_t n, int32_t k) {
    std::vector<int32_t> sorted(values.begin() + 1, values.begin() + 1 + n);
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> ways(static_cast<size_t>(n) + 1, 0.0);
    ways[0] = 1.0;
    for (size_t i = 0; i < sorted.size();) {
        size_t m = 1;
        while (i + m < sorted.size() && sorted[i + m] == sorted[i]) ++m;
        std::vector<double> next(ways.size(), 0.0);
        for (size_t have = 0; have < ways.size(); ++have)
            for (size_t take = 0; take <= m && have + take < ways.size(); ++take) next[have + take] += ways[have];
        ways.swap(next);
        i += m;
    }
    return k >= 0 && k <= n ? ways[static_cast<size_t>(k)] : 0.0;
}

// Whether every value of the draw (entries 1..n) is the same: each group's
// candidates then pass their pair checks alike and take one value, or are
// all rejected, whatever the arrangement.
bool AllEqual(const std::vector<int32_t>& values, int32_t n) {
    return std::all_of(values.begin() + 1, values.begin() + 1 + n, [&](int32_t v) { return v == values[1]; });
}

// One group of a draw of equal values through the rules, as the literal scan
// does it: all its candidates pass their pair checks alike and take the value
// of its first arrangement, so only the first can be a closer line, and of an
// exact group each candidate whose signature the filter has seen is turned
// away before the rules make its text. False: not scanned row by row.
// The verdict every candidate of a group of a draw of equal values shares:
// that of its first arrangement, first.
TVerdict EqualGroupVerdict(const TExprShape& shape, const TRow& opRow, const TRow& first, const std::string& ops,
                           bool useAll) {
    return PassesPairChecks(shape, opRow, first, ops) ? EvalShape(shape, opRow, first, ops, useAll) : TVerdict{};
}

// Whether more groups of a shape than `most` reach the target, a draw of
// equal values: each such group has as many candidates as arrangements.
bool ManyExactGroups(const TExprShape& shape, const std::vector<int32_t>& values, int32_t n, int32_t k,
                     const std::string& ops, bool useAll, int64_t target, int32_t most) {
    const int32_t nops = static_cast<int32_t>(ops.size());
    const int32_t groups = OpSeqCountOf(k, nops);
    if (groups == 0) return false;
    TArrangementCursor c(values, k, n);
    TRow opRow = OpSeqRow(1, k, nops);
    int32_t exact = 0;
    for (int32_t g = 1; g <= groups; ++g) {
        const TVerdict v = EqualGroupVerdict(shape, opRow, c.Row(), ops, useAll);
        if (v.Accepted && v.Value == target && ++exact > most) return true;
        if (g < groups) NextOpDigits(opRow, k - 1, nops);
    }
    return false;
}

// The rows of an exact group of a draw of equal values that the filter lets
// past, the first of each signature it has not seen, in row order: every
// signature puts the codes of the group's places (the operator beside each)
// on distinct positions, and its first row takes at each place the lowest
// free position that carries the place's code. False where a place has no
// operator beside it.
bool NewSignatureRows(const TScanTables& t, const TRow& beside, const TRow& opRow, const TSignatureList& seen,
                      std::vector<std::pair<int64_t, uint32_t>>& rows) {
    rows.clear();
    const int32_t k = t.K, n = t.Nbrvars;
    std::array<int32_t, 5> left{};  // places still to put, by signature code
    TRow placeCode{};
    for (int32_t j = 1; j <= k; ++j) {
        if (beside[j] == 0) return false;
        placeCode[j] = static_cast<int32_t>(SignatureCode(t.Ops[static_cast<size_t>(opRow[beside[j]] - 1)]));
        ++left[static_cast<size_t>(placeCode[j])];
    }
    std::array<int64_t, kMaxOperands + 1> weight{};
    for (int32_t j = 1; j <= k; ++j) weight[j] = RowRankWeight(n, k, j);
    TRow code{};  // by position: its signature code, 0 where unused
    int32_t unused = n - k;
    const auto firstRow = [&] {
        std::array<int32_t, kMaxOperands + 1> pos{};
        uint32_t taken = 0;
        for (int32_t j = 1; j <= k; ++j) {
            int32_t p = 1;
            while ((taken >> p & 1u) != 0 || code[p] != placeCode[j]) ++p;
            taken |= 1u << p;
            pos[j] = p;
        }
        return ArrangementRank(pos.data(), k, weight.data()) + 1;
    };
    const auto put = [&](auto& self, int32_t p, uint32_t key) -> void {
        if (p > n) {
            if (!seen.contains(key)) rows.emplace_back(firstRow(), key);
            return;
        }
        for (int32_t c = 0; c <= 4; ++c) {
            if (c == 0 ? unused == 0 : left[static_cast<size_t>(c)] == 0) continue;
            c == 0 ? --unused : --left[static_cast<size_t>(c)];
            code[p] = c;
            self(self, p + 1, key | static_cast<uint32_t>(c) << (3 * (p - 1)));
            c == 0 ? ++unused : ++left[static_cast<size_t>(c)];
        }
        code[p] = 0;
    };
    put(put, 1, 0);
    std::sort(rows.begin(), rows.end());
    return true;
}

// One group of a draw of equal values through the rules, as the literal scan
// does it: all its candidates pass their pair checks alike and take the value
// of its first arrangement, so only the first can be a closer line, and of an
// exact group only the rows whose signature the filter has not seen reach
// the rules: with the filter on, only those; should it be turned off, each
// row from there on. The work done, in candidates: one where the group is
// only counted.
int64_t ScanEqualGroup(TResultRules& rules, const TExprShape& shape, const TRow& opRow, int64_t groupCount) {
    const TScanTables& t = rules.Tables;
    TResultState& state = rules.State;
    TArrangementCursor c(t.Values, t.K, t.Nbrvars);
    const TRow& first = c.Row();
    const TVerdict verdict = EqualGroupVerdict(shape, opRow, first, t.Ops, rules.Input.UseAll());
    const int64_t d = std::llabs(static_cast<int64_t>(verdict.Value) - t.Target);
    if (!verdict.Accepted || !(d < state.BestDiff || d == 0)) {
        state.ExprCount += groupCount;
        return 1;
    }
    if (d > 0) {
        state.ExprCount += groupCount;
        rules.Offer(shape, opRow, 1, verdict.Value);
        return 1;
    }
    const TRow beside = SignatureSlots(shape);
    int64_t from = 1;
    int64_t work = 0;
    std::vector<std::pair<int64_t, uint32_t>> fresh;
    if (rules.Input.Filter() && NewSignatureRows(t, beside, opRow, state.Signatures, fresh)) {
        work = static_cast<int64_t>(fresh.size()) + 1;
        for (const auto& [row, key] : fresh) {
            if (!rules.Offer(shape, opRow, static_cast<size_t>(row), verdict.Value)) {
                state.ExprCount += row;
                return work;
            }
            if (!rules.Input.Filter()) {
                from = row + 1;
                break;
            }
        }
        if (from == 1) {
            state.ExprCount += groupCount;
            return work;
        }
    }
    state.ExprCount += from - 1;
    for (; !c.Done(); c.Next()) {
        if (c.Number() < from) continue;
        ++work;
        ++state.ExprCount;
        if (state.BestDiff == 0 && rules.Input.Filter() &&
            state.Signatures.contains(PackedSignature(beside, opRow, c.Positions(), t.K, t.Ops)))
            continue;
        if (!rules.Offer(shape, opRow, static_cast<size_t>(c.Number()), verdict.Value)) break;
    }
    return work;
}

// Stopped before the size's first line, where the literal scan may have
// shown others: the stop takes effect after the size's first group instead,
// which the last progress report then names. Nothing of the size has been
// shown yet.
void StopAfterFirstGroup(TResultRules& rules, TRunControl& control, TProgress progress) {
    rules.State.ExprCount = 0;
    ScanGroupLiteral(rules, rules.Tables.Shapes[0], rules.Tables.OpSeqs[1]);
    progress.GroupsDone = 1;
    control.Pause(progress);
}

}  // namespace

void TValueScan::Start(const std::vector<int32_t>& values, int32_t n, const std::string& ops, bool useAll,
                       TValueChoice choice, int32_t threads, size_t hitCap, TWorkerPool& pool, const TStop* stop) {
    Beside.reset();
    Steady = true;
    FilterRead = false;
    TurnedAwayCount = 0;
    LastJoined = 0;
    Choice = choice;
    HitCap = hitCap;
    UseAll = useAll;
    Threads = std::max(threads, 1);
    Active = choice != TValueChoice::Off;
    // The sets themselves are built as the sizes need them.
    // The caller's stop ends a build as the budget does.
    TReachBudget budget = kReachBudget;
    budget.Stop = stop;
    if (Active) Reach.Start(values, n, ops, useAll, budget, Threads, &pool);
}

bool TValueScan::ScanSize(TResultRules& rules, TRunControl& control, int32_t k, int32_t first,
                          const std::function<void()>& makeTables, TWorkerPool& pool) {
    Flood = false;
    LeapNearest = -1;
    if (!Active) return false;
    if (!FilterRead) {
        FilterAtStart = rules.Input.Filter();
        FilterRead = true;
    }
    if (ScanSizeServed(rules, control, k, first, makeTables, pool)) return true;
    Steady = false;
    // No size after the last: its sets are freed before the walk takes it.
    if (k == Reach.Size()) {
        Active = false;
        Reach.Release();
    }
    return false;
}

bool TValueScan::AllShown(TResultRules& rules) {
    Steady = Steady && rules.Input.Filter() == FilterAtStart;
    if (!Steady) return false;
    // Every position used, each line shown had a signature of its own: once
    // as many as the operators allow (one of them beside each position),
    // the filter turns away all the rest.
    const TScanTables& t = rules.Tables;
    if (FilterAtStart && UseAll && t.K == t.Nbrvars && t.K >= 2) {
        double space = 1;
        for (int32_t p = 0; p < t.K; ++p) space *= static_cast<double>(t.Ops.size());
        if (static_cast<double>(rules.State.ShownCount) >= space) return true;
    }
    return Beside && Beside->AllShown(rules.State.ShownCount, FilterAtStart);
}

void TValueScan::TurnedAway(const TScanTables& t, int64_t more) {
    const int64_t at = FloodOffers();
    const bool reached = TurnedAwayCount < at && TurnedAwayCount + more >= at;
    TurnedAwayCount += more;
    if (!reached || !Steady) return;
    Beside = std::make_unique<TCountBeside>();
    // On one thread: the counts that end a scan take 1-10 ms there, and on
    // more, starting them and waiting at the end for them to see the stop
    // took longer than they saved, nine values too.
    Beside->Begin(t.Values, t.Nbrvars, t.Ops, UseAll, FilterAtStart, t.Target, 1, &Reach);
}

bool TValueScan::ScanSizeServed(TResultRules& rules, TRunControl& control, int32_t k, int32_t first,
                                const std::function<void()>& makeTables, TWorkerPool& pool) {
    // A change of "Use all input values" takes effect at this size: from here on the walk.
    if (rules.Input.UseAll() != UseAll) {
        Active = false;
        return false;
    }
    const TScanTables& t = rules.Tables;
    TResultState& state = rules.State;
    TProgress progress{k, first, t.Nbrvars, 0, static_cast<int64_t>(t.Shapes.size()) * t.OpSeqCount};
    // Every line the run can show is shown: the size is only counted.
    const bool onlyCount = AllShown(rules);
    // Only the target itself can still be shown, the best so far at most one
    // away: the join finds it or finds nothing. So a small draw's size has its
    // nearest value not worked out, and its full size not the sets of the size
    // below built near the target either: the join checks a value of that
    // larger part through the part's own splits, as it forms its candidates.
    const bool targetOnly = !onlyCount && t.Nbrvars <= kTargetOnlyMost && state.BestDiff <= 1;
    const bool topUnbuilt = targetOnly && k == Reach.Size() && t.Target != 0 && !Reach.NearOnly() &&
                            Reach.Built() == k - 2;
    if (!onlyCount && !topUnbuilt && Reach.Built() < k - 1 && t.OpSeqCount > 0) {
        // 1. Sets. Building may take a while: the window shows the size, and a
        // stop asked for meanwhile ends the build.
        control.Pause(progress);
        // Of the sizes below this one, only the values that can come near
        // enough, when it can: from the size where building whole grows
        // costly (any, when forced), or where it stops, and for the full
        // size at the latest the size below it. The others are built whole.
        const bool full = k == Reach.Size();
        while (!rules.StopAsked() && Reach.Built() < k - 1) {
            const bool mayNear = k >= 4 && Reach.MayGrowNear() && Reach.Built() >= k / 2;
            const bool costly = Choice == TValueChoice::Always || Reach.NextWork() > kNearFromWork;
            const bool nearFirst = mayNear && (costly || (full && Reach.Built() == k - 2));
            const int32_t left = rules.Input.MaxToShow() - state.ShownCount;
            const bool above = !full && left >= kSharedNearShown && left / kSharedNearGrowth > state.ShownCount;
            if (nearFirst && GrowNearLast(k, t.Target, state.BestDiff, &state.Tag, above)) break;
            if (Reach.Grow(&state.Tag, full ? 0 : k - 1)) continue;
            if (mayNear && !rules.StopAsked()) GrowNearLast(k, t.Target, state.BestDiff, &state.Tag, above);
            break;
        }
        if (rules.StopAsked()) {
            makeTables();
            StopAfterFirstGroup(rules, control, progress);
            return true;
        }
    }
    // Small sets are built one size ahead: the size's nearest value then comes
    // from its own sets instead of queries over their splits, which cost about
    // as much, and the next size needs them anyway. Not once an exact
    // solution is found, nor for larger sets: a run that the maximum ends at
    // this size would have built them in vain. Nor the size below the full
    // one where the full size builds it near the target alone.
    const bool leftToNear = k == t.Nbrvars - 1 && Reach.MayGrowNear();
    if (!onlyCount && k >= 2 && k < t.Nbrvars && !leftToNear && Reach.Built() == k - 1 &&
        Reach.Bytes() <= kAheadBytes && state.BestDiff > 0 && !rules.StopAsked())
        Reach.Grow(&state.Tag, k);
    // 2. What the size can show.
    const TNearest nearest = onlyCount    ? TNearest{TReachState::None}
                             : targetOnly ? TNearest{TReachState::Found, t.Target, 0}
                                          : Reach.Nearest(k, t.Target, TSide::Both);
    if (nearest.State == TReachState::Unknown) return false;
    const bool canShow =
        nearest.State == TReachState::Found && (nearest.Distance == 0 || nearest.Distance < state.BestDiff);
    // Too wide a window: only the values at the size's own nearest distance,
    // up to the first of them, which every closer candidate before it would
    // have given way to.
    bool leap = canShow && WindowOf(state.BestDiff, nearest.Distance) > LeapWindow();
    if (canShow && Reach.Built() < k - 1 && !topUnbuilt) return false;

    // 3. Shape by shape: the hits through the rules, then the shape's count.
    TCandidateCounts counts;
    counts.Build(t.Values, t.Nbrvars, k, t.Shapes, t.Ops);
    TShapeJoin join(Reach, t.Values, t.Nbrvars, k, t.Ops, UseAll, HitCap, kJoinMemoBytes);
    join.KeepFirst(t.Target, FilterAtStart);
    TJoinAhead::TShared shared{Reach, t, k, UseAll, nearest.Distance, HitCap, FilterAtStart, {state.BestDiff}, {leap}};
    std::unique_ptr<TJoinAhead> ahead;
    const int32_t workers = std::min<int32_t>(Threads, kMaxJoinThreads);
    // Worth threads from the start: many shapes over many sets, each joined
    // in full (a leap mostly ends at one of the first shapes).
    // Always (the tests): from the second shape where there are several, so
    // that the way in after the merge joined the first ones itself is taken too.
    const bool always = Choice == TValueChoice::Always;
    const double joins = static_cast<double>(t.Shapes.size()) * DistinctSets(t.Values, t.Nbrvars, k);
    const bool heavy = joins >= kAheadJoins && Reach.Bytes() >= kAheadSetBytes &&
                       (LastJoined != k - 1 || (LastJoinSeconds / LastJoins * joins >= kAheadGuessSeconds &&
                                                rules.Input.MaxToShow() - state.ShownCount > LastShown));
    if (canShow && Threads > 1 && ((always && t.Shapes.size() == 1) || (!always && !leap && heavy)))
        ahead = std::make_unique<TJoinAhead>(shared, pool, workers, 0, kJoinMemoBytes);
    if (canShow && !ahead && (!leap || nearest.Distance == 0) && Threads > 1 && Reach.NearOnly() &&
        t.Shapes.size() >= kPrimeShapes && rules.Input.MaxToShow() - state.ShownCount >= kPrimeShown)
        PrimePairs(join, Reach, k, WantedNow(t.Target, state.BestDiff, nearest.Distance, leap), pool, Threads,
                   kJoinMemoBytes);
    const auto joinStart = std::chrono::steady_clock::now();
    size_t memoAdded = 0;  // by the merge's own joins
    bool floodOfParts = false;
    const TRow zeros{};
    std::vector<TJoinHit> hits;
    bool joining = canShow;
    // Whether the walk could take the size from its start again and show the
    // same: no line of the size shown yet, or every one with the filter on,
    // which turns each away the second time.
    const int32_t shownBefore = state.ShownCount;
    const int32_t bestBefore = state.BestDiff;
    bool filtered = rules.Input.Filter();
    // Equal values: once a shape had too many hits to list, the next will
    // too, and only the groups whose value qualifies are scanned.
    const bool equal = AllEqual(t.Values, t.Nbrvars);
    bool equalFlood = false;
    // A first shape of many groups that reach the target, equal values other
    // than 0: a flood the join would give up on only after forming a million
    // parts. Its groups are scanned at once.
    if (equal && canShow && UseAll && nearest.Distance == 0 && t.Values[1] != 0 && t.OpSeqCount > 0 &&
        ManyExactGroups(t.Shapes[0], t.Values, t.Nbrvars, k, t.Ops, UseAll, t.Target, kEqualFloodGroups)) {
        equalFlood = true;
        ahead.reset();
    }
    for (size_t s = 0; s < t.Shapes.size(); ++s) {
        const TExprShape& shape = t.Shapes[s];
        shared.BestDiff.store(state.BestDiff);
        shared.Leap.store(leap);
        if (joining && AllShown(rules)) {
            joining = false;
            ahead.reset();
        }
        // Worth threads: the shapes so far say the rest takes long, each joined
        // in full (a leap mostly ends at one of the first shapes), and a
        // shape's parts fit the workers' memos: in a flood of parts each
        // worker would form them all again for its own, slower than the merge
        // alone and several times the memory.
        if (!ahead && !floodOfParts && joining && Threads > 1 && s > 0) {
            const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - joinStart).count();
            // Told by the first shapes, once: later ones reuse more of their parts.
            if (!always && spent > kAheadSeconds && memoAdded / s > kAheadPartsPerShape) floodOfParts = true;
            if (always ? s == 1
                       : !floodOfParts && !leap && spent > kAheadSeconds && join.MemoHeld() <= kJoinMemoBytes &&
                             spent / static_cast<double>(s) * static_cast<double>(t.Shapes.size() - s) > kAheadSeconds) {
                // As many workers as parts like the merge's fit twice the
                // budget: those that start all form their first shape's.
                const size_t parts = std::max<size_t>(join.MemoHeld(), 1);
                const int32_t fit =
                    always ? workers
                           : std::clamp<int32_t>(static_cast<int32_t>(std::min<size_t>(2 * kJoinMemoBytes / parts, 64)),
                                                 2, workers);
                ahead = std::make_unique<TJoinAhead>(shared, pool, fit, s, kJoinMemoBytes);
                // The merge joins shapes itself again only past a worker's
                // share of the hits, where it forms them all anyway.
                join.DropMemo();
            }
        }
        const std::vector<int64_t> wanted =
            joining ? WantedNow(t.Target, state.BestDiff, nearest.Distance, leap) : std::vector<int64_t>{};
        joining = !wanted.empty();
        bool whole = true;
        int64_t dropped = 0;
        // The hits were chosen for the filter as at the start: after a change
        // of it, the merge joins the shape itself for the filter as it is now.
        const bool filter = rules.Input.Filter();
        filtered = filtered && filter;
        join.KeepFirst(t.Target, filter);
        // Once the count in all is begun, or could not be, the exact hits left out need no count.
        const bool counted = TurnedAwayCount >= FloodOffers();
        join.MayNarrow(counted);
        shared.Narrow.store(counted);
        // A leap to an exact flood with few lines to show: the walk, which
        // meets those few early in scan order, does better than forming
        // every candidate of the shape.
        join.CapFormed(leap && nearest.Distance == 0 && rules.Input.MaxToShow() <= kFewToShow
                           ? std::min(HitCap, kFewFormed)
                           : SIZE_MAX);
        // Nor where the filter was off at a shape before: a worker then left
        // out as turned away what the rules did not take with the filter on.
        if (ahead) whole = ahead->Take(s, hits, dropped) && filter == FilterAtStart && (filtered || !filter);
        if (joining && equalFlood)
            whole = false;
        else if (joining && (!ahead || !whole)) {
            const size_t before = join.MemoHeld();
            whole = join.Hits(shape, wanted, hits, &dropped);
            // Kept or dropped on the way, the parts this shape added.
            const size_t after = join.MemoHeld();
            memoAdded += after >= before ? after - before : after;
        }
        if (joining && leap && !whole && (s > 0 || !equal)) {
            // Nothing exact shown yet. The shapes before were joined only for
            // the leap's values, which a stop during a literal scan of this
            // one would show; and a flood's lines the walk meets far sooner
            // in the same leap than a literal scan group by group (but equal
            // values', whose groups that scan takes at once): the walk takes
            // the whole size, in the leap while not even a closer line of
            // the size is shown.
            state.ExprCount = 0;
            Flood = true;
            if (state.BestDiff == bestBefore) LeapNearest = static_cast<int32_t>(nearest.Distance);
            return false;
        }
        if (joining && !whole && t.OpSeqCount == 0) {
            // Too many hits to list: the one group as the literal scan does.
            makeTables();
            ScanGroupLiteral(rules, shape, zeros);
            if (rules.StopAsked()) return true;
            continue;
        }
        if (joining && !whole) {
            // Too many hits to list: this shape group by group, as the literal
            // scan does; a flood shows what it can show early. Past a budget
            // the walk takes the size from its start again, where that shows
            // the same: unless this size has shown a line while the filter was
            // off, which the walk would show again.
            makeTables();
            if (equal && !equalFlood) {
                equalFlood = true;
                ahead.reset();
            }
            const int64_t rows = ArrangementRows(k, t.Nbrvars);
            int64_t scanned = 0;
            for (int32_t g = 1; g <= t.OpSeqCount; ++g) {
                if (scanned >= kLiteralPerHit * static_cast<int64_t>(HitCap) &&
                    (filtered || state.ShownCount == shownBefore)) {
                    state.ExprCount = 0;
                    Flood = true;
                    return false;
                }
                const TRow& opRow = t.OpSeqs[static_cast<size_t>(g)];
                if (!equal) {
                    ScanGroupLiteral(rules, shape, opRow);
                    scanned += rows;
                } else {
                    scanned += ScanEqualGroup(rules, shape, opRow, counts.Group(s, opRow));
                }
                filtered = filtered && rules.Input.Filter();
                ++progress.GroupsDone;
                control.Pause(progress);
                if (rules.StopAsked()) return true;
                if ((nearest.Distance > 0 && state.BestDiff == nearest.Distance) || AllShown(rules)) {
                    // The size's nearest line is shown, or every line the
                    // run can show: nothing else of it can be.
                    state.ExprCount += counts.Shape(s) - counts.GroupsBefore(s, g + 1);
                    progress.GroupsDone += t.OpSeqCount - g;
                    control.Pause(progress);
                    if (rules.StopAsked()) return true;
                    break;
                }
            }
            leap = leap && state.BestDiff != nearest.Distance;
            continue;
        }
        for (const TJoinHit& hit : hits) {
            if (!joining) break;
            leap = false;
            // An exact hit whose signature the filter has seen: turned away
            // as the rules would, without writing its text first.
            const bool seen = state.BestDiff == 0 && hit.Value == t.Target && rules.Input.Filter() &&
                              hit.Signature != TJoinHit::kNoSignature && state.Signatures.contains(hit.Signature);
            const int32_t shown = state.ShownCount;
            if (!seen) {
                const TRow opRow = hit.Group > 0 ? OpSeqRow(hit.Group, k, static_cast<int32_t>(t.Ops.size())) : zeros;
                if (!rules.Offer(shape, opRow, static_cast<size_t>(hit.Row), hit.Value)) {
                    // Counted up to and with the candidate that stopped the run.
                    state.ExprCount += counts.GroupsBefore(s, hit.Group) + counts.RowsUpTo(s, opRow, hit.Row);
                    return true;
                }
            }
            if (state.BestDiff != 0 || state.ShownCount != shown) continue;
            // An exact candidate the filter turned away.
            TurnedAway(t, 1);
            if (Beside && AllShown(rules)) {
                joining = false;
                ahead.reset();
            }
        }
        filtered = filtered && rules.Input.Filter();
        // Those the join left out are turned away too.
        if (joining && dropped > 0) {
            TurnedAway(t, dropped);
            if (Beside && AllShown(rules)) {
                joining = false;
                ahead.reset();
            }
        }
        state.ExprCount += counts.Shape(s);
        if (t.OpSeqCount > 0) {
            progress.GroupsDone += t.OpSeqCount;
            control.Pause(progress);
            if (rules.StopAsked() && leap) {
                makeTables();
                StopAfterFirstGroup(rules, control, progress);
                return true;
            }
            if (rules.StopAsked()) return true;
        }
    }
    if (canShow) {
        LastJoined = k;
        LastJoins = std::max(joins, 1.0);
        LastJoinSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - joinStart).count();
        LastShown = state.ShownCount - shownBefore;
    }
    return true;
}

TValueScan::TValueScan() = default;
TValueScan::~TValueScan() = default;

// Forced, at the first.
int64_t TValueScan::FloodOffers() const { return Choice == TValueChoice::Always ? 1 : kFloodOffers; }

int64_t TValueScan::LeapWindow() const { return Choice == TValueChoice::Always ? kMaxWindow : kAutoWindow; }

bool TValueScan::GrowNearLast(int32_t k, int64_t target, int64_t bestDiff, const TStop* stop, bool above) {
    // Only the target itself wanted, here and in every larger size (the best
    // only narrows): one build for all of them, rather than one a size.
    if (above && bestDiff <= 1 && Reach.GrowNear(target, 0, stop, Reach.Size(), k)) return true;
    // The join may ask for any value nearer than the best so far. When the
    // size can only leap to its own nearest values (the window from the bound
    // that the smaller parts give can only be narrower than the size's own),
    // it asks for none farther than that bound.
    // Nor is the bound worked out where even the widest window, the one a
    // bound at the target would leave, is no leap.
    int64_t within = bestDiff == 0 ? 0 : bestDiff - 1;
    if (WindowOf(bestDiff, 0) > LeapWindow()) {
        const TNearest bound = Reach.NearestOverBuiltParts(target, k);
        if (bound.State == TReachState::Found && WindowOf(bestDiff, bound.Distance) > LeapWindow())
            within = std::min(within, bound.Distance);
    }
    if (within <= TReachable::kMostNearWindow) return Reach.GrowNear(target, within, stop, k);
    // No bound: windows from the target out, the next as wide as the nearest
    // value the last one found, until one holds the size's nearest value and
    // the size leaps to it.
    for (int64_t w = 0; w <= TReachable::kMostNearWindow;) {
        if (!Reach.GrowNear(target, w, stop, k)) return false;
        const TNearest got = Reach.Nearest(k, target, TSide::Both);
        if (got.State == TReachState::Unknown) break;
        if (got.State == TReachState::Found && got.Distance <= w) {
            if (WindowOf(bestDiff, got.Distance) > LeapWindow()) return true;
            break;
        }
        w = got.State == TReachState::Found ? got.Distance : (w + 1) * 16;
    }
    Reach.DropNear();
    return false;
}
