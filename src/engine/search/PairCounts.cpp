/*
 * Answers how many rows pass a plan's checks on neighbouring entries for a given choice of
 * operators, without going through the rows again. Build condenses the rows into a histogram of
 * pair properties, then sums it into one table for each distinct list of checked pairs and stores
 * the table's index in the plan. Count turns the operators into an index into that table, so it
 * needs a plan that Build has already seen.
 */
#include "PairCounts.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

// Classes of a pair check: ordered (+ *), free (-), divides (/).
constexpr int32_t kPairClasses = 3;
// Bits of one neighbouring pair in a row's key: ordered, divides.
constexpr int32_t kPairKeyBits = 2;

int32_t PairClass(char op) { return op == '-' ? 1 : (op == '/' ? 2 : 0); }

}  // namespace

void TPairCounts::Build(const std::vector<TRow>& perms, int32_t k, std::vector<TShapePlan>& plans) {
    Tables.clear();
    // 1. Histogram: per row, two bits per neighbouring pair j, j+1.
    std::vector<int64_t> hist(size_t{1} << (kPairKeyBits * std::max(k - 1, 0)), 0);
    // Row 0 is not counted; rows and their entries are read from index 1.
    for (size_t r = 1; r < perms.size(); ++r) {
        uint32_t key = 0;
        for (int32_t j = 1; j < k; ++j) {
            const int32_t a = perms[r][j], b = perms[r][j + 1];
            // A row 6, 3, 3 gives pair 1 only the divides bit (2) and pair 2 both bits (3 << 2),
            // so its key is 14.
            key |= static_cast<uint32_t>(a <= b) << (kPairKeyBits * (j - 1));
            key |= static_cast<uint32_t>(b != 0 && a % b == 0) << (kPairKeyBits * (j - 1) + 1);
        }
        ++hist[key];
    }
    std::vector<std::pair<uint32_t, int64_t>> keys;
    for (uint32_t key = 0; key < hist.size(); ++key)
        if (hist[key] != 0) keys.emplace_back(key, hist[key]);
    // 2. Class tables: for every distinct list of checked ordinals, counts for
    // all 3^m classes, from the keys cut down to the m checked pairs.
    std::map<std::vector<int32_t>, int32_t> ids;
    std::vector<int64_t> cut;
    for (TShapePlan& plan : plans) {
        std::vector<int32_t> ordinals(plan.PairOrdinal.begin(), plan.PairOrdinal.begin() + plan.Pairs);
        // The new id is the table's future index, so each fresh list must push exactly one table
        // below.
        auto [it, fresh] = ids.emplace(ordinals, static_cast<int32_t>(Tables.size()));
        plan.PairSet = it->second;
        if (!fresh) continue;
        const int32_t m = plan.Pairs;
        cut.assign(size_t{1} << (kPairKeyBits * m), 0);
        for (const auto& [key, count] : keys) {
            uint32_t small = 0;
            // Ordinals count from 1; the two bits of checked pair i move down to place i, and keys
            // that differ only in unchecked pairs fall together.
            for (int32_t i = 0; i < m; ++i)
                small |= ((key >> (kPairKeyBits * (ordinals[i] - 1))) & 3u) << (kPairKeyBits * i);
            cut[small] += count;
        }
        // With no checked pairs there is one combo, which every row passes.
        int32_t combos = 1;
        for (int32_t i = 0; i < m; ++i) combos *= kPairClasses;
        std::vector<int64_t> table(static_cast<size_t>(combos), 0);
        for (uint32_t small = 0; small < cut.size(); ++small) {
            if (cut[small] == 0) continue;
            for (int32_t combo = 0; combo < combos; ++combo) {
                bool pass = true;
                // Pair i is digit i of combo in base 3, lowest first: combo 5 means pair 0 must
                // divide and pair 1 is free.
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
    // Going from the last pair down leaves pair 0 as the lowest digit, as Build reads it: '/' then
    // '-' gives 1 * 3 + 2 = 5.
    for (int32_t i = plan.Pairs - 1; i >= 0; --i)
        combo = combo * kPairClasses + PairClass(ops[opRow[plan.PairSlot[i]] - 1]);
    return Tables[plan.PairSet][combo];
}
