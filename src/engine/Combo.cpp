#include "Combo.h"

#include <cmath>
#include <limits>

TComboSet ComboSet;

namespace {

constexpr int64_t kMaxCount = std::numeric_limits<int64_t>::max();

constexpr std::array<int64_t, 21> kFactorials = [] {
    std::array<int64_t, 21> f{};
    f[0] = 1;
    for (int i = 1; i <= 20; ++i) f[i] = f[i - 1] * i;
    return f;
}();

// The floating-point product of the classic formula; only used where the exact
// integer computation no longer fits.
int64_t FloatBinomial(int64_t n, int64_t m) {
    long double x = 1.0L;
    int64_t d = n;
    for (int64_t i = 1; i <= m; ++i) {
        if (d % i == 0)
            x *= static_cast<long double>(d / i);
        else
            x = (x / i) * d;
        --d;
    }
    x += 0.5L;
    if (!(x < 9223372036854775807.0L)) return kMaxCount;
    return static_cast<int64_t>(x);
}

// Binomial coefficient C(n, r) as the set counts it; saturates at INT64_MAX when
// the true value does not fit.
int64_t ComboBinomial(int64_t n, int64_t r) {
    if (r >= n) return 1;
    int64_t m = (n >= 2 * r) ? r : n - r;
    // Exact multiplicative formula: after step i the value is C(n - m + i, i),
    // always a whole number, so each division is exact.
    unsigned __int128 c = 1;
    const unsigned __int128 limit = static_cast<unsigned __int128>(1) << 100;
    for (int64_t i = 1; i <= m; ++i) {
        c = c * static_cast<unsigned __int128>(n - m + i) / static_cast<unsigned __int128>(i);
        if (c > limit) return FloatBinomial(n, m);
    }
    if (c > static_cast<unsigned __int128>(kMaxCount)) return kMaxCount;
    return static_cast<int64_t>(c);
}

int64_t PowerCount(int64_t n, int64_t r) {
    long double l = static_cast<long double>(r) * std::log(static_cast<long double>(n));
    if (l > 62.999999999L) return 1;
    // Exact where it fits: the logarithm route can be a few units off near 2^63.
    unsigned __int128 p = 1;
    for (int64_t i = 0; i < r; ++i) {
        p *= static_cast<unsigned __int128>(n);
        if (p > static_cast<unsigned __int128>(kMaxCount)) return kMaxCount;
    }
    return static_cast<int64_t>(p);
}

int64_t OrderedCount(int64_t n, int64_t r) {
    int64_t c = ComboBinomial(n, r);
    if (r > 20 || c == kMaxCount) return kMaxCount;
    int64_t out = 0;
    if (__builtin_mul_overflow(kFactorials[r], c, &out)) return kMaxCount;
    return out;
}

}  // namespace

void TComboSet::Setup(uint16_t r, uint16_t n, uint8_t mode) {
    // Clamp the sizes.
    ItemCount = n;
    if (n == 0)
        ItemCount = 1;
    else if (n > 100 && mode != 0 && mode != 2 && mode != 4 && mode != 5)
        ItemCount = 100;
    const bool repeats = mode >= 6 && mode <= 11;
    SelSize = r;
    if (r == 0)
        SelSize = 1;
    else if (!repeats && r > ItemCount)
        SelSize = ItemCount;
    // Mode and empty records.
    Mode = mode;
    Used.fill(0);
    Selected.fill(0);

    // Starting state. Positions past the array are not written: in the modes
    // that leave r uncut the caller is the one who keeps r small.
    const int32_t N = ItemCount;
    const int32_t R = SelSize;
    const int32_t upTo = R < 101 ? R : 101;          // positions 1..r that fit
    const int32_t below = R - 1 < 101 ? R - 1 : 101;  // positions 1..r-1 that fit
    auto put = [&](int32_t p, int32_t v) {
        if (p >= 1 && p <= 101) Selected[p] = v;
    };
    switch (mode) {
        case 1:
            put(1, 0);
            Used[0] = 1;
            for (int32_t p = 2; p <= upTo; ++p) {
                put(p, N - p + 2);
                Used[N - p + 2] = 1;
            }
            break;
        case 2:
            for (int32_t p = 1; p <= below; ++p) put(p, N - R + p);
            put(R, N + 1);
            break;
        case 3:
            for (int32_t p = 1; p <= below; ++p) {
                put(p, N - p + 1);
                Used[N - p + 1] = 1;
            }
            put(R, N + 1);
            break;
        case 4:
            for (int32_t p = 1; p <= upTo; ++p) put(p, p - 1);
            break;
        case 5:
            for (int32_t p = 1; p <= below; ++p) put(p, p);
            put(R, N + 1);
            break;
        case 6:
        case 7:
        case 9:
        case 10:
            for (int32_t p = 1; p <= below; ++p) put(p, 1);
            put(R, 0);
            break;
        case 8:
        case 11:
            for (int32_t p = 1; p <= below; ++p) put(p, N);
            put(R, N + 1);
            break;
        default:  // 0 and 12..255
            for (int32_t p = 1; p <= below; ++p) put(p, p);
            put(R, R - 1);
            break;
    }

    // Count.
    switch (mode) {
        case 0:
        case 2:
        case 4:
        case 5:
            SelCount = ComboBinomial(N, R);
            break;
        case 1:
        case 3:
            SelCount = OrderedCount(N, R);
            break;
        case 6:
        case 7:
        case 8:
            SelCount = PowerCount(N, R);
            break;
        case 9:
        case 10:
        case 11:
            SelCount = ComboBinomial(static_cast<int64_t>(N) + R - 1, R);
            break;
        default:
            SelCount = 0;
            break;
    }
}

bool TComboSet::GetNext() {
    if (Mode != 1) return false;
    const int32_t N = ItemCount;
    const int32_t R = SelSize;
    // Find the rightmost position that can take a larger free item.
    int32_t j = R;
    for (;;) {
        int32_t found = 0;
        for (int32_t i = Selected[j] + 1; i <= N; ++i) {
            if (Used[i] != 1) {
                found = i;
                break;
            }
        }
        if (found != 0) {
            Used[Selected[j]] = 0;
            Used[found] = 1;
            Selected[j] = found;
            break;
        }
        if (j == 1) return false;
        Used[Selected[j]] = 0;
        --j;
    }
    // Fill the rest with the smallest free items, rising.
    int32_t next = 1;
    for (int32_t p = j + 1; p <= R; ++p) {
        while (Used[next] == 1) ++next;
        Selected[p] = next;
        Used[next] = 1;
    }
    return true;
}
