#include "values/Collector.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "values/SortValues.h"

namespace {

// Words of the bitmap looked at together.
constexpr size_t kBlock = 8;

}  // namespace

TValues TCollector::Take() {
    TValues far;
    far.reserve(Far.Size());
    Far.Each([&](int64_t v) { far.push_back(v); });
    Far.Release();
    SortValues(far);
    // The values near zero go between those below and those above them.
    // The bitmap is mostly empty: blocks of words that are all zero are
    // passed over at once, and the words found set are listed for the
    // second pass.
    std::array<uint16_t, kNear * 2 / 64> words;
    size_t setWords = 0, nearCount = 0;
    const auto note = [&](size_t i) {
        words[setWords++] = static_cast<uint16_t>(i);
        for (uint64_t w = Seen[i]; w != 0; w &= w - 1) ++nearCount;
    };
    size_t i = FirstWord;
    for (; i + kBlock <= EndWord; i += kBlock) {
        uint64_t any = 0;
        for (size_t j = 0; j < kBlock; ++j) any |= Seen[i + j];
        if (any == 0) continue;
        for (size_t j = 0; j < kBlock; ++j)
            if (Seen[i + j] != 0) note(i + j);
    }
    for (; i < EndWord; ++i)
        if (Seen[i] != 0) note(i);
    TValues out;
    out.reserve(far.size() + nearCount);
    const auto above = std::lower_bound(far.begin(), far.end(), int64_t{0});
    out.insert(out.end(), far.begin(), above);
    for (size_t k = 0; k < setWords; ++k) {
        const size_t at = words[k];
        for (uint64_t w = Seen[at]; w != 0; w &= w - 1)
            out.push_back(static_cast<int64_t>(at * 64 + static_cast<size_t>(std::countr_zero(w))) - kNear);
    }
    out.insert(out.end(), above, far.end());
    return out;
}
