#include "walk/PrefixWalk.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "search/Evaluator.h"
#include "search/Invariant.h"
#include "walk/ExactRows.h"
#include "walk/RankWeights.h"

namespace {

// Two measures that no operator's result can outgrow: |x| + 1 and
// max(|x|, 2) are both at most the product of their operands' measures.
double GrowthOf(int64_t x) { return std::fabs(static_cast<double>(x)) + 1.0; }
double SizeOf(int64_t x) { return std::max(std::fabs(static_cast<double>(x)), 2.0); }

}  // namespace

// The arrangement row of the operands placed now: its rank among the ordered
// selections, plus one.
inline int64_t TBlockWalk::Row() const { return ArrangementRank(Pos.data(), K, RowWeight.data()) + 1; }

inline void TBlockWalk::Leaf(int64_t v, int64_t group) {
    ++Leaves;
    if (v < INT32_MIN || v > INT32_MAX) return;
    const int64_t d = std::llabs(v - Target);
    if (d <= Allowed) ++Recorded;
    if (d == 0) {
        ++Exact;
        if (Out->Overflow) return;
        std::vector<int32_t>& rows = Out->ExactRows;
        if ((rows.size() >= ExactCap || rows.size() == rows.capacity()) && !Room()) {
            Out->Overflow = true;
            // As many rows as the merge keeps: it scans the block itself,
            // and the rest of the walk would only count them.
            if (ExactCap >= Loan.Most) Full = Stopped = true;
            return;
        }
        rows.push_back(ExactKey(group, Row(), RowBits));
        return;
    }
    if (d > Allowed) return;
    TGroupResult& r = Out->Groups[static_cast<size_t>(group)];
    if (d > r.BestD) return;
    // Of equally close candidates the first row counts, whatever the walk's order.
    const int64_t row = Row();
    if (d < r.BestD || row < r.BestRow) {
        r.BestD = d;
        r.BestRow = row;
        r.BestValue = static_cast<int32_t>(v);
    }
}

bool TBlockWalk::Room() {
    std::vector<int32_t>& rows = Out->ExactRows;
    const size_t have = rows.size();
    if (have >= ExactCap) {
        // Past its own, a block takes what it grows by on loan, so that what
        // the slots hold is what the rows taken say.
        if (Loan.Spare == nullptr || ExactCap >= Loan.Most) return false;
        const int64_t most = static_cast<int64_t>(Loan.Most - ExactCap);
        const int64_t want = std::min(most, std::max<int64_t>(kRowsChunk, static_cast<int64_t>(have / 2)));
        const int64_t take = Loan.Spare->Take(Loan.Block, std::min(most, kRowsChunk), want, [this] { return StopAsked(); });
        if (take == 0) return false;
        ExactCap += static_cast<size_t>(take);
        Out->Borrowed += take;
        rows.reserve(ExactCap);
        return true;
    }
    if (have == rows.capacity()) rows.reserve(std::min(ExactCap, std::max<size_t>(2 * have, 64)));
    return true;
}

TBlockWalk::TBlockWalk(const std::vector<int32_t>& values, int32_t n, int32_t k, int64_t target,
                       const std::string& ops, size_t exactCap, const TStop& stopTag,
                       const std::atomic<bool>& abort, const TStop* callerStop, TRowLoan loan)
    : N(n),
      K(k),
      NbrOps(static_cast<int32_t>(ops.size())),
      Target(target),
      Ops(ops),
      ExactCap(exactCap),
      Loan(loan),
      StopTag(stopTag),
      Abort(abort),
      CallerStop(callerStop) {
    for (int32_t p = 1; p <= n; ++p) {
        Value[p] = values[p];
        AllPositions |= 1u << p;
        for (int32_t q = 1; q < p; ++q) Repeats = Repeats || values[q] == values[p];
    }
    // The measures' products over every set of positions.
    for (uint32_t mask = 0; mask < (1u << (n + 1)); mask += 2) {
        FreeGrowth[mask] = 1.0;
        FreeSize[mask] = 1.0;
        for (int32_t p = 1; p <= n; ++p) {
            if (!(mask & (1u << p))) continue;
            FreeGrowth[mask] *= GrowthOf(values[p]);
            FreeSize[mask] *= SizeOf(values[p]);
        }
    }
    for (int32_t j = 1; j <= k; ++j) RowWeight[j] = RowRankWeight(n, k, j);
    RowBits = RowBitsOf(n, k);
    for (int32_t g = 1; g < k; ++g) GroupWeight[g] = GroupRankWeight(NbrOps, k, g);
}

void TBlockWalk::Begin(const TShapePlan& plan, bool useAll, int64_t bound, TBlockResult& out) {
    Plan = &plan;
    UseAll = useAll;
    Out = &out;
    out.ExactRows.clear();
    // A block's group and row share the key's word: a block covers at most
    // about kBlockCandidates, or a single group.
    RECKONDO_INVARIANT(out.Groups.size() <= (size_t{1} << (31 - RowBits)));
    Narrow(bound);
    CutAt = 0;
}

// What a group recorded before stays: the merge, its best distance now at
// most bound, shows none of it. What is recorded from here on, down to the
// nearest, is what the merge needs. And a position skipped for its equal
// one that recorded nothing records nothing under the nearer bound either.
void TBlockWalk::Narrow(int64_t bound) {
    Allowed = std::max<int64_t>(bound - 1, 0);
    Out->Bound = bound;
    Gap = std::fabs(static_cast<double>(Target)) - static_cast<double>(Allowed);
}

void TBlockWalk::WalkPart(const TRow& opRow, int32_t fixed, int64_t first) {
    Fixed = fixed;
    FixedOps = opRow;
    CutAt = 0;
    if (Plan->Length == 1) {
        // One operand: every value is a candidate.
        for (int32_t p = 1; p <= N; ++p) {
            Pos[1] = p;
            Leaf(Value[p], first);
        }
        return;
    }
    if (!StopNow()) Walk(1, 0, 0, 0, first);
}

bool TBlockWalk::Join(const TRow& opRow, int32_t fixed, TJoinChoice choice, TJoinTable& table) {
    Fixed = fixed;
    FixedOps = opRow;
    const TJoinTerms terms{Plan, N, K, NbrOps, &Ops, &Value, &GroupWeight, Fixed, FixedOps, UseAll, Target, Allowed};
    // 1. The cut, if any pays.
    const int32_t cut = ChooseCut(terms, choice);
    if (cut == 0) return false;
    // 2. The table of the program after it.
    table.Build(terms, cut);
    // 3. The walk up to the cut, each value there looked up; with an empty
    // table no candidate of the block can come close enough.
    CutAt = cut;
    Table = &table;
    if (!table.Empty() && !StopNow()) Walk(1, 0, 0, 0, 0);
    CutAt = 0;
    Table = nullptr;
    return true;
}

void TBlockWalk::Finish() {
    TBlockResult& out = *Out;
    out.Abandoned = Stopped && !Restarting && !Full;
    out.Restart = Restarting;
    out.ExactSeen = Exact;
    out.Leaves = Leaves;
    out.Probes = Probes;
    // An abandoned block is never merged, one to walk again not yet, and one
    // that overflowed is scanned by the merge itself: no such rows are read.
    if (Stopped && !Full) {
        out.ExactRows.clear();
        return;
    }
    if (out.Overflow) out.ExactRows = {};
    SortExactRows(out.ExactRows, out.Groups, RowBits);
    out.Marked.clear();
    out.UnmarkedCount = 0;
    for (size_t g = 0; g < out.Groups.size(); ++g) {
        if (IsMarked(out.Groups[g]))
            out.Marked.push_back(static_cast<int32_t>(g));
        else
            out.UnmarkedCount += out.Groups[g].Count;
    }
}

// The stack lives in Stack[1..depth]; an operator changes the entry below
// the top and puts both back on the way out.
void TBlockWalk::Walk(int32_t i, int32_t depth, uint32_t used, int32_t placed, int64_t group) {
    if (i == CutAt + 1 && CutAt > 0) {
        Probe(Stack[1], used, group);
        return;
    }
    const TShapePlan& plan = *Plan;
    const int32_t e = plan.Entry[i];
    if (e > 0) {
        // A stop is looked for above the last two operands: often enough to
        // end any block within a few milliseconds, rarely enough to cost nothing.
        if (placed + 2 < K && StopNow()) return;
        // Everything the walk can still reach stays within both measures'
        // products over the stack and the values not used yet.
        if (Gap > 1.0 && placed + 1 < K) {
            double stackGrowth = 1.0, stackSize = 1.0;
            for (int32_t t = 1; t <= depth; ++t) {
                stackGrowth *= GrowthOf(Stack[t]);
                stackSize *= SizeOf(Stack[t]);
            }
            const uint32_t unused = AllPositions & ~used;
            const double reach = std::min(stackGrowth * FreeGrowth[unused] - 1.0, stackSize * FreeSize[unused]);
            if (Gap > reach * (1.0 + 1e-9) + 1.0) return;
        }
        // Equal values in two positions give the same subtree, the two
        // positions swapped; so when one of them leaves nothing for the
        // merge, the other leaves nothing either, and is not walked.
        std::array<int64_t, kMaxOperands + 1> seen;  // only the first seenCount are read
        std::array<bool, kMaxOperands + 1> seenRecorded;
        int32_t seenCount = 0;
        for (int32_t p = 1; p <= N; ++p) {
            const uint32_t bit = 1u << p;
            if (used & bit) continue;
            int32_t s = 0;
            if (Repeats) {
                while (s < seenCount && seen[s] != Value[p]) ++s;
                if (s < seenCount && !seenRecorded[s]) continue;
            }
            const int64_t before = Recorded;
            Stack[depth + 1] = Value[p];
            Pos[e] = p;
            Walk(i + 1, depth + 1, used | bit, placed + 1, group);
            if (Stopped) return;
            if (Repeats && s == seenCount) {
                seen[seenCount] = Value[p];
                seenRecorded[seenCount++] = Recorded != before;
            }
        }
        return;
    }
    RECKONDO_INVARIANT(depth >= 2);  // every operator finds two values
    const int32_t slot = -e;
    const bool fixedSlot = slot <= Fixed;
    const int32_t lo = fixedSlot ? FixedOps[slot] : 1;
    const int32_t hi = fixedSlot ? FixedOps[slot] : NbrOps;
    const int64_t below = Stack[depth - 1], top = Stack[depth];
    const bool root = i == plan.Length;
    for (int32_t code = lo; code <= hi; ++code) {
        const char op = Ops[code - 1];
        int64_t result = 0;
        if (!ApplyPlanStep(plan, i, op, below, top, UseAll, result)) continue;
        const int64_t next = fixedSlot ? group : group + (code - 1) * GroupWeight[slot];
        Code[slot] = code;
        if (root) {
            Leaf(result, next);
            continue;
        }
        Stack[depth - 1] = result;
        Walk(i + 1, depth - 1, used, placed, next);
    }
    Stack[depth - 1] = below;
    Stack[depth] = top;
}

// The walk's value at the cut against the table, for every set of positions
// the rest of the program may take.
void TBlockWalk::Probe(int64_t x, uint32_t used, int64_t group) {
    // In a flood each look-up lets many through: a stop is looked for here too.
    if (StopNow()) return;
    const uint32_t avail = AllPositions & ~used;
    auto check = [&](const TJoinEntry& e) { Check(e, group); };
    if (K == N) {
        ++Probes;
        Table->LookUp(avail, x, check);
        return;
    }
    const int32_t operands = Table->Operands();
    for (uint32_t s = avail; s != 0; s = (s - 1) & avail) {
        if (std::popcount(s) != operands) continue;
        ++Probes;
        Table->LookUp(s, x, check);
    }
}

// A candidate the table lets through, evaluated in full with every rule.
void TBlockWalk::Check(const TJoinEntry& e, int64_t group) {
    Table->Unpack(e, Pos, Code);
    const TShapePlan& plan = *Plan;
    std::array<int64_t, kMaxOperands + 2> stack{};
    int32_t depth = 0;
    for (int32_t i = 1; i <= plan.Length; ++i) {
        const int32_t entry = plan.Entry[i];
        if (entry > 0) {
            stack[++depth] = Value[Pos[entry]];
            continue;
        }
        RECKONDO_INVARIANT(depth >= 2);  // every operator finds two values
        const char op = Ops[Code[-entry] - 1];
        int64_t result = 0;
        if (!ApplyPlanStep(plan, i, op, stack[depth - 1], stack[depth], UseAll, result)) return;
        stack[--depth] = result;
    }
    Leaf(stack[1], group + e.GroupPart);
}
