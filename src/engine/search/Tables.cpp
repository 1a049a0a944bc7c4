#include "search/Tables.h"

#include <algorithm>
#include <array>
#include <bit>

#include "Combo.h"

void MakePerms(int32_t k, int32_t Nbrvars, const std::vector<int32_t>& Values,
               std::vector<TRow>& Perms, std::vector<std::string>& PermStrs, TComboSet* set) {
    TComboSet& combos = set != nullptr ? *set : ComboSet;
    // Setup and room for every row.
    combos.Setup(static_cast<uint16_t>(k), static_cast<uint16_t>(Nbrvars), 1);
    const auto rows = static_cast<size_t>(combos.GetCount()) + 1;
    Perms.assign(rows, TRow{});
    PermStrs.assign(rows, std::string());
    // Rows: values and position digits.
    size_t i = 0;
    while (combos.GetNext() && i + 1 < rows) {
        ++i;
        std::string& str = PermStrs[i];
        for (int32_t j = 1; j <= k; ++j) {
            const int32_t p = combos.Selected[j];
            Perms[i][j] = Values[p];
            if (str.size() < 9) str += static_cast<char>('0' + p);
        }
    }
}

namespace {

// Rows below one choice of the first `depth - 1` positions, depth first, in
// ascending position order: the lexicographic order of the combination set.
void WalkArrangements(int32_t depth, int32_t k, uint32_t free, TRow& row, const std::vector<int32_t>& Values,
                      std::vector<TRow>& Perms) {
    for (uint32_t rest = free; rest != 0; rest &= rest - 1) {
        const int32_t p = std::countr_zero(rest);
        row[depth] = Values[p];
        if (depth == k)
            Perms.push_back(row);
        else
            WalkArrangements(depth + 1, k, free & ~(1u << p), row, Values, Perms);
    }
}

}  // namespace

void MakeArrangements(int32_t k, int32_t Nbrvars, const std::vector<int32_t>& Values, std::vector<TRow>& Perms) {
    int64_t rows = 1;
    for (int32_t i = 0; i < k; ++i) rows *= Nbrvars - i;
    Perms.clear();
    Perms.reserve(static_cast<size_t>(rows) + 1);
    Perms.push_back(TRow{});
    TRow row{};
    if (k >= 1 && k <= Nbrvars) WalkArrangements(1, k, (2u << Nbrvars) - 2, row, Values, Perms);
}

std::string ArrangementDigits(int64_t row, int32_t k, int32_t Nbrvars) {
    // Mixed radix: below each choice of the first d positions lie
    // (n-d-1)!/(n-k)! rows. At most 9! rows: 32 bits divide faster.
    k = std::clamp(k, 0, 9);
    int32_t block = 1;
    for (int32_t i = 1; i < k; ++i) block *= Nbrvars - i;
    int32_t rest = static_cast<int32_t>(row - 1);
    uint32_t used = 0;
    std::array<char, 9> out{};
    for (int32_t d = 1; d <= k; ++d) {
        int32_t pick = rest / block;
        rest %= block;
        // The pick-th position not yet used.
        uint32_t free = ~used & 0x3FEu;
        for (; pick > 0; --pick) free &= free - 1;
        const int32_t p = std::countr_zero(free);
        used |= 1u << p;
        out[static_cast<size_t>(d - 1)] = static_cast<char>('0' + p);
        if (d < k) block /= Nbrvars - d;
    }
    return std::string(out.data(), static_cast<size_t>(k));
}

void NextOpDigits(TRow& seq, int32_t slots, int32_t NbrOps) {
    for (int32_t g = slots; g >= 1; --g) {
        if (seq[g] < NbrOps) {
            ++seq[g];
            return;
        }
        seq[g] = 1;
    }
}

void MakeOpSeqs(int32_t k, int32_t NbrOps, std::vector<TRow>& OpSeqs, int32_t& OpSeqCount) {
    // No operators for one operand.
    OpSeqCount = 0;
    if (k <= 1) {
        OpSeqs.assign(1, TRow{});
        return;
    }
    const int32_t slots = k - 1;
    // Room for every sequence.
    int64_t total = 1;
    for (int32_t g = 0; g < slots; ++g) total *= NbrOps;
    OpSeqs.assign(static_cast<size_t>(total) + 1, TRow{});
    // Odometer from all ones to all NbrOps.
    TRow seq{};
    for (int32_t g = 1; g <= slots; ++g) seq[g] = 1;
    for (;;) {
        ++OpSeqCount;
        for (int32_t g = 1; g <= slots; ++g) OpSeqs[OpSeqCount][g] = seq[g];
        bool last = true;
        for (int32_t g = 1; g <= slots; ++g) last = last && seq[g] == NbrOps;
        if (last) break;
        NextOpDigits(seq, slots, NbrOps);
    }
}

int32_t OpSeqCountOf(int32_t k, int32_t NbrOps) {
    if (k <= 1) return 0;
    int32_t total = 1;
    for (int32_t g = 1; g < k; ++g) total *= NbrOps;
    return total;
}

TRow OpSeqRow(int64_t s, int32_t k, int32_t NbrOps) {
    // The odometer's rows count in base NbrOps, the last slot lowest.
    TRow row{};
    int64_t rest = s - 1;
    for (int32_t g = k - 1; g >= 1; --g, rest /= NbrOps) row[g] = static_cast<int32_t>(rest % NbrOps) + 1;
    return row;
}
