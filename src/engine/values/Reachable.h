#pragma once
// The values that expressions over a set of input positions can take, worked
// out bottom-up over splits with the evaluator's own operator routine, so that a
// run knows how close each size can come to its target before it scans it.
//
// The pair checks never change these sets: a pair skipped under "+" or "*" has
// its mirror image (the two positions swapped) in the same shape, and a pair
// skipped under "/" is one the evaluator rejects anyway.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "search/Stop.h"
#include "search/WorkerPool.h"

enum class TReachState {
    Unknown,  // not worked out: too costly, or the sets were not built
    None,     // no accepted value
    Found,
};

// The accepted value nearest to what was asked, on the side asked.
struct TNearest {
    TReachState State = TReachState::Unknown;
    int64_t Value = 0;
    int64_t Distance = 0;
};

enum class TSide { Below, Above, Both };  // at or below, at or above, either

// How much a build may take: bytes held at once, and operator applications.
struct TReachBudget {
    size_t Bytes = size_t{48} << 20;
    double Work = 4e8;
    // Once set, a build gives up as if over budget: the one who asked went away.
    const TStop* Stop = nullptr;
};

class TReachable {
public:
    // values: entries 1..n; ops: the run's operator symbols; useAll: "Use all
    // input values", which lets factors and divisors of 1 through. Sets the
    // single values; nothing else is built yet. threads: how many build the
    // sets of one size at once, on pool's threads (the caller's job's; null:
    // a pool of its own, made when first needed).
    void Start(const std::vector<int32_t>& values, int32_t n, const std::string& ops, bool useAll,
               TReachBudget budget, int32_t threads = 1, TWorkerPool* pool = nullptr);
    // Builds the sets of the next size when its predicted work and its memory
    // stay within the budget. False: nothing more was built (also once every
    // size below n is). A non-zero *stop abandons the size at once; it may be
    // grown again later. upTo: the size the caller means to reach; when the
    // work from here to it, extrapolated from how the work grew from the size
    // before, would pass the budget, nothing is built and the budget counts
    // as spent.
    bool Grow(const TStop* stop = nullptr, int32_t upTo = 0);
    // Start, then Grow while it can. False when the budget stopped it short.
    bool Build(const std::vector<int32_t>& values, int32_t n, const std::string& ops, bool useAll,
               TReachBudget budget, int32_t threads = 1, TWorkerPool* pool = nullptr);

    // The nearest value of size top (0: n) over the splits whose parts are
    // both built whole (with sets up to half of top at least): the size
    // comes at least this near. Kept for Nearest(top, x, Both), which then
    // queries only the other splits, once GrowNear has built them.
    TNearest NearestOverBuiltParts(int64_t x, int32_t top = 0);
    // With every size up to some h built, h at least n / 2, builds the sets
    // of sizes h + 1 .. n - 1 holding only their values that can still come
    // into the full size's values within `within` of x: from the full size
    // down, each set keeps the ranges from which an operator, with a value of
    // the part its split leaves out (a part of h or fewer positions, built
    // whole), brings it into the ranges of the set above. Enough for the full
    // size's values there, for the join's pairs that give them, and for
    // Nearest(n, x), which is then exact up to that distance and beyond it
    // tells only that nothing is nearer. Sets built near before are dropped
    // first. False: nothing built (too wide a window, a set that would need
    // every value, as x * 0 and 0 / x with 0 in its ranges do, a budget, a
    // stop).
    // top: the size whose values are wanted instead of the full one (0: n);
    // the sets are then built near up to top - 1, for each set of top
    // positions alike.
    // seedFrom: the smallest size whose own values are wanted too (0: top),
    // above h: one build then serves sizes seedFrom .. top, each scanned in
    // turn; Nearest of such a size below top is exact within `within` and
    // None when nothing lies there (a farther value may).
    bool GrowNear(int64_t x, int64_t within, const TStop* stop = nullptr, int32_t top = 0, int32_t seedFrom = 0);
    // Drops the sets that GrowNear built: sizes up to h stay.
    void DropNear();
    // Frees every set: nothing is built any more, not even the single values.
    void Release();
    // The widest window GrowNear takes: wider, and the sets are about as
    // costly as built whole.
    static constexpr int64_t kMostNearWindow = int64_t{1} << 16;
    // The predicted work of building the next size whole.
    double NextWork() const;
    // Whether GrowNear may serve this draw at all: not below four values.
    // A caller that means to use it builds only up to n - 2 first.
    bool MayGrowNear() const;
    // Whether the sets above some size hold only what GrowNear kept.
    bool NearOnly() const { return Near; }

    int32_t Size() const { return N; }
    // Whether no two values of the draw are equal: each set of positions
    // then has a set of its own.
    bool Distinct() const;
    // The largest size whose sets are built.
    int32_t Built() const { return BuiltSize; }

    // Sorted distinct values of the expressions over exactly the positions of
    // mask (bits 1..n), for masks of a built size. 64-bit: a sub-expression may
    // leave the 32-bit range that only a final value must keep. Equal values
    // share one set.
    const std::vector<int64_t>& ValuesOf(uint32_t mask) const;

    // The accepted (32-bit) value of size k nearest to x; of two equally near,
    // the lower. k = 0: the whole draw, that is sizes 1..n, or n alone with "Use
    // all input values". Unknown for a size above Built() + 1, or when a query
    // over splits would cost too much. A size built near: see GrowNear.
    TNearest Nearest(int32_t k, int64_t x, TSide side) const;

    // Every accepted value of the whole draw within lo..hi, sorted: sizes 1..n,
    // or n alone with "Use all input values". The full size is combined over
    // its splits on the spot for the values in lo..hi only (the near-window
    // combine). Needs every size below n built (false otherwise).
    bool DrawValues(int64_t lo, int64_t hi, std::vector<int64_t>& out) const;

    // Bytes the sets hold, and the most held at once while building.
    size_t Bytes() const { return HeldBytes; }

    // The largest size built whole.
    int32_t LargestWhole() const { return Near ? NearFrom - 1 : BuiltSize; }

private:
    struct TSplit {
        uint32_t A = 0, B = 0;  // canonical masks, A <= B
    };

    // A size's sets to build and the work they predict.
    struct TPlan {
        std::vector<uint32_t> Masks;
        std::vector<std::vector<TSplit>> Splits;
        std::vector<double> Works;
        double Work = 0.0, MostForOne = 0.0;
    };

    bool Stopped() const;
    TWorkerPool& Pool();
    TPlan PlanSize(int32_t size) const;
    std::vector<TSplit> SplitsOf(uint32_t mask) const;
    // Only the splits whose larger part has more than `above` positions and
    // no more than `largest`.
    TNearest SplitNearest(uint32_t mask, int64_t x, TSide side, int32_t largest = 9, int32_t above = 0) const;

    int32_t N = 0;
    std::string Ops;
    bool UseAll = false;
    TReachBudget Budget;
    int32_t Threads = 1;
    TWorkerPool* Lent = nullptr;
    std::shared_ptr<TWorkerPool> Own;  // a copy shares it
    int32_t BuiltSize = 0;
    bool Exhausted = false;  // the budget refused a size
    bool Near = false;       // sizes NearFrom .. NearTop - 1 built by GrowNear
    int32_t NearFrom = 0;
    int32_t NearTop = 0;
    int32_t NearSeedFrom = 0;  // sizes from here to NearTop - 1 hold their own window's values too
    int64_t NearX = 0, NearWithin = 0;
    double LastWork = 0.0;   // predicted work of the size built last
    double LastShare = 1.0;  // of that work, the share that gave distinct values far from 0
    uint32_t Full = 0;
    std::array<uint16_t, 1024> Canon{};  // a mask's stand-in: the first positions of each value
    std::vector<std::vector<int64_t>> Sets = std::vector<std::vector<int64_t>>(1024);
    // What NearestOverBuiltParts found last, for the sizes then built whole.
    struct TPartsBound {
        int64_t X = 0;
        int32_t Top = 0, Largest = 0;
        TNearest Nearest;
    } PartsBound;
    size_t HeldBytes = 0;
};
