#pragma once
// The count in all, worked out on a thread of its own beside a scan that
// floods with exact candidates the duplicate filter turns away: once the
// scan has shown as many lines as the count, nothing it has left to do can
// show another, and it only counts.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "search/Stop.h"

class TReachable;

class TCountBeside {
public:
    TCountBeside() = default;
    TCountBeside(const TCountBeside&) = delete;
    TCountBeside& operator=(const TCountBeside&) = delete;
    ~TCountBeside();

    // values: entries 1..n; filter: as the run reads it now. reach: the
    // scan's sets, which tell how far the count's would be built (null: not
    // known before they are).
    void Begin(const std::vector<int32_t>& values, int32_t n, const std::string& ops, bool useAll, bool filter,
               int64_t target, int32_t threads, const TReachable* reach = nullptr);
    // Whether the count is known and `shown` lines, under `filter`, reach it.
    bool AllShown(int32_t shown, bool filter) const;

private:
    std::thread Worker;
    TStop Stop{false};               // the count's, set once the scan needs it no more
    std::atomic<int64_t> Count{-1};  // -1 while not known
    bool Filter = false;
};
