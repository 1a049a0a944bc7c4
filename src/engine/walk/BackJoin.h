#pragma once
// The back-solved join at a cut. Once only distances up to kMaxJoinWindow
// matter, the walk need not go to the end of the program: it stops at a cut
// where one value is left on the stack, and this table, made by running the
// rest of the program back from every allowed result, says which values there
// can still land, and with which operands and operators after the cut. Only
// the candidates it names are evaluated in full; nearly all look-ups miss.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "walk/FastOptions.h"
#include "walk/ShapePlan.h"
#include "search/Tables.h"

// A join covers distances up to this, and keeps at most this many entries.
inline constexpr int64_t kMaxJoinWindow = 2;
inline constexpr size_t kMaxJoinEntries = size_t{1} << 15;
// Entry bit widths: a position 1..kMaxOperands, an operator code less one.
inline constexpr int32_t kPositionBits = 4;
inline constexpr int32_t kCodeBits = 2;
// At least one operand and one operator come before a cut.
static_assert(kMaxOperands < (1 << kPositionBits) && (kMaxOperands - 1) * kPositionBits <= 32);
static_assert((kMaxOperands - 1) * kCodeBits <= 16 && kMaxOperands + 1 <= 16);

// What the join needs of the walk that asks for it.
struct TJoinTerms {
    const TShapePlan* Plan = nullptr;
    int32_t N = 0, K = 0, NbrOps = 0;
    const std::string* Ops = nullptr;
    const std::array<int64_t, kMaxOperands + 1>* Value = nullptr;        // by position
    const std::array<int64_t, kMaxOperands + 1>* GroupWeight = nullptr;  // by operator slot
    int32_t Fixed = 0;  // slots 1..Fixed take FixedOps' codes
    TRow FixedOps{};
    bool UseAll = false;
    int64_t Target = 0;
    int64_t Allowed = 0;  // distances that matter: 0..Allowed
};

// One way through the program after the cut, for one allowed result.
struct TJoinEntry {
    int64_t X = 0;           // the value the walked part must have
    uint32_t Positions = 0;  // kPositionBits per operand after the cut, the first lowest
    int32_t GroupPart = 0;   // what the operator slots after the cut add to the group index
    uint16_t Codes = 0;      // kCodeBits per operator after the cut: code - 1
    uint16_t Set = 0;        // the positions the operands after the cut take
    int32_t Next = -1;       // the next entry with the same positions and value
};

// The entry of the cheapest cut, when that promises to be well below the
// walk's cost (or any cut, when told so); 0: no join.
int32_t ChooseCut(const TJoinTerms& terms, TJoinChoice choice);

// Kept by each thread from block to block, so that joins allocate only while
// their tables grow.
class TJoinTable {
public:
    void Build(const TJoinTerms& terms, int32_t cut);
    bool Empty() const { return Entries.empty() && Wild.empty(); }
    // Operands after the cut.
    int32_t Operands() const { return static_cast<int32_t>(SuffixOrdinals.size()); }

    // Every entry for the walked value x with the operands after the cut on `set`.
    template <class TCheck>
    void LookUp(uint32_t set, int64_t x, TCheck&& check) const {
        for (uint32_t h = Hash(set, x) & IndexMask; Index[h] >= 0; h = (h + 1) & IndexMask) {
            const TJoinEntry& head = Entries[static_cast<size_t>(Index[h])];
            if (head.X != x || head.Set != set) continue;
            for (int32_t at = Index[h]; at >= 0; at = Entries[static_cast<size_t>(at)].Next)
                check(Entries[static_cast<size_t>(at)]);
            break;
        }
        if (HasWild[set])
            for (const TJoinEntry& e : Wild)
                if (e.Set == set) check(e);
    }

    // An entry's operand positions and operator codes, by ordinal and by slot.
    void Unpack(const TJoinEntry& e, std::array<int32_t, kMaxOperands + 1>& pos,
                std::array<int32_t, kMaxOperands + 1>& code) const;

private:
    // An operator between the stand-in for the walked part and a known value.
    struct TStep {
        char Op = '+';
        int64_t Other = 0;
        bool Swapped = false;  // Other op x rather than x op Other
    };

    static uint32_t Hash(uint32_t set, int64_t x) {
        uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ uint64_t{set} * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;
        return static_cast<uint32_t>(h >> 32);
    }
    void Suffix(int32_t i, int32_t depth, uint32_t set, int64_t groupPart, uint32_t codes, uint32_t positions,
                int32_t steps);
    void AddEntries(uint32_t set, int64_t groupPart, uint32_t codes, uint32_t positions, int32_t steps);

    std::vector<TJoinEntry> Entries;
    std::vector<TJoinEntry> Wild;  // any walked value may do: each is checked in full
    std::vector<int32_t> Index;    // open addressing, one slot a key: its first entry, -1 free
    uint32_t IndexMask = 0;
    std::array<bool, size_t{1} << (kMaxOperands + 1)> HasWild{};
    std::vector<int32_t> SuffixOrdinals, SuffixSlots;
    // While building: the terms, an entry's index among the operands or the
    // slots after the cut, the stack below the stand-in, the steps on it.
    TJoinTerms Terms;
    std::array<int32_t, kMaxProgram + 1> Local{};
    std::array<int64_t, kMaxOperands + 2> Stack{};
    std::array<TStep, kMaxOperands + 1> Steps{};
};
