// Which targets the values can reach, every value used ("Use all input
// values"): the set of results of each sub-multiset, by dynamic programming
// over splits, under the evaluator's rules. Picks targets for the benchmark
// that no expression reaches, which a search cannot show otherwise short of
// running to the end.
//
//   reckondo-reachable VALUE...     prints the targets in -9999..9999 it misses

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unordered_set>
#include <vector>

#include "search/Evaluator.h"

namespace {

using TCounts = std::vector<int32_t>;  // how many of each distinct value

struct TReach {
    std::vector<int64_t> Distinct;
    std::map<TCounts, std::unordered_set<int64_t>> Known;

    // Calls f(a, b) for every split of m into two non-empty parts.
    template <typename F>
    void Splits(const TCounts& m, F f) {
        TCounts a(m.size(), 0);
        for (;;) {
            size_t i = 0;
            while (i < m.size() && a[i] == m[i]) a[i++] = 0;
            if (i == m.size()) return;
            ++a[i];
            TCounts b(m.size());
            bool aFull = true;
            for (size_t j = 0; j < m.size(); ++j) {
                b[j] = m[j] - a[j];
                aFull = aFull && b[j] == 0;
            }
            if (!aFull) f(a, b);
        }
    }

    template <typename F>
    void Combine(const std::unordered_set<int64_t>& left, const std::unordered_set<int64_t>& right, F f) {
        for (const int64_t x : left)
            for (const int64_t y : right)
                for (const char op : {'+', '-', '*', '/'}) {
                    int64_t r = x;
                    if (ApplyOperator(op, r, y, true)) f(r);
                }
    }

    const std::unordered_set<int64_t>& Of(const TCounts& m) {
        if (const auto it = Known.find(m); it != Known.end()) return it->second;
        std::unordered_set<int64_t> values;
        int32_t total = 0;
        for (const int32_t c : m) total += c;
        if (total == 1) {
            for (size_t i = 0; i < m.size(); ++i)
                if (m[i] != 0) values.insert(Distinct[i]);
        } else {
            Splits(m, [&](const TCounts& a, const TCounts& b) {
                Combine(Of(a), Of(b), [&](int64_t r) { values.insert(r); });
            });
        }
        return Known.emplace(m, std::move(values)).first->second;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 10) {
        std::fprintf(stderr, "usage: reckondo-reachable VALUE... (1 to 9 values)\n");
        return 2;
    }
    std::map<int64_t, int32_t> counts;
    for (int i = 1; i < argc; ++i) ++counts[std::atoll(argv[i])];
    TReach reach;
    TCounts all;
    for (const auto& [value, count] : counts) {
        reach.Distinct.push_back(value);
        all.push_back(count);
    }
    std::vector<bool> hit(19999, false);
    auto mark = [&](int64_t r) {
        if (r >= -9999 && r <= 9999) hit[static_cast<size_t>(r + 9999)] = true;
    };
    if (argc == 2) {
        mark(reach.Distinct[0]);
    } else {
        // The whole set is only ever looked up, never kept.
        reach.Splits(all, [&](const TCounts& a, const TCounts& b) { reach.Combine(reach.Of(a), reach.Of(b), mark); });
    }
    int32_t missed = 0;
    for (int32_t t = -9999; t <= 9999; ++t) {
        if (hit[static_cast<size_t>(t + 9999)]) continue;
        std::printf("%d\n", t);
        ++missed;
    }
    std::fprintf(stderr, "%d of 19999 targets missed\n", missed);
    return 0;
}
