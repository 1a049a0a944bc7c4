#include "walk/PairCounts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace {

// Classes of a pair check: ordered (+ *), free (-), divides (/).
constexpr int32_t kPairClasses = 3;
// Bits of one neighbouring pair in a row's key: ordered, divides.
constexpr int32_t kPairKeyBits = 2;

int32_t PairClass(char op) { return op == '-' ? 1 : (op == '/' ? 2 : 0); }

// The bits of a pair of positions: ordered, divides.
using TPairBits = std::array<std::array<uint32_t, 10>, 10>;

// Every arrangement of k positions that extends one of `depth` positions
// ending at `last`: its key into the histogram.
void CountKeys(int32_t depth, int32_t last, uint32_t free, uint32_t key, int32_t k, const TPairBits& bits,
               std::vector<uint32_t>& hist) {
    for (uint32_t rest = free; rest != 0; rest &= rest - 1) {
        const int32_t q = std::countr_zero(rest);
        const uint32_t next = key | bits[last][q] << (kPairKeyBits * (depth - 1));
        if (depth + 1 == k)
            ++hist[next];
        else
            CountKeys(depth + 1, q, free & ~(1u << q), next, k, bits, hist);
    }
}

}  // namespace

void TPairCounts::Build(const std::vector<int32_t>& values, int32_t n, int32_t k, std::vector<TShapePlan>& plans) {
    Tables.clear();
    // 1. Histogram: per arrangement of k of the n positions, two bits per
    // neighbouring pair j, j+1, worked out once per pair of positions and
    // summed over the arrangements as a tree: no row is read.
    // 32-bit counts (at most 9! rows): half the cache the keys scatter over.
    std::vector<uint32_t> hist(size_t{1} << (kPairKeyBits * std::max(k - 1, 0)), 0);
    TPairBits bits{};
    for (int32_t p = 1; p <= n; ++p)
        for (int32_t q = 1; q <= n; ++q) {
            const int32_t a = values[p], b = values[q];
            bits[p][q] = static_cast<uint32_t>(a <= b) | static_cast<uint32_t>(b != 0 && a % b == 0) << 1;
        }
    if (k == 1)
        hist[0] = static_cast<uint32_t>(n);
    else if (k >= 2 && k <= n)
        for (int32_t p = 1; p <= n; ++p) CountKeys(1, p, ((2u << n) - 2) & ~(1u << p), 0, k, bits, hist);
    std::vector<std::pair<uint32_t, int64_t>> keys;
    for (uint32_t key = 0; key < hist.size(); ++key)
        if (hist[key] != 0) keys.emplace_back(key, hist[key]);
    // 2. Class tables: for every distinct list of checked ordinals, counts for
    // all 3^m classes, from the keys cut down to the m checked pairs.
    // A size has few distinct lists (54 for the 1430 shapes of nine
    // operands): looked up one by one, in order of first use.
    struct TList {
        int32_t Pairs;
        std::array<int32_t, kMaxPairChecks + 1> Ordinals;
    };
    std::vector<TList> lists;
    std::vector<int64_t> cut;
    for (TShapePlan& plan : plans) {
        const TList list{plan.Pairs, plan.PairOrdinal};
        auto same = [&](const TList& l) {
            return l.Pairs == list.Pairs && std::equal(l.Ordinals.begin(), l.Ordinals.begin() + l.Pairs, list.Ordinals.begin());
        };
        const auto found = std::find_if(lists.begin(), lists.end(), same);
        plan.PairSet = static_cast<int32_t>(found - lists.begin());
        if (found != lists.end()) continue;
        lists.push_back(list);
        const std::array<int32_t, kMaxPairChecks + 1>& ordinals = list.Ordinals;
        const int32_t m = plan.Pairs;
        cut.assign(size_t{1} << (kPairKeyBits * m), 0);
        for (const auto& [key, count] : keys) {
            uint32_t small = 0;
            for (int32_t i = 0; i < m; ++i)
                small |= ((key >> (kPairKeyBits * (ordinals[i] - 1))) & 3u) << (kPairKeyBits * i);
            cut[small] += count;
        }
        int32_t combos = 1;
        for (int32_t i = 0; i < m; ++i) combos *= kPairClasses;
        std::vector<int64_t> table(static_cast<size_t>(combos), 0);
        for (uint32_t small = 0; small < cut.size(); ++small) {
            if (cut[small] == 0) continue;
            for (int32_t combo = 0; combo < combos; ++combo) {
                bool pass = true;
                for (int32_t i = 0, c = combo; i < m && pass; ++i, c /= kPairClasses) {
                    const uint32_t bits = small >> (kPairKeyBits * i);
                    const int32_t cls = c % kPairClasses;
                    pass = cls == 1 || (cls == 0 ? (bits & 1) : (bits & 2));
                }
                if (pass) table[combo] += cut[small];
            }
        }
        Tables.push_back(std::move(table));
    }
}

int64_t TPairCounts::Count(const TShapePlan& plan, const TRow& opRow, const std::string& ops) const {
    int32_t combo = 0;
    for (int32_t i = plan.Pairs - 1; i >= 0; --i)
        combo = combo * kPairClasses + PairClass(ops[opRow[plan.PairSlot[i]] - 1]);
    return Tables[plan.PairSet][combo];
}

int64_t TPairCounts::CountAllWays(const TShapePlan& plan, const std::string& ops) const {
    // Each class combination stands for as many ways as its slots have
    // operators of their classes.
    std::array<int64_t, kPairClasses> perClass{};
    for (const char op : ops) ++perClass[static_cast<size_t>(PairClass(op))];
    const std::vector<int64_t>& table = Tables[plan.PairSet];
    int64_t total = 0;
    for (size_t combo = 0; combo < table.size(); ++combo) {
        int64_t ways = 1;
        size_t c = combo;
        for (int32_t i = 0; i < plan.Pairs; ++i, c /= kPairClasses) ways *= perClass[c % kPairClasses];
        total += ways * table[combo];
    }
    return total;
}
