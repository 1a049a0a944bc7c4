#include "values/Combine.h"

#include <algorithm>
#include <limits>

namespace {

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

}  // namespace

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

int64_t FarthestResult(const TValues& left, const TValues& right, bool times) {
    const auto farthest = [](const TValues& s) -> i128 { return s.empty() ? 0 : std::max(-i128{s.front()}, i128{s.back()}); };
    const i128 x = farthest(left), y = farthest(right);
    return Clamp64(std::max(x + y, times ? x * y : i128{0}));
}
