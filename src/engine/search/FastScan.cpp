// The fast scan of one size. It gives exactly the literal scan's results:
//  - ExprCount does not need the evaluator at all: a candidate is counted when it
//    passes its pair checks, which depend only on the operators at the checked
//    slots and on the order and divisibility of neighbouring values. One pass
//    over the arrangements gives a histogram from which every group's count is
//    read off.
//  - Values are found by one walk over a block of groups: operand and operator
//    choices in postfix order, the larger operand of each operator first, so
//    every shared prefix is worked out once, and a rejected prefix, or one that
//    can no longer come closer to the target than the merge already has, ends
//    its whole subtree.
//  - Blocks are evaluated ahead on worker threads; one merge applies the
//    closest, exact, filter and maximum logic in the canonical order.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "Evaluator.h"
#include "SearchRun.h"

namespace {

constexpr int64_t kNone = INT64_MAX;

// What one scan group holds that the merge needs.
struct TGroupResult {
    int64_t Count = 0;      // candidates that pass the pair checks
    int64_t BestD = kNone;  // smallest non-zero distance below the bound
    int64_t BestRow = 0;    // first row with BestD
    int32_t BestValue = 0;
    int32_t ExactBegin = 0;  // this group's rows in the unit's exact list
    int32_t ExactEnd = 0;
};

// Whether the merge has anything to do at a group beyond counting it.
bool IsMarked(const TGroupResult& r) { return r.ExactBegin < r.ExactEnd || r.BestD != kNone; }

// A unit: consecutive groups of one shape that share the operators of the
// first slots; the walk covers all of them at once.
struct TUnitResult {
    std::vector<TGroupResult> Groups;
    std::vector<int32_t> ExactRows;  // grouped by group, rows ascending
    // Groups with exact rows or a close candidate, ascending; the merge reads
    // only these, and the sum of the other groups' counts.
    std::vector<int32_t> Marked;
    int64_t UnmarkedCount = 0;
    bool Overflow = false;           // too many exact rows kept: the merge scans it itself
    int64_t Bound = 0;               // distances at or above it were not looked at
};

// The look-up side of a join: for every way the operands and operators after
// the cut can go, the value the walked part must have for the whole to land
// within the allowed distance of the target.
struct TJoinEntry {
    int64_t X = 0;
    uint32_t Positions = 0;  // 4 bits per operand after the cut, the first lowest
    int32_t GroupPart = 0;   // what the operator slots after the cut add to the group index
    uint16_t Codes = 0;      // 2 bits per operator after the cut: code - 1
    uint16_t Set = 0;        // the positions the operands after the cut take
    int32_t Next = -1;       // the next entry with the same positions and value
};

// Kept by each thread from unit to unit, so that joins allocate only while
// their tables grow.
struct TJoinTable {
    std::vector<TJoinEntry> Entries;
    std::vector<TJoinEntry> Wild;  // any walked value may do: each is checked in full
    std::vector<int32_t> Index;    // open addressing, one slot a key: its first entry, -1 free
    uint32_t IndexMask = 0;
    std::array<bool, 1024> HasWild{};
};

// A join covers distances up to this, and keeps at most this many entries.
constexpr int64_t kMaxJoinWindow = 2;
constexpr size_t kMaxJoinEntries = size_t{1} << 15;

// An operator between the stand-in for the walked part and a known value.
struct TJoinStep {
    char Op = '+';
    int64_t Other = 0;
    bool Swapped = false;  // Other op x rather than x op Other
};

// A shape's program for the walk, and its pair checks as (left operand
// ordinal, operator slot) for the counts. The walk's program is a postfix
// program too, but at every operator it evaluates the larger operand first, so
// that operators apply as soon as they can and a rejection prunes early;
// Swapped marks an operator whose left operand is then on top of the stack.
struct TShapePlan {
    int32_t K = 0;
    int32_t Length = 0;
    std::array<int32_t, 18> Entry{};  // 1..Length: operand ordinal j > 0, or minus the operator slot
    std::array<bool, 18> PairCheck{};
    std::array<bool, 18> Swapped{};
    std::array<int32_t, 5> PairOrdinal{};
    std::array<int32_t, 5> PairSlot{};
    int32_t Pairs = 0;
    int32_t PairSet = 0;  // index of the distinct ordinal list, for the counts
};

TShapePlan PlanOf(const TExprShape& shape) {
    TShapePlan plan;
    // 1. The tree, from the postfix program: node entries and operand counts.
    struct TNode {
        int32_t Entry, Left, Right, Size;
    };
    std::vector<TNode> nodes;
    std::vector<int32_t> open;
    for (int32_t i = 1; shape.Postfix[i] != 0; ++i) {
        const int32_t e = shape.Postfix[i];
        plan.K = std::max(plan.K, e);
        if (e > 0) {
            nodes.push_back({e, -1, -1, 1});
        } else {
            const int32_t right = open.back();
            open.pop_back();
            const int32_t left = open.back();
            open.pop_back();
            nodes.push_back({e, left, right, nodes[left].Size + nodes[right].Size});
        }
        open.push_back(static_cast<int32_t>(nodes.size()) - 1);
    }
    // 2. The walk's order: the larger operand first.
    auto emit = [&](auto& self, int32_t n) -> void {
        const TNode& node = nodes[n];
        if (node.Entry > 0) {
            plan.Entry[++plan.Length] = node.Entry;
            return;
        }
        const bool swapped = nodes[node.Right].Size > nodes[node.Left].Size;
        self(self, swapped ? node.Right : node.Left);
        self(self, swapped ? node.Left : node.Right);
        plan.Entry[++plan.Length] = node.Entry;
        plan.Swapped[plan.Length] = swapped;
        plan.PairCheck[plan.Length] = nodes[node.Left].Size == 1 && nodes[node.Right].Size == 1;
    };
    emit(emit, open.back());
    for (int32_t c = 1; shape.PairChecks[c] != 0; ++c) {
        const int32_t p = shape.PairChecks[c];
        plan.PairOrdinal[plan.Pairs] = shape.Postfix[p];
        plan.PairSlot[plan.Pairs] = -shape.Postfix[p + 2];
        ++plan.Pairs;
    }
    return plan;
}

// Pair-check classes of an operator: ordered (+ *), free (-), divides (/).
int32_t PairClass(char op) { return op == '-' ? 1 : (op == '/' ? 2 : 0); }

// Candidates per pair set and class combination, from one pass over the rows.
class TPairCounts {
public:
    void Build(const std::vector<TRow>& perms, int32_t k, std::vector<TShapePlan>& plans) {
        // 1. Per row, two bits per neighbouring pair j, j+1: ordered, divides.
        std::vector<int64_t> hist(size_t{1} << (2 * std::max(k - 1, 0)), 0);
        for (size_t r = 1; r < perms.size(); ++r) {
            uint32_t key = 0;
            for (int32_t j = 1; j < k; ++j) {
                const int32_t a = perms[r][j], b = perms[r][j + 1];
                key |= static_cast<uint32_t>(a <= b) << (2 * (j - 1));
                key |= static_cast<uint32_t>(b != 0 && a % b == 0) << (2 * (j - 1) + 1);
            }
            ++hist[key];
        }
        std::vector<std::pair<uint32_t, int64_t>> keys;
        for (uint32_t key = 0; key < hist.size(); ++key)
            if (hist[key] != 0) keys.emplace_back(key, hist[key]);
        // 2. Every distinct list of checked ordinals: counts for all 3^m classes.
        std::map<std::vector<int32_t>, int32_t> ids;
        for (TShapePlan& plan : plans) {
            std::vector<int32_t> ordinals(plan.PairOrdinal.begin(), plan.PairOrdinal.begin() + plan.Pairs);
            auto [it, fresh] = ids.emplace(ordinals, static_cast<int32_t>(Tables.size()));
            plan.PairSet = it->second;
            if (!fresh) continue;
            const int32_t m = plan.Pairs;
            int32_t combos = 1;
            for (int32_t i = 0; i < m; ++i) combos *= 3;
            std::vector<int64_t> table(static_cast<size_t>(combos), 0);
            for (const auto& [key, count] : keys) {
                for (int32_t combo = 0; combo < combos; ++combo) {
                    bool pass = true;
                    for (int32_t i = 0, c = combo; i < m && pass; ++i, c /= 3) {
                        const uint32_t bits = key >> (2 * (ordinals[i] - 1));
                        const int32_t cls = c % 3;
                        pass = cls == 1 || (cls == 0 ? (bits & 1) : (bits & 2));
                    }
                    if (pass) table[combo] += count;
                }
            }
            Tables.push_back(std::move(table));
        }
    }

    int64_t Count(const TShapePlan& plan, const TRow& opRow, const std::string& ops) const {
        int32_t combo = 0;
        for (int32_t i = plan.Pairs - 1; i >= 0; --i) combo = combo * 3 + PairClass(ops[opRow[plan.PairSlot[i]] - 1]);
        return Tables[plan.PairSet][combo];
    }

private:
    std::vector<std::vector<int64_t>> Tables;
};

// The walk over one unit: operands and the free operators in postfix order, so
// that every prefix of values and operators is worked out once. When only
// distances up to kMaxJoinWindow matter, it may join instead: the walk stops at
// a cut where one value is left on the stack, and a table made from the rest of
// the program from the target downwards says which values there can still
// land; only those candidates are evaluated in full.
class TUnitWalk {
public:
    TUnitWalk(const std::vector<int32_t>& values, int32_t n, int32_t k, int64_t target, const std::string& ops,
              size_t exactCap)
        : N(n), K(k), NbrOps(static_cast<int32_t>(ops.size())), Target(target), Ops(ops), ExactCap(exactCap) {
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
        // Row rank weights P(n - j, k - j) and group weights NbrOps^(k - 1 - g).
        for (int32_t j = 1; j <= k; ++j) {
            int64_t w = 1;
            for (int32_t i = 0; i < k - j; ++i) w *= n - j - i;
            RowWeight[j] = w;
        }
        for (int32_t g = 1; g < k; ++g) {
            int64_t w = 1;
            for (int32_t i = g; i < k - 1; ++i) w *= NbrOps;
            GroupWeight[g] = w;
        }
    }

    // Only distances below bound matter to the merge: it never falls below the
    // run's best distance at any of the unit's groups.
    void Begin(const TShapePlan& plan, bool useAll, int64_t bound, TUnitResult& out) {
        Plan = &plan;
        UseAll = useAll;
        Out = &out;
        Allowed = std::max<int64_t>(bound - 1, 0);
        Pending.clear();
        Gap = std::fabs(static_cast<double>(Target)) - static_cast<double>(Allowed);
        CutAt = 0;
    }

    // The groups from opRow on that share the codes of slots 1..fixed, walked;
    // their indexes in the unit start at first.
    void WalkBlock(const TRow& opRow, int32_t fixed, int64_t first) {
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
        Walk(1, 0, 0, 0, first);
    }

    // The same groups joined at the cheapest cut, when that promises to be
    // well below the walk's cost (or always, when told so). False: not joined.
    bool Join(const TRow& opRow, int32_t fixed, TJoinChoice choice, TJoinTable& table) {
        if (choice == TJoinChoice::Off || Allowed > kMaxJoinWindow || Plan->Length == 1) return false;
        const TShapePlan& plan = *Plan;
        Fixed = fixed;
        FixedOps = opRow;
        // 1. Costs of the walk and of each cut, from the sizes of their enumerations.
        auto power = [&](int32_t e) { return std::pow(static_cast<double>(NbrOps), e); };
        auto arrangements = [&](int32_t of, int32_t take) {
            double r = 1.0;
            for (int32_t i = 0; i < take; ++i) r *= of - i;
            return r;
        };
        int32_t freeSlots = 0;
        for (int32_t i = 1; i <= plan.Length; ++i) freeSlots += plan.Entry[i] < 0 && -plan.Entry[i] > Fixed;
        const double walkCost = arrangements(N, K) * power(freeSlots);
        double best = 0.0;
        int32_t bestCut = 0;
        int32_t depth = 0, leaves = 0, freeBefore = 0;
        for (int32_t i = 1; i < plan.Length; ++i) {
            const int32_t e = plan.Entry[i];
            depth += e > 0 ? 1 : -1;
            leaves += e > 0;
            freeBefore += e < 0 && -e > Fixed;
            if (depth != 1) continue;
            const int32_t m = K - leaves;
            double subsets = 1.0;  // m of the values the walk leaves
            for (int32_t j = 0; j < m; ++j) subsets = subsets * (N - leaves - j) / (j + 1);
            const double entries =
                arrangements(N, m) * power(freeSlots - freeBefore) * static_cast<double>(2 * Allowed + 1);
            const double cost = 4.0 * entries + arrangements(N, leaves) * power(freeBefore) * subsets;
            if (entries <= static_cast<double>(kMaxJoinEntries) && (bestCut == 0 || cost < best)) {
                best = cost;
                bestCut = i;
            }
        }
        if (bestCut == 0 || (choice == TJoinChoice::Auto && 4.0 * best > walkCost)) return false;
        // 2. The table: the program after the cut, with a stand-in at the
        // bottom of the stack, run back from every allowed result.
        CutAt = bestCut;
        Table = &table;
        JoinSize = 0;
        SuffixOrdinals.clear();
        SuffixSlots.clear();
        for (int32_t i = CutAt + 1; i <= plan.Length; ++i) {
            if (plan.Entry[i] > 0) {
                Local[i] = static_cast<int32_t>(SuffixOrdinals.size());
                SuffixOrdinals.push_back(plan.Entry[i]);
                ++JoinSize;
            } else {
                Local[i] = static_cast<int32_t>(SuffixSlots.size());
                SuffixSlots.push_back(-plan.Entry[i]);
            }
        }
        for (const TJoinEntry& e : table.Wild) table.HasWild[e.Set] = false;
        table.Entries.clear();
        table.Wild.clear();
        // Its size stays within the estimate above, which counts every way.
        Suffix(CutAt + 1, 1, 0, 0, 0, 0, 0);
        size_t slots = 16;
        while (slots < 2 * table.Entries.size()) slots *= 2;
        table.Index.assign(slots, -1);
        table.IndexMask = static_cast<uint32_t>(slots - 1);
        // Equal values make many entries share a key; a chain a key keeps the
        // probes of the look-ups, nearly all of them misses, short.
        for (size_t at = 0; at < table.Entries.size(); ++at) {
            TJoinEntry& e = table.Entries[at];
            uint32_t h = Hash(e.Set, e.X) & table.IndexMask;
            for (; table.Index[h] >= 0; h = (h + 1) & table.IndexMask) {
                const TJoinEntry& head = table.Entries[static_cast<size_t>(table.Index[h])];
                if (head.X == e.X && head.Set == e.Set) break;
            }
            e.Next = table.Index[h];
            table.Index[h] = static_cast<int32_t>(at);
        }
        for (const TJoinEntry& e : table.Wild) table.HasWild[e.Set] = true;
        // 3. The walk up to the cut, each value there looked up; with an empty
        // table no candidate of the unit can come close enough.
        if (!table.Entries.empty() || !table.Wild.empty()) Walk(1, 0, 0, 0, 0);
        CutAt = 0;
        return true;
    }

    // The exact rows by group, each group's in row order.
    void Finish() {
        TUnitResult& out = *Out;
        std::sort(Pending.begin(), Pending.end());
        out.ExactRows.clear();
        size_t at = 0;
        for (size_t g = 0; g < out.Groups.size(); ++g) {
            out.Groups[g].ExactBegin = static_cast<int32_t>(out.ExactRows.size());
            while (at < Pending.size() && Pending[at].first == static_cast<int64_t>(g))
                out.ExactRows.push_back(Pending[at++].second);
            out.Groups[g].ExactEnd = static_cast<int32_t>(out.ExactRows.size());
        }
        out.Marked.clear();
        out.UnmarkedCount = 0;
        for (size_t g = 0; g < out.Groups.size(); ++g) {
            if (IsMarked(out.Groups[g]))
                out.Marked.push_back(static_cast<int32_t>(g));
            else
                out.UnmarkedCount += out.Groups[g].Count;
        }
    }


private:
    // Two measures that no operator's result can outgrow: |x| + 1 and
    // max(|x|, 2) are both at most the product of their operands' measures.
    static double GrowthOf(int64_t x) { return std::fabs(static_cast<double>(x)) + 1.0; }
    static double SizeOf(int64_t x) { return std::max(std::fabs(static_cast<double>(x)), 2.0); }

    static uint32_t Hash(uint32_t set, int64_t x) {
        uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ uint64_t{set} * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;
        return static_cast<uint32_t>(h >> 32);
    }

    // The stack lives in Stack[1..depth]; an operator changes the entry below
    // the top and puts both back on the way out.
    void Walk(int32_t i, int32_t depth, uint32_t used, int32_t placed, int64_t group) {
        if (i == CutAt + 1 && CutAt > 0) {
            Probe(Stack[1], used, group);
            return;
        }
        const TShapePlan& plan = *Plan;
        const int32_t e = plan.Entry[i];
        if (e > 0) {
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
            std::array<int64_t, 10> seen;  // only the first seenCount are read
            std::array<bool, 10> seenRecorded;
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
                if (Repeats && s == seenCount) {
                    seen[seenCount] = Value[p];
                    seenRecorded[seenCount++] = Recorded != before;
                }
            }
            return;
        }
        if (depth < 2) return;  // never: every operator finds two values
        const int32_t slot = -e;
        const bool fixedSlot = slot <= Fixed;
        const int32_t lo = fixedSlot ? FixedOps[slot] : 1;
        const int32_t hi = fixedSlot ? FixedOps[slot] : NbrOps;
        const int64_t below = Stack[depth - 1], top = Stack[depth];
        const int64_t left = plan.Swapped[i] ? top : below, right = plan.Swapped[i] ? below : top;
        const bool root = i == plan.Length;
        for (int32_t code = lo; code <= hi; ++code) {
            const char op = Ops[code - 1];
            if (plan.PairCheck[i] && !PassesPairCheck(op, static_cast<int32_t>(left), static_cast<int32_t>(right)))
                continue;
            int64_t result = left;
            if (!ApplyOperator(op, result, right, UseAll)) continue;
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

    // One way through the program after the cut. Stack[1] stands for the
    // walked part's value; each operator on it is kept as a step, the first
    // one applied first.
    void Suffix(int32_t i, int32_t depth, uint32_t set, int64_t groupPart, uint32_t codes, uint32_t positions,
                int32_t steps) {
        const TShapePlan& plan = *Plan;
        if (i > plan.Length) {
            AddEntries(set, groupPart, codes, positions, steps);
            return;
        }
        const int32_t e = plan.Entry[i];
        if (e > 0) {
            for (int32_t p = 1; p <= N; ++p) {
                const uint32_t bit = 1u << p;
                if (set & bit) continue;
                JoinStack[depth + 1] = Value[p];
                Suffix(i + 1, depth + 1, set | bit, groupPart, codes,
                       positions | static_cast<uint32_t>(p) << (4 * Local[i]), steps);
            }
            return;
        }
        if (depth < 2) return;  // never, as in the walk
        const int32_t slot = -e;
        const bool fixedSlot = slot <= Fixed;
        const int32_t lo = fixedSlot ? FixedOps[slot] : 1;
        const int32_t hi = fixedSlot ? FixedOps[slot] : NbrOps;
        const int64_t below = JoinStack[depth - 1], top = JoinStack[depth];
        for (int32_t code = lo; code <= hi; ++code) {
            const char op = Ops[code - 1];
            const int64_t part = fixedSlot ? groupPart : groupPart + (code - 1) * GroupWeight[slot];
            const uint32_t withCode = codes | static_cast<uint32_t>(code - 1) << (2 * Local[i]);
            if (depth == 2) {
                // The stand-in under this operator: its pair check, if any, waits for the full check.
                Steps[steps] = {op, top, plan.Swapped[i]};
                Suffix(i + 1, 1, set, part, withCode, positions, steps + 1);
                continue;
            }
            const int64_t left = plan.Swapped[i] ? top : below, right = plan.Swapped[i] ? below : top;
            if (plan.PairCheck[i] && !PassesPairCheck(op, static_cast<int32_t>(left), static_cast<int32_t>(right)))
                continue;
            int64_t result = left;
            if (!ApplyOperator(op, result, right, UseAll)) continue;
            JoinStack[depth - 1] = result;
            Suffix(i + 1, depth - 1, set, part, withCode, positions, steps);
        }
        JoinStack[depth - 1] = below;
        JoinStack[depth] = top;
    }

    enum class TBack { None, One, Any };

    // The value x under one step that gives t: exact operators have at most
    // one, except that x * 0 = 0 and 0 / x = 0 hold for any x.
    static TBack Back(const TJoinStep& s, int64_t t, int64_t& x) {
        switch (s.Op) {
            case '+':
                return __builtin_sub_overflow(t, s.Other, &x) ? TBack::None : TBack::One;
            case '-':
                if (s.Swapped) return __builtin_sub_overflow(s.Other, t, &x) ? TBack::None : TBack::One;
                return __builtin_add_overflow(t, s.Other, &x) ? TBack::None : TBack::One;
            case '*':
                if (s.Other == 0) return t == 0 ? TBack::Any : TBack::None;
                if (s.Other == -1 && t == INT64_MIN) return TBack::None;
                if (t % s.Other != 0) return TBack::None;
                x = t / s.Other;
                return TBack::One;
            case '/':
                if (!s.Swapped) {
                    if (s.Other == 0) return TBack::None;
                    return __builtin_mul_overflow(t, s.Other, &x) ? TBack::None : TBack::One;
                }
                if (t == 0) return s.Other == 0 ? TBack::Any : TBack::None;
                if (t == -1 && s.Other == INT64_MIN) return TBack::None;
                if (s.Other % t != 0) return TBack::None;
                x = s.Other / t;
                return TBack::One;
            default:
                return TBack::None;
        }
    }

    void AddEntries(uint32_t set, int64_t groupPart, uint32_t codes, uint32_t positions, int32_t steps) {
        TJoinTable& table = *Table;
        for (int64_t t0 = Target - Allowed; t0 <= Target + Allowed; ++t0) {
            int64_t x = t0;
            TBack back = TBack::One;
            for (int32_t s = steps - 1; s >= 0 && back == TBack::One; --s) back = Back(Steps[s], x, x);
            if (back == TBack::None) continue;
            const TJoinEntry entry{x, positions, static_cast<int32_t>(groupPart), static_cast<uint16_t>(codes),
                                   static_cast<uint16_t>(set)};
            if (back == TBack::Any) {
                table.Wild.push_back(entry);
                return;  // covers every other result too
            }
            table.Entries.push_back(entry);
        }
    }

    // The walk's value at the cut against the table, for every set of
    // positions the rest of the program may take.
    void Probe(int64_t x, uint32_t used, int64_t group) {
        const uint32_t avail = AllPositions & ~used;
        if (K == N) {
            LookUp(avail, x, group);
            return;
        }
        for (uint32_t s = avail; s != 0; s = (s - 1) & avail)
            if (std::popcount(s) == JoinSize) LookUp(s, x, group);
    }

    void LookUp(uint32_t set, int64_t x, int64_t group) {
        const TJoinTable& table = *Table;
        for (uint32_t h = Hash(set, x) & table.IndexMask; table.Index[h] >= 0; h = (h + 1) & table.IndexMask) {
            const TJoinEntry& head = table.Entries[static_cast<size_t>(table.Index[h])];
            if (head.X != x || head.Set != set) continue;
            for (int32_t at = table.Index[h]; at >= 0; at = table.Entries[static_cast<size_t>(at)].Next)
                Check(table.Entries[static_cast<size_t>(at)], group);
            break;
        }
        if (table.HasWild[set])
            for (const TJoinEntry& e : table.Wild)
                if (e.Set == set) Check(e, group);
    }

    // A candidate the table lets through, evaluated in full with every rule.
    void Check(const TJoinEntry& e, int64_t group) {
        for (size_t j = 0; j < SuffixOrdinals.size(); ++j)
            Pos[SuffixOrdinals[j]] = static_cast<int32_t>((e.Positions >> (4 * j)) & 15);
        for (size_t j = 0; j < SuffixSlots.size(); ++j)
            Code[SuffixSlots[j]] = static_cast<int32_t>((e.Codes >> (2 * j)) & 3) + 1;
        const TShapePlan& plan = *Plan;
        std::array<int64_t, 11> stack{};
        int32_t depth = 0;
        for (int32_t i = 1; i <= plan.Length; ++i) {
            const int32_t entry = plan.Entry[i];
            if (entry > 0) {
                stack[++depth] = Value[Pos[entry]];
                continue;
            }
            if (depth < 2) return;  // never: every operator finds two values
            const char op = Ops[Code[-entry] - 1];
            const int64_t below = stack[depth - 1], top = stack[depth];
            const int64_t left = plan.Swapped[i] ? top : below, right = plan.Swapped[i] ? below : top;
            if (plan.PairCheck[i] && !PassesPairCheck(op, static_cast<int32_t>(left), static_cast<int32_t>(right)))
                return;
            int64_t result = left;
            if (!ApplyOperator(op, result, right, UseAll)) return;
            stack[--depth] = result;
        }
        Leaf(stack[1], group + e.GroupPart);
    }

    // The arrangement row of the operands placed now: its rank among the
    // ordered selections, plus one.
    int64_t Row() const {
        int64_t rank = 0;
        uint32_t used = 0;
        for (int32_t j = 1; j <= K; ++j) {
            const uint32_t bit = 1u << Pos[j];
            rank += ((Pos[j] - 1) - std::popcount(used & (bit - 2))) * RowWeight[j];
            used |= bit;
        }
        return rank + 1;
    }

    void Leaf(int64_t v, int64_t group) {
        if (v < INT32_MIN || v > INT32_MAX) return;
        const int64_t d = std::llabs(v - Target);
        if (d <= Allowed) ++Recorded;
        if (d == 0) {
            if (Pending.size() >= ExactCap) {
                Out->Overflow = true;
                return;
            }
            Pending.emplace_back(group, static_cast<int32_t>(Row()));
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

    int32_t N, K, NbrOps;
    int64_t Target;
    const std::string& Ops;
    size_t ExactCap;
    std::array<int64_t, 10> Value{};
    uint32_t AllPositions = 0;  // bits 1..n
    bool Repeats = false;       // some value stands in two positions
    int64_t Recorded = 0;       // candidates close enough to matter to the merge, so far
    std::array<double, 1024> FreeGrowth{};
    std::array<double, 1024> FreeSize{};
    std::array<int64_t, 10> RowWeight{};
    std::array<int64_t, 10> GroupWeight{};
    const TShapePlan* Plan = nullptr;
    int32_t Fixed = 0;
    TRow FixedOps{};
    bool UseAll = false;
    int64_t Allowed = 0;
    double Gap = 0.0;  // how far below |Target| a value may stay and still matter
    std::array<int64_t, 11> Stack{};
    std::array<int32_t, 10> Pos{};   // position of each operand ordinal
    std::array<int32_t, 10> Code{};  // code of each operator slot
    TUnitResult* Out = nullptr;
    std::vector<std::pair<int64_t, int32_t>> Pending;
    // The join: the cut's entry (0: none), the rest of the program, its table.
    int32_t CutAt = 0;
    int32_t JoinSize = 0;  // operands after the cut
    std::vector<int32_t> SuffixOrdinals, SuffixSlots;
    std::array<int32_t, 18> Local{};  // an entry's index among the operands or the slots after the cut
    TJoinTable* Table = nullptr;
    std::array<int64_t, 11> JoinStack{};
    std::array<TJoinStep, 10> Steps{};
};

}  // namespace

void TSearchRun::ScanSizeFast(TSearchWindow& w, int32_t k, int32_t first) {
    // 1. Plans and counts of this size.
    std::vector<TShapePlan> plans;
    plans.reserve(Shapes.size());
    for (const TExprShape& shape : Shapes) plans.push_back(PlanOf(shape));
    TPairCounts counts;
    counts.Build(Perms, k, plans);

    // 2. Units: each shape's operator sequences in blocks that share their first
    // `fixed` slots. A walk covers about a million candidates at a time, a
    // sub-block sharing `subFixed` slots; a join covers the whole unit, whose
    // table the larger unit shares among more groups.
    const TRow zeros{};
    const int64_t rows = static_cast<int64_t>(Perms.size()) - 1;
    auto firstSlotsFor = [&](int64_t cap, int64_t& per) {
        int32_t f = 0;
        per = OpSeqCount > 0 ? OpSeqCount : 1;
        while (f < k - 1 && per * rows > cap) {
            ++f;
            per /= NbrOps;
        }
        return f;
    };
    int64_t perUnit = 1, perSub = 1;
    int32_t fixed = firstSlotsFor(int64_t{1} << 24, perUnit);
    const int32_t subFixed = firstSlotsFor(int64_t{1} << 20, perSub);
    // Enough units to keep every thread busy to the end of the size.
    const int64_t shapes = static_cast<int64_t>(Shapes.size());
    while (fixed < subFixed && shapes * ((OpSeqCount > 0 ? OpSeqCount : 1) / perUnit) < 32 * int64_t{Threads}) {
        ++fixed;
        perUnit /= NbrOps;
    }
    const int64_t unitsPerShape = (OpSeqCount > 0 ? OpSeqCount : 1) / perUnit;
    const int64_t units = shapes * unitsPerShape;
    auto opRowOf = [&](int64_t unit, int64_t g) -> const TRow& {
        return OpSeqCount > 0 ? OpSeqs[(unit % unitsPerShape) * perUnit + g + 1] : zeros;
    };
    const int32_t threads = static_cast<int32_t>(std::clamp<int64_t>(units, 1, std::max(1, Threads)));
    const int64_t window = threads == 1 ? 1 : 32 * static_cast<int64_t>(threads);

    struct TSlot {
        int64_t Unit = -1;
        TUnitResult Result;
    };
    std::vector<TSlot> slots(static_cast<size_t>(window));
    std::mutex lock;
    std::condition_variable unitDone, slotFree;  // to the merge, to the workers
    std::atomic<int64_t> nextUnit{0};
    std::atomic<int64_t> merged{0};  // units merged so far
    std::atomic<bool> abort{false};
    std::atomic<bool> failed{false};
    // The merge's best distance and "Use all input values", for the units ahead.
    std::atomic<int32_t> publishedBest{BestDiff};
    std::atomic<bool> liveUseAll{w.UseAll()};

    // Smallest distance of a finished unit.
    auto bestOf = [](const TUnitResult& r) {
        int64_t best = kNone;
        for (const TGroupResult& g : r.Groups) best = std::min(best, g.ExactBegin < g.ExactEnd ? 0 : g.BestD);
        return r.Overflow ? 0 : best;
    };
    // The best distance found in any unit so far. Units ahead are walked with
    // it as their bound, a guess that holds unless the merge reaches them with
    // a larger best distance; then the merge walks them again itself.
    std::atomic<int64_t> foundBest{std::min(BestDiff, FastFirstGuess)};

    auto compute = [&](int64_t unit, TUnitResult& out, int64_t bound, TJoinTable& table) {
        TUnitWalk walk(Values, Nbrvars, k, Target, Ops, FastExactCap);
        const TShapePlan& plan = plans[static_cast<size_t>(unit / unitsPerShape)];
        out.Overflow = false;
        out.Groups.assign(static_cast<size_t>(perUnit), TGroupResult{});
        for (int64_t g = 0; g < perUnit; ++g) out.Groups[g].Count = counts.Count(plan, opRowOf(unit, g), Ops);
        out.Bound = bound;
        walk.Begin(plan, liveUseAll.load(std::memory_order_relaxed), bound, out);
        if (!walk.Join(opRowOf(unit, 0), fixed, FastJoin, table))
            for (int64_t g = 0; g < perUnit; g += perSub) walk.WalkBlock(opRowOf(unit, g), subFixed, g);
        walk.Finish();
    };

    auto worker = [&] {
        try {
            TUnitResult result;
            TJoinTable table;
            for (;;) {
                const int64_t u = nextUnit.fetch_add(1);
                if (u >= units) return;
                {
                    std::unique_lock<std::mutex> guard(lock);
                    slotFree.wait(guard, [&] { return abort.load() || u < merged.load() + window; });
                    if (abort.load()) return;
                }
                compute(u, result,
                        std::min<int64_t>(publishedBest.load(std::memory_order_relaxed), foundBest.load()), table);
                const int64_t best = bestOf(result);
                for (int64_t seen = foundBest.load(); best < seen && !foundBest.compare_exchange_weak(seen, best);) {
                }
                TSlot& slot = slots[static_cast<size_t>(u % window)];
                {
                    std::lock_guard<std::mutex> guard(lock);
                    std::swap(slot.Result, result);
                    slot.Unit = u;
                }
                unitDone.notify_one();
            }
        } catch (...) {
            {
                std::lock_guard<std::mutex> guard(lock);
                failed.store(true);
                abort.store(true);
            }
            unitDone.notify_one();
            slotFree.notify_all();
        }
    };

    bool started = false;
    if (threads > 1) {
        if (!Pool || Pool->Size() != Threads) Pool = std::make_unique<TWorkerPool>(Threads);
        Pool->Start(worker);
        started = true;
    }
    auto stopPool = [&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            abort.store(true);
        }
        slotFree.notify_all();
        if (started) Pool->Wait();
        started = false;
    };

    // 3. The merge, group by group in the canonical order.
    TProgress progress{k, first, Nbrvars, 0, static_cast<int64_t>(Shapes.size()) * OpSeqCount};
    TUnitResult own;
    TJoinTable ownTable;
    // The shared flags are written only when they change: the workers read
    // them, and a write a group would keep taking their cache lines away.
    int32_t published = BestDiff;
    bool useAllNow = liveUseAll.load();
    auto afterGroup = [&] {
        if (BestDiff != published) {
            published = BestDiff;
            publishedBest.store(BestDiff, std::memory_order_relaxed);
        }
        if (OpSeqCount > 0) {
            ++progress.GroupsDone;
            w.Pause(progress);
            if (w.UseAll() != useAllNow) {
                useAllNow = !useAllNow;
                liveUseAll.store(useAllNow, std::memory_order_relaxed);
            }
        }
        return Tag.load() != 0;
    };
    bool stop = false;
    try {
        for (int64_t u = 0; u < units && !stop; ++u) {
            TUnitResult* result = &own;
            TSlot& slot = slots[static_cast<size_t>(u % window)];
            if (threads > 1) {
                std::unique_lock<std::mutex> guard(lock);
                unitDone.wait(guard, [&] { return slot.Unit == u || failed.load(); });
                if (failed.load()) break;
                result = &slot.Result;
                // Walked with a bound below the best distance the merge has now:
                // what lies between was not looked at.
                if (result->Bound < BestDiff) {
                    guard.unlock();
                    compute(u, own, BestDiff, ownTable);
                    result = &own;
                }
            } else {
                compute(u, own, BestDiff, ownTable);
            }
            const TExprShape& shape = Shapes[static_cast<size_t>(u / unitsPerShape)];
            const TShapePlan& plan = plans[static_cast<size_t>(u / unitsPerShape)];
            size_t nextMarked = 0;
            int64_t g = 0;
            for (; g < perUnit && !stop; ++g) {
                const TRow& opRow = opRowOf(u, g);
                if (result->Overflow) {
                    ScanShape(w, shape, opRow);
                    stop = afterGroup();
                    continue;
                }
                // A group with nothing to show only counts, and is counted below.
                if (nextMarked == result->Marked.size() || result->Marked[nextMarked] != g) {
                    stop = afterGroup();
                    continue;
                }
                ++nextMarked;
                const TGroupResult& r = result->Groups[static_cast<size_t>(g)];
                bool maxReached = false;
                for (int32_t x = r.ExactBegin; x < r.ExactEnd && !maxReached; ++x) {
                    const int32_t row = result->ExactRows[static_cast<size_t>(x)];
                    if (BestDiff > 0) w.MemoClear();
                    BestDiff = 0;
                    const std::string work = FillPlaces(shape, opRow, static_cast<size_t>(row));
                    if (w.Filter() && !IsNewSignature(work, Signatures)) continue;
                    ++ShownCount;
                    if (w.MaxToShow() < ShownCount) {
                        RequestStop();
                        // Counted up to and with the candidate that stopped the run.
                        for (int32_t q = 1; q <= row; ++q) {
                            bool pass = true;
                            for (int32_t pc = 0; pc < plan.Pairs && pass; ++pc)
                                pass = PassesPairCheck(Ops[opRow[plan.PairSlot[pc]] - 1],
                                                       Perms[q][plan.PairOrdinal[pc]],
                                                       Perms[q][plan.PairOrdinal[pc] + 1]);
                            ExprCount += pass;
                        }
                        maxReached = true;
                        break;
                    }
                    w.MemoAppend(PositionsToValues(work) + " = " + std::to_string(Target));
                }
                if (!maxReached) {
                    if (r.ExactBegin == r.ExactEnd && r.BestD < BestDiff) {
                        BestDiff = static_cast<int32_t>(r.BestD);
                        const std::string work = FillPlaces(shape, opRow, static_cast<size_t>(r.BestRow));
                        w.MemoSetLine(0, "Closest:");
                        w.MemoSetLine(1, "   " + PositionsToValues(work) + " = " + std::to_string(r.BestValue));
                    }
                    ExprCount += r.Count;
                }
                stop = afterGroup();
            }
            if (!result->Overflow) {
                if (g == perUnit) {
                    ExprCount += result->UnmarkedCount;
                } else {
                    for (int64_t q = 0; q < g; ++q)
                        if (!IsMarked(result->Groups[static_cast<size_t>(q)]))
                            ExprCount += result->Groups[static_cast<size_t>(q)].Count;
                }
            }
            if (threads > 1) {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    slot.Unit = -1;
                    merged.store(u + 1);
                }
                slotFree.notify_one();
            }
        }
    } catch (...) {
        stopPool();
        throw;
    }
    stopPool();
    if (failed.load()) throw std::bad_alloc();
}
