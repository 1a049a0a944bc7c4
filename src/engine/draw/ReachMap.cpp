#include "draw/ReachMap.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <set>
#include <utility>

#include "search/Evaluator.h"
#include "values/IntMath.h"

namespace {

using TValues = std::vector<int64_t>;

// Reachable values within this of the range are marked with it.
constexpr int64_t kMargin = 1000;

struct TMarks {
    int64_t Lo, Hi;
    std::vector<uint8_t>& Hit;
    bool UseAll;

    void Mark(int64_t v) {
        if (v >= Lo && v <= Hi) Hit[static_cast<size_t>(v - Lo)] = 1;
    }
    // Every accepted l op r for r in s within from..to.
    void Apply(char op, int64_t l, const TValues& s, i128 from, i128 to) {
        if (from > to) return;
        const auto end = std::upper_bound(s.begin(), s.end(), Clamp64(to));
        for (auto it = std::lower_bound(s.begin(), s.end(), Clamp64(from)); it < end; ++it) {
            int64_t v = l;
            if (ApplyOperator(op, v, *it, UseAll)) Mark(v);
        }
    }
    // Every accepted l op r for l in s within from..to.
    void ApplyLeft(char op, const TValues& s, int64_t r, i128 from, i128 to) {
        if (from > to) return;
        const auto end = std::upper_bound(s.begin(), s.end(), Clamp64(to));
        for (auto it = std::lower_bound(s.begin(), s.end(), Clamp64(from)); it < end; ++it) {
            int64_t v = *it;
            if (ApplyOperator(op, v, r, UseAll)) Mark(v);
        }
    }
};

// Results of l op r, l from left and r from right, that land in the marks. For
// a fixed operand each operator is monotonic in the other, except that a
// quotient is exact only now and then: the other operand is looked up in its
// range, the smaller set giving the fixed operand where the operator allows.
void MarkSplit(char op, const TValues& left, const TValues& right, TMarks& m) {
    const bool leftSmaller = left.size() <= right.size();
    switch (op) {
        case '+':
            if (leftSmaller)
                for (const int64_t l : left) m.Apply('+', l, right, i128{m.Lo} - l, i128{m.Hi} - l);
            else
                for (const int64_t r : right) m.ApplyLeft('+', left, r, i128{m.Lo} - r, i128{m.Hi} - r);
            return;
        case '-':
            if (leftSmaller)
                for (const int64_t l : left) m.Apply('-', l, right, i128{l} - m.Hi, i128{l} - m.Lo);
            else
                for (const int64_t r : right) m.ApplyLeft('-', left, r, i128{m.Lo} + r, i128{m.Hi} + r);
            return;
        case '*': {
            const TValues& fixed = leftSmaller ? left : right;
            const TValues& other = leftSmaller ? right : left;
            for (const int64_t x : fixed) {
                i128 from = 0, to = 0;
                if (x == 0) {
                    // 0 times anything is 0, if the rules let one factor through:
                    // the first two values hold one other than 1, if any.
                    from = other.empty() ? 1 : other.front();
                    to = other.size() < 2 ? from : other[1];
                } else if (x > 0) {
                    from = CeilDiv(m.Lo, x);
                    to = FloorDiv(m.Hi, x);
                } else {
                    from = CeilDiv(m.Hi, x);
                    to = FloorDiv(m.Lo, x);
                }
                if (leftSmaller)
                    m.Apply('*', x, other, from, to);
                else
                    m.ApplyLeft('*', other, x, from, to);
            }
            return;
        }
        case '/':
            for (const int64_t r : right) {
                if (r == 0) continue;
                const i128 a = i128{m.Lo} * r, b = i128{m.Hi} * r;
                m.ApplyLeft('/', left, r, std::min(a, b), std::max(a, b));
            }
            return;
        default:
            return;
    }
}

}  // namespace

bool TReachMap::Build(const TDraw& draw, int32_t lo, int32_t hi, TReachBudget budget) {
    IsKnown = false;
    RangeLo = lo;
    RangeHi = hi;
    Hit.clear();
    const int32_t n = draw.Problem.Nbrvars;
    const std::string ops = OpsOf(draw.Problem);
    if (n < 1 || n > 9 || lo > hi) return false;
    MarkLo = std::max<int64_t>(int64_t{lo} - kMargin, std::numeric_limits<int32_t>::min());
    MarkHi = std::min<int64_t>(int64_t{hi} + kMargin, std::numeric_limits<int32_t>::max());
    if (ops.empty()) {
        // No operator: the search ends before its first candidate.
        Hit.assign(static_cast<size_t>(MarkHi - MarkLo + 1), 0);
        BeyondLow = BeyondHigh = {TReachState::None};
        IsKnown = true;
        return true;
    }
    TReachable sets;
    sets.Build(ValuesOf(draw.Problem), n, ops, draw.UseAll, budget);
    // The full size is combined here; every size below it must be built.
    if (sets.Built() < std::max(n - 1, 1)) return false;

    Hit.assign(static_cast<size_t>(MarkHi - MarkLo + 1), 0);
    TMarks marks{MarkLo, MarkHi, Hit, draw.UseAll};
    const uint32_t full = ((1u << n) - 1) << 1;
    // 1. The sizes that are built: their values, read off.
    for (uint32_t mask = 2; mask <= full; mask += 2) {
        const int32_t size = std::popcount(mask);
        if (size > sets.Built() || (draw.UseAll && size != n)) continue;
        const TValues& s = sets.ValuesOf(mask);
        for (auto it = std::lower_bound(s.begin(), s.end(), MarkLo); it != s.end() && *it <= MarkHi; ++it)
            marks.Mark(*it);
    }
    // 2. The full size over its splits, each distinct pair of sets once (equal
    // values share a set) and each way round.
    if (n > sets.Built()) {
        std::set<std::pair<const TValues*, const TValues*>> done;
        for (uint32_t a = (full - 1) & full; a != 0; a = (a - 1) & full) {
            const TValues& left = sets.ValuesOf(a);
            const TValues& right = sets.ValuesOf(full ^ a);
            if (!done.insert({&left, &right}).second) continue;
            const bool mirrorDone = done.count({&right, &left}) != 0 && &left != &right;
            for (const char op : ops) {
                // The mirror image of a commutative operator gives nothing new.
                if ((op == '+' || op == '*') && mirrorDone) continue;
                MarkSplit(op, left, right, marks);
            }
        }
    }
    // 3. What lies beyond the marks, asked of the sets only when a target of
    // the range misses and no value within the margin stands on that side.
    constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
    int64_t firstMissed = kNone, lastMissed = kNone, firstHit = kNone, lastHit = kNone;
    for (int64_t v = MarkLo; v <= MarkHi; ++v) {
        const bool hit = Hit[static_cast<size_t>(v - MarkLo)] != 0;
        if (hit && firstHit == kNone) firstHit = v;
        if (hit) lastHit = v;
        if (!hit && v >= lo && v <= hi) {
            if (firstMissed == kNone) firstMissed = v;
            lastMissed = v;
        }
    }
    BeyondLow = BeyondHigh = {TReachState::Unknown};
    if (firstMissed != kNone && (firstHit == kNone || firstHit >= firstMissed))
        BeyondLow = sets.Nearest(0, MarkLo - 1, TSide::Below);
    if (lastMissed != kNone && (lastHit == kNone || lastHit <= lastMissed))
        BeyondHigh = sets.Nearest(0, MarkHi + 1, TSide::Above);
    IsKnown = true;
    return true;
}

TNearest TReachMap::Below(int32_t t) const {
    for (int64_t v = int64_t{t} - 1; v >= MarkLo; --v)
        if (Hit[static_cast<size_t>(v - MarkLo)]) return {TReachState::Found, v, t - v};
    if (BeyondLow.State != TReachState::Found) return BeyondLow;
    return {TReachState::Found, BeyondLow.Value, t - BeyondLow.Value};
}

TNearest TReachMap::Above(int32_t t) const {
    for (int64_t v = int64_t{t} + 1; v <= MarkHi; ++v)
        if (Hit[static_cast<size_t>(v - MarkLo)]) return {TReachState::Found, v, v - t};
    if (BeyondHigh.State != TReachState::Found) return BeyondHigh;
    return {TReachState::Found, BeyondHigh.Value, BeyondHigh.Value - t};
}
