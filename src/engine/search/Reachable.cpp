#include "Reachable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <limits>
#include <thread>

#include <malloc.h>

#include "Evaluator.h"

namespace {

using TValues = std::vector<int64_t>;
using i128 = __int128;

constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kFar = std::numeric_limits<int64_t>::max();
// Steps a division query may take before it gives up and says Unknown.
constexpr double kMaxQueryWork = 2e8;
// The widest window around the target that the sets below the full size are
// built for alone: wider, and they are about as costly as built whole.
constexpr int64_t kMostNearWindow = int64_t{1} << 16;

bool Has(const std::string& ops, char op) { return ops.find(op) != std::string::npos; }

int64_t Clamp64(i128 v) {
    if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

template <typename I>
I FloorIn(I a, I b) {
    I q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

i128 FloorDiv(i128 a, i128 b) {
    // Most operands fit 64 bits, where dividing is far cheaper.
    const auto fits = [](i128 v) {
        return v >= std::numeric_limits<int64_t>::min() + 1 && v <= std::numeric_limits<int64_t>::max();
    };
    if (fits(a) && fits(b)) return FloorIn(static_cast<int64_t>(a), static_cast<int64_t>(b));
    return FloorIn(a, b);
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

// Sets built at once when any may grow large (more results to sort than
// kSmallSetWork): each holds its buffers, and each thread its own heap.
constexpr int32_t kMaxBuildThreads = 3;
constexpr double kSmallSetWork = 5e5;
// How the growth of the work from one size to the next shrinks a size on.
constexpr double kGrowthDecay = 0.7;
// The share of a size's operator applications that give a value far from
// zero not seen before, against the size before: it falls as the values
// crowd together.
constexpr double kShareDecay = 0.6;
// Less work than this (about fifteen milliseconds) is not worth starting threads for.
constexpr double kThreadedWork = 1e6;

// Sorts by the bits of the values with the sign bit flipped, eight bits a
// pass from the lowest, skipping each pass whose byte all values share (most
// sets span far fewer than 64 bits). Small sets go to the comparison sort.
void SortValues(TValues& v) {
    constexpr size_t kRadixFrom = 256;
    if (v.size() < kRadixFrom) {
        std::sort(v.begin(), v.end());
        return;
    }
    constexpr uint64_t kSign = uint64_t{1} << 63;
    std::array<std::array<uint32_t, 256>, 8> counts{};
    for (const int64_t x : v) {
        const uint64_t u = static_cast<uint64_t>(x) ^ kSign;
        for (int b = 0; b < 8; ++b) ++counts[b][(u >> (8 * b)) & 0xFF];
    }
    TValues other(v.size());
    TValues* from = &v;
    TValues* to = &other;
    for (int b = 0; b < 8; ++b) {
        auto& c = counts[b];
        const uint64_t first = (static_cast<uint64_t>((*from)[0]) ^ kSign) >> (8 * b) & 0xFF;
        if (c[first] == v.size()) continue;
        uint32_t at = 0;
        for (uint32_t& n : c) {
            const uint32_t here = n;
            n = at;
            at += here;
        }
        for (const int64_t x : *from) (*to)[c[((static_cast<uint64_t>(x) ^ kSign) >> (8 * b)) & 0xFF]++] = x;
        std::swap(from, to);
    }
    if (from != &v) v.swap(*from);
}

// The results of one set under construction, each kept once: a bitmap for
// those near zero, and for the rest an open-addressing table that doubles at
// half full, sorted out at the end. The value that marks a free slot is kept
// aside.
class TCollector {
public:
    const std::atomic<bool>* Stop = nullptr;  // looked at once per left value

    // expected: about how many distinct values will come; the table starts
    // large enough for them, so that it is seldom rebuilt, but within
    // maxBytes, so that a guess too high never passes the memory budget.
    TCollector(double expected, size_t maxBytes) {
        int bits = kFirstBits;
        while (bits < kMostFirstBits && static_cast<double>(size_t{1} << bits) < 2.0 * expected &&
               (size_t{2} << bits) * sizeof(int64_t) <= maxBytes)
            ++bits;
        Slots.assign(size_t{1} << bits, kFree);
        Mask = Slots.size() - 1;
        Shift = 64 - bits;
    }

    // Values in -kNear..kNear-1, where most fall, are marked in a bitmap:
    // no probing, and they come out sorted.
    static constexpr int64_t kNear = int64_t{1} << 15;

    void Add(int64_t v) {
        const uint64_t near = static_cast<uint64_t>(v) + kNear;
        if (near < 2 * kNear)
            Seen[near >> 6] |= uint64_t{1} << (near & 63);
        else
            AddFar(v);
    }
    // For loops that mark the bitmap themselves.
    uint64_t* NearBits() { return Seen.data(); }
    // A value outside the bitmap's range.
    void AddFar(int64_t v) {
        if (v == kFree) {
            HasFree = true;
            return;
        }
        size_t h = Slot(v);
        for (; Slots[h] != kFree; h = (h + 1) & Mask)
            if (Slots[h] == v) return;
        Slots[h] = v;
        if (++Used * 2 > Slots.size()) Grow();
    }
    size_t Bytes() const { return Slots.capacity() * sizeof(int64_t) + sizeof(Seen); }
    // How many distinct values went to the table (the rest were near zero).
    size_t Hashed() const { return Used + (HasFree ? 1 : 0); }
    // The distinct values, sorted; the table is emptied.
    TValues Take() {
        TValues far;
        far.reserve(Hashed());
        if (HasFree) far.push_back(kFree);
        for (const int64_t v : Slots)
            if (v != kFree) far.push_back(v);
        TValues().swap(Slots);
        SortValues(far);
        // The values near zero go between those below and those above them.
        size_t nearCount = 0;
        for (uint64_t w : Seen)
            for (; w != 0; w &= w - 1) ++nearCount;
        TValues out;
        out.reserve(far.size() + nearCount);
        const auto above = std::lower_bound(far.begin(), far.end(), int64_t{0});
        out.insert(out.end(), far.begin(), above);
        for (size_t i = 0; i < Seen.size(); ++i)
            for (uint64_t w = Seen[i]; w != 0; w &= w - 1)
                out.push_back(static_cast<int64_t>(i * 64 + static_cast<size_t>(std::countr_zero(w))) - kNear);
        out.insert(out.end(), above, far.end());
        return out;
    }

private:
    static constexpr int64_t kFree = std::numeric_limits<int64_t>::min();
    static constexpr int kFirstBits = 6;
    static constexpr int kMostFirstBits = 20;
    size_t Slot(int64_t v) const {
        return static_cast<size_t>((static_cast<uint64_t>(v) * 0x9E3779B97F4A7C15ull) >> Shift);
    }
    void Grow() {
        TValues old(Slots.size() * 2, kFree);
        old.swap(Slots);
        --Shift;
        Mask = Slots.size() - 1;
        for (const int64_t v : old) {
            if (v == kFree) continue;
            size_t h = Slot(v);
            while (Slots[h] != kFree) h = (h + 1) & Mask;
            Slots[h] = v;
        }
    }

    std::array<uint64_t, 2 * kNear / 64> Seen{};
    TValues Slots;
    size_t Mask = 0;
    int Shift = 64;
    size_t Used = 0;
    bool HasFree = false;
};

// Every result of l op r over two sets, with the operator's rules written
// out so that the inner loop does not branch on the operator.
template <typename F>
void CombineWith(const TValues& left, const TValues& right, TCollector& c, F apply) {
    uint64_t* const seen = c.NearBits();
    for (const int64_t l : left) {
        if (c.Stop != nullptr && c.Stop->load(std::memory_order_relaxed)) return;
        for (const int64_t r : right) {
            int64_t v = 0;
            if (!apply(l, r, v)) continue;
            const uint64_t near = static_cast<uint64_t>(v) + TCollector::kNear;
            if (near < 2 * TCollector::kNear)
                seen[near >> 6] |= uint64_t{1} << (near & 63);
            else
                c.AddFar(v);
        }
    }
}

// Every l / r that divides exactly. A non-zero l has no divisor larger than
// itself, so only the right values within -|l|..|l| are tried; 32-bit
// operands divide the cheaper way. The rules are the evaluator's.
void CombineQuotient(const TValues& left, const TValues& right, bool useAll, TCollector& c) {
    const auto fits32 = [](int64_t v) { return static_cast<uint64_t>(v - kMin32) <= static_cast<uint64_t>(kMax32 - kMin32); };
    for (const int64_t l : left) {
        if (c.Stop != nullptr && c.Stop->load(std::memory_order_relaxed)) return;
        auto from = right.begin(), to = right.end();
        if (l != 0 && l != std::numeric_limits<int64_t>::min()) {
            const int64_t m = l < 0 ? -l : l;
            from = std::lower_bound(right.begin(), right.end(), -m);
            to = std::upper_bound(from, right.end(), m);
        }
        const bool small = fits32(l);
        for (auto it = from; it != to; ++it) {
            const int64_t r = *it;
            if (r == 0 || (r == 1 && !useAll)) continue;
            if (r == -1) {
                if (l != std::numeric_limits<int64_t>::min()) c.Add(-l);
                continue;
            }
            const int64_t q = small && fits32(r) ? int64_t{static_cast<int32_t>(l) / static_cast<int32_t>(r)} : l / r;
            if (q * r == l) c.Add(q);
        }
    }
}

void Combine(char op, const TValues& left, const TValues& right, bool useAll, TCollector& c) {
    switch (op) {
        case '+':
            CombineWith(left, right, c,
                        [](int64_t l, int64_t r, int64_t& v) { return !__builtin_add_overflow(l, r, &v); });
            break;
        case '-':
            CombineWith(left, right, c,
                        [](int64_t l, int64_t r, int64_t& v) { return !__builtin_sub_overflow(l, r, &v); });
            break;
        case '*':
            CombineWith(left, right, c, [useAll](int64_t l, int64_t r, int64_t& v) {
                return (useAll || (l != 1 && r != 1)) && !__builtin_mul_overflow(l, r, &v);
            });
            break;
        case '/':
            CombineQuotient(left, right, useAll, c);
            break;
        default:
            break;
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
    TNearest Result() const {
        return Any ? TNearest{TReachState::Found, Value, Distance} : TNearest{TReachState::None};
    }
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

// l / r nearest x. For each divisor r the dividends that could still do
// better lie in one range of the sorted left set, the quotients' window times
// r; only the multiples of r there count. With few dividends and a narrow
// window it is cheaper to try each dividend's few quotients, and with nothing
// to bound the window yet every pair. False: too costly.
bool NearestQuotient(const TValues& left, const TValues& right, bool useAll, TBest& best) {
    const auto divisorOk = [&](int64_t r) { return r != 0 && (useAll || r != 1); };
    const double pairs = static_cast<double>(left.size()) * static_cast<double>(right.size());
    if (!best.Any) {
        if (pairs > kMaxQueryWork) return false;
        for (const int64_t l : left)
            for (const int64_t r : right) best.Apply('/', l, r, useAll);
        return true;
    }
    const double window = static_cast<double>(best.Distance) * 2.0 + 1.0;
    if (window * static_cast<double>(left.size()) < 4.0 * static_cast<double>(right.size())) {
        // The quotients at distance d, below first, on the sides asked.
        const auto eachAt = [&](int64_t d, auto f) {
            if (d == 0 || best.Side != TSide::Above) f(best.X - d);
            if (d > 0 && best.Side != TSide::Below) f(best.X + d);
        };
        for (const int64_t l : left) {
            // An exact quotient is no larger than its dividend (0 / r is 0): the
            // distances that can hit start where x's distance to -|l|..|l| does
            // and end past its far side.
            const i128 m = l < 0 ? -i128{l} : i128{l};
            const i128 x = best.X;
            const i128 from = x > m ? x - m : (x < -m ? -m - x : 0);
            const int64_t last = Clamp64((x < 0 ? -x : x) + m);
            bool hit = false;
            for (int64_t d = Clamp64(from); d <= best.Distance && d <= last && !hit; ++d)
                eachAt(d, [&](int64_t q) {
                    if (hit) return;
                    if (q == 0) {
                        if (l != 0) return;
                        for (const int64_t r : right) best.Apply('/', l, r, useAll);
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
    // Every quotient in the window is at least |x| - distance from 0, so no
    // divisor is larger than the largest dividend over that.
    auto from = right.begin(), to = right.end();
    const i128 qLeast = (best.X < 0 ? -i128{best.X} : i128{best.X}) - best.Distance;
    if (qLeast > 0 && !left.empty()) {
        const i128 most = std::max(-i128{left.front()}, i128{left.back()}) / qLeast;
        from = right.begin() + SuccIndex(right, -most);
        to = right.begin() + (PredIndex(right, most) + 1);
    }
    double scanned = 0.0;
    for (auto it = from; it < to; ++it) {
        const int64_t r = *it;
        if (!divisorOk(r)) continue;
        const i128 qLo = best.Side == TSide::Above ? i128{best.X} : i128{best.X} - best.Distance;
        const i128 qHi = best.Side == TSide::Below ? i128{best.X} : i128{best.X} + best.Distance;
        const i128 lo = r > 0 ? qLo * r : qHi * r, hi = r > 0 ? qHi * r : qLo * r;
        // One search for the window's start; it ends at the first dividend past hi.
        const int64_t last = Clamp64(hi);
        size_t i = static_cast<size_t>(SuccIndex(left, lo));
        const size_t begin = i;
        for (; i < left.size() && left[i] <= last; ++i) {
            const int64_t l = left[i];
            if (r == -1 || l % r == 0) best.Apply('/', l, r, useAll);
        }
        scanned += static_cast<double>(i - begin) + 1.0;
        if (scanned > kMaxQueryWork) return false;
    }
    return true;
}

// The ranges of values a set below the full size must keep so that the last
// operator, with the one value c left out, can give a result in lo..hi. False:
// every value would be needed (x * 0 or 0 / x with 0 in the range).
struct TSpan {
    i128 Lo, Hi;
};

bool LastSpans(const std::string& ops, int64_t c, bool useAll, i128 lo, i128 hi, std::vector<TSpan>& out) {
    out.clear();
    for (const char op : ops) switch (op) {
            case '+':
                out.push_back({lo - c, hi - c});
                break;
            case '-':
                out.push_back({lo + c, hi + c});  // v - c
                out.push_back({c - hi, c - lo});  // c - v
                break;
            case '*':
                if (!useAll && c == 1) break;
                if (c == 0) {
                    if (lo <= 0 && hi >= 0) return false;
                    break;
                }
                if (c > 0)
                    out.push_back({CeilDiv(lo, c), FloorDiv(hi, c)});
                else
                    out.push_back({CeilDiv(hi, c), FloorDiv(lo, c)});
                break;
            case '/':
                if (c != 0 && (useAll || c != 1)) {  // v / c
                    if (c > 0)
                        out.push_back({lo * c, hi * c});
                    else
                        out.push_back({hi * c, lo * c});
                }
                if (c == 0) {  // 0 / v
                    if (lo <= 0 && hi >= 0) return false;
                    break;
                }
                // c / v: v is c over a quotient in the range, which divides c.
                for (int64_t q = 1; q <= (c < 0 ? -c : c); ++q) {
                    if (c % q != 0) continue;
                    for (const int64_t signedQ : {q, -q})
                        if (signedQ >= lo && signedQ <= hi) out.push_back({c / signedQ, c / signedQ});
                }
                break;
            default:
                break;
        }
    // Sorted and merged, so that no value is in two.
    std::erase_if(out, [](const TSpan& s) { return s.Lo > s.Hi; });
    std::sort(out.begin(), out.end(), [](const TSpan& a, const TSpan& b) { return a.Lo < b.Lo; });
    size_t kept = 0;
    for (const TSpan& s : out) {
        if (kept > 0 && s.Lo <= out[kept - 1].Hi + 1)
            out[kept - 1].Hi = std::max(out[kept - 1].Hi, s.Hi);
        else
            out[kept++] = s;
    }
    out.resize(kept);
    return true;
}

// The indexes of the values of s within lo..hi: [first, last).
std::pair<size_t, size_t> RangeOf(const TValues& s, i128 lo, i128 hi) {
    if (lo > hi || s.empty() || hi < s.front() || lo > s.back()) return {0, 0};
    const size_t first = static_cast<size_t>(SuccIndex(s, lo));
    const size_t last = static_cast<size_t>(PredIndex(s, hi) + 1);
    return {first, std::max(first, last)};
}

// Every accepted l op r that lies in one of the spans, found from the ranges
// of the other operand that could give it; each candidate is applied with
// the evaluator's rules before it counts. work: the values looked at, added up.
void CombineNear(char op, const TValues& left, const TValues& right, bool useAll, const std::vector<TSpan>& spans,
                 TCollector& out, double& workDone) {
    if (left.empty() || right.empty()) return;
    size_t work = 0;
    const auto keep = [&](int64_t l, int64_t r, const TSpan& span) {
        int64_t v = l;
        if (ApplyOperator(op, v, r, useAll) && v >= span.Lo && v <= span.Hi) out.Add(v);
    };
    const bool leftSmaller = left.size() <= right.size();
    const TValues& few = leftSmaller ? left : right;
    const TValues& many = leftSmaller ? right : left;
    // Operands in l op r order, whichever set is walked.
    const auto keepOrdered = [&](int64_t a, int64_t b, const TSpan& span) {
        if (leftSmaller)
            keep(a, b, span);
        else
            keep(b, a, span);
    };
    const i128 manyLow = many.front(), manyHigh = many.back();
    constexpr i128 kNone = std::numeric_limits<int64_t>::max();
    for (const TSpan& span : spans) {
        // Only the values of few in one range (two under * and /, one each
        // side of 0) can meet any of many's between its ends: the others are
        // skipped with a search each way. Under * and / the products of a
        // fixed a over many lie between a times its two ends, a linear bound.
        std::array<std::pair<size_t, size_t>, 2> parts{{{0, few.size()}, {0, 0}}};
        const auto part = [&](i128 lo, i128 hi, i128 m1, i128 h, i128 m2, i128 l) {
            // The a in lo..hi with a * m1 <= h and a * m2 >= l.
            if (m1 > 0) hi = std::min(hi, FloorDiv(h, m1));
            if (m1 < 0) lo = std::max(lo, CeilDiv(h, m1));
            if (m1 == 0 && h < 0) return std::pair<size_t, size_t>{0, 0};
            if (m2 > 0) lo = std::max(lo, CeilDiv(l, m2));
            if (m2 < 0) hi = std::min(hi, FloorDiv(l, m2));
            if (m2 == 0 && l > 0) return std::pair<size_t, size_t>{0, 0};
            return RangeOf(few, lo, hi);
        };
        if (op == '+') {
            parts[0] = RangeOf(few, span.Lo - manyHigh, span.Hi - manyLow);
        } else if (op == '-') {
            parts[0] = leftSmaller ? RangeOf(few, span.Lo + manyLow, span.Hi + manyHigh)   // a - r
                                   : RangeOf(few, manyLow - span.Hi, manyHigh - span.Lo);  // l - a
        } else if (op == '*') {
            parts[0] = part(-kNone, -1, manyHigh, span.Hi, manyLow, span.Lo);
            parts[1] = part(0, kNone, manyLow, span.Hi, manyHigh, span.Lo);
        } else if (op == '/' && !leftSmaller) {  // l / a: l between a times the span's ends
            parts[0] = part(-kNone, -1, span.Hi, manyHigh, span.Lo, manyLow);
            parts[1] = part(1, kNone, span.Lo, manyHigh, span.Hi, manyLow);
        }
        for (const auto& [from, to] : parts) {
            for (size_t at = from; at < to; ++at) {
                const int64_t a = few[at];
                ++work;
                i128 lo = 0, hi = -1;  // the other operand's range
                switch (op) {
                    case '+':
                        lo = span.Lo - a;
                        hi = span.Hi - a;
                        break;
                    case '-':
                        if (leftSmaller) {  // a - r
                            lo = a - span.Hi;
                            hi = a - span.Lo;
                        } else {  // l - a
                            lo = span.Lo + a;
                            hi = span.Hi + a;
                        }
                        break;
                    case '*':
                        if (a == 0) {
                            // 0 times anything the rules let through.
                            if (span.Lo <= 0 && span.Hi >= 0)
                                for (const int64_t b : many)
                                    if (useAll || b != 1) {
                                        keepOrdered(a, b, span);
                                        break;
                                    }
                            continue;
                        }
                        if (a > 0) {
                            lo = CeilDiv(span.Lo, a);
                            hi = FloorDiv(span.Hi, a);
                        } else {
                            lo = CeilDiv(span.Hi, a);
                            hi = FloorDiv(span.Lo, a);
                        }
                        break;
                    case '/':
                        if (!leftSmaller) {  // l / a: the dividends giving a quotient in the span
                            if (a == 0 || (a == 1 && !useAll)) continue;
                            lo = a > 0 ? span.Lo * a : span.Hi * a;
                            hi = a > 0 ? span.Hi * a : span.Lo * a;
                            break;
                        }
                        // a / r: a non-zero a has no divisor larger than itself,
                        // nor larger than itself over the least quotient in the span.
                        if (a == 0) {
                            if (span.Lo <= 0 && span.Hi >= 0)
                                for (const int64_t b : many)
                                    if (b != 0 && (useAll || b != 1)) {
                                        keep(a, b, span);
                                        break;
                                    }
                            continue;
                        }
                        {
                            const i128 m = a < 0 ? -i128{a} : i128{a};
                            const i128 qLeast = span.Lo > 0 ? span.Lo : (span.Hi < 0 ? -span.Hi : 1);
                            const i128 most = m / qLeast;
                            const i128 qLo = std::max(span.Lo, -m), qHi = std::min(span.Hi, m);
                            const auto [first, last] = RangeOf(many, -most, most);
                            if (qLo <= qHi && qHi - qLo + 1 < static_cast<i128>(last - first)) {
                                // Fewer quotients than divisors to try.
                                work += static_cast<size_t>(qHi - qLo + 1);
                                for (i128 q = qLo; q <= qHi; ++q) {
                                    if (q == 0 || (q == -1 && a == std::numeric_limits<int64_t>::min())) continue;
                                    const int64_t q64 = static_cast<int64_t>(q);
                                    if (a % q64 != 0) continue;
                                    const int64_t r = a / q64;
                                    if (Contains(many, r)) keep(a, r, span);
                                }
                                continue;
                            }
                            lo = -most;
                            hi = most;
                        }
                        break;
                    default:
                        continue;
                }
                const auto [first, last] = RangeOf(many, lo, hi);
                work += last - first;
                for (size_t i = first; i < last; ++i) keepOrdered(a, many[i], span);
            }
        }
    }
    workDone += static_cast<double>(work);
}

}  // namespace

void TReachable::Start(const std::vector<int32_t>& values, int32_t n, const std::string& ops, bool useAll,
                       TReachBudget budget, int32_t threads) {
    N = std::clamp(n, 0, 9);
    Threads = std::max(threads, 1);
    Ops = ops;
    UseAll = useAll;
    Budget = budget;
    BuiltSize = 0;
    Exhausted = false;
    Near = false;
    LastWork = 0.0;
    LastShare = 1.0;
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

bool TReachable::Grow(const std::atomic<int32_t>* stop, int32_t upTo) {
    const int32_t size = BuiltSize + 1;
    if (N == 0 || Exhausted || size >= N) return false;
    if (Stopped()) {
        Exhausted = true;
        return false;
    }
    // 1. The size's masks and splits, and the work they predict.
    std::vector<uint32_t> masks;
    std::vector<std::vector<TSplit>> splits;
    std::vector<double> works;
    double work = 0.0, mostForOne = 0.0;
    for (uint32_t mask = 2; mask <= Full; mask += 2) {
        if (std::popcount(mask) != size || Canon[mask] != mask) continue;
        masks.push_back(mask);
        splits.push_back(SplitsOf(mask));
        double forThis = 0.0;
        for (const TSplit& s : splits.back()) {
            const double pairs = static_cast<double>(Sets[s.A].size()) * static_cast<double>(Sets[s.B].size());
            for (const char op : Ops) forThis += pairs * ((op == '-' || op == '/') && s.A != s.B ? 2.0 : 1.0);
        }
        works.push_back(forThis);
        work += forThis;
        mostForOne = std::max(mostForOne, forThis);
    }
    // The work of the sizes still to come after this one: each grows on the
    // one before by a factor that shrinks by about a third a size, as the
    // sets' values crowd together.
    double ahead = work;
    if (LastWork > 0.0) {
        double growth = work / LastWork, next = work;
        for (int32_t s = size + 1; s <= upTo; ++s) {
            growth = std::max(1.0, growth * kGrowthDecay);
            next *= growth;
            ahead += next;
        }
    }
    if (work > Budget.Work || ahead > Budget.Work) {
        Exhausted = true;
        return false;
    }
    // 2. Every split of each set, every operator, both ways round where the
    // operator is not commutative; sets of one size on several threads, each
    // collecting its own, with the memory they all hold at once counted.
    std::vector<TValues> built(masks.size());
    std::vector<size_t> hashed(masks.size(), 0);
    std::atomic<size_t> next{0}, inFlight{0}, mostInFlight{0};
    std::atomic<bool> over{false}, abandoned{false};
    // A table's first size stays a small part of the memory still free.
    const size_t firstBytes = Budget.Bytes > HeldBytes ? (Budget.Bytes - HeldBytes) / (4 * kMaxBuildThreads) : 0;
    auto job = [&] {
        for (size_t i = next++; i < masks.size() && !over.load() && !abandoned.load(); i = next++) {
            TCollector c(works[i] * LastShare * kShareDecay, firstBytes);
            c.Stop = Budget.Stop;
            size_t counted = 0;
            for (const TSplit& s : splits[i]) {
                const TValues& a = Sets[s.A];
                const TValues& b = Sets[s.B];
                for (const char op : Ops) {
                    Combine(op, a, b, UseAll, c);
                    if ((op == '-' || op == '/') && s.A != s.B) Combine(op, b, a, UseAll, c);
                }
                const size_t now = c.Bytes();
                const size_t all = inFlight.fetch_add(now - counted) + now - counted;
                counted = now;
                for (size_t seen = mostInFlight.load(); all > seen && !mostInFlight.compare_exchange_weak(seen, all);) {
                }
                if (HeldBytes + all > Budget.Bytes) over.store(true);
                if ((stop && stop->load(std::memory_order_relaxed) != 0) || Stopped()) abandoned.store(true);
                if (over.load() || abandoned.load()) break;
            }
            hashed[i] = c.Hashed();
            TValues values = c.Take();
            inFlight.fetch_sub(counted);
            built[i] = std::move(values);
        }
    };
    // Sets that may grow large are built a few at a time.
    const int32_t most = mostForOne > kSmallSetWork ? std::min(Threads, kMaxBuildThreads) : Threads;
    const int32_t threads =
        work < kThreadedWork ? 1 : std::clamp<int32_t>(static_cast<int32_t>(masks.size()), 1, most);
    std::vector<std::thread> pool;
    for (int32_t t = 1; t < threads; ++t) pool.emplace_back(job);
    job();
    for (std::thread& t : pool) t.join();
    // The threads' heaps keep the buffers they sorted in unless told to give them back
    // (glibc's own call; other C libraries keep one heap).
#if defined(__GLIBC__)
    if (threads > 1) malloc_trim(0);
#endif
    if (abandoned.load()) {
        // The budget's own stop ends the build for good; the run's may be retried.
        if (Stopped()) Exhausted = true;
        return false;
    }
    if (over.load()) {
        Peak = std::max(Peak, Budget.Bytes + 1);
        Exhausted = true;
        return false;
    }
    size_t bytes = 0, distinct = 0;
    for (size_t i = 0; i < masks.size(); ++i) {
        bytes += built[i].capacity() * sizeof(int64_t);
        distinct += hashed[i];
        Sets[masks[i]] = std::move(built[i]);
    }
    Peak = std::max(Peak, HeldBytes + mostInFlight.load());
    LastWork = work;
    if (work > 0.0) LastShare = static_cast<double>(distinct) / work;
    HeldBytes += bytes;
    Peak = std::max(Peak, HeldBytes);
    BuiltSize = size;
    return true;
}

TNearest TReachable::NearestOverBuiltParts(int64_t x) const {
    if (N < 4 || BuiltSize < N - 2) return {};
    return SplitNearest(Full, x, TSide::Both, N - 2);
}

bool TReachable::MayGrowNear() const {
    if (N < 4) return false;
    if (!Has(Ops, '*') && !Has(Ops, '/')) return true;
    for (int32_t p = 1; p <= N; ++p)
        if (Sets[Canon[1u << p]][0] == 0) return false;
    return true;
}

bool TReachable::GrowNear(int64_t x, int64_t within, const std::atomic<int32_t>* stop) {
    if (N < 4 || Exhausted || Near || BuiltSize != N - 2 || within < 0 || within > kMostNearWindow || Stopped())
        return false;
    const i128 lo = i128{x} - within, hi = i128{x} + within;
    // 1. Each set of n - 1 positions: the ranges its values must lie in, from
    // the value left out, then every split's operators over just those.
    std::vector<std::pair<uint32_t, TValues>> built;
    std::vector<TSpan> spans;
    size_t bytes = 0;
    double work = 0.0;
    for (uint32_t mask = 2; mask <= Full; mask += 2) {
        if (std::popcount(mask) != N - 1 || Canon[mask] != mask) continue;
        const int64_t c = Sets[Canon[Full ^ mask]][0];
        if (!LastSpans(Ops, c, UseAll, lo, hi, spans)) return false;
        TCollector collected(0.0, Budget.Bytes);
        for (const TSplit& split : SplitsOf(mask)) {
            const TValues& a = Sets[split.A];
            const TValues& b = Sets[split.B];
            for (const char op : Ops) {
                CombineNear(op, a, b, UseAll, spans, collected, work);
                if ((op == '-' || op == '/') && split.A != split.B)
                    CombineNear(op, b, a, UseAll, spans, collected, work);
            }
            // 2. Within the budget, and not asked to stop.
            const size_t held = HeldBytes + bytes + collected.Bytes();
            Peak = std::max(Peak, held);
            if (work > Budget.Work || held > Budget.Bytes || Stopped() ||
                (stop != nullptr && stop->load(std::memory_order_relaxed) != 0))
                return false;
        }
        TValues values = collected.Take();
        bytes += values.capacity() * sizeof(int64_t);
        built.emplace_back(mask, std::move(values));
    }
    for (auto& [mask, values] : built) Sets[mask] = std::move(values);
    HeldBytes += bytes;
    Peak = std::max(Peak, HeldBytes);
    BuiltSize = N - 1;
    Near = true;
    return true;
}

bool TReachable::Build(const std::vector<int32_t>& values, int32_t n, const std::string& ops, bool useAll,
                       TReachBudget budget, int32_t threads) {
    Start(values, n, ops, useAll, budget, threads);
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

TNearest TReachable::SplitNearest(uint32_t mask, int64_t x, TSide side, int32_t largest) const {
    TBest best{x, side};
    std::vector<TSplit> splits = SplitsOf(mask);
    std::erase_if(splits, [&](const TSplit& s) { return std::popcount(s.A) > largest || std::popcount(s.B) > largest; });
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
    if (k > BuiltSize + 1 || (Near && k == N - 1)) return {};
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

bool TReachable::DrawValues(int64_t lo, int64_t hi, std::vector<int64_t>& out) const {
    out.clear();
    if (N == 0 || BuiltSize < std::max(1, N - 1) || Near) return false;
    lo = std::max(lo, kMin32);
    hi = std::min(hi, kMax32);
    const auto keep = [&](int64_t v) {
        if (v >= lo && v <= hi) out.push_back(v);
    };
    // 1. The built sizes, when they count.
    if (!UseAll || N == 1)
        for (uint32_t mask = 2; mask <= Full; mask += 2) {
            if (Canon[mask] != mask || (UseAll && mask != Full) || (mask == Full && N > 1)) continue;
            const TValues& s = Sets[mask];
            for (auto v = std::lower_bound(s.begin(), s.end(), lo); v != s.end() && *v <= hi; ++v) out.push_back(*v);
        }
    // 2. The full size, every split and operator, both ways round where the
    // operator is not commutative.
    if (N > 1)
        for (const TSplit& split : SplitsOf(Full)) {
            const TValues& a = Sets[split.A];
            const TValues& b = Sets[split.B];
            for (const char op : Ops) {
                for (int way = 0; way < ((op == '-' || op == '/') && split.A != split.B ? 2 : 1); ++way) {
                    const TValues& left = way == 0 ? a : b;
                    const TValues& right = way == 0 ? b : a;
                    for (const int64_t l : left)
                        for (const int64_t r : right) {
                            int64_t v = l;
                            if (ApplyOperator(op, v, r, UseAll)) keep(v);
                        }
                }
            }
            if (out.size() > (size_t{1} << 22)) {
                std::sort(out.begin(), out.end());
                out.erase(std::unique(out.begin(), out.end()), out.end());
            }
        }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}
