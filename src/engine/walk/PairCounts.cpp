#include "walk/PairCounts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace {

// Classes of a pair check: ordered (+ *), free (-), divides (/).
constexpr int32_t kPairClasses = 3;
// Bits of one pair in a key: ordered, divides.
constexpr int32_t kPairKeyBits = 2;

int32_t PairClass(char op) { return op == '-' ? 1 : (op == '/' ? 2 : 0); }

// The bits of a pair of positions: ordered, divides.
using TPairBits = std::array<std::array<uint32_t, 10>, 10>;

// A multiset of pairs' bits: how many pairs have each of the four, one
// base-5 digit each (at most four pairs).
constexpr std::array<uint32_t, 4> kKindDigit{1, 5, 25, 125};
constexpr size_t kKindCodes = 625;

// Every set of `left` more disjoint pairs of free positions, each pair's
// smallest above `after`, both ways round, counted by the multiset of their
// pairs' bits.
void CountPairSets(int32_t left, int32_t after, uint32_t free, uint32_t code, const TPairBits& bits,
                   std::array<int64_t, kKindCodes>& sets) {
    for (uint32_t lows = free & ~((2u << after) - 1); lows != 0; lows &= lows - 1) {
        const int32_t p = std::countr_zero(lows);
        const uint32_t rest = free & ~(1u << p);
        for (uint32_t highs = rest & ~((2u << p) - 1); highs != 0; highs &= highs - 1) {
            const int32_t q = std::countr_zero(highs);
            const uint32_t up = code + kKindDigit[bits[p][q]], down = code + kKindDigit[bits[q][p]];
            if (left == 1) {
                ++sets[up];
                ++sets[down];
            } else {
                CountPairSets(left - 1, p, rest & ~(1u << q), up, bits, sets);
                CountPairSets(left - 1, p, rest & ~(1u << q), down, bits, sets);
            }
        }
    }
}

}  // namespace

void TPairCounts::Build(const std::vector<int32_t>& values, int32_t n, int32_t k) {
    for (std::vector<int64_t>& table : Tables) table.clear();
    if (k < 1 || k > n) return;
    TPairBits bits{};
    for (int32_t p = 1; p <= n; ++p)
        for (int32_t q = 1; q <= n; ++q) {
            const int32_t a = values[p], b = values[q];
            bits[p][q] = static_cast<uint32_t>(a <= b) | static_cast<uint32_t>(b != 0 && a % b == 0) << 1;
        }
    const uint32_t all = (2u << n) - 2;
    for (int32_t m = 0; m <= std::min(kMaxPairChecks, k / 2); ++m) {
        // 1. Sets of m disjoint ordered pairs of positions, by the multiset of
        // their pairs' bits.
        std::array<int64_t, kKindCodes> sets{};
        if (m == 0)
            sets[0] = 1;
        else
            CountPairSets(m, 0, all, 0, bits, sets);
        // 2. Sequences of m such pairs, one per checked slot, by their bits in
        // slot order: a set gives every order of its pairs, and pairs with
        // equal bits give the same sequence. The other k - 2m operands fill in
        // any order from the n - 2m positions left.
        int64_t rest = 1;
        for (int32_t i = 0; i < k - 2 * m; ++i) rest *= n - 2 * m - i;
        const size_t keys = size_t{1} << (kPairKeyBits * m);
        std::vector<int64_t> ordered(keys, 0);
        for (uint32_t key = 0; key < keys; ++key) {
            std::array<int32_t, 4> seen{};
            uint32_t code = 0;
            int64_t orders = 1;
            for (int32_t i = 0; i < m; ++i) {
                const uint32_t kind = (key >> (kPairKeyBits * i)) & 3u;
                code += kKindDigit[kind];
                orders *= ++seen[kind];
            }
            ordered[key] = sets[code] * orders * rest;
        }
        // 3. Class table: one pair after another from its bits to its
        // class, ordered (bits 1, 3), free (any), divides (2, 3); pairs
        // before i are classes already, i and after still bits.
        std::vector<int64_t> table = std::move(ordered);
        size_t low = 1, high = keys / 4;
        for (int32_t i = 0; i < m; ++i, low *= kPairClasses, high /= 4) {
            std::vector<int64_t> next(low * kPairClasses * high, 0);
            for (size_t h = 0; h < high; ++h)
                for (size_t l = 0; l < low; ++l) {
                    const int64_t* in = &table[l + low * 4 * h];
                    int64_t* out = &next[l + low * kPairClasses * h];
                    out[0] = in[low] + in[3 * low];
                    out[low] = in[0] + in[low] + in[2 * low] + in[3 * low];
                    out[2 * low] = in[2 * low] + in[3 * low];
                }
            table = std::move(next);
        }
        Tables[static_cast<size_t>(m)] = std::move(table);
    }
}

int64_t TPairCounts::Count(const TPairSlots& checks, const TRow& opRow, const std::string& ops) const {
    int32_t combo = 0;
    for (int32_t i = checks.Pairs - 1; i >= 0; --i)
        combo = combo * kPairClasses + PairClass(ops[opRow[checks.Slot[static_cast<size_t>(i)]] - 1]);
    return Tables[static_cast<size_t>(checks.Pairs)][static_cast<size_t>(combo)];
}

int64_t TPairCounts::CountAllWays(int32_t pairs, const std::string& ops) const {
    // Each class combination stands for as many ways as its slots have
    // operators of their classes.
    std::array<int64_t, kPairClasses> perClass{};
    for (const char op : ops) ++perClass[static_cast<size_t>(PairClass(op))];
    const std::vector<int64_t>& table = Tables[static_cast<size_t>(pairs)];
    int64_t total = 0;
    for (size_t combo = 0; combo < table.size(); ++combo) {
        int64_t ways = 1;
        size_t c = combo;
        for (int32_t i = 0; i < pairs; ++i, c /= kPairClasses) ways *= perClass[c % kPairClasses];
        total += ways * table[combo];
    }
    return total;
}

int64_t TPairCounts::CountRowsBefore(const TPairSlots& checks, int32_t k, int64_t group, const std::string& ops) const {
    const int32_t slots = k - 1;
    const int64_t nbrOps = static_cast<int64_t>(ops.size());
    if (slots <= 0 || group <= 1 || nbrOps == 0) return 0;
    int64_t rows = 1;
    for (int32_t g = 0; g < slots; ++g) rows *= nbrOps;
    // The rows before are the odometer readings below that of row `group`,
    // slot 1 its most significant digit: for each slot, every smaller digit
    // there after the same digits before it, the later slots free.
    int64_t rest = std::min(group, rows + 1) - 1;
    if (rest == rows) {
        // Every row.
        int64_t unchecked = 1;
        for (int32_t g = checks.Pairs; g < slots; ++g) unchecked *= nbrOps;
        return CountAllWays(checks.Pairs, ops) * unchecked;
    }
    std::array<int32_t, 10> digit{};
    for (int32_t g = slots; g >= 1; --g, rest /= nbrOps) digit[static_cast<size_t>(g)] = static_cast<int32_t>(rest % nbrOps);
    std::array<int64_t, kPairClasses> perClass{};
    for (const char op : ops) ++perClass[static_cast<size_t>(PairClass(op))];
    std::array<int32_t, 10> checkAt;
    checkAt.fill(-1);
    for (int32_t i = 0; i < checks.Pairs; ++i) checkAt[static_cast<size_t>(checks.Slot[static_cast<size_t>(i)])] = i;
    const std::vector<int64_t>& table = Tables[static_cast<size_t>(checks.Pairs)];
    std::array<int32_t, kMaxPairChecks> cls{};  // of the checks at the slots so far
    int64_t total = 0;
    for (int32_t g = 1; g <= slots; ++g) {
        // The checks after slot g take every class, each as often as ops has
        // operators of it; its unchecked slots every operator.
        int64_t uncheckedWays = 1;
        for (int32_t h = g + 1; h <= slots; ++h)
            if (checkAt[static_cast<size_t>(h)] < 0) uncheckedWays *= nbrOps;
        const int32_t at = checkAt[static_cast<size_t>(g)];
        for (int32_t d = 0; d < digit[static_cast<size_t>(g)]; ++d) {
            if (at >= 0) cls[static_cast<size_t>(at)] = PairClass(ops[static_cast<size_t>(d)]);
            for (size_t combo = 0; combo < table.size(); ++combo) {
                int64_t ways = 1;
                bool fits = true;
                size_t c = combo;
                for (int32_t i = 0; i < checks.Pairs && fits; ++i, c /= kPairClasses) {
                    const int32_t slot = checks.Slot[static_cast<size_t>(i)];
                    const int32_t want = static_cast<int32_t>(c % kPairClasses);
                    if (slot <= g)
                        fits = cls[static_cast<size_t>(i)] == want;
                    else
                        ways *= perClass[static_cast<size_t>(want)];
                }
                if (fits) total += ways * table[combo] * uncheckedWays;
            }
        }
        if (at >= 0) cls[static_cast<size_t>(at)] = PairClass(ops[static_cast<size_t>(digit[static_cast<size_t>(g)])]);
    }
    return total;
}
