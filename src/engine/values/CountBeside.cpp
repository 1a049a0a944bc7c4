#include "values/CountBeside.h"

#include "values/SolutionCount.h"

TCountBeside::~TCountBeside() {
    Stop.store(true);
    if (Worker.joinable()) Worker.join();
}

void TCountBeside::Begin(const std::vector<int32_t>& values, int32_t n, const std::string& ops, bool useAll,
                         bool filter, int64_t target, int32_t threads) {
    if (Worker.joinable()) return;
    Filter = filter;
    Worker = std::thread([this, values, n, ops, useAll, filter, target, threads] {
        const TSolutionCount tally = CountExactSolutions(values, n, ops, useAll, filter, target, threads, Stop);
        if (tally.Complete) Count.store(tally.Count);
    });
}

bool TCountBeside::AllShown(int32_t shown, bool filter) const {
    const int64_t count = Count.load();
    return count >= 0 && filter == Filter && shown == count;
}
