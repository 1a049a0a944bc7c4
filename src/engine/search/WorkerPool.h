#pragma once
// One pool of threads for every parallel loop and pipeline of a job.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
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

// Threads started as the jobs first need them and kept for the owner's life
// (a run, a count, a table), so that its loops do not start their own. A
// thread that cannot start means fewer of them.
class TWorkerPool {
public:
    TWorkerPool() = default;
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    int32_t Size() const { return static_cast<int32_t>(Threads.size()); }
    // Starts threads until there are `threads`, or as many as will start; the
    // number there are. Only while no job runs.
    int32_t Reserve(int32_t threads);
    // job(w) once for each w in 0..n-1, each on a thread of its own, n being
    // workers or as many threads as the pool has or can start; Wait returns
    // when all have. One job at a time. Returns n; throws std::system_error
    // when not one thread starts.
    int32_t Start(int32_t workers, std::function<void(int32_t)> job);
    void Wait();

    // The parallel-for: f(worker, i) for each i in 0..count-1 on up to
    // `threads` threads, the caller's among them, each taking the next i not
    // yet taken; worker (0..threads-1) names the thread, for state of its own.
    // Once f returns false no thread takes another. An error thrown by any
    // copy is thrown again here once all have ended. Returns the number of
    // threads used. Not from a job of this pool: that runs on its caller alone.
    template <typename F>
    int32_t Each(size_t count, int32_t threads, F f);

private:
    // Each thread's own signal to start: a job wakes only the threads it
    // uses. A condition, not a semaphore: libstdc++'s waits spin and yield first.
    struct TSlot {
        std::mutex Lock;
        std::condition_variable Wake;
        bool Go = false;
    };
    void Loop(TSlot& slot, int32_t worker);
    // One thread more, its slot already signalled when go; false when it cannot start.
    bool Add(bool go);
    // Start, unless a job runs or no thread starts: 0 then.
    int32_t TryStart(int32_t workers, std::function<void(int32_t)> job);

    std::vector<std::thread> Threads;
    std::vector<std::unique_ptr<TSlot>> Slots;
    std::function<void(int32_t)> Job;
    std::mutex DoneLock;
    std::condition_variable Done;
    int32_t Running = 0;  // workers not yet done
    std::atomic<bool> Busy{false};    // from Start to Wait
    std::atomic<bool> Quit{false};
};

template <typename F>
int32_t TWorkerPool::Each(size_t count, int32_t threads, F f) {
    std::atomic<size_t> next{0};
    std::atomic<bool> ended{false};
    std::mutex lock;
    std::exception_ptr error;
    auto work = [&](int32_t worker) {
        try {
            for (size_t i = next++; i < count && !ended.load(std::memory_order_relaxed); i = next++)
                if (!f(worker, i)) ended.store(true);
        } catch (...) {
            ended.store(true);
            std::lock_guard<std::mutex> guard(lock);
            if (!error) error = std::current_exception();
        }
    };
    const int32_t wanted =
        std::clamp<int32_t>(static_cast<int32_t>(std::min<size_t>(count, 1024)), 1, std::max(threads, 1));
    const int32_t helpers = wanted > 1 ? TryStart(wanted - 1, [&](int32_t w) { work(w + 1); }) : 0;
    work(0);
    if (helpers > 0) Wait();
    if (error) std::rethrow_exception(error);
    return helpers + 1;
}
