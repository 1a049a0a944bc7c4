#pragma once
// Threads that last a whole run, so that each size does not start its own.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Whether this build can start a thread at all: WebAssembly without its
// threads extension cannot, and every search there runs on the caller's.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kCanStartThreads = false;
#else
inline constexpr bool kCanStartThreads = true;
#endif

// Threads a search uses unless told otherwise: every CPU the process may run on.
int32_t DefaultThreadCount();
// requested, but not more than DefaultThreadCount(): threads beyond the CPUs
// only cost memory and switches.
int32_t UsableThreads(int32_t requested);

// Runs work(0) on the calling thread and work(1)..work(n - 1) on threads of
// their own, and returns when all have. A thread that cannot start leaves its
// share to the others, so work must take its items from a shared counter; an
// error thrown by any copy is thrown again here once all have ended.
void RunOnThreads(int32_t n, const std::function<void(int32_t)>& work);

class TWorkerPool {
public:
    explicit TWorkerPool(int32_t threads);
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    int32_t Size() const { return static_cast<int32_t>(Threads.size()); }
    // Every thread runs job once; Wait returns when all have. One job at a time.
    void Start(std::function<void()> job);
    void Wait();

private:
    void Loop();

    std::vector<std::thread> Threads;
    std::mutex Lock;
    std::condition_variable Wake, Done;
    std::function<void()> Job;
    int64_t Generation = 0;
    int32_t Running = 0;
    bool Quit = false;
};
