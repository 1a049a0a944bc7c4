#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "search/Evaluator.h"
#include "values/NearCombine.h"

namespace {

TValues Sorted(TValues v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Every l op r in the spans, by trying every pair.
TValues EveryPair(char op, const TValues& left, const TValues& right, bool useAll, const std::vector<TSpan>& spans) {
    TValues out;
    for (const int64_t l : left)
        for (const int64_t r : right) {
            int64_t v = l;
            if (ApplyOperator(op, v, r, useAll) && InSpans(spans, v)) out.push_back(v);
        }
    return Sorted(out);
}

// The near combine finds what every pair finds, whichever way it walks: few
// spans or many or single values, the smaller set on either side, a narrow window or one as
// wide as the targets' range, zeros and ones under both rules, and for
// a / r with few dividends spread far apart and many divisors, where the
// walk goes from the divisors.
TEST(NearCombine, FindsWhatEveryPairFinds) {
    std::mt19937_64 rng(3);
    const auto pick = [&](int64_t lo, int64_t hi) {
        return lo + static_cast<int64_t>(rng() % static_cast<uint64_t>(hi - lo + 1));
    };
    const auto some = [&](size_t count, int64_t lo, int64_t hi) {
        TValues v;
        for (size_t i = 0; i < count; ++i) v.push_back(pick(lo, hi));
        return Sorted(v);
    };
    struct TCase {
        const char* Name;
        TValues Left, Right;
        std::vector<std::vector<TSpan>> Spans;
    };
    std::vector<TCase> cases;
    // Single values (and two side by side) as an exact target's windows are.
    const std::vector<TSpan> points{{-250, -250}, {-12, -12}, {0, 0}, {1, 1}, {30, 30}, {97, 98}, {4000, 4000}};
    cases.push_back({"small sets with 0, 1 and -1", Sorted({-12, -1, 0, 1, 2, 7, 12}), Sorted({-5, -1, 0, 1, 3, 10}),
                     {{{0, 0}}, {{-3, 4}}, {{-20000, 20000}}, {{-100, -90}, {-2, 2}, {5, 5}}, points}});
    // 0 only on the smaller side: 0 * r and 0 / r give the 0.
    cases.push_back({"a zero against none", Sorted({-4, 0, 3}), Sorted({-9, 2, 7, 11, 13}), {{{0, 0}}, points}});
    cases.push_back({"a few against many", some(8, -300, 300), some(900, -5000, 5000),
                     {{{95, 105}}, {{-11000, 11000}}, points}});
    cases.push_back({"many against a few", some(900, -5000, 5000), some(8, -300, 300),
                     {{{95, 105}}, {{-11000, 11000}}, points}});
    // Most dividends lie beyond every divisor times the span's ends; a few are
    // multiples of one that the span's quotients give.
    TCase spread{"dividends far apart, many divisors", {}, some(2000, -3000, 3000), {{{-500, 500}}, {{-500, -3}}, points}};
    for (int i = 0; i < 40; ++i) {
        const int64_t r = spread.Right[static_cast<size_t>(pick(0, static_cast<int64_t>(spread.Right.size()) - 1))];
        spread.Left.push_back(i % 13 == 0 ? r * pick(-500, 500) : pick(-1000000000, 1000000000));
    }
    spread.Left = Sorted(spread.Left);
    cases.push_back(spread);
    std::vector<TSpan> many;
    for (int64_t at = -4000; at <= 4000; at += 400) many.push_back({at, at + pick(0, 30)});
    cases.push_back({"many spans", some(300, -200, 200), some(500, -100, 100), {many}});
    // Hundreds of single values far from 0, as a large set's windows are for
    // an exact target, some of them results of the pairs: sets of one, a few,
    // dozens and thousands, so that each pair is tried, or each value's operand
    // sieved or searched for.
    const auto hundreds = [&](const TValues& left, const TValues& right) {
        std::vector<TSpan> spans;
        for (int i = 0; i < 300; ++i) {
            int64_t v = pick(-int64_t{1} << 40, int64_t{1} << 40);
            if (i % 3 == 0) {
                v = left[static_cast<size_t>(pick(0, static_cast<int64_t>(left.size()) - 1))];
                const int64_t r = right[static_cast<size_t>(pick(0, static_cast<int64_t>(right.size()) - 1))];
                if (!ApplyOperator("+-*/"[i % 4], v, r, false)) v = 0;
            }
            spans.push_back({v, v + (i % 7 == 0 ? 1 : 0)});
        }
        return spans;
    };
    const TValues one{-928}, four = some(4, -2000, 2000), dozens = some(26, -1000000, 1000000);
    const TValues hundredsOf = some(270, -1000000000, 1000000000), thousands = some(3700, -int64_t{1} << 36, int64_t{1} << 36);
    for (const auto& [left, right] : {std::pair{one, thousands}, std::pair{four, hundredsOf},
                                       std::pair{dozens, dozens}, std::pair{dozens, hundredsOf},
                                       std::pair{hundredsOf, four}, std::pair{thousands, one}})
        cases.push_back({"single values by the hundred", left, right, {hundreds(left, right)}});
    // Dividends and divisors of both signs, and the quotients of every sign
    // as single values: too few divisors to look each quotient's operand up.
    const TValues divisors{-7, -3, 2, 5};
    TValues dividends;
    std::vector<TSpan> quotients;
    for (int64_t k = -12; k <= 12; k += 3)
        for (const int64_t d : divisors) {
            dividends.push_back(k * d * 11);
            for (const int64_t e : divisors)
                if (k * d * 11 % e == 0) quotients.push_back({k * d * 11 / e, k * d * 11 / e});
        }
    for (int64_t i = -100; i <= 100; ++i) quotients.push_back({i * 1000003, i * 1000003});
    cases.push_back({"quotients of every sign", Sorted(dividends), divisors, {quotients}});
    cases.push_back({"quotients of every sign, divisors on the left", divisors, Sorted(dividends), {quotients}});
    for (const TCase& c : cases)
        for (std::vector<TSpan> spans : c.Spans) {
            MergeSpans(spans);
            for (const char op : std::string("+-*/"))
                for (const bool useAll : {false, true}) {
                    SCOPED_TRACE(std::string(c.Name) + " op " + op + (useAll ? " use all" : "") + " spans " +
                                 std::to_string(spans.size()) + " from " + std::to_string(int64_t(spans.front().Lo)));
                    TCollector got(0.0, size_t{1} << 20);
                    double work = 0.0;
                    CombineNear(op, c.Left, c.Right, useAll, spans, got, work);
                    EXPECT_EQ(got.Take(), EveryPair(op, c.Left, c.Right, useAll, spans));
                }
        }
}

// Sieves shared over many calls, as a set's splits share them, never stand
// for another set's or another call's: sets of many sizes, each on either
// side and beside each of the others, more of them than the sieves kept, so
// that each set's sieve is dropped and built again.
TEST(NearCombine, SharedSievesFindWhatEveryPairFinds) {
    std::mt19937_64 rng(5);
    const auto some = [&](size_t count, int64_t spread) {
        TValues v;
        for (size_t i = 0; i < count; ++i)
            v.push_back(static_cast<int64_t>(rng() % static_cast<uint64_t>(2 * spread + 1)) - spread);
        return Sorted(v);
    };
    const std::vector<TValues> sets{some(3, 50), some(30, 3000), some(40, 3000), some(300, 300000),
                                    some(2500, 3000000)};
    // Single values, a third of them some pair's value under one of the operators.
    std::vector<TSpan> spans;
    for (size_t i = 0; i < 240; ++i) {
        int64_t v = static_cast<int64_t>(rng() % 20000001) - 10000000;
        if (i % 3 == 0) {
            const TValues& l = sets[i % sets.size()];
            const TValues& r = sets[(i / 3) % sets.size()];
            v = l[rng() % l.size()];
            if (!ApplyOperator("+-*/"[i % 4], v, r[rng() % r.size()], false)) v = 0;
        }
        spans.push_back({v, v});
    }
    MergeSpans(spans);
    for (const bool useAll : {false, true}) {
        TNearSieves sieves;
        for (size_t i = 0; i < sets.size(); ++i)
            for (size_t j = 0; j < sets.size(); ++j)
                for (const char op : std::string("+-*/")) {
                    SCOPED_TRACE("sets " + std::to_string(i) + " " + op + " " + std::to_string(j) +
                                 (useAll ? " use all" : ""));
                    TCollector got(0.0, size_t{1} << 20);
                    double work = 0.0;
                    CombineNear(op, sets[i], sets[j], useAll, spans, got, work, &sieves);
                    EXPECT_EQ(got.Take(), EveryPair(op, sets[i], sets[j], useAll, spans));
                }
    }
}

// The operand ranges hold every v that the operators, with c on either side,
// bring into the window: c with few divisors and many, past the divisors
// listed one by one, 0 and +-1, and windows of one value, a few, and wider than
// c itself; InSpans, which the combines look results up with, agrees with a
// plain scan of the merged ranges.
TEST(NearCombine, OperandRangesHoldEveryOperandThatLandsInTheWindow) {
    const int64_t cs[] = {0, 1, -1, 12, -36, 720, 4096, -4097, 5040, 720720, -1000003, 1000000007, int64_t{1} << 40};
    const std::pair<int64_t, int64_t> windows[] = {{0, 0}, {1, 1}, {-7, -7}, {12, 12}, {-3, 5}, {99, 140},
                                                   {-20000, 20000}, {5000, 5000}, {-1000003, -1000003}};
    for (const int64_t c : cs) {
        // Candidates: every small v, c's divisors and their negatives, and c
        // over every quotient in each window.
        TValues vs;
        for (int64_t v = -3000; v <= 3000; ++v) vs.push_back(v);
        const int64_t m = c < 0 ? -c : c;
        for (int64_t q = 1; q <= 100000 && q <= m; ++q)
            if (m % q == 0) vs.insert(vs.end(), {q, -q, m / q, -(m / q)});
        for (const auto& [lo, hi] : windows)
            for (int64_t q = std::max<int64_t>(lo, -3000); q <= std::min<int64_t>(hi, 3000); ++q)
                if (q != 0) vs.insert(vs.end(), {c / q, c / q + 1, c * q, c + q, q - c});
        vs = Sorted(vs);
        for (const auto& [lo, hi] : windows)
            for (const bool useAll : {false, true}) {
                SCOPED_TRACE("c " + std::to_string(c) + " window " + std::to_string(lo) + ".." + std::to_string(hi) +
                             (useAll ? " use all" : ""));
                std::vector<TSpan> spans;
                OperandSpans("+-*/", c, useAll, lo, hi, spans);
                MergeSpans(spans);
                for (const int64_t v : vs) {
                    bool lands = false;
                    for (const char op : std::string("+-*/"))
                        for (const bool cFirst : {false, true}) {
                            int64_t r = cFirst ? c : v;
                            if (ApplyOperator(op, r, cFirst ? v : c, useAll) && r >= lo && r <= hi) lands = true;
                        }
                    const bool held = std::any_of(spans.begin(), spans.end(),
                                                  [&](const TSpan& s) { return s.Lo <= v && v <= s.Hi; });
                    EXPECT_EQ(InSpans(spans, v), held) << "v " << v;
                    if (lands) {
                        EXPECT_TRUE(held) << "v " << v;
                    }
                }
            }
    }
}

}  // namespace
