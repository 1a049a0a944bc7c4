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

namespace {

void Signal(std::mutex& lock, std::condition_variable& wake, bool& go) {
    {
        std::lock_guard<std::mutex> guard(lock);
        go = true;
    }
    wake.notify_one();
}

}  // namespace

TWorkerPool::~TWorkerPool() {
    Quit.store(true);
    for (const auto& slot : Slots) Signal(slot->Lock, slot->Wake, slot->Go);
    for (std::thread& t : Threads) t.join();
}

bool TWorkerPool::Add(bool go) {
    if (!kCanStartThreads) return false;
    Slots.push_back(std::make_unique<TSlot>());
    Slots.back()->Go = go;
    try {
        Threads.emplace_back(&TWorkerPool::Loop, this, std::ref(*Slots.back()), Size());
    } catch (const std::system_error&) {
        // Out of threads: fewer of them do the work.
        Slots.pop_back();
        return false;
    }
    return true;
}

int32_t TWorkerPool::Reserve(int32_t threads) {
    while (Size() < threads && Add(false)) {
    }
    return Size();
}

int32_t TWorkerPool::TryStart(int32_t workers, std::function<void(int32_t)> job) {
    if (workers <= 0 || Busy.exchange(true)) return 0;
    Job = std::move(job);
    {
        std::lock_guard<std::mutex> guard(DoneLock);
        Running = workers;
    }
    // The threads there are woken; those still to start begin with the job.
    int32_t n = 0;
    for (; n < workers; ++n) {
        if (n < Size()) {
            TSlot& slot = *Slots[static_cast<size_t>(n)];
            Signal(slot.Lock, slot.Wake, slot.Go);
        } else if (!Add(true)) {
            break;
        }
    }
    if (n < workers) {
        std::lock_guard<std::mutex> guard(DoneLock);
        Running -= workers - n;
        if (Running == 0) Done.notify_all();
    }
    if (n == 0) {
        Job = nullptr;
        Busy.store(false);
    }
    return n;
}

int32_t TWorkerPool::Start(int32_t workers, std::function<void(int32_t)> job) {
    const int32_t n = TryStart(workers, std::move(job));
    if (n == 0)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread started");
    return n;
}

void TWorkerPool::Wait() {
    {
        std::unique_lock<std::mutex> guard(DoneLock);
        Done.wait(guard, [this] { return Running == 0; });
    }
    Job = nullptr;
    Busy.store(false);
}

void TWorkerPool::Loop(TSlot& slot, int32_t worker) {
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(slot.Lock);
            slot.Wake.wait(guard, [&] { return slot.Go; });
            slot.Go = false;
        }
        if (Quit.load()) return;
        // Job stays as it is until every worker has finished it.
        try {
            Job(worker);
        } catch (...) {
            // The job reports its own failures; a thread of the pool never ends the program.
        }
        std::lock_guard<std::mutex> guard(DoneLock);
        if (--Running == 0) Done.notify_all();
    }
}
