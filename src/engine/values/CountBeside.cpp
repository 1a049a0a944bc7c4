#include "values/CountBeside.h"

#include <system_error>

#include "search/WorkerPool.h"
#include "values/SolutionCount.h"

TCountBeside::~TCountBeside() {
    Stop.store(true);
    if (Worker.joinable()) Worker.join();
}

void TCountBeside::Begin(const std::vector<int32_t>& values, int32_t n, const std::string& ops, bool useAll,
                         bool filter, int64_t target, int32_t threads) {
    // Where no thread can start, the count stays unknown and the scan goes
    // to its end.
    if (Worker.joinable() || !kCanStartThreads) return;
    Filter = filter;
    try {
        Worker = std::thread([this, values, n, ops, useAll, filter, target, threads] {
            const TSolutionCount tally = CountExactSolutions(values, n, ops, useAll, filter, target, threads, Stop);
            if (tally.Complete) Count.store(tally.Count);
        });
    } catch (const std::system_error&) {
    }
}

bool TCountBeside::AllShown(int32_t shown, bool filter) const {
    const int64_t count = Count.load();
    return count >= 0 && filter == Filter && shown == count;
}
