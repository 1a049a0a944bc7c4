#pragma once
// One piece of work away from the GUI thread, whose result the window takes
// when it is told the result is there. The work reads a stop flag; its
// result is handed over under a lock, then the work calls ready (which emits
// a queued signal). Stop waits for the work and drops its result; Take gives
// the result once, or nothing when it was stopped, taken already or failed.
// Work that throws (running out of memory, say) has no result: its error is
// handed over instead, for TakeError to give once, and ready is called all
// the same, so that the window can say so and go on.
//
// Work that has news on the way posts it through the job's channel: news
// queues under the same lock and calls ready once for all that comes before
// the window takes it (TakeNews). Stop drops news not taken; what a stopped
// job had queued can therefore never reach the job started after it.

#include <exception>
#include <functional>
#include <new>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "search/Stop.h"

// A job without news.
struct TNoNews {};

template <typename T, typename TNews = TNoNews>
class TBackgroundJob {
public:
    // What the work posts its news through; safe from any thread.
    using TPost = std::function<void(TNews)>;

    ~TBackgroundJob() { Stop(); }

    // work(const TStop& stop) or work(stop, post) returns the
    // result. Not while a job started before has not been stopped or taken.
    template <typename Work, typename Ready>
    void Start(Work work, Ready ready) {
        StopFlag.store(false);
        try {
            Worker = std::thread([this, work = std::move(work), ready]() mutable {
                std::optional<T> result;
                std::optional<std::string> error;
                try {
                    if constexpr (std::is_invocable_v<Work&, const TStop&, TPost>) {
                        const TPost post = [this, &ready](TNews news) {
                            bool wake = false;
                            {
                                std::lock_guard<std::mutex> guard(Lock);
                                News.push_back(std::move(news));
                                wake = !NewsOutstanding;
                                NewsOutstanding = true;
                            }
                            if (wake) ready();
                        };
                        result.emplace(work(StopFlag, post));
                    } else {
                        result.emplace(work(StopFlag));
                    }
                } catch (const std::bad_alloc&) {
                    error = "Out of memory";
                } catch (const std::exception& e) {
                    error = e.what();
                }
                {
                    std::lock_guard<std::mutex> guard(Lock);
                    Result = std::move(result);
                    Error = std::move(error);
                }
                ready();
            });
        } catch (const std::system_error& e) {
            // No thread for it: the job fails as its work would have.
            {
                std::lock_guard<std::mutex> guard(Lock);
                Error = e.what();
            }
            ready();
        }
    }
    void Stop() {
        StopFlag.store(true);
        if (Worker.joinable()) Worker.join();
        std::lock_guard<std::mutex> guard(Lock);
        Result.reset();
        Error.reset();
        News.clear();
        NewsOutstanding = false;
    }
    // News posted since the last call, oldest first; the next post wakes again.
    std::vector<TNews> TakeNews() {
        std::vector<TNews> news;
        std::lock_guard<std::mutex> guard(Lock);
        news.swap(News);
        NewsOutstanding = false;
        return news;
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
    // What the work failed with, once; nothing while it runs or when it did not fail.
    std::optional<std::string> TakeError() {
        std::optional<std::string> error;
        {
            std::lock_guard<std::mutex> guard(Lock);
            error.swap(Error);
        }
        if (error && Worker.joinable()) Worker.join();
        return error;
    }
    bool Running() const { return Worker.joinable(); }

private:
    std::thread Worker;
    TStop StopFlag{false};
    std::mutex Lock;
    std::optional<T> Result;
    std::optional<std::string> Error;
    std::vector<TNews> News;
    bool NewsOutstanding = false;
};
