#include "WorkerPool.h"

int32_t DefaultThreadCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int32_t>(cores);
}

TWorkerPool::TWorkerPool(int32_t threads) {
    Threads.reserve(static_cast<size_t>(threads));
    for (int32_t t = 0; t < threads; ++t) Threads.emplace_back(&TWorkerPool::Loop, this);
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
