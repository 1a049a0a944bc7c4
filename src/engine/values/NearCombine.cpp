#include "values/NearCombine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <tuple>

#include "search/Evaluator.h"
#include "values/ValueSieve.h"

namespace {

constexpr i128 kAll64Lo = std::numeric_limits<int64_t>::min();
constexpr i128 kAll64Hi = std::numeric_limits<int64_t>::max();
// Up to this many spans each is looked up on its own.
constexpr size_t kFewSpans = 8;
// About the nanoseconds of a pair sieved, of a look-up sieved, and of a
// step of a search, over spans of single values.
constexpr double kPairCost = 1.5;
constexpr double kSievedCost = 2.5;
constexpr double kSearchCost = 1.3;
// A kept sieve of a set serves a split's other operators and ways round
// too: its build is charged about a quarter.
constexpr double kSharedBuild = 0.25;
// A quotient tried, and a way not taken.
constexpr double kDividedCost = 3.0;
constexpr double kNever = std::numeric_limits<double>::infinity();

// v with c / v in lo..hi when c has too many divisors to list: c over the
// quotients' range, each side of 0, taken as real numbers.
void QuotientOf(i128 c, i128 lo, i128 hi, std::vector<TSpan>& out) {
    for (const int sign : {1, -1}) {
        // The quotients q of this sign, as p = sign * q in p1..p2, p >= 1.
        const i128 p1 = std::max<i128>(sign > 0 ? lo : -hi, 1), p2 = sign > 0 ? hi : -lo;
        if (p1 > p2) continue;
        const i128 d = sign * c;  // v = d / p
        if (d > 0)
            out.push_back({CeilDiv(d, p2), FloorDiv(d, p1)});
        else
            out.push_back({CeilDiv(d, p1), FloorDiv(d, p2)});
    }
}

// The v with c / v in lo..hi, c not 0: c over a quotient in the range that
// divides c, and no quotient is further from 0 than c. Through the fewer of
// the quotients the range holds and c's divisors; past a few of both, the
// range of c over the quotients.
void DivisorSpans(int64_t c, i128 lo, i128 hi, std::vector<TSpan>& out) {
    const i128 m = c < 0 ? -i128{c} : i128{c};
    const i128 qLo = std::max(lo, -m), qHi = std::min(hi, m);
    if (qLo > qHi) return;
    if (qHi - qLo < std::min<i128>(m, kListedDivisors)) {
        for (i128 q = qLo; q <= qHi; ++q)
            if (q != 0 && c % q == 0) out.push_back({c / q, c / q});
        return;
    }
    if (m > kListedDivisors) {
        QuotientOf(c, lo, hi, out);
        return;
    }
    for (int64_t q = 1; q <= m; ++q) {
        if (c % q != 0) continue;
        for (const int64_t signedQ : {q, -q})
            if (signedQ >= lo && signedQ <= hi) out.push_back({c / signedQ, c / signedQ});
    }
}

// The first index from `from` on whose value is at least key, found by
// steps doubling from `from`: cheap when it lies near.
size_t Gallop(const TValues& s, size_t from, int64_t key) {
    size_t lo = from, step = 1;
    while (lo + step <= s.size() && s[lo + step - 1] < key) {
        lo += step;
        step *= 2;
    }
    const size_t hi = std::min(lo + step, s.size());
    return static_cast<size_t>(std::lower_bound(s.begin() + static_cast<ptrdiff_t>(lo),
                                                s.begin() + static_cast<ptrdiff_t>(hi), key) -
                               s.begin());
}

// What a / r in one span tries for a non-zero dividend a: a has no divisor
// larger than itself, nor larger than itself over the least quotient in the
// span (Most), so either the divisors of many within -Most..Most or the
// quotients QLo..QHi, whichever are fewer.
struct TDividendTries {
    i128 QLo, QHi, Most;
    size_t First, Last;  // the divisors' indexes in many

    i128 Quotients() const { return QLo <= QHi ? QHi - QLo + 1 : 0; }
    bool QuotientsFewer() const { return QLo <= QHi && Quotients() < static_cast<i128>(Last - First); }
    size_t Work() const { return QuotientsFewer() ? static_cast<size_t>(Quotients()) : Last - First; }
};

TDividendTries TriesOf(int64_t a, const TSpan& span, const TValues& many) {
    const i128 m = a < 0 ? -i128{a} : i128{a};
    const i128 qLeast = span.Lo > 0 ? span.Lo : (span.Hi < 0 ? -span.Hi : 1);
    const i128 most = m / qLeast;
    const auto [first, last] = RangeOf(many, -most, most);
    return {std::max(span.Lo, -m), std::min(span.Hi, m), most, first, last};
}

// Whether a / r over one span, the dividends the fewer, is cheaper walked
// from the divisors, each r taking the dividends between r times the span's
// ends: so for a wide span, where every dividend would try most divisors.
bool ByDivisorCheaper(const TValues& dividends, const TValues& divisors, const TSpan& span) {
    // A narrow span leaves each dividend few quotients to try.
    const i128 width = span.Hi - span.Lo + 1;
    if (static_cast<i128>(dividends.size()) * (width + 1) <= static_cast<i128>(divisors.size())) return false;
    size_t byDividend = 0;
    for (const int64_t a : dividends) byDividend += 1 + (a == 0 ? 0 : TriesOf(a, span, divisors).Work());
    if (byDividend <= divisors.size()) return false;
    size_t byDivisor = 0;
    for (const int64_t r : divisors) {
        const i128 x = span.Lo * r, y = span.Hi * r;
        const auto [first, last] = RangeOf(dividends, std::min(x, y), std::max(x, y));
        byDivisor += 1 + (last - first);
        if (byDivisor >= byDividend) return false;
    }
    return true;
}

// 0 op b for the first b of many the rules let beside the 0 (op: "*", or
// "/" with the 0 the dividend), if the span holds 0: every such b gives 0.
template <typename Keep>
void ZeroOnce(char op, bool useAll, const TValues& many, const TSpan& span, Keep keep) {
    if (span.Lo > 0 || span.Hi < 0) return;
    for (const int64_t b : many)
        if ((op == '*' || b != 0) && (useAll || b != 1)) {
            keep(int64_t{0}, b, span);
            return;
        }
}

// Every r of many with a / r = q for a quotient q in qLo..qHi: each q that
// divides a names its one divisor.
template <typename Keep>
void DivisorsByQuotient(int64_t a, i128 qLo, i128 qHi, const TValues& many, const TSpan& span, Keep keep,
                        size_t& work) {
    for (i128 q = qLo; q <= qHi; ++q) {
        ++work;
        if (q == 0 || (q == -1 && a == std::numeric_limits<int64_t>::min())) continue;
        const int64_t q64 = static_cast<int64_t>(q);
        if (a % q64 != 0) continue;
        const int64_t r = a / q64;
        if (Contains(many, r)) keep(a, r, span);
    }
}

// The range of the other operand that brings a op it into sp, a on the left
// (leftSmaller) or on the right: for +, -, * with a non-zero a, and l / a.
// Inlined: it sits in the innermost loop over a set's values.
[[gnu::always_inline]] inline TSpan OtherRange(char op, bool leftSmaller, int64_t a, const TSpan& sp) {
    switch (op) {
        case '+':
            return {sp.Lo - a, sp.Hi - a};
        case '-':
            return leftSmaller ? TSpan{a - sp.Hi, a - sp.Lo} : TSpan{sp.Lo + a, sp.Hi + a};
        case '*':
            return a > 0 ? TSpan{CeilDiv(sp.Lo, a), FloorDiv(sp.Hi, a)} : TSpan{CeilDiv(sp.Hi, a), FloorDiv(sp.Lo, a)};
        default:  // l / a
            return a > 0 ? TSpan{sp.Lo * a, sp.Hi * a} : TSpan{sp.Hi * a, sp.Lo * a};
    }
}

// Every accepted a / r in the spans, r from many: a non-zero a has no
// divisor larger than itself, so r lies in -|a|..|a|; through whichever is
// fewer, the quotients the spans hold there (each checked for r in many) or
// the divisors there (each quotient looked up in the spans).
template <typename Keep>
void QuotientsNear(int64_t a, bool useAll, const TValues& many, const std::vector<TSpan>& spans, Keep keep,
                   size_t& work) {
    if (a == 0) {
        if (InSpans(spans, 0)) ZeroOnce('/', useAll, many, {0, 0}, keep);
        return;
    }
    const i128 m = a < 0 ? -i128{a} : i128{a};
    const auto [from, to] = RangeOf(many, -m, m);
    if (from == to) return;
    const auto first =
        std::lower_bound(spans.begin(), spans.end(), -m, [](const TSpan& sp, i128 v) { return sp.Hi < v; });
    const auto last = std::upper_bound(first, spans.end(), m, [](i128 v, const TSpan& sp) { return v < sp.Lo; });
    const i128 divisors = static_cast<i128>(to - from);
    i128 quotients = 0;
    for (auto sp = first; sp != last && quotients <= divisors; ++sp)
        quotients += std::min(sp->Hi, m) - std::max(sp->Lo, -m) + 1;
    if (quotients <= divisors) {
        for (auto sp = first; sp != last; ++sp)
            DivisorsByQuotient(a, std::max(sp->Lo, -m), std::min(sp->Hi, m), many, *sp, keep, work);
        return;
    }
    const TSpan all{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    for (size_t i = from; i < to; ++i) {
        ++work;
        int64_t v = a;
        if (ApplyOperator('/', v, many[i], useAll) && InSpans(spans, v)) keep(a, many[i], all);
    }
}

// The values a op b can take for b within manyLow..manyHigh (a on the left
// when leftSmaller), or a range that holds them; rising: whether they rise
// with b. Empty where the rules turn every b away (l / 0, and l / 1 or
// l * 1 without "Use all input values").
struct TExtent {
    i128 Lo = 0, Hi = -1;
    bool Rising = true;
};
TExtent ExtentOver(char op, bool leftSmaller, bool useAll, int64_t a, i128 manyLow, i128 manyHigh) {
    switch (op) {
        case '+':
            return {a + manyLow, a + manyHigh, true};
        case '-':
            return leftSmaller ? TExtent{a - manyHigh, a - manyLow, false} : TExtent{manyLow - a, manyHigh - a, true};
        case '*':
            if (a == 1 && !useAll) return {};
            if (a >= 0) return {a * manyLow, a * manyHigh, true};
            return {a * manyHigh, a * manyLow, false};
        case '/':
            if (leftSmaller) {  // a / r: no quotient further from 0 than a
                const i128 m = a < 0 ? -i128{a} : i128{a};
                return {-m, m, true};
            }
            // l / a
            if (a == 0 || (a == 1 && !useAll)) return {};
            if (a > 0) return {FloorDiv(manyLow, a), CeilDiv(manyHigh, a), true};
            return {FloorDiv(manyHigh, a), CeilDiv(manyLow, a), false};
        default:
            return {};
    }
}

// CombineNear over many spans: for each a of few, the spans that a op many can meet at all,
// and in them the other operand's ranges, which follow the spans' order one
// way or the other, so that one pass with galloping steps finds them in many.
template <typename Keep>
void SweepNear(char op, bool leftSmaller, bool useAll, const TValues& few, const TValues& many,
               const std::vector<TSpan>& spans, Keep keepOrdered, size_t& work) {
    const i128 manyLow = many.front(), manyHigh = many.back();
    for (const int64_t a : few) {
        ++work;
        if (op == '*' && a == 0) {
            // 0 times anything the rules let through.
            if (InSpans(spans, 0)) ZeroOnce('*', useAll, many, {0, 0}, keepOrdered);
            continue;
        }
        if (op == '/' && leftSmaller) {
            QuotientsNear(a, useAll, many, spans, keepOrdered, work);
            continue;
        }
        const TExtent e = ExtentOver(op, leftSmaller, useAll, a, manyLow, manyHigh);
        if (e.Lo > e.Hi) continue;
        const i128 eLo = e.Lo, eHi = e.Hi;
        const bool rising = e.Rising;
        // The spans meeting eLo..eHi: [first, last).
        const auto first = std::lower_bound(spans.begin(), spans.end(), eLo,
                                            [](const TSpan& sp, i128 v) { return sp.Hi < v; });
        const auto last = std::upper_bound(first, spans.end(), eHi, [](i128 v, const TSpan& sp) { return v < sp.Lo; });
        size_t at = 0;
        const auto visit = [&](const TSpan& sp) {
            ++work;
            const TSpan other = OtherRange(op, leftSmaller, a, sp);
            if (other.Lo > other.Hi || at >= many.size()) return;
            at = Gallop(many, at, Clamp64(other.Lo));
            const int64_t end = Clamp64(other.Hi);
            for (; at < many.size() && many[at] <= end; ++at, ++work) keepOrdered(a, many[at], sp);
        };
        if (rising)
            for (auto sp = first; sp != last; ++sp) visit(*sp);
        else
            for (auto sp = last; sp != first;) visit(*--sp);
    }
}

// Every accepted l op r over the two sets that lies in the spans, the spans'
// values sieved first.
template <char Op>
void PairsSieved(const TValues& left, const TValues& right, bool useAll, const std::vector<TSpan>& spans,
                 const TSieve& sieve, TCollector& out) {
    for (const int64_t l : left) {
        // A non-zero l has no divisor further from 0 than itself.
        size_t from = 0, to = right.size();
        const i128 m = l < 0 ? -i128{l} : i128{l};
        if (Op == '/' && l != 0) std::tie(from, to) = RangeOf(right, -m, m);
        for (size_t i = from; i < to; ++i) {
            int64_t v = l;
            if (ApplyOperator(Op, v, right[i], useAll) && sieve.MayHold(v) && InSpans(spans, v)) out.Add(v);
        }
    }
}

// How many values the spans hold, when they are single values or nearly:
// at most twice as many as there are spans (0 otherwise).
size_t NarrowPoints(const std::vector<TSpan>& spans) {
    i128 points = 0;
    for (const TSpan& sp : spans) {
        points += sp.Hi - sp.Lo + 1;
        if (points > 2 * static_cast<i128>(spans.size())) return 0;
    }
    return static_cast<size_t>(points);
}

// For each a of few and each value q the spans hold, the one operand b of
// many that gives q with a: one(a, b, span). Every b comes once.
template <typename One, typename Keep>
void EachPointOperand(char op, bool leftSmaller, bool useAll, const TValues& few, const TValues& many,
                      const std::vector<TSpan>& spans, One one, Keep keepOrdered, size_t& work) {
    const i128 manyLow = many.front(), manyHigh = many.back();
    // Over a few spans, what an a would take to set up costs more than it saves.
    const bool clip = spans.size() > kFewSpans;
    for (const int64_t a : few) {
        // Only the values the spans hold within a op many's extent.
        const TExtent e =
            clip ? ExtentOver(op, leftSmaller, useAll, a, manyLow, manyHigh) : TExtent{kAll64Lo, kAll64Hi};
        if (e.Lo > e.Hi) continue;
        auto first = spans.begin(), last = spans.end();
        if (clip) {
            first = std::lower_bound(first, last, e.Lo, [](const TSpan& sp, i128 v) { return sp.Hi < v; });
            last = std::upper_bound(first, last, e.Hi, [](i128 v, const TSpan& sp) { return v < sp.Lo; });
        }
        for (auto sp = first; sp != last; ++sp)
            for (int64_t q = static_cast<int64_t>(std::max(sp->Lo, e.Lo));; ++q) {
                ++work;
                int64_t b = 0;
                switch (OperandGiving(op, a, leftSmaller, q, b)) {
                    case TOperand::One:
                        one(a, b, *sp);
                        break;
                    case TOperand::Any:  // 0 times, or over, anything the rules let through
                        ZeroOnce(op, useAll, many, *sp, keepOrdered);
                        break;
                    case TOperand::None:
                        break;
                }
                if (q == static_cast<int64_t>(std::min(sp->Hi, e.Hi))) break;
            }
    }
}

// CombineNear over spans of single values or nearly, each operand that
// would give one looked up in many a batch at a time, so that the look-ups
// overlap (walking the spans in order waits on every step).
template <typename Keep>
void PointsNear(char op, bool leftSmaller, bool useAll, const TValues& few, const TValues& many,
                const std::vector<TSpan>& spans, Keep keepOrdered, size_t& work) {
    std::array<int64_t, kBatchKeys> as{}, bs{};
    std::array<const TSpan*, kBatchKeys> of{};
    std::array<size_t, kBatchKeys> at{};
    size_t count = 0;
    const auto flush = [&] {
        FirstAfterBatch<false>(many.size(), bs.data(), count, at.data(), [&](size_t i) { return many[i]; });
        for (size_t k = 0; k < count; ++k)
            if (at[k] < many.size() && many[at[k]] == bs[k]) keepOrdered(as[k], bs[k], *of[k]);
        count = 0;
    };
    EachPointOperand(
        op, leftSmaller, useAll, few, many, spans,
        [&](int64_t a, int64_t b, const TSpan& sp) {
            as[count] = a;
            bs[count] = b;
            of[count] = &sp;
            if (++count == kBatchKeys) flush();
        },
        keepOrdered, work);
    flush();
}

// PointsNear with many sieved first: for a many small beside the look-ups.
template <typename Keep>
void PointsSieved(char op, bool leftSmaller, bool useAll, const TValues& few, const TValues& many,
                  const TSieve& sieve, const std::vector<TSpan>& spans, Keep keepOrdered, size_t& work) {
    EachPointOperand(
        op, leftSmaller, useAll, few, many, spans,
        [&](int64_t a, int64_t b, const TSpan& sp) {
            if (sieve.MayHold(b) && Contains(many, b)) keepOrdered(a, b, sp);
        },
        keepOrdered, work);
}

// The sieve of a set's values, or of the spans' points: the caller's if it
// keeps them (built there at first need), else built into own.
bool SieveHeld(const TValues& set, const TNearSieves& sieves) {
    return std::find(sieves.Sets.begin(), sieves.Sets.end(), &set) != sieves.Sets.end();
}

const TSieve& SieveOfSet(const TValues& set, TNearSieves* sieves, std::optional<TSieve>& own) {
    const auto build = [&](std::optional<TSieve>& into) -> const TSieve& {
        return into.emplace(set.size(), [&](auto add) {
            for (const int64_t v : set) add(v);
        });
    };
    if (sieves == nullptr) return build(own);
    for (size_t i = 0; i < sieves->Sets.size(); ++i)
        if (sieves->Sets[i] == &set) return *sieves->OfSets[i];
    const size_t at = sieves->Next;
    sieves->Next = (at + 1) % sieves->Sets.size();
    sieves->Sets[at] = &set;
    return build(sieves->OfSets[at]);
}

const TSieve& SieveOfPoints(const std::vector<TSpan>& spans, size_t points, TNearSieves* sieves,
                            std::optional<TSieve>& own) {
    if (sieves != nullptr && sieves->Spans == &spans) return *sieves->OfPoints;
    std::optional<TSieve>& into = sieves != nullptr ? sieves->OfPoints : own;
    if (sieves != nullptr) sieves->Spans = &spans;
    return into.emplace(points, [&](auto add) {
        for (const TSpan& sp : spans)
            for (i128 v = sp.Lo; v <= sp.Hi; ++v) add(static_cast<int64_t>(v));
    });
}

}  // namespace

void OperandSpans(const std::string& ops, int64_t c, bool useAll, i128 lo, i128 hi, std::vector<TSpan>& out) {
    const auto everything = [&] { out.push_back({kAll64Lo, kAll64Hi}); };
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
                    if (lo <= 0 && hi >= 0) everything();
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
                    if (lo <= 0 && hi >= 0) everything();
                    break;
                }
                DivisorSpans(c, lo, hi, out);
                break;
            default:
                break;
        }
}

void MergeSpans(std::vector<TSpan>& spans) {
    for (TSpan& s : spans) {
        s.Lo = std::max(s.Lo, kAll64Lo);
        s.Hi = std::min(s.Hi, kAll64Hi);
    }
    std::erase_if(spans, [](const TSpan& s) { return s.Lo > s.Hi; });
    std::sort(spans.begin(), spans.end(), [](const TSpan& a, const TSpan& b) { return a.Lo < b.Lo; });
    size_t kept = 0;
    for (const TSpan& s : spans) {
        if (kept > 0 && s.Lo <= spans[kept - 1].Hi + 1)
            spans[kept - 1].Hi = std::max(spans[kept - 1].Hi, s.Hi);
        else
            spans[kept++] = s;
    }
    spans.resize(kept);
}

bool InSpans(const std::vector<TSpan>& spans, int64_t v) {
    // The last span starting at or below v, by halving without a branch on
    // the comparison, as the sets' look-ups do: merged spans lie within 64 bits.
    if (spans.empty() || v < spans.front().Lo) return false;
    const TSpan* base = spans.data();
    for (size_t n = spans.size(); n > 1;) {
        const size_t half = n / 2;
        base = static_cast<int64_t>(base[half].Lo) <= v ? base + half : base;
        n -= half;
    }
    return v <= base->Hi;
}

void CombineNear(char op, const TValues& left, const TValues& right, bool useAll, const std::vector<TSpan>& spans,
                 TCollector& out, double& workDone, TNearSieves* sieves) {
    if (left.empty() || right.empty() || std::string_view("+-*/").find(op) == std::string_view::npos) return;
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
    const size_t points = NarrowPoints(spans);
    if (points > 0) {
        // Of three ways, the cheapest, in about nanoseconds: every pair, its
        // value sieved through the spans'; or each point with each of few,
        // the operand that gives it looked up in many, sieved or searched.
        // Under * and a / r each point's operand is seldom looked up: only
        // when it divides.
        const double fewN = static_cast<double>(few.size()), manyN = static_cast<double>(many.size());
        const double pointsN = static_cast<double>(points);
        const bool divides = op == '*' || (op == '/' && leftSmaller);
        const double byPairs = pointsN + fewN * manyN * (op == '/' ? kDividedCost : kPairCost);
        const double build =
            sieves == nullptr ? manyN : (SieveHeld(many, *sieves) ? 0.0 : manyN * kSharedBuild);
        const double bySieve = divides ? kNever : build + fewN * pointsN * kSievedCost;
        const double bySearch = fewN * pointsN * (divides ? kDividedCost : kSearchCost * std::log2(manyN + 1.0));
        if (byPairs < bySieve && byPairs < bySearch) {
            std::optional<TSieve> own;
            const TSieve& sieve = SieveOfPoints(spans, points, sieves, own);
            switch (op) {
                case '+':
                    PairsSieved<'+'>(left, right, useAll, spans, sieve, out);
                    break;
                case '-':
                    PairsSieved<'-'>(left, right, useAll, spans, sieve, out);
                    break;
                case '*':
                    PairsSieved<'*'>(left, right, useAll, spans, sieve, out);
                    break;
                default:
                    PairsSieved<'/'>(left, right, useAll, spans, sieve, out);
                    break;
            }
            workDone += fewN * manyN;
            return;
        }
        if (bySieve < bySearch) {
            std::optional<TSieve> own;
            PointsSieved(op, leftSmaller, useAll, few, many, SieveOfSet(many, sieves, own), spans, keepOrdered,
                         work);
        } else {
            PointsNear(op, leftSmaller, useAll, few, many, spans, keepOrdered, work);
        }
        workDone += static_cast<double>(work);
        return;
    }
    if (spans.size() > many.size()) {
        // More spans than values to look up: every pair, each result looked up in the spans.
        for (const int64_t l : left)
            for (const int64_t r : right) {
                int64_t v = l;
                if (ApplyOperator(op, v, r, useAll) && InSpans(spans, v)) out.Add(v);
            }
        workDone += static_cast<double>(left.size()) * static_cast<double>(right.size());
        return;
    }
    if (spans.size() > kFewSpans) {
        SweepNear(op, leftSmaller, useAll, few, many, spans, keepOrdered, work);
        workDone += static_cast<double>(work);
        return;
    }
    const i128 manyLow = many.front(), manyHigh = many.back();
    constexpr i128 kNone = std::numeric_limits<int64_t>::max();
    size_t spanFirst = 0;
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
            parts[0] = RangeInSweep(few, span.Lo - manyHigh, span.Hi - manyLow, spanFirst);
        } else if (op == '-') {
            parts[0] = leftSmaller ? RangeInSweep(few, span.Lo + manyLow, span.Hi + manyHigh, spanFirst)   // a - r
                                   : RangeInSweep(few, manyLow - span.Hi, manyHigh - span.Lo, spanFirst);  // l - a
        } else if (op == '*') {
            parts[0] = part(-kNone, -1, manyHigh, span.Hi, manyLow, span.Lo);
            parts[1] = part(0, kNone, manyLow, span.Hi, manyHigh, span.Lo);
        } else if (op == '/' && !leftSmaller) {  // l / a: l between a times the span's ends
            parts[0] = part(-kNone, -1, span.Hi, manyHigh, span.Lo, manyLow);
            parts[1] = part(1, kNone, span.Lo, manyHigh, span.Hi, manyLow);
        }
        if (op == '/' && leftSmaller && ByDivisorCheaper(few, many, span)) {
            for (const int64_t r : many) {
                ++work;
                if (r == 0 || (r == 1 && !useAll)) continue;
                const i128 x = span.Lo * r, y = span.Hi * r;
                const auto [first, last] = RangeOf(few, std::min(x, y), std::max(x, y));
                work += last - first;
                for (size_t i = first; i < last; ++i) keep(few[i], r, span);
            }
            continue;
        }
        size_t lastFirst = 0;
        for (const auto& [from, to] : parts) {
            for (size_t at = from; at < to; ++at) {
                const int64_t a = few[at];
                ++work;
                if (op == '*' && a == 0) {
                    // 0 times anything the rules let through.
                    ZeroOnce('*', useAll, many, span, keepOrdered);
                    continue;
                }
                if (op == '/' && !leftSmaller && (a == 0 || (a == 1 && !useAll))) continue;
                TSpan other{0, -1};  // the other operand's range
                if (op == '/' && leftSmaller) {
                    // a / r: a non-zero a has no divisor larger than itself,
                    // nor larger than itself over the least quotient in the span.
                    if (a == 0) {
                        ZeroOnce('/', useAll, many, span, keep);
                        continue;
                    }
                    const TDividendTries t = TriesOf(a, span, many);
                    if (t.QuotientsFewer()) {
                        // Fewer quotients than divisors to try.
                        DivisorsByQuotient(a, t.QLo, t.QHi, many, span, keep, work);
                        continue;
                    }
                    other = {-t.Most, t.Most};
                } else {
                    other = OtherRange(op, leftSmaller, a, span);
                }
                const auto [first, last] = RangeInSweep(many, other.Lo, other.Hi, lastFirst);
                work += last - first;
                for (size_t i = first; i < last; ++i) keepOrdered(a, many[i], span);
            }
        }
    }
    workDone += static_cast<double>(work);
}
