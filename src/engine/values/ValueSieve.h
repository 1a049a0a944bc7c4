#pragma once
// A sieve over a few values: a bitmap of their hashes, about 1 bit in
// kSieveBits set. A value it lets through may still be missing, and is then
// looked up for certain; one it turns away is missing: most look-ups of the
// sets find nothing, and this turns them away without a search.

#include <cstddef>
#include <cstdint>
#include <vector>

class TSieve {
public:
    // each(add): calls add(v) for every value to hold.
    template <typename Each>
    TSieve(size_t count, Each each) {
        while (Bits < kMostBits && (size_t{1} << Bits) < count * kSieveBits) ++Bits;
        Words.assign((size_t{1} << Bits) / 64, 0);
        each([&](int64_t v) {
            const uint64_t h = Hash(v);
            Words[h >> 6] |= uint64_t{1} << (h & 63);
        });
    }
    bool MayHold(int64_t v) const {
        const uint64_t h = Hash(v);
        return (Words[h >> 6] >> (h & 63)) & 1;
    }

    size_t Bytes() const { return Words.size() * sizeof(uint64_t); }

private:
    static constexpr size_t kSieveBits = 16;
    static constexpr int kMostBits = 20;  // 128 KiB: past it, more let through
    uint64_t Hash(int64_t v) const { return (static_cast<uint64_t>(v) * 0x9E3779B97F4A7C15ull) >> (64 - Bits); }
    int Bits = 6;
    std::vector<uint64_t> Words;
};
