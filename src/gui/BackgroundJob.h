#pragma once
// One piece of work away from the GUI thread, whose result the window takes
// when it is told the result is there. The work reads a stop flag; its
// result is handed over under a lock, then the work calls ready (which emits
// a queued signal). Stop waits for the work and drops its result; Take gives
// the result once, or nothing when it was stopped or taken already.

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

template <typename T>
class TBackgroundJob {
public:
    ~TBackgroundJob() { Stop(); }

    // work(const std::atomic<bool>& stop) returns the result. Not while a
    // job started before has not been stopped or taken.
    template <typename Work, typename Ready>
    void Start(Work work, Ready ready) {
        StopFlag.store(false);
        Worker = std::thread([this, work = std::move(work), ready = std::move(ready)] {
            T result = work(StopFlag);
            {
                std::lock_guard<std::mutex> guard(Lock);
                Result = std::move(result);
            }
            ready();
        });
    }
    void Stop() {
        StopFlag.store(true);
        if (Worker.joinable()) Worker.join();
        std::lock_guard<std::mutex> guard(Lock);
        Result.reset();
    }
    std::optional<T> Take() {
        std::optional<T> result;
        {
            std::lock_guard<std::mutex> guard(Lock);
            result.swap(Result);
        }
        if (result) Worker.join();
        return result;
    }
    bool Running() const { return Worker.joinable(); }

private:
    std::thread Worker;
    std::atomic<bool> StopFlag{false};
    std::mutex Lock;
    std::optional<T> Result;
};
