// Which targets the values can reach, every value used ("Use all input
// values"), from the engine's own reachable sets. Picks targets for the
// benchmark that no expression reaches, which a search cannot show otherwise
// short of running to the end.
//
//   reckondo-reachable VALUE...     prints the targets in -9999..9999 it misses

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "search/Reachable.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 10) {
        std::fprintf(stderr, "usage: reckondo-reachable VALUE... (1 to 9 values)\n");
        return 2;
    }
    const int32_t n = argc - 1;
    std::vector<int32_t> values(1, 0);
    for (int i = 1; i < argc; ++i) values.push_back(std::atoi(argv[i]));
    // No budget to speak of: a tool may take the time and memory it needs.
    TReachable reach;
    reach.Build(values, n, "+-*/", true, {~size_t{0}, 1e300}, 4);
    std::vector<int64_t> hit;
    reach.DrawValues(-9999, 9999, hit);
    int32_t missed = 0;
    size_t at = 0;
    for (int32_t t = -9999; t <= 9999; ++t) {
        while (at < hit.size() && hit[at] < t) ++at;
        if (at < hit.size() && hit[at] == t) continue;
        std::printf("%d\n", t);
        ++missed;
    }
    std::fprintf(stderr, "%d of 19999 targets missed\n", missed);
    return 0;
}
