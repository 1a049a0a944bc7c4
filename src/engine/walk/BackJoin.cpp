#include "walk/BackJoin.h"

#include <cmath>

#include "search/Evaluator.h"
#include "search/Invariant.h"

namespace {

// What making one entry costs against one step of the walk.
constexpr double kEntryCost = 4.0;
// How much cheaper than the walk a join must promise to be to be chosen.
constexpr double kJoinMargin = 4.0;
// Index slots per entry, at least: most look-ups miss, and miss at once.
constexpr size_t kSlotsPerEntry = 2;

}  // namespace

int32_t ChooseCut(const TJoinTerms& t, TJoinChoice choice) {
    if (choice == TJoinChoice::Off || t.Allowed > kMaxJoinWindow || t.Plan->Length == 1) return 0;
    const TShapePlan& plan = *t.Plan;
    // 1. The walk's cost, from the size of its enumeration.
    auto power = [&](int32_t e) { return std::pow(static_cast<double>(t.NbrOps), e); };
    auto arrangements = [&](int32_t of, int32_t take) {
        double r = 1.0;
        for (int32_t i = 0; i < take; ++i) r *= of - i;
        return r;
    };
    int32_t freeSlots = 0;
    for (int32_t i = 1; i <= plan.Length; ++i) freeSlots += plan.Entry[i] < 0 && -plan.Entry[i] > t.Fixed;
    const double walkCost = arrangements(t.N, t.K) * power(freeSlots);
    // 2. Each cut's cost: the table's entries, and the walk to the cut with its look-ups.
    double best = 0.0;
    int32_t bestCut = 0;
    int32_t depth = 0, leaves = 0, freeBefore = 0;
    for (int32_t i = 1; i < plan.Length; ++i) {
        const int32_t e = plan.Entry[i];
        depth += e > 0 ? 1 : -1;
        leaves += e > 0;
        freeBefore += e < 0 && -e > t.Fixed;
        if (depth != 1) continue;
        const int32_t m = t.K - leaves;
        double subsets = 1.0;  // m of the values the walk leaves
        for (int32_t j = 0; j < m; ++j) subsets = subsets * (t.N - leaves - j) / (j + 1);
        const double entries =
            arrangements(t.N, m) * power(freeSlots - freeBefore) * static_cast<double>(2 * t.Allowed + 1);
        const double cost = kEntryCost * entries + arrangements(t.N, leaves) * power(freeBefore) * subsets;
        if (entries <= static_cast<double>(kMaxJoinEntries) && (bestCut == 0 || cost < best)) {
            best = cost;
            bestCut = i;
        }
    }
    if (bestCut == 0 || (choice == TJoinChoice::Auto && kJoinMargin * best > walkCost)) return 0;
    return bestCut;
}

void TJoinTable::Build(const TJoinTerms& terms, int32_t cut) {
    Terms = terms;
    const TShapePlan& plan = *terms.Plan;
    // 1. The program after the cut: its operands and slots, numbered.
    SuffixOrdinals.clear();
    SuffixSlots.clear();
    for (int32_t i = cut + 1; i <= plan.Length; ++i) {
        if (plan.Entry[i] > 0) {
            Local[i] = static_cast<int32_t>(SuffixOrdinals.size());
            SuffixOrdinals.push_back(plan.Entry[i]);
        } else {
            Local[i] = static_cast<int32_t>(SuffixSlots.size());
            SuffixSlots.push_back(-plan.Entry[i]);
        }
    }
    // 2. The entries: every way after the cut, with a stand-in at the bottom
    // of the stack, run back from every allowed result.
    for (const TJoinEntry& e : Wild) HasWild[e.Set] = false;
    Entries.clear();
    Wild.clear();
    Suffix(cut + 1, 1, 0, 0, 0, 0, 0);
    // The cut's choice counted every way: the limit holds by construction.
    assert(Entries.size() + Wild.size() <= kMaxJoinEntries);
    // 3. The index. Equal values make many entries share a key; a chain a key
    // keeps the probes of the look-ups, nearly all of them misses, short.
    size_t slots = 16;
    while (slots < kSlotsPerEntry * Entries.size()) slots *= 2;
    Index.assign(slots, -1);
    IndexMask = static_cast<uint32_t>(slots - 1);
    for (size_t at = 0; at < Entries.size(); ++at) {
        TJoinEntry& e = Entries[at];
        uint32_t h = Hash(e.Set, e.X) & IndexMask;
        for (; Index[h] >= 0; h = (h + 1) & IndexMask) {
            const TJoinEntry& head = Entries[static_cast<size_t>(Index[h])];
            if (head.X == e.X && head.Set == e.Set) break;
        }
        e.Next = Index[h];
        Index[h] = static_cast<int32_t>(at);
    }
    for (const TJoinEntry& e : Wild) HasWild[e.Set] = true;
}

void TJoinTable::Unpack(const TJoinEntry& e, std::array<int32_t, kMaxOperands + 1>& pos,
                        std::array<int32_t, kMaxOperands + 1>& code) const {
    constexpr uint32_t positionMask = (1u << kPositionBits) - 1, codeMask = (1u << kCodeBits) - 1;
    for (size_t j = 0; j < SuffixOrdinals.size(); ++j)
        pos[SuffixOrdinals[j]] = static_cast<int32_t>((e.Positions >> (kPositionBits * j)) & positionMask);
    for (size_t j = 0; j < SuffixSlots.size(); ++j)
        code[SuffixSlots[j]] = static_cast<int32_t>((e.Codes >> (kCodeBits * j)) & codeMask) + 1;
}

// One way through the program after the cut. Stack[1] stands for the walked
// part's value; each operator on it is kept as a step, the first one applied first.
void TJoinTable::Suffix(int32_t i, int32_t depth, uint32_t set, int64_t groupPart, uint32_t codes,
                        uint32_t positions, int32_t steps) {
    const TShapePlan& plan = *Terms.Plan;
    if (i > plan.Length) {
        AddEntries(set, groupPart, codes, positions, steps);
        return;
    }
    const int32_t e = plan.Entry[i];
    if (e > 0) {
        for (int32_t p = 1; p <= Terms.N; ++p) {
            const uint32_t bit = 1u << p;
            if (set & bit) continue;
            Stack[depth + 1] = (*Terms.Value)[p];
            Suffix(i + 1, depth + 1, set | bit, groupPart, codes,
                   positions | static_cast<uint32_t>(p) << (kPositionBits * Local[i]), steps);
        }
        return;
    }
    RECKONDO_INVARIANT(depth >= 2);  // every operator finds two values
    const int32_t slot = -e;
    const bool fixedSlot = slot <= Terms.Fixed;
    const int32_t lo = fixedSlot ? Terms.FixedOps[slot] : 1;
    const int32_t hi = fixedSlot ? Terms.FixedOps[slot] : Terms.NbrOps;
    const int64_t below = Stack[depth - 1], top = Stack[depth];
    for (int32_t code = lo; code <= hi; ++code) {
        const char op = (*Terms.Ops)[code - 1];
        const int64_t part = fixedSlot ? groupPart : groupPart + (code - 1) * (*Terms.GroupWeight)[slot];
        const uint32_t withCode = codes | static_cast<uint32_t>(code - 1) << (kCodeBits * Local[i]);
        if (depth == 2) {
            // The stand-in under this operator: its pair check, if any, waits for the full check.
            Steps[steps] = {op, top, plan.Swapped[i]};
            Suffix(i + 1, 1, set, part, withCode, positions, steps + 1);
            continue;
        }
        int64_t result = 0;
        if (!ApplyPlanStep(plan, i, op, below, top, Terms.UseAll, result)) continue;
        Stack[depth - 1] = result;
        Suffix(i + 1, depth - 1, set, part, withCode, positions, steps);
    }
    Stack[depth - 1] = below;
    Stack[depth] = top;
}

void TJoinTable::AddEntries(uint32_t set, int64_t groupPart, uint32_t codes, uint32_t positions, int32_t steps) {
    for (int64_t t0 = Terms.Target - Terms.Allowed; t0 <= Terms.Target + Terms.Allowed; ++t0) {
        int64_t x = t0;
        // Back through each step to the value the walked part must have.
        TOperand back = TOperand::One;
        for (int32_t s = steps - 1; s >= 0 && back == TOperand::One; --s)
            back = OperandGiving(Steps[s].Op, Steps[s].Other, Steps[s].Swapped, x, x);
        if (back == TOperand::None) continue;
        const TJoinEntry entry{x, positions, static_cast<int32_t>(groupPart), static_cast<uint16_t>(codes),
                               static_cast<uint16_t>(set)};
        if (back == TOperand::Any) {
            Wild.push_back(entry);
            return;  // covers every other result too
        }
        Entries.push_back(entry);
    }
}
