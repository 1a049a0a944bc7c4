#include "values/Collector.h"

#include <algorithm>
#include <bit>

#include "values/SortValues.h"

TValues TCollector::Take() {
    TValues far;
    far.reserve(Far.Size());
    Far.Each([&](int64_t v) { far.push_back(v); });
    Far.Release();
    SortValues(far);
    // The values near zero go between those below and those above them.
    size_t nearCount = 0;
    for (size_t i = FirstWord; i < EndWord; ++i)
        for (uint64_t w = Seen[i]; w != 0; w &= w - 1) ++nearCount;
    TValues out;
    out.reserve(far.size() + nearCount);
    const auto above = std::lower_bound(far.begin(), far.end(), int64_t{0});
    out.insert(out.end(), far.begin(), above);
    for (size_t i = FirstWord; i < EndWord; ++i)
        for (uint64_t w = Seen[i]; w != 0; w &= w - 1)
            out.push_back(static_cast<int64_t>(i * 64 + static_cast<size_t>(std::countr_zero(w))) - kNear);
    out.insert(out.end(), above, far.end());
    return out;
}
