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

int64_t ArrangementRows(int32_t k, int32_t Nbrvars) {
    if (k < 1 || k > Nbrvars) return 0;
    int64_t rows = 1;
    for (int32_t i = 0; i < k; ++i) rows *= Nbrvars - i;
    return rows;
}

TArrangementCursor::TArrangementCursor(const std::vector<int32_t>& Values, int32_t k, int32_t Nbrvars)
    : Values(Values), K(k), All(Nbrvars >= 1 ? (2u << Nbrvars) - 2 : 0), Used(0) {
    Done_ = k < 1 || k > Nbrvars;
    if (Done_) return;
    // The first row: the smallest positions in ascending order.
    for (int32_t j = 1; j <= K; ++j) {
        Pos[j] = j;
        Row_[j] = Values[j];
        Used |= 1u << j;
    }
}

void TArrangementCursor::Next() {
    if (Done_) return;
    ++Number_;
    // Lexicographic order: the last position that can take a larger free
    // one takes the smallest such, and the positions after it the smallest
    // free ones in ascending order.
    for (int32_t d = K; d >= 1; --d) {
        Used &= ~(1u << Pos[d]);
        const uint32_t above = All & ~Used & ~((2u << Pos[d]) - 1);
        if (above == 0) continue;
        Pos[d] = std::countr_zero(above);
        Used |= 1u << Pos[d];
        Row_[d] = Values[Pos[d]];
        for (int32_t j = d + 1; j <= K; ++j) {
            Pos[j] = std::countr_zero(All & ~Used);
            Used |= 1u << Pos[j];
            Row_[j] = Values[Pos[j]];
        }
        return;
    }
    Done_ = true;
}

void TArrangementTable::Reset(const std::vector<int32_t>& values, int32_t k, int32_t n) {
    const std::lock_guard<std::mutex> hold(Lock);
    Values = &values;
    K = k;
    Nbrvars = n;
    Reads.store(0);
    Built.store(false);
    Table.clear();
}

const std::vector<TRow>* TArrangementTable::Rows() const {
    if (Built.load(std::memory_order_acquire)) return &Table;
    if (Reads.fetch_add(1) == 0) return nullptr;
    const std::lock_guard<std::mutex> hold(Lock);
    if (!Built.load(std::memory_order_relaxed)) {
        Table.clear();
        Table.reserve(static_cast<size_t>(ArrangementRows(K, Nbrvars)) + 1);
        Table.push_back(TRow{});
        if (Values != nullptr)
            for (TArrangementCursor c(*Values, K, Nbrvars); !c.Done(); c.Next()) Table.push_back(c.Row());
        Built.store(true, std::memory_order_release);
    }
    return &Table;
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
