#pragma once
// The open-addressing table of 64-bit values that the value sets gather
// into while a set is built, with a count beside each value or without.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// Each value kept once, probed linearly from a Fibonacci hash, the table
// doubled at half full. The value that marks a free slot is kept aside.
// Counted: each value carries the sum of the counts it was added with.
template <bool Counted>
class TOpenTable {
public:
    static constexpr int kFirstBits = 6;

    explicit TOpenTable(int bits = kFirstBits) { Reset(bits); }

    void Add(int64_t v, int64_t count = 1) {
        if (v == kFree) {
            HasFree = true;
            if constexpr (Counted) FreeCount += count;
            return;
        }
        size_t h = Slot(v);
        for (; Keys[h] != kFree; h = (h + 1) & Mask)
            if (Keys[h] == v) {
                if constexpr (Counted) Counts[h] += count;
                return;
            }
        Keys[h] = v;
        if constexpr (Counted) Counts[h] = count;
        if (++Used * 2 > Keys.size()) Grow();
    }
    // The count beside v, or -1 when v is not held (Counted only).
    int64_t CountOf(int64_t v) const {
        if (v == kFree) return HasFree ? FreeCount : -1;
        for (size_t h = Slot(v); Keys[h] != kFree; h = (h + 1) & Mask)
            if (Keys[h] == v) return Counts[h];
        return -1;
    }
    // Distinct values held.
    size_t Size() const { return Used + (HasFree ? 1 : 0); }
    size_t Bytes() const {
        size_t bytes = Keys.capacity() * sizeof(int64_t);
        if constexpr (Counted) bytes += Counts.capacity() * sizeof(int64_t);
        return bytes;
    }
    // f(value) or f(value, count) for each value held, in no order.
    template <typename F>
    void Each(F f) const {
        if (HasFree) Call(f, kFree, FreeCount);
        for (size_t i = 0; i < Keys.size(); ++i)
            if (Keys[i] != kFree) Call(f, Keys[i], Counted ? Counts[i] : 0);
    }
    // Gives the memory back; the table is empty and unusable until Reset.
    void Release() {
        std::vector<int64_t>().swap(Keys);
        std::vector<int64_t>().swap(Counts);
        Used = 0;
        HasFree = false;
        FreeCount = 0;
    }

private:
    static constexpr int64_t kFree = std::numeric_limits<int64_t>::min();

    void Reset(int bits) {
        Keys.assign(size_t{1} << bits, kFree);
        if constexpr (Counted) Counts.assign(size_t{1} << bits, 0);
        Mask = Keys.size() - 1;
        Shift = 64 - bits;
    }
    template <typename F>
    static void Call(F& f, int64_t v, int64_t count) {
        if constexpr (Counted)
            f(v, count);
        else
            f(v);
    }
    size_t Slot(int64_t v) const {
        return static_cast<size_t>((static_cast<uint64_t>(v) * 0x9E3779B97F4A7C15ull) >> Shift);
    }
    void Grow() {
        std::vector<int64_t> keys(Keys.size() * 2, kFree), counts;
        if constexpr (Counted) counts.assign(Keys.size() * 2, 0);
        keys.swap(Keys);
        counts.swap(Counts);
        --Shift;
        Mask = Keys.size() - 1;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == kFree) continue;
            size_t h = Slot(keys[i]);
            while (Keys[h] != kFree) h = (h + 1) & Mask;
            Keys[h] = keys[i];
            if constexpr (Counted) Counts[h] = counts[i];
        }
    }

    std::vector<int64_t> Keys;
    std::vector<int64_t> Counts;  // Counted only
    size_t Mask = 0;
    int Shift = 64;
    size_t Used = 0;
    bool HasFree = false;
    int64_t FreeCount = 0;
};
