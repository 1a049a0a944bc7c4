#include "values/NearestQuery.h"

#include <algorithm>

// l + r nearest x: for each value of the smaller set, the neighbours of the
// other operand that would hit x exactly.
void NearestSum(const TValues& a, const TValues& b, TBest& best) {
    const TValues& x = a.size() <= b.size() ? a : b;
    const TValues& y = a.size() <= b.size() ? b : a;
    size_t last = 0;
    for (const int64_t v : x) {
        const i128 key = i128{best.X} - v;
        const auto [p, s] = BesideInSweep(y, key, key, last);
        if (p >= 0) best.Apply('+', v, y[static_cast<size_t>(p)], true);
        if (s < static_cast<ptrdiff_t>(y.size())) best.Apply('+', v, y[static_cast<size_t>(s)], true);
    }
}

// l - r nearest x, l from left and r from right.
void NearestDifference(const TValues& left, const TValues& right, TBest& best) {
    size_t last = 0;
    if (left.size() <= right.size()) {
        for (const int64_t l : left) {
            const i128 key = i128{l} - best.X;
            const auto [p, s] = BesideInSweep(right, key, key, last);
            if (p >= 0) best.Apply('-', l, right[static_cast<size_t>(p)], true);
            if (s < static_cast<ptrdiff_t>(right.size())) best.Apply('-', l, right[static_cast<size_t>(s)], true);
        }
        return;
    }
    for (const int64_t r : right) {
        const i128 key = i128{best.X} + r;
        const auto [p, s] = BesideInSweep(left, key, key, last);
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
    size_t last = 0;
    for (const int64_t v : x) {
        if (!useAll && v == 1) continue;
        if (v == 0) {
            if (useAll || yHasOther) best.Offer(0);
            continue;
        }
        const i128 lo = FloorDiv(best.X, v), hi = CeilDiv(best.X, v);
        auto [p, s] = BesideInSweep(y, lo, hi, last);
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
