#pragma once
// The combination set: selections of r out of N items numbered 1..N.
// Only mode 1 (ordered selections without repetition, lexicographic) steps;
// the other modes give their clamping, starting state and count.

#include <array>
#include <cstdint>

class TComboSet {
public:
    uint16_t ItemCount = 0;
    uint16_t SelSize = 0;
    int64_t SelCount = 0;
    uint8_t Mode = 0;
    std::array<int32_t, 102> Used{};
    std::array<int32_t, 102> Selected{};

    void Setup(uint16_t r, uint16_t n, uint8_t mode);
    // Next r-permutation in lexicographic order (mode 1). False when none is left.
    bool GetNext();
    int64_t GetCount() const { return SelCount; }
};

extern TComboSet ComboSet;
