#include "ValueScan.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <climits>
#include <cstdlib>

#include "CandidateCounts.h"
#include "SearchRun.h"
#include "ShapeJoin.h"

namespace {

// Sets of parts bigger than this are left to the walk: 48 MiB, about a second of work.
constexpr TReachBudget kReachBudget{size_t{48} << 20, 1.5e8};
// Values a join may be asked for at once, and candidates a shape may yield.
constexpr int64_t kAutoWindow = 64;
constexpr int64_t kMaxWindow = 4096;
constexpr size_t kMaxHits = size_t{1} << 20;
// Sizes with this many shapes are joined ahead on up to this many threads.
constexpr size_t kAheadShapes = 14;
constexpr int32_t kMaxJoinThreads = 8;

// The values a candidate must have to qualify now: the target, when the size
// can reach it, and every value strictly closer than the best so far but not
// closer than the size can come.
std::vector<int64_t> Wanted(int64_t target, int64_t bestDiff, int64_t nearest) {
    std::vector<int64_t> out;
    if (nearest == 0) out.push_back(target);
    for (int64_t d = std::max<int64_t>(nearest, 1); d < bestDiff; ++d) {
        if (target - d >= INT32_MIN) out.push_back(target - d);
        if (target + d <= INT32_MAX) out.push_back(target + d);
    }
    return out;
}

// The values a shape is joined for: while leaping, those at the size's own
// nearest distance; otherwise every value that could still qualify.
std::vector<int64_t> WantedNow(int64_t target, int64_t bestDiff, int64_t nearest, bool leap) {
    if (!leap) return Wanted(target, bestDiff, nearest);
    std::vector<int64_t> out{target - nearest};
    if (nearest > 0) out.push_back(target + nearest);
    return out;
}

// Shapes joined ahead of the merge on worker threads, each with its own join.
// A worker takes the best distance and the leap as the merge last published
// them; both only narrow what is wanted, so its hits are a superset of what
// the merge needs, and the merge applies the rules to each.
class TJoinAhead {
public:
    struct TShared {
        const TReachable& Reach;
        const TSearchRun& Run;
        int32_t K;
        bool UseAll;
        int64_t Nearest;
        std::atomic<int32_t> BestDiff;
        std::atomic<bool> Leap;
    };

    TJoinAhead(TShared& shared, int32_t workers) : Shared(shared), Results(shared.Run.Shapes.size()) {
        for (int32_t t = 0; t < workers; ++t) Threads.emplace_back([this] { Work(); });
    }
    ~TJoinAhead() {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Abort = true;
        }
        Space.notify_all();
        for (std::thread& t : Threads) t.join();
    }

    // Shape s's hits once joined; false when it had too many.
    bool Take(size_t s, std::vector<TJoinHit>& hits) {
        std::unique_lock<std::mutex> guard(Lock);
        Ready.wait(guard, [&] { return Results[s].Done || Failed; });
        if (Failed) throw std::bad_alloc();
        hits.swap(Results[s].Hits);
        std::vector<TJoinHit>().swap(Results[s].Hits);
        Merged = s + 1;
        guard.unlock();
        Space.notify_all();
        return !Results[s].Overflow;
    }

private:
    struct TResult {
        std::vector<TJoinHit> Hits;
        bool Overflow = false;
        bool Done = false;
    };

    void Work() {
        try {
            TShapeJoin join(Shared.Reach, Shared.Run.Values, Shared.Run.Nbrvars, Shared.K, Shared.Run.Ops,
                            Shared.UseAll, kMaxHits);
            std::vector<TJoinHit> hits;
            for (;;) {
                const size_t s = Next++;
                if (s >= Results.size()) return;
                {
                    std::unique_lock<std::mutex> guard(Lock);
                    Space.wait(guard, [&] { return Abort || s < Merged + kAhead; });
                    if (Abort) return;
                }
                const std::vector<int64_t> wanted =
                    WantedNow(Shared.Run.Target, Shared.BestDiff.load(), Shared.Nearest, Shared.Leap.load());
                bool whole = true;
                hits.clear();
                if (!wanted.empty()) whole = join.Hits(Shared.Run.Shapes[s], wanted, hits);
                {
                    std::lock_guard<std::mutex> guard(Lock);
                    Results[s].Hits.swap(hits);
                    Results[s].Overflow = !whole;
                    Results[s].Done = true;
                }
                Ready.notify_all();
            }
        } catch (...) {
            {
                std::lock_guard<std::mutex> guard(Lock);
                Failed = true;
            }
            Ready.notify_all();
        }
    }

    // Shapes a worker may run ahead of the merge.
    static constexpr size_t kAhead = 64;

    TShared& Shared;
    std::vector<TResult> Results;
    std::vector<std::thread> Threads;
    std::atomic<size_t> Next{0};
    std::mutex Lock;
    std::condition_variable Ready, Space;
    size_t Merged = 0;
    bool Abort = false;
    bool Failed = false;
};

// Stopped before the size's first line, where the literal scan may have
// shown others: the stop takes effect after the size's first group instead,
// which the last progress report then names. Nothing of the size has been
// shown yet.
void StopAfterFirstGroup(TSearchRun& run, TSearchWindow& w, TProgress progress) {
    run.ExprCount = 0;
    run.ScanShape(w, run.Shapes[0], run.OpSeqs[1]);
    progress.GroupsDone = 1;
    w.Pause(progress);
}

}  // namespace

void TValueScan::Start(const TSearchRun& run, bool useAll, TValueChoice choice) {
    Choice = choice;
    UseAll = useAll;
    Active = choice != TValueChoice::Off;
    // The sets themselves are built as the sizes need them.
    if (Active) Reach.Start(run.Values, run.Nbrvars, run.Ops, useAll, kReachBudget, run.Threads);
}

bool TValueScan::ScanSize(TSearchRun& run, TSearchWindow& w, int32_t k, int32_t first) {
    if (!Active) return false;
    // A change of "Use all input values" takes effect at this size: from here on the walk.
    if (w.UseAll() != UseAll) {
        Active = false;
        return false;
    }
    TProgress progress{k, first, run.Nbrvars, 0, static_cast<int64_t>(run.Shapes.size()) * run.OpSeqCount};
    if (Reach.Built() < k - 1 && run.OpSeqCount > 0) {
        // Building may take a while: the window shows the size, and a stop
        // asked for meanwhile ends the build.
        w.Pause(progress);
        while (run.Tag.load() == 0 && Reach.Built() < k - 1 && Reach.Grow(&run.Tag)) {
        }
        if (run.Tag.load() != 0) {
            StopAfterFirstGroup(run, w, progress);
            return true;
        }
    }
    const TNearest nearest = Reach.Nearest(k, run.Target, TSide::Both);
    if (nearest.State == TReachState::Unknown) return false;
    const bool canShow =
        nearest.State == TReachState::Found && (nearest.Distance == 0 || nearest.Distance < run.BestDiff);
    // Values in the window of Wanted, at most.
    const int64_t window = (nearest.Distance == 0 ? 1 : 0) +
                           2 * std::max<int64_t>(0, run.BestDiff - std::max<int64_t>(nearest.Distance, 1));
    // Too wide a window: only the values at the size's own nearest distance,
    // up to the first of them, which every closer candidate before it would
    // have given way to.
    bool leap = canShow && window > (Choice == TValueChoice::Always ? kMaxWindow : kAutoWindow);
    if (canShow) {
        if (Reach.Built() < k - 1) return false;
    }

    TCandidateCounts counts;
    counts.Build(run.Perms, k, run.Shapes, run.Ops);
    TShapeJoin join(Reach, run.Values, run.Nbrvars, k, run.Ops, UseAll, kMaxHits);
    TJoinAhead::TShared shared{Reach, run, k, UseAll, nearest.Distance, {run.BestDiff}, {leap}};
    std::unique_ptr<TJoinAhead> ahead;
    if (canShow && run.Threads > 1 && run.Shapes.size() >= kAheadShapes)
        ahead = std::make_unique<TJoinAhead>(shared, std::min<int32_t>(run.Threads, kMaxJoinThreads));
    const TRow zeros{};
    std::vector<TJoinHit> hits;
    bool joining = canShow;
    for (size_t s = 0; s < run.Shapes.size(); ++s) {
        const TExprShape& shape = run.Shapes[s];
        shared.BestDiff.store(run.BestDiff);
        shared.Leap.store(leap);
        const std::vector<int64_t> wanted =
            joining ? WantedNow(run.Target, run.BestDiff, nearest.Distance, leap) : std::vector<int64_t>{};
        joining = !wanted.empty();
        bool whole = true;
        if (ahead)
            whole = ahead->Take(s, hits);
        else if (joining)
            whole = join.Hits(shape, wanted, hits);
        if (joining && leap && !whole) {
            // Nothing shown yet: the walk takes the whole size.
            run.ExprCount = 0;
            return false;
        }
        if (joining && !whole) {
            // Too many hits to list: this shape group by group, as the literal scan does.
            for (int32_t g = run.OpSeqCount > 0 ? 1 : 0; g <= run.OpSeqCount; ++g) {
                run.ScanShape(w, shape, g > 0 ? run.OpSeqs[static_cast<size_t>(g)] : zeros);
                if (g > 0) {
                    ++progress.GroupsDone;
                    w.Pause(progress);
                }
                if (run.Tag.load() != 0) return true;
            }
            continue;
        }
        // 1. The hits through the scan's rules, in scan order.
        for (const TJoinHit& hit : hits) {
            if (!joining) break;
            leap = false;
            const int64_t d = std::llabs(int64_t{hit.Value} - run.Target);
            if (!(d < run.BestDiff || d == 0)) continue;
            if (d == 0 && run.BestDiff > 0) w.MemoClear();
            run.BestDiff = static_cast<int32_t>(d);
            const TRow& opRow = hit.Group > 0 ? run.OpSeqs[static_cast<size_t>(hit.Group)] : zeros;
            const std::string work = run.FillPlaces(shape, opRow, static_cast<size_t>(hit.Row));
            if (run.BestDiff == 0 && w.Filter() && !IsNewSignature(work, run.Signatures)) continue;
            const std::string text = run.PositionsToValues(work);
            if (run.BestDiff > 0) {
                w.MemoSetLine(0, "Closest:");
                w.MemoSetLine(1, "   " + text + " = " + std::to_string(hit.Value));
                continue;
            }
            ++run.ShownCount;
            if (w.MaxToShow() < run.ShownCount) {
                run.RequestStop();
                // Counted up to and with the candidate that stopped the run.
                run.ExprCount += counts.GroupsBefore(s, run.OpSeqs, hit.Group) +
                                 counts.RowsUpTo(shape, opRow, hit.Row);
                return true;
            }
            w.MemoAppend(text + " = " + std::to_string(hit.Value));
        }
        // 2. Every group of the shape counted; a pause for the shape's groups.
        run.ExprCount += counts.Shape(s);
        if (run.OpSeqCount > 0) {
            progress.GroupsDone += run.OpSeqCount;
            w.Pause(progress);
            if (run.Tag.load() != 0 && leap) {
                StopAfterFirstGroup(run, w, progress);
                return true;
            }
            if (run.Tag.load() != 0) return true;
        }
    }
    return true;
}
