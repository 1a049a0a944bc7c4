#pragma once
// The sets of one size built at once: items handed out one at a time to a
// few threads, the caller's among them.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include <malloc.h>

#include "search/WorkerPool.h"

// Calls f(worker, i) for each i in 0..count-1 on up to `threads` threads,
// each taking the next i not yet taken; worker (0..threads-1) names the
// thread, for state of its own. Once f returns false no thread takes another.
// Returns the number of threads used.
template <typename F>
int32_t EachOnWorkers(size_t count, int32_t threads, F f) {
    std::atomic<size_t> next{0};
    std::atomic<bool> ended{false};
    const int32_t used =
        std::clamp<int32_t>(static_cast<int32_t>(std::min<size_t>(count, 1024)), 1, std::max(threads, 1));
    RunOnThreads(used, [&](int32_t worker) {
        for (size_t i = next++; i < count && !ended.load(std::memory_order_relaxed); i = next++)
            if (!f(worker, i)) ended.store(true);
    });
    return used;
}

// Calls f(i) for each i in 0..count-1 on up to `threads` threads, each taking
// the next i not yet taken. Once f returns false no thread takes another.
// giveBack: the threads' heaps are trimmed after, for builds whose buffers
// die with the item; a build that keeps what it made skips the cost.
template <typename F>
void EachOnThreads(size_t count, int32_t threads, F f, [[maybe_unused]] bool giveBack = true) {
    [[maybe_unused]] const int32_t used = EachOnWorkers(count, threads, [&](int32_t, size_t i) { return f(i); });
    // The threads' heaps keep the buffers they sorted in unless told to give them back
    // (glibc's own call; other C libraries keep one heap).
#if defined(__GLIBC__)
    if (giveBack && used > 1) malloc_trim(0);
#endif
}
