#pragma once
// The collector of one set's values under construction.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "search/Stop.h"
#include "values/ValueSet.h"

// The results of one set under construction, each kept once: a bitmap for
// those near zero, and for the rest an open-addressing table that doubles at
// half full, sorted out at the end. The value that marks a free slot is kept
// aside.
class TCollector {
public:
    const TStop* Stop = nullptr;  // looked at once per left value

    // expected: about how many distinct values will come; the table starts
    // large enough for them, so that it is seldom rebuilt, but within
    // maxBytes, so that a guess too high never passes the memory budget.
    // most: no value added is further from 0; the bitmap is cleared and read
    // only that far (the sets of small sizes stay far inside it).
    TCollector(double expected, size_t maxBytes, int64_t most = kNear) {
        const int64_t reach = std::clamp<int64_t>(most, 0, kNear);
        FirstWord = static_cast<size_t>((kNear - reach) >> 6);
        EndWord = std::min(Seen.size(), static_cast<size_t>((kNear + reach) >> 6) + 1);
        std::fill(Seen.begin() + static_cast<ptrdiff_t>(FirstWord), Seen.begin() + static_cast<ptrdiff_t>(EndWord),
                  uint64_t{0});
        int bits = kFirstBits;
        while (bits < kMostFirstBits && static_cast<double>(size_t{1} << bits) < 2.0 * expected &&
               (size_t{2} << bits) * sizeof(int64_t) <= maxBytes)
            ++bits;
        Slots.assign(size_t{1} << bits, kFree);
        Mask = Slots.size() - 1;
        Shift = 64 - bits;
    }

    // Values in -kNear..kNear-1, where most fall, are marked in a bitmap:
    // no probing, and they come out sorted.
    static constexpr int64_t kNear = int64_t{1} << 15;

    void Add(int64_t v) {
        const uint64_t near = static_cast<uint64_t>(v) + kNear;
        if (near < 2 * kNear)
            Seen[near >> 6] |= uint64_t{1} << (near & 63);
        else
            AddFar(v);
    }
    // For loops that mark the bitmap themselves.
    uint64_t* NearBits() { return Seen.data(); }
    // A value outside the bitmap's range.
    void AddFar(int64_t v) {
        if (v == kFree) {
            HasFree = true;
            return;
        }
        size_t h = Slot(v);
        for (; Slots[h] != kFree; h = (h + 1) & Mask)
            if (Slots[h] == v) return;
        Slots[h] = v;
        if (++Used * 2 > Slots.size()) Grow();
    }
    size_t Bytes() const { return Slots.capacity() * sizeof(int64_t) + sizeof(Seen); }
    // How many distinct values went to the table (the rest were near zero).
    size_t Hashed() const { return Used + (HasFree ? 1 : 0); }
    // The distinct values, sorted; the table is emptied.
    TValues Take();

private:
    static constexpr int64_t kFree = std::numeric_limits<int64_t>::min();
    static constexpr int kFirstBits = 6;
    static constexpr int kMostFirstBits = 20;
    size_t Slot(int64_t v) const {
        return static_cast<size_t>((static_cast<uint64_t>(v) * 0x9E3779B97F4A7C15ull) >> Shift);
    }
    void Grow() {
        TValues old(Slots.size() * 2, kFree);
        old.swap(Slots);
        --Shift;
        Mask = Slots.size() - 1;
        for (const int64_t v : old) {
            if (v == kFree) continue;
            size_t h = Slot(v);
            while (Slots[h] != kFree) h = (h + 1) & Mask;
            Slots[h] = v;
        }
    }

    // Words FirstWord..EndWord-1 only are cleared and ever set.
    std::array<uint64_t, 2 * kNear / 64> Seen;
    size_t FirstWord = 0, EndWord = 0;
    TValues Slots;
    size_t Mask = 0;
    int Shift = 64;
    size_t Used = 0;
    bool HasFree = false;
};
