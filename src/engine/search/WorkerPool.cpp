#include "search/WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <system_error>

int32_t DefaultThreadCount() {
    if (!kCanStartThreads) return 1;
    // The CPUs this process may run on (taskset, cgroups' cpusets), not all the machine has.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int32_t>(cores);
}

int32_t UsableThreads(int32_t requested) { return std::clamp<int32_t>(requested, 1, DefaultThreadCount()); }

void RunOnThreads(int32_t n, const std::function<void(int32_t)>& work) {
    std::mutex lock;
    std::exception_ptr error;
    auto guarded = [&](int32_t w) {
        try {
            work(w);
        } catch (...) {
            std::lock_guard<std::mutex> guard(lock);
            if (!error) error = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(std::max(n - 1, 0)));
    try {
        for (int32_t w = 1; w < n; ++w) pool.emplace_back(guarded, w);
    } catch (const std::system_error&) {
        // Out of threads: fewer of them do the work.
    }
    guarded(0);
    for (std::thread& t : pool) t.join();
    if (error) std::rethrow_exception(error);
}

TWorkerPool::TWorkerPool(int32_t threads) {
    Threads.reserve(static_cast<size_t>(threads));
    for (int32_t t = 0; t < threads; ++t) {
        try {
            Threads.emplace_back(&TWorkerPool::Loop, this);
        } catch (const std::system_error&) {
            // Fewer threads, as long as there is one.
            if (Threads.empty()) throw;
            break;
        }
    }
}

TWorkerPool::~TWorkerPool() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Quit = true;
    }
    Wake.notify_all();
    for (std::thread& t : Threads) t.join();
}

void TWorkerPool::Start(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Job = std::move(job);
        Running = Size();
        ++Generation;
    }
    Wake.notify_all();
}

void TWorkerPool::Wait() {
    std::unique_lock<std::mutex> guard(Lock);
    Done.wait(guard, [this] { return Running == 0; });
    Job = nullptr;
}

void TWorkerPool::Loop() {
    int64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(Lock);
            Wake.wait(guard, [&] { return Quit || Generation != seen; });
            if (Quit) return;
            seen = Generation;
        }
        // Job stays as it is until every thread has finished it.
        try {
            Job();
        } catch (...) {
            // The job reports its own failures; a thread of the pool never ends the program.
        }
        std::lock_guard<std::mutex> guard(Lock);
        if (--Running == 0) Done.notify_all();
    }
}
