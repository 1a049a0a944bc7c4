/*
 * Build sorts the arrangement rows into a histogram by how their neighbouring values compare, then
 * turns it into one table of counts for each distinct list of checked ordinals. Group and
 * GroupsBefore only look up those tables, while RowsUpTo tests rows one by one, since a histogram
 * has lost their order. Build must come first, and its perms must outlive every RowsUpTo call
 * because only their address is kept.
 */
#include "CandidateCounts.h"

#include <algorithm>
#include <map>

#include "Evaluator.h"

namespace {

// Pair-check classes of an operator: ordered (+ *), free (-), divides (/).
int32_t ClassOf(char op) { return op == '-' ? 1 : (op == '/' ? 2 : 0); }

}  // namespace

void TCandidateCounts::Build(const std::vector<TRow>& perms, int32_t k, const TShapeList& shapes,
                             const std::string& ops) {
    Perms = &perms;
    Ops = ops;
    Checks.clear();
    Tables.clear();
    ShapeTotals.clear();
    // 1. Per row, two bits per neighbouring pair j, j+1: ordered, divides.
    std::vector<int64_t> hist(size_t{1} << (2 * std::max(k - 1, 0)), 0);
    // Rows count from 1. With k = 3, the row 6, 3, 3 sets the divides bit of pair 1 (2) and both
    // bits of pair 2 (4 + 8), giving key 14.
    for (size_t r = 1; r < perms.size(); ++r) {
        uint32_t key = 0;
        for (int32_t j = 1; j < k; ++j) {
            const int32_t a = perms[r][j], b = perms[r][j + 1];
            key |= static_cast<uint32_t>(a <= b) << (2 * (j - 1));
            // The zero test comes first, so a zero divisor leaves the bit clear, as
            // PassesPairCheck refuses it.
            key |= static_cast<uint32_t>(b != 0 && a % b == 0) << (2 * (j - 1) + 1);
        }
        ++hist[key];
    }
    std::array<int64_t, 3> inClass{};
    for (const char op : ops) ++inClass[static_cast<size_t>(ClassOf(op))];
    // 2. Every distinct list of checked ordinals: counts for all 3^m classes;
    // a shape's total multiplies each by the operators of its classes and the
    // free choice of every unchecked slot.
    std::map<std::vector<int32_t>, size_t> ids;
    for (const TExprShape& shape : shapes) {
        TChecks c;
        for (int32_t i = 1; shape.PairChecks[i] != 0; ++i) {
            const int32_t p = shape.PairChecks[i];
            c.Ordinals.push_back(shape.Postfix[p]);
            c.Slots.push_back(-shape.Postfix[p + 2]);
        }
        // The new id equals the index at which the table is pushed below. Slots stay out of the
        // key: shapes checking the same ordinals share a table even if their operators sit
        // elsewhere.
        const auto [it, fresh] = ids.emplace(c.Ordinals, Tables.size());
        c.Table = it->second;
        const size_t m = c.Ordinals.size();
        size_t combos = 1;
        for (size_t i = 0; i < m; ++i) combos *= 3;
        if (fresh) {
            std::vector<int64_t> table(combos, 0);
            for (uint32_t key = 0; key < hist.size(); ++key) {
                if (hist[key] == 0) continue;
                for (size_t combo = 0; combo < combos; ++combo) {
                    bool pass = true;
                    size_t rest = combo;
                    for (size_t i = 0; i < m && pass; ++i, rest /= 3) {
                        const uint32_t bits = key >> (2 * (c.Ordinals[i] - 1));
                        const size_t cls = rest % 3;
                        // Class 1 passes whatever the bits say.
                        pass = cls == 1 || (cls == 0 ? (bits & 1) : (bits & 2));
                    }
                    if (pass) table[combo] += hist[key];
                }
            }
            Tables.push_back(std::move(table));
        }
        // Operator choices for the unchecked slots: with 4 operators, k = 4 and one check, 64 / 4
        // = 16.
        int64_t free = 1;
        for (int32_t g = 1; g < k; ++g) free *= static_cast<int64_t>(ops.size());
        for (size_t i = 0; i < m; ++i) free /= static_cast<int64_t>(ops.size());
        int64_t total = 0;
        for (size_t combo = 0; combo < combos; ++combo) {
            int64_t ways = free;
            size_t rest = combo;
            // A class without operators in this run makes the product 0.
            for (size_t i = 0; i < m; ++i, rest /= 3) ways *= inClass[rest % 3];
            total += ways * Tables[c.Table][combo];
        }
        ShapeTotals.push_back(total);
        Checks.push_back(std::move(c));
    }
}

// Slots are read last to first so that the first check becomes the lowest base 3 digit, the order
// Build takes digits off. Classes 2 then 1 give 1 * 3 + 2 = 5.
int64_t TCandidateCounts::Group(size_t shape, const TRow& opRow) const {
    const TChecks& c = Checks[shape];
    size_t combo = 0;
    for (size_t i = c.Slots.size(); i-- > 0;)
        combo = combo * 3 + static_cast<size_t>(ClassOf(Ops[static_cast<size_t>(opRow[c.Slots[i]] - 1)]));
    return Tables[c.Table][combo];
}

// Group 1 has none before it and gives 0.
int64_t TCandidateCounts::GroupsBefore(size_t shape, const std::vector<TRow>& opSeqs, int32_t group) const {
    int64_t n = 0;
    for (int32_t s = 1; s < group; ++s) n += Group(shape, opSeqs[static_cast<size_t>(s)]);
    return n;
}

// Costs time in proportion to row, which must not exceed the last row of perms.
int64_t TCandidateCounts::RowsUpTo(const TExprShape& shape, const TRow& opRow, int32_t row) const {
    int64_t n = 0;
    for (int32_t r = 1; r <= row; ++r) {
        bool pass = true;
        for (int32_t i = 1; shape.PairChecks[i] != 0 && pass; ++i) {
            const int32_t p = shape.PairChecks[i];
            pass = PassesPairCheck(Ops[static_cast<size_t>(opRow[-shape.Postfix[p + 2]] - 1)],
                                   (*Perms)[static_cast<size_t>(r)][shape.Postfix[p]],
                                   (*Perms)[static_cast<size_t>(r)][shape.Postfix[p + 1]]);
        }
        n += pass;
    }
    return n;
}
