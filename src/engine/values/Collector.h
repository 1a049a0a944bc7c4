#pragma once
// The collector of one set's values under construction.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "search/Stop.h"
#include "values/OpenTable.h"
#include "values/ValueSet.h"

// The results of one set under construction, each kept once: a bitmap for
// those near zero, and for the rest an open-addressing table, sorted out at
// the end.
class TCollector {
public:
    const TStop* Stop = nullptr;  // looked at once per left value

    // expected: about how many distinct values will come; the table starts
    // large enough for them, so that it is seldom rebuilt, but within
    // maxBytes, so that a guess too high never passes the memory budget.
    // most: no value added is further from 0; the bitmap is cleared and read
    // only that far (the sets of small sizes stay far inside it).
    TCollector(double expected, size_t maxBytes, int64_t most = kNear) : Far(FirstBits(expected, maxBytes)) {
        const int64_t reach = std::clamp<int64_t>(most, 0, kNear);
        FirstWord = static_cast<size_t>((kNear - reach) >> 6);
        EndWord = std::min(Seen.size(), static_cast<size_t>((kNear + reach) >> 6) + 1);
        std::fill(Seen.begin() + static_cast<ptrdiff_t>(FirstWord), Seen.begin() + static_cast<ptrdiff_t>(EndWord),
                  uint64_t{0});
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
    void AddFar(int64_t v) { Far.Add(v); }
    size_t Bytes() const { return Far.Bytes() + sizeof(Seen); }
    // How many distinct values went to the table (the rest were near zero).
    size_t Hashed() const { return Far.Size(); }
    // The distinct values, sorted; the table is emptied.
    TValues Take();

private:
    static constexpr int kMostFirstBits = 20;
    static int FirstBits(double expected, size_t maxBytes) {
        int bits = TOpenTable<false>::kFirstBits;
        while (bits < kMostFirstBits && static_cast<double>(size_t{1} << bits) < 2.0 * expected &&
               (size_t{2} << bits) * sizeof(int64_t) <= maxBytes)
            ++bits;
        return bits;
    }

    // Words FirstWord..EndWord-1 only are cleared and ever set.
    std::array<uint64_t, 2 * kNear / 64> Seen;
    size_t FirstWord = 0, EndWord = 0;
    TOpenTable<false> Far;
};
