#include "Reachable.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "Evaluator.h"

namespace {

using TValues = std::vector<int64_t>;
using i128 = __int128;

constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kFar = std::numeric_limits<int64_t>::max();
// Steps a division query may take before it gives up and says Unknown.
constexpr double kMaxQueryWork = 2e8;

bool Has(const std::string& ops, char op) { return ops.find(op) != std::string::npos; }

int64_t Clamp64(i128 v) {
    if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

i128 FloorDiv(i128 a, i128 b) {
    i128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

i128 CeilDiv(i128 a, i128 b) { return -FloorDiv(-a, b); }

bool Contains(const TValues& s, int64_t v) { return std::binary_search(s.begin(), s.end(), v); }

// Index of the largest element <= key, or -1; of the smallest >= key, or size.
// Keys beyond 64 bits are clamped: a neighbour too many is only one more
// candidate, which the evaluator's rules then judge.
ptrdiff_t PredIndex(const TValues& s, i128 key) {
    return std::upper_bound(s.begin(), s.end(), Clamp64(key)) - s.begin() - 1;
}
ptrdiff_t SuccIndex(const TValues& s, i128 key) {
    return std::lower_bound(s.begin(), s.end(), Clamp64(key)) - s.begin();
}

void SortUnique(TValues& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// The results of one set under construction: appended unsorted, and sorted
// and thinned out whenever the unsorted tail outgrows what is known distinct.
struct TCollector {
    TValues Out;
    size_t Limit = size_t{1} << 20;
    const std::atomic<bool>* Stop = nullptr;  // looked at once per left value
    // The last value seen in each slot: most repeats come soon after each
    // other, and a repeat caught here never reaches the sort.
    std::vector<int64_t> Recent = std::vector<int64_t>(4096, std::numeric_limits<int64_t>::min());

    void Add(int64_t v) {
        int64_t& slot = Recent[(static_cast<uint64_t>(v) * 0x9E3779B97F4A7C15ull) >> 52];
        if (slot == v) return;
        slot = v;
        Out.push_back(v);
    }

    void Thin() {
        SortUnique(Out);
        Limit = std::max(2 * Out.size(), size_t{1} << 20);
    }
};

// Every result of l op r over two sets.
void Combine(char op, const TValues& left, const TValues& right, bool useAll, TCollector& c) {
    for (const int64_t l : left) {
        if (c.Stop != nullptr && c.Stop->load(std::memory_order_relaxed)) return;
        for (const int64_t r : right) {
            int64_t v = l;
            if (ApplyOperator(op, v, r, useAll)) c.Add(v);
        }
        if (c.Out.size() > c.Limit) c.Thin();
    }
}

// The best accepted value seen so far on one side of x.
struct TBest {
    int64_t X;
    TSide Side;
    bool Any = false;
    int64_t Value = 0;
    int64_t Distance = kFar;

    void Offer(int64_t v) {
        if (v < kMin32 || v > kMax32) return;
        if ((Side == TSide::Below && v > X) || (Side == TSide::Above && v < X)) return;
        const int64_t d = v > X ? v - X : X - v;
        if (!Any || d < Distance || (d == Distance && v < Value)) {
            Any = true;
            Value = v;
            Distance = d;
        }
    }
    // Offers l op r when the evaluator accepts it.
    void Apply(char op, int64_t l, int64_t r, bool useAll) {
        if (ApplyOperator(op, l, r, useAll)) Offer(l);
    }
    TNearest Result() const { return Any ? TNearest{TReachState::Found, Value, Distance} : TNearest{TReachState::None}; }
};

// l + r nearest x: for each value of the smaller set, the neighbours of the
// other operand that would hit x exactly.
void NearestSum(const TValues& a, const TValues& b, TBest& best) {
    const TValues& x = a.size() <= b.size() ? a : b;
    const TValues& y = a.size() <= b.size() ? b : a;
    for (const int64_t v : x) {
        const i128 key = i128{best.X} - v;
        const ptrdiff_t p = PredIndex(y, key), s = SuccIndex(y, key);
        if (p >= 0) best.Apply('+', v, y[static_cast<size_t>(p)], true);
        if (s < static_cast<ptrdiff_t>(y.size())) best.Apply('+', v, y[static_cast<size_t>(s)], true);
    }
}

// l - r nearest x, l from left and r from right.
void NearestDifference(const TValues& left, const TValues& right, TBest& best) {
    if (left.size() <= right.size()) {
        for (const int64_t l : left) {
            const i128 key = i128{l} - best.X;
            const ptrdiff_t p = PredIndex(right, key), s = SuccIndex(right, key);
            if (p >= 0) best.Apply('-', l, right[static_cast<size_t>(p)], true);
            if (s < static_cast<ptrdiff_t>(right.size())) best.Apply('-', l, right[static_cast<size_t>(s)], true);
        }
        return;
    }
    for (const int64_t r : right) {
        const i128 key = i128{best.X} + r;
        const ptrdiff_t p = PredIndex(left, key), s = SuccIndex(left, key);
        if (p >= 0) best.Apply('-', left[static_cast<size_t>(p)], r, true);
        if (s < static_cast<ptrdiff_t>(left.size())) best.Apply('-', left[static_cast<size_t>(s)], r, true);
    }
}

// l * r nearest x. For a fixed non-zero factor the product is monotonic in the
// other, so the nearest lie beside x / v, truncated both ways; a factor of 1
// that the rules refuse is stepped over.
void NearestProduct(const TValues& a, const TValues& b, bool useAll, TBest& best) {
    const TValues& x = a.size() <= b.size() ? a : b;
    const TValues& y = a.size() <= b.size() ? b : a;
    const auto one = std::lower_bound(y.begin(), y.end(), int64_t{1});
    const bool yHasOne = one != y.end() && *one == 1;
    const bool yHasOther = y.size() > (yHasOne ? 1u : 0u);
    for (const int64_t v : x) {
        if (!useAll && v == 1) continue;
        if (v == 0) {
            if (useAll || yHasOther) best.Offer(0);
            continue;
        }
        const i128 lo = FloorDiv(best.X, v), hi = CeilDiv(best.X, v);
        ptrdiff_t p = PredIndex(y, lo), s = SuccIndex(y, hi);
        if (!useAll && p >= 0 && y[static_cast<size_t>(p)] == 1) --p;
        if (!useAll && s < static_cast<ptrdiff_t>(y.size()) && y[static_cast<size_t>(s)] == 1) ++s;
        if (p >= 0) best.Apply('*', v, y[static_cast<size_t>(p)], useAll);
        if (s < static_cast<ptrdiff_t>(y.size())) best.Apply('*', v, y[static_cast<size_t>(s)], useAll);
    }
}

// l / r nearest x. Exactness leaves no order to search by, so the quotients
// that could still do better are tried one by one outward from x, from
// whichever side is cheaper, or every pair when nothing bounds them yet.
// False: too costly.
bool NearestQuotient(const TValues& left, const TValues& right, bool useAll, TBest& best) {
    const auto divisorOk = [&](int64_t r) { return r != 0 && (useAll || r != 1); };
    const double pairs = static_cast<double>(left.size()) * static_cast<double>(right.size());
    const double window = best.Any ? static_cast<double>(best.Distance) * 2.0 + 1.0 : 1e30;
    const double byRight = window * static_cast<double>(right.size());
    const double byLeft = window * static_cast<double>(left.size());
    const double cheapest = std::min({pairs, byRight, byLeft});
    if (cheapest > kMaxQueryWork) return false;
    if (cheapest == pairs) {
        for (const int64_t l : left)
            for (const int64_t r : right) best.Apply('/', l, r, useAll);
        return true;
    }
    // The quotients at distance d, below first, on the sides asked.
    const auto eachAt = [&](int64_t d, auto f) {
        if (d == 0 || best.Side != TSide::Above) f(best.X - d);
        if (d > 0 && best.Side != TSide::Below) f(best.X + d);
    };
    if (cheapest == byRight) {
        for (const int64_t r : right) {
            if (!divisorOk(r)) continue;
            bool hit = false;
            for (int64_t d = 0; d <= best.Distance && !hit; ++d)
                eachAt(d, [&](int64_t q) {
                    int64_t l = 0;
                    if (hit || __builtin_mul_overflow(q, r, &l) || !Contains(left, l)) return;
                    best.Apply('/', l, r, useAll);
                    hit = true;
                });
        }
        return true;
    }
    bool anyDivisor = false;
    for (const int64_t r : right) anyDivisor = anyDivisor || divisorOk(r);
    if (!anyDivisor) return true;
    for (const int64_t l : left) {
        bool hit = false;
        for (int64_t d = 0; d <= best.Distance && !hit; ++d)
            eachAt(d, [&](int64_t q) {
                if (hit) return;
                if (q == 0) {
                    if (l != 0) return;
                    best.Offer(0);
                    hit = true;
                    return;
                }
                if ((q == -1 && l == std::numeric_limits<int64_t>::min()) || l % q != 0) return;
                const int64_t r = l / q;
                if (!divisorOk(r) || !Contains(right, r)) return;
                best.Apply('/', l, r, useAll);
                hit = true;
            });
    }
    return true;
}

}  // namespace

void TReachable::Start(const std::vector<int32_t>& values, int32_t n, const std::string& ops, bool useAll,
                       TReachBudget budget) {
    N = std::clamp(n, 0, 9);
    Ops = ops;
    UseAll = useAll;
    Budget = budget;
    BuiltSize = 0;
    Exhausted = false;
    Full = 0;
    for (auto& s : Sets) TValues().swap(s);
    HeldBytes = Peak = 0;
    if (N == 0) return;
    for (int32_t p = 1; p <= N; ++p) Full |= 1u << p;
    // Of positions holding equal values a set's stand-in takes the first ones.
    for (uint32_t mask = 0; mask <= Full; mask += 2) {
        uint32_t canon = 0;
        for (int32_t p = 1; p <= N; ++p) {
            if (!(mask & (1u << p))) continue;
            int32_t q = 1;  // the first position with this value not yet taken
            while (values[q] != values[p] || (canon & (1u << q))) ++q;
            canon |= 1u << q;
        }
        Canon[mask] = static_cast<uint16_t>(canon);
    }
    for (int32_t p = 1; p <= N; ++p)
        if (Canon[1u << p] == 1u << p) {
            Sets[1u << p].push_back(values[p]);
            HeldBytes += sizeof(int64_t);
        }
    Peak = HeldBytes;
    BuiltSize = 1;
}

bool TReachable::Stopped() const { return Budget.Stop != nullptr && Budget.Stop->load(std::memory_order_relaxed); }

bool TReachable::Grow() {
    const int32_t size = BuiltSize + 1;
    if (N == 0 || Exhausted || size >= N) return false;
    if (Stopped()) {
        Exhausted = true;
        return false;
    }
    // 1. The size's masks and splits, and the work they predict.
    std::vector<uint32_t> masks;
    std::vector<std::vector<TSplit>> splits;
    double work = 0.0;
    for (uint32_t mask = 2; mask <= Full; mask += 2) {
        if (std::popcount(mask) != size || Canon[mask] != mask) continue;
        masks.push_back(mask);
        splits.push_back(SplitsOf(mask));
        for (const TSplit& s : splits.back()) {
            const double pairs = static_cast<double>(Sets[s.A].size()) * static_cast<double>(Sets[s.B].size());
            for (const char op : Ops) work += pairs * ((op == '-' || op == '/') && s.A != s.B ? 2.0 : 1.0);
        }
    }
    if (work > Budget.Work) {
        Exhausted = true;
        return false;
    }
    // 2. Every split of each set, every operator, both ways round where the
    // operator is not commutative.
    for (size_t i = 0; i < masks.size(); ++i) {
        TCollector c;
        c.Stop = Budget.Stop;
        for (const TSplit& s : splits[i]) {
            const TValues& a = Sets[s.A];
            const TValues& b = Sets[s.B];
            for (const char op : Ops) {
                Combine(op, a, b, UseAll, c);
                if ((op == '-' || op == '/') && s.A != s.B) Combine(op, b, a, UseAll, c);
            }
            Peak = std::max(Peak, HeldBytes + c.Out.capacity() * sizeof(int64_t));
            if (Peak > Budget.Bytes || Stopped()) break;
        }
        if (Peak > Budget.Bytes || Stopped()) {
            for (size_t j = 0; j < i; ++j) {
                HeldBytes -= Sets[masks[j]].capacity() * sizeof(int64_t);
                TValues().swap(Sets[masks[j]]);
            }
            Exhausted = true;
            return false;
        }
        SortUnique(c.Out);
        c.Out.shrink_to_fit();
        Sets[masks[i]] = std::move(c.Out);
        HeldBytes += Sets[masks[i]].capacity() * sizeof(int64_t);
    }
    BuiltSize = size;
    return true;
}

bool TReachable::Build(const std::vector<int32_t>& values, int32_t n, const std::string& ops, bool useAll,
                       TReachBudget budget) {
    Start(values, n, ops, useAll, budget);
    while (Grow()) {
    }
    return !Exhausted && N > 0;
}

const std::vector<int64_t>& TReachable::ValuesOf(uint32_t mask) const { return Sets[Canon[mask & Full]]; }

std::vector<TReachable::TSplit> TReachable::SplitsOf(uint32_t mask) const {
    std::vector<TSplit> splits;
    for (uint32_t a = (mask - 1) & mask; a != 0; a = (a - 1) & mask) {
        const uint32_t ca = Canon[a], cb = Canon[mask ^ a];
        splits.push_back({std::min(ca, cb), std::max(ca, cb)});
    }
    std::sort(splits.begin(), splits.end(),
              [](const TSplit& x, const TSplit& y) { return x.A != y.A ? x.A < y.A : x.B < y.B; });
    splits.erase(std::unique(splits.begin(), splits.end(),
                             [](const TSplit& x, const TSplit& y) { return x.A == y.A && x.B == y.B; }),
                 splits.end());
    return splits;
}

TNearest TReachable::SplitNearest(uint32_t mask, int64_t x, TSide side) const {
    TBest best{x, side};
    const std::vector<TSplit> splits = SplitsOf(mask);
    // 1. The monotonic operators first: they bound the quotients to try.
    for (const TSplit& s : splits) {
        const TValues& a = Sets[s.A];
        const TValues& b = Sets[s.B];
        if (Has(Ops, '+')) NearestSum(a, b, best);
        if (Has(Ops, '-')) {
            NearestDifference(a, b, best);
            if (s.A != s.B) NearestDifference(b, a, best);
        }
        if (Has(Ops, '*')) NearestProduct(a, b, UseAll, best);
    }
    // 2. Division, both ways round.
    if (Has(Ops, '/'))
        for (const TSplit& s : splits) {
            if (!NearestQuotient(Sets[s.A], Sets[s.B], UseAll, best)) return {};
            if (s.A != s.B && !NearestQuotient(Sets[s.B], Sets[s.A], UseAll, best)) return {};
        }
    return best.Result();
}

TNearest TReachable::Nearest(int32_t k, int64_t x, TSide side) const {
    if (N == 0 || k < 0 || k > N) return {};
    if (k == 0) {
        TNearest out{TReachState::None};
        for (int32_t size = UseAll ? N : 1; size <= N; ++size) {
            const TNearest at = Nearest(size, x, side);
            if (at.State == TReachState::Unknown) return {};
            if (at.State == TReachState::Found &&
                (out.State != TReachState::Found || at.Distance < out.Distance ||
                 (at.Distance == out.Distance && at.Value < out.Value)))
                out = at;
        }
        return out;
    }
    if (k > BuiltSize + 1) return {};
    TBest best{x, side};
    for (uint32_t mask = 2; mask <= Full; mask += 2) {
        if (std::popcount(mask) != k || Canon[mask] != mask) continue;
        if (k > BuiltSize) {
            // Not built: the nearest over its splits.
            const TNearest at = SplitNearest(mask, x, side);
            if (at.State == TReachState::Unknown) return {};
            if (at.State == TReachState::Found) best.Offer(at.Value);
            continue;
        }
        const TValues& s = Sets[mask];
        const ptrdiff_t p = PredIndex(s, x), q = SuccIndex(s, x);
        if (p >= 0) best.Offer(s[static_cast<size_t>(p)]);
        if (q < static_cast<ptrdiff_t>(s.size())) best.Offer(s[static_cast<size_t>(q)]);
    }
    return best.Result();
}
