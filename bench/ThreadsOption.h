#pragma once
// The in-process benchmarks' own option, --threads N (default: every core),
// taken out of the arguments; the rest, the program's name first, go on to
// Google Benchmark.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "search/WorkerPool.h"

inline int32_t TakeThreadsOption(int argc, char** argv, std::vector<char*>& rest) {
    int32_t threads = DefaultThreadCount();
    rest.assign(1, argv[0]);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
        else
            rest.push_back(argv[i]);
    }
    return threads;
}
