#include "values/CountBeside.h"

#include <algorithm>
#include <system_error>

#include "search/WorkerPool.h"
#include "values/Reachable.h"
#include "values/SolutionCount.h"

namespace {

// The count shares the machine with the scan it serves, and a scan over wide
// values ends before such a count could: it builds no size whose sets cost
// more than a few milliseconds (wide values with four operators would build
// size 6, tens of MiB while it lasts, on every thread), keeps a memo of a
// sixth of a count's own, and takes few threads. Nor does it back-solve more
// than three sizes: past that (wide values with four operators, built up to
// size 4 of 9) a count takes seconds against the scan's tenth of one, and
// never once ended a scan.
constexpr TCountBuild kBesideBuild{4e6, size_t{16} << 20, 3};
constexpr size_t kBesideMemoBytes = size_t{16} << 20;
constexpr int32_t kBesideThreads = 4;

}  // namespace

TCountBeside::~TCountBeside() {
    Stop.store(true);
    if (Worker.joinable()) Worker.join();
}

void TCountBeside::Begin(const std::vector<int32_t>& values, int32_t n, const std::string& ops, bool useAll,
                         bool filter, int64_t target, int32_t threads, const TReachable* reach) {
    // Where no thread can start, the count stays unknown and the scan goes
    // to its end.
    if (Worker.joinable() || !kCanStartThreads) return;
    // Nor is it begun where the scan's sets, the same values over the same
    // positions, say that its own would stop too short: building them up to
    // there took a tenth of a one-thread run on wide draws, in vain.
    if (reach != nullptr) {
        const int32_t built = SizesBuiltInFull(values, n, ops, kBesideBuild, reach->LargestWhole(),
                                               [&](uint32_t mask) { return reach->ValuesOf(mask).size(); });
        if (built >= 0 && n - built > kBesideBuild.MostBacksolved) return;
    }
    Filter = filter;
    try {
        Worker = std::thread([this, values, n, ops, useAll, filter, target, threads] {
            const int32_t few = std::min(threads, kBesideThreads);
            TSolutionCounter counter(values, n, ops, useAll, filter, few, Stop, kBesideMemoBytes, kBuildAny, false,
                                     nullptr, kBesideBuild);
            const TSolutionCount tally = counter.Count(target, few, Stop);
            if (tally.Complete) Count.store(tally.Count);
        });
    } catch (const std::system_error&) {
    }
}

bool TCountBeside::AllShown(int32_t shown, bool filter) const {
    const int64_t count = Count.load();
    return count >= 0 && filter == Filter && shown == count;
}
