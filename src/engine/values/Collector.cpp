#include "values/Collector.h"

#include <algorithm>
#include <bit>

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
    // passed over at once.
    const auto eachWord = [&](auto f) {
        size_t i = FirstWord;
        for (; i + kBlock <= EndWord; i += kBlock) {
            uint64_t any = 0;
            for (size_t j = 0; j < kBlock; ++j) any |= Seen[i + j];
            if (any == 0) continue;
            for (size_t j = 0; j < kBlock; ++j)
                if (Seen[i + j] != 0) f(i + j, Seen[i + j]);
        }
        for (; i < EndWord; ++i)
            if (Seen[i] != 0) f(i, Seen[i]);
    };
    size_t nearCount = 0;
    eachWord([&](size_t, uint64_t word) {
        for (uint64_t w = word; w != 0; w &= w - 1) ++nearCount;
    });
    TValues out;
    out.reserve(far.size() + nearCount);
    const auto above = std::lower_bound(far.begin(), far.end(), int64_t{0});
    out.insert(out.end(), far.begin(), above);
    eachWord([&](size_t i, uint64_t word) {
        for (uint64_t w = word; w != 0; w &= w - 1)
            out.push_back(static_cast<int64_t>(i * 64 + static_cast<size_t>(std::countr_zero(w))) - kNear);
    });
    out.insert(out.end(), above, far.end());
    return out;
}
