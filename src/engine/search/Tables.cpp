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

namespace {

// What decoding a row needs, worked out once: the duplicate filter decodes
// every exact row the merge is offered, millions in a flood.
struct TRowDecoding {
    // Pick[free][i]: the i-th member of the set of positions `free`, lowest first.
    std::array<std::array<uint8_t, 10>, 1024> Pick{};
    // Per n, k and place d: the rows below each choice of the first d
    // positions, (n-d)...(n-k+1), and 2^40 over it rounded up, which divides
    // any row number (below 2^19) by it exactly with a product and a shift.
    std::array<std::array<std::array<uint32_t, 10>, 10>, 10> Block{};
    std::array<std::array<std::array<uint64_t, 10>, 10>, 10> Reciprocal{};
};

constexpr TRowDecoding MakeRowDecoding() {
    TRowDecoding t;
    for (uint32_t free = 0; free < 1024; ++free) {
        size_t i = 0;
        for (uint8_t p = 0; p < 10; ++p)
            if ((free >> p) & 1u) t.Pick[free][i++] = p;
    }
    for (uint32_t n = 1; n <= 9; ++n)
        for (uint32_t k = 1; k <= n; ++k)
            for (uint32_t d = 1; d <= k; ++d) {
                uint32_t block = 1;
                for (uint32_t i = d; i < k; ++i) block *= n - i;
                t.Block[n][k][d] = block;
                t.Reciprocal[n][k][d] = ((uint64_t{1} << 40) + block - 1) / block;
            }
    return t;
}

constexpr TRowDecoding kRowDecoding = MakeRowDecoding();

}  // namespace

TRow ArrangementPositions(int64_t row, int32_t k, int32_t Nbrvars) {
    // Mixed radix: below each choice of the first d positions lie
    // (n-d-1)!/(n-k)! rows; the d-th position is the pick-th not yet used.
    TRow out{};
    if (Nbrvars < 1 || Nbrvars > 9 || k < 1 || k > Nbrvars) return out;
    const auto& block = kRowDecoding.Block[static_cast<size_t>(Nbrvars)][static_cast<size_t>(k)];
    const auto& reciprocal = kRowDecoding.Reciprocal[static_cast<size_t>(Nbrvars)][static_cast<size_t>(k)];
    auto rest = static_cast<uint64_t>(row - 1);
    uint32_t free = 0x3FEu;
    for (size_t d = 1; d <= static_cast<size_t>(k); ++d) {
        const uint64_t pick = (rest * reciprocal[d]) >> 40;
        rest -= pick * block[d];
        const uint8_t p = kRowDecoding.Pick[free][pick];
        free &= ~(1u << p);
        out[d] = p;
    }
    return out;
}

std::string ArrangementDigits(int64_t row, int32_t k, int32_t Nbrvars) {
    k = std::clamp(k, 0, 9);
    const TRow positions = ArrangementPositions(row, k, Nbrvars);
    std::string out(static_cast<size_t>(k), '0');
    for (int32_t d = 1; d <= k; ++d) out[static_cast<size_t>(d - 1)] = static_cast<char>('0' + positions[d]);
    return out;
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
