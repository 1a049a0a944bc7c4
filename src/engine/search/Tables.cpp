#include "Tables.h"

#include "../Combo.h"

void MakePerms(int32_t k, int32_t Nbrvars, const std::vector<int32_t>& Values,
               std::vector<TRow>& Perms, std::vector<std::string>& PermStrs, TComboSet* set) {
    TComboSet& combos = set != nullptr ? *set : ComboSet;
    // 1-2. Setup and room for every row.
    combos.Setup(static_cast<uint16_t>(k), static_cast<uint16_t>(Nbrvars), 1);
    const auto rows = static_cast<size_t>(combos.GetCount()) + 1;
    Perms.assign(rows, TRow{});
    PermStrs.assign(rows, std::string());
    // 3. Rows: values and position digits.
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
    // 1-2. No operators for one operand.
    OpSeqCount = 0;
    if (k <= 1) {
        OpSeqs.assign(1, TRow{});
        return;
    }
    const int32_t slots = k - 1;
    // 3. Room for every sequence.
    int64_t total = 1;
    for (int32_t g = 0; g < slots; ++g) total *= NbrOps;
    OpSeqs.assign(static_cast<size_t>(total) + 1, TRow{});
    // 4-8. Odometer from all ones to all NbrOps.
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
