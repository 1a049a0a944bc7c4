#pragma once
// The sets of one size built at once: items handed out one at a time to a
// few threads of the job's pool, the caller's among them.

#include <cstddef>
#include <cstdint>

#include <malloc.h>

#include "search/WorkerPool.h"

// Calls f(i) for each i in 0..count-1 on up to `threads` threads of pool,
// each taking the next i not yet taken. Once f returns false no thread takes
// another. giveBack: the threads' heaps are trimmed after, for builds whose
// buffers die with the item; a build that keeps what it made skips the cost.
template <typename F>
void EachOnThreads(TWorkerPool& pool, size_t count, int32_t threads, F f, [[maybe_unused]] bool giveBack = true) {
    [[maybe_unused]] const int32_t used = pool.Each(count, threads, [&](int32_t, size_t i) { return f(i); });
    // The threads' heaps keep the buffers they sorted in unless told to give them back
    // (glibc's own call; other C libraries keep one heap).
#if defined(__GLIBC__)
    if (giveBack && used > 1) malloc_trim(0);
#endif
}
