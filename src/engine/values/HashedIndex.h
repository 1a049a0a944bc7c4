#pragma once
// Positions of distinct values in a vector of them, by hashing: a probe or two
// where a binary search over a large set misses the cache at every step.
// Open addressing, the table at most half full.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

class THashedIndex {
public:
    // Indexes `values` (distinct) in a table of at least 2^minBits slots.
    void Build(const std::vector<int64_t>& values, int minBits = 1) {
        const int bits = std::max(minBits, static_cast<int>(std::bit_width(values.size() * 2)));
        Shift = 64 - bits;
        Slots.assign(size_t{1} << bits, 0);
        const size_t mask = Slots.size() - 1;
        for (size_t i = 0; i < values.size(); ++i) {
            size_t h = Hash(values[i]);
            while (Slots[h] != 0) h = (h + 1) & mask;
            Slots[h] = static_cast<uint32_t>(i + 1);
        }
    }
    // The position of v in the values indexed, or -1.
    int64_t Find(const std::vector<int64_t>& values, int64_t v) const {
        const size_t mask = Slots.size() - 1;
        for (size_t h = Hash(v);; h = (h + 1) & mask) {
            const uint32_t at = Slots[h];
            if (at == 0) return -1;
            if (values[at - 1] == v) return at - 1;
        }
    }
    bool Empty() const { return Slots.empty(); }
    size_t Bytes() const { return Slots.capacity() * sizeof(uint32_t); }

private:
    size_t Hash(int64_t v) const { return static_cast<size_t>((static_cast<uint64_t>(v) * 0x9E3779B97F4A7C15ull) >> Shift); }

    std::vector<uint32_t> Slots;  // position + 1 of a value, 0 for none
    int Shift = 63;
};
