// The fast scan of one size. It gives exactly the literal scan's results:
//  - ExprCount does not need the evaluator at all: a candidate is counted when it
//    passes its pair checks, which depend only on the operators at the checked
//    slots and on the order and divisibility of neighbouring values. One pass
//    over the arrangements gives a histogram from which every group's count is
//    read off.
//  - Values are found by a walk down the tree of arrangements: operands enter
//    the postfix program in the order 1..k, so rows sharing a prefix share the
//    stack for it, and a rejected or hopeless prefix ends its whole subtree.
//  - Groups are evaluated ahead on worker threads; one merge applies the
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
#include <thread>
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

// A unit: consecutive groups of one shape that share the operators of the
// first slots; the walk covers all of them at once.
struct TUnitResult {
    std::vector<TGroupResult> Groups;
    std::vector<int32_t> ExactRows;  // grouped by group, rows ascending
    bool Overflow = false;           // too many exact rows kept: the merge scans it itself
};

// A shape's postfix program with its pair checks marked, and the pair checks
// as (left operand ordinal, operator slot) for the counts.
struct TShapePlan {
    int32_t K = 0;
    int32_t Length = 0;
    std::array<int32_t, 18> Entry{};  // postfix entries 1..Length
    std::array<bool, 18> PairCheck{};
    std::array<int32_t, 5> PairOrdinal{};
    std::array<int32_t, 5> PairSlot{};
    int32_t Pairs = 0;
    int32_t PairSet = 0;  // index of the distinct ordinal list, for the counts
};

TShapePlan PlanOf(const TExprShape& shape) {
    TShapePlan plan;
    for (int32_t i = 1; shape.Postfix[i] != 0; ++i) {
        plan.Entry[i] = shape.Postfix[i];
        plan.Length = i;
        plan.K = std::max(plan.K, shape.Postfix[i]);
    }
    for (int32_t c = 1; shape.PairChecks[c] != 0; ++c) {
        const int32_t p = shape.PairChecks[c];
        plan.PairCheck[p + 2] = true;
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
// that every prefix of values and operators is worked out once.
class TUnitWalk {
public:
    // Exact rows a unit may keep before the merge is left to scan it itself.
    static constexpr size_t kExactCap = size_t{1} << 20;

    TUnitWalk(const std::vector<int32_t>& values, int32_t n, int32_t k, int64_t target, const std::string& ops)
        : N(n), K(k), NbrOps(static_cast<int32_t>(ops.size())), Target(target), Ops(ops) {
        for (int32_t p = 1; p <= n; ++p) {
            Value[p] = values[p];
            Growth[p] = GrowthOf(values[p]);
            Size[p] = SizeOf(values[p]);
            AllGrowth *= Growth[p];
            AllSize *= Size[p];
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

    // The unit's groups share the codes of slots 1..fixed (taken from opRow).
    // Only distances below bound matter to the merge: it never falls below the
    // run's best distance at any of these groups.
    void Run(const TShapePlan& plan, const TRow& opRow, int32_t fixed, bool useAll, int64_t bound,
             TUnitResult& out) {
        Plan = &plan;
        Fixed = fixed;
        FixedOps = opRow;
        UseAll = useAll;
        Out = &out;
        Allowed = std::max<int64_t>(bound - 1, 0);
        Pending.clear();
        Gap = std::fabs(static_cast<double>(Target)) - static_cast<double>(Allowed);
        if (plan.Length == 1) {
            // One operand: every value is a candidate.
            for (int32_t p = 1; p <= N; ++p) Leaf(Value[p], p, 0);
        } else {
            Walk(1, 0, 0, 0, 0, 1.0, 1.0, AllGrowth, AllSize);
        }
        // Group the exact rows; the walk met each group's rows in ascending order.
        std::stable_sort(Pending.begin(), Pending.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        out.ExactRows.clear();
        size_t at = 0;
        for (size_t g = 0; g < out.Groups.size(); ++g) {
            out.Groups[g].ExactBegin = static_cast<int32_t>(out.ExactRows.size());
            while (at < Pending.size() && Pending[at].first == static_cast<int64_t>(g))
                out.ExactRows.push_back(Pending[at++].second);
            out.Groups[g].ExactEnd = static_cast<int32_t>(out.ExactRows.size());
        }
    }

private:
    // Two measures that no operator's result can outgrow: |x| + 1 and
    // max(|x|, 2) are both at most the product of their operands' measures.
    static double GrowthOf(int64_t x) { return std::fabs(static_cast<double>(x)) + 1.0; }
    static double SizeOf(int64_t x) { return std::max(std::fabs(static_cast<double>(x)), 2.0); }

    // The stack lives in Stack[1..depth]; an operator changes the entry below
    // the top and puts it back on the way out. The measures' products run over
    // the stack (stack*) and over the unused values (free*).
    void Walk(int32_t i, int32_t depth, uint32_t used, int64_t row, int64_t group, double stackGrowth,
              double stackSize, double freeGrowth, double freeSize) {
        const TShapePlan& plan = *Plan;
        const int32_t e = plan.Entry[i];
        if (e > 0) {
            const bool last = e == K;
            int64_t below = 0;  // unused positions before p
            for (int32_t p = 1; p <= N; ++p) {
                const uint32_t bit = 1u << p;
                if (used & bit) continue;
                Stack[depth + 1] = Value[p];
                const double restGrowth = freeGrowth / Growth[p], restSize = freeSize / Size[p];
                const double grown = stackGrowth * Growth[p], sized = stackSize * Size[p];
                // Everything the walk can still reach stays within both bounds.
                const double reach = std::min(restGrowth * grown - 1.0, restSize * sized);
                if (last || Gap <= reach * (1.0 + 1e-9) + 1.0)
                    Walk(i + 1, depth + 1, used | bit, row + below * RowWeight[e], group, grown, sized, restGrowth,
                         restSize);
                ++below;
            }
            return;
        }
        if (depth < 2) return;  // never: every operator finds two values
        const int32_t slot = -e;
        const bool fixedSlot = slot <= Fixed;
        const int32_t lo = fixedSlot ? FixedOps[slot] : 1;
        const int32_t hi = fixedSlot ? FixedOps[slot] : NbrOps;
        const int64_t left = Stack[depth - 1], right = Stack[depth];
        const double operandsGrowth = GrowthOf(left) * GrowthOf(right);
        const double operandsSize = SizeOf(left) * SizeOf(right);
        const bool root = i == plan.Length;
        for (int32_t code = lo; code <= hi; ++code) {
            const char op = Ops[code - 1];
            if (plan.PairCheck[i] && !PassesPairCheck(op, static_cast<int32_t>(left), static_cast<int32_t>(right)))
                continue;
            int64_t result = left;
            if (!ApplyOperator(op, result, right, UseAll)) continue;
            const int64_t next = fixedSlot ? group : group + (code - 1) * GroupWeight[slot];
            if (root) {
                Leaf(result, row + 1, next);
                continue;
            }
            Stack[depth - 1] = result;
            Walk(i + 1, depth - 1, used, row, next, stackGrowth / operandsGrowth * GrowthOf(result),
                 stackSize / operandsSize * SizeOf(result), freeGrowth, freeSize);
        }
        Stack[depth - 1] = left;
        Stack[depth] = right;
    }

    void Leaf(int64_t v, int64_t row, int64_t group) {
        if (v < INT32_MIN || v > INT32_MAX) return;
        const int64_t d = std::llabs(v - Target);
        if (d == 0) {
            if (Pending.size() >= kExactCap) {
                Out->Overflow = true;
                return;
            }
            Pending.emplace_back(group, static_cast<int32_t>(row));
            return;
        }
        TGroupResult& r = Out->Groups[static_cast<size_t>(group)];
        if (d <= Allowed && d < r.BestD) {
            r.BestD = d;
            r.BestRow = row;
            r.BestValue = static_cast<int32_t>(v);
        }
    }

    int32_t N, K, NbrOps;
    int64_t Target;
    const std::string& Ops;
    std::array<int64_t, 10> Value{};
    std::array<double, 10> Growth{};
    std::array<double, 10> Size{};
    double AllGrowth = 1.0;
    double AllSize = 1.0;
    std::array<int64_t, 10> RowWeight{};
    std::array<int64_t, 10> GroupWeight{};
    const TShapePlan* Plan = nullptr;
    int32_t Fixed = 0;
    TRow FixedOps{};
    bool UseAll = false;
    int64_t Allowed = 0;
    double Gap = 0.0;  // how far below |Target| a value may stay and still matter
    std::array<int64_t, 11> Stack{};
    TUnitResult* Out = nullptr;
    std::vector<std::pair<int64_t, int32_t>> Pending;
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
    // `fixed` slots, a block being about a million candidates.
    const TRow zeros{};
    const int64_t rows = static_cast<int64_t>(Perms.size()) - 1;
    int32_t fixed = 0;
    int64_t perUnit = OpSeqCount > 0 ? OpSeqCount : 1;
    while (fixed < k - 1 && perUnit * rows > (int64_t{1} << 20)) {
        ++fixed;
        perUnit /= NbrOps;
    }
    const int64_t unitsPerShape = (OpSeqCount > 0 ? OpSeqCount : 1) / perUnit;
    const int64_t units = static_cast<int64_t>(Shapes.size()) * unitsPerShape;
    auto opRowOf = [&](int64_t unit, int64_t g) -> const TRow& {
        return OpSeqCount > 0 ? OpSeqs[(unit % unitsPerShape) * perUnit + g + 1] : zeros;
    };
    const int32_t threads = static_cast<int32_t>(std::clamp<int64_t>(units, 1, std::max(1, Threads)));
    const int64_t window = threads == 1 ? 1 : 32 * static_cast<int64_t>(threads);

    struct TSlot {
        int64_t Unit = -1;
        TUnitResult Result;
        int64_t Best = kNone;  // the unit's smallest distance, 0 with an exact row
    };
    std::vector<TSlot> slots(static_cast<size_t>(window));
    std::mutex lock;
    std::condition_variable changed;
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
    // A bound for a unit: the merged best, lowered by every unit before it that
    // is done but not merged yet.
    auto boundFor = [&](int64_t unit) {
        int64_t bound = publishedBest.load(std::memory_order_relaxed);
        if (threads > 1) {
            std::lock_guard<std::mutex> guard(lock);
            for (int64_t v = merged.load(); v < unit; ++v) {
                const TSlot& slot = slots[static_cast<size_t>(v % window)];
                if (slot.Unit == v) bound = std::min(bound, slot.Best);
            }
        }
        return bound;
    };

    auto compute = [&](int64_t unit, TUnitResult& out) {
        TUnitWalk walk(Values, Nbrvars, k, Target, Ops);
        const TShapePlan& plan = plans[static_cast<size_t>(unit / unitsPerShape)];
        out.Overflow = false;
        out.Groups.assign(static_cast<size_t>(perUnit), TGroupResult{});
        for (int64_t g = 0; g < perUnit; ++g) out.Groups[g].Count = counts.Count(plan, opRowOf(unit, g), Ops);
        walk.Run(plan, opRowOf(unit, 0), fixed, liveUseAll.load(std::memory_order_relaxed), boundFor(unit), out);
    };

    auto worker = [&] {
        try {
            TUnitResult result;
            for (;;) {
                const int64_t u = nextUnit.fetch_add(1);
                if (u >= units) return;
                {
                    std::unique_lock<std::mutex> guard(lock);
                    changed.wait(guard, [&] { return abort.load() || u < merged.load() + window; });
                    if (abort.load()) return;
                }
                compute(u, result);
                const int64_t best = bestOf(result);
                TSlot& slot = slots[static_cast<size_t>(u % window)];
                {
                    std::lock_guard<std::mutex> guard(lock);
                    std::swap(slot.Result, result);
                    slot.Best = best;
                    slot.Unit = u;
                }
                changed.notify_all();
            }
        } catch (...) {
            failed.store(true);
            abort.store(true);
            changed.notify_all();
        }
    };

    std::vector<std::thread> pool;
    if (threads > 1)
        for (int32_t t = 0; t < threads; ++t) pool.emplace_back(worker);
    auto stopPool = [&] {
        abort.store(true);
        changed.notify_all();
        for (std::thread& t : pool) t.join();
        pool.clear();
    };

    // 3. The merge, group by group in the canonical order.
    TProgress progress{k, first, Nbrvars, 0, static_cast<int64_t>(Shapes.size()) * OpSeqCount};
    TUnitResult own;
    auto afterGroup = [&] {
        publishedBest.store(BestDiff, std::memory_order_relaxed);
        if (OpSeqCount > 0) {
            ++progress.GroupsDone;
            w.Pause(progress);
            liveUseAll.store(w.UseAll(), std::memory_order_relaxed);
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
                changed.wait(guard, [&] { return slot.Unit == u || failed.load(); });
                if (failed.load()) break;
                result = &slot.Result;
            } else {
                compute(u, own);
            }
            const TExprShape& shape = Shapes[static_cast<size_t>(u / unitsPerShape)];
            const TShapePlan& plan = plans[static_cast<size_t>(u / unitsPerShape)];
            for (int64_t g = 0; g < perUnit && !stop; ++g) {
                const TRow& opRow = opRowOf(u, g);
                if (result->Overflow) {
                    ScanShape(w, shape, opRow);
                    stop = afterGroup();
                    continue;
                }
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
            if (threads > 1) {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    slot.Unit = -1;
                    merged.store(u + 1);
                }
                changed.notify_all();
            }
        }
    } catch (...) {
        stopPool();
        throw;
    }
    stopPool();
    if (failed.load()) throw std::bad_alloc();
}
