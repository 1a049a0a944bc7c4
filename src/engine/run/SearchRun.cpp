#include "run/SearchRun.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <string>
#include <vector>

#include "literal/LiteralScan.h"
#include "search/Filter.h"
#include "search/LineText.h"
#include "search/ResultRules.h"
#include "search/Shapes.h"
#include "search/Tables.h"
#include "search/WorkerPool.h"
#include "values/ValueScan.h"
#include "walk/FastScan.h"

// The problem, filled at the start of each run, the run state and the tables
// of the current size.
struct TSearchRun::TState {
    int32_t Nbrvars = 0;
    std::vector<int32_t> Values;
    int32_t Target = 0;
    std::string Ops;
    int32_t NbrOps = 0;

    int64_t ExprCount = 0;  // candidates evaluated in the current size
    int32_t BestDiff = kNoCandidateYet;
    int32_t ShownCount = 0;
    TStop Tag{false};           // set asks the run to stop
    bool PastMaximum = false;   // the rules stopped the run for the maximum
    bool NoOperators = false;
    const TStop* CallerStop = nullptr;  // during the run only
    bool CallerStopped = false;         // the caller's stop was set when it ended
    TSignatureList Signatures;
    std::array<int64_t, 10> SizeExprCounts{};
    TFastWork FastWork;

    // Under the value scan, OpSeqs are built only for a size it walks, and
    // may be an earlier size's.
    TShapeList Shapes;
    int32_t K = 0;
    TArrangementTable Perms;
    std::vector<TRow> OpSeqs;
    int32_t OpSeqCount = 0;

    void Execute(TSearchWindow& w, TEngine Engine, const TFastOptions& Fast);
};

namespace {

using TState = TSearchRun::TState;

// Candidates of a size per thread its walk is given. Below it starting the
// threads costs more than they save: a six-value walk, 31 million
// candidates and about 10 ms, is slower on two threads than on one.
constexpr double kWalkCandidatesPerThread = double{1 << 27};

// A flood the value scan leaves to the walk, with this many lines or fewer
// left to show, shows them in the size's first blocks, which the merge takes
// one at a time as they are walked: there threads walking ahead only cost
// their wake-ups and the blocks thrown away after the last line. With more
// lines to show the walk goes on for more blocks, and threads pay.
constexpr int32_t kFewFloodLines = 10;

// Threads for the walk of the current size, from its candidates.
int32_t WalkThreads(const TState& r, int32_t most) {
    const double candidates = static_cast<double>(r.Shapes.size()) * std::max(r.OpSeqCount, 1) *
                              static_cast<double>(ArrangementRows(r.K, r.Nbrvars));
    return static_cast<int32_t>(std::clamp(candidates / kWalkCandidatesPerThread, 1.0, static_cast<double>(std::max(most, 1))));
}

// The rules over this run's problem, tables and state.
struct TRunScan {
    TScanTables Tables;
    TResultRules Rules;
    TRunScan(TState& r, TSearchWindow& w)
        : Tables{r.Values, r.Nbrvars, r.Target, r.Ops, r.Shapes, r.K, r.Perms, r.OpSeqs, r.OpSeqCount},
          Rules{Tables, {r.ExprCount, r.BestDiff, r.ShownCount, r.Signatures, r.Tag, r.PastMaximum, r.CallerStop}, w, w} {}
};

}  // namespace

TSearchRun::TSearchRun() : State(std::make_unique<TState>()) {}
TSearchRun::~TSearchRun() = default;

void TSearchRun::RequestStop() { State->Tag.store(true, std::memory_order_relaxed); }

TRunSummary TSearchRun::Execute(TSearchWindow& w) {
    TState& s = *State;
    s.CallerStop = Stop;
    s.CallerStopped = false;
    {
        // The caller's flag may go once the run has ended: only what it said then is kept.
        struct TForget {
            TState& S;
            ~TForget() {
                S.CallerStopped = S.CallerStop != nullptr && S.CallerStop->load();
                S.CallerStop = nullptr;
            }
        } const forget{s};
        s.Execute(w, Engine, Fast);
    }
    return Summary();
}

TRunSummary TSearchRun::Summary() const {
    const TState& s = *State;
    TRunEnd end = TRunEnd::Done;
    if (s.NoOperators)
        end = TRunEnd::NoOperators;
    else if (s.Tag.load() || s.CallerStopped || (s.CallerStop != nullptr && s.CallerStop->load()))
        end = s.PastMaximum ? TRunEnd::Maximum : TRunEnd::Stopped;
    return {s.BestDiff, s.ShownCount, end, s.ExprCount, s.SizeExprCounts, s.FastWork};
}

void TState::Execute(TSearchWindow& w, TEngine Engine, const TFastOptions& Fast) {
    // Empty memo, two blank lines, no signatures.
    w.MemoClear();
    w.MemoAppend("");
    w.MemoAppend("");
    Signatures.clear();
    const auto start = std::chrono::steady_clock::now();
    // The problem and its operators.
    const TProblem problem = w.ReadProblem();
    Target = problem.Target;
    Nbrvars = problem.Nbrvars;
    Values.assign(static_cast<size_t>(Nbrvars) + 1, 0);
    w.SetBusyCursor(true);
    for (int32_t i = 1; i <= Nbrvars; ++i) Values[i] = problem.Values[i];
    Ops = OpsOf(problem);
    // No operator: a message and nothing else.
    NoOperators = Ops.empty();
    if (NoOperators) {
        w.ShowMessage("No operations selected");
        w.SetBusyCursor(false);
        return;
    }
    // Fresh run state and captions.
    NbrOps = static_cast<int32_t>(Ops.size());
    BestDiff = kNoCandidateYet;
    ShownCount = 0;
    Tag.store(false);
    PastMaximum = false;
    SizeExprCounts.fill(0);
    FastWork = {};
    w.SetCountCaption("");
    w.SetTimeCaption("");
    w.ShowStop(true);

    try {
        // Every size from the first, its tables, its scan.
        const bool useAll = w.UseAll();
        const int32_t first = useAll ? Nbrvars : 1;
        // The run's threads, for every loop and pipeline of the fast engine,
        // started as they are first needed; they end with the run.
        TWorkerPool pool;
        TValueScan byValues;
        if (Engine == TEngine::Fast)
            byValues.Start(Values, Nbrvars, Ops, useAll, Fast.Values, Fast.Threads, Fast.JoinHits, pool, CallerStop);
        // A stop that comes while the fast engine builds a later size's tables
        // ends the run at the end of the size before, a group boundary too.
        auto stopAsked = [&] { return Tag.load() || (CallerStop != nullptr && CallerStop->load()); };
        auto stopBetweenSizes = [&](int32_t k) { return Engine == TEngine::Fast && k > first && stopAsked(); };
        // The value scan mostly needs no operator rows: it has them built only
        // where it walks, and the walk after it. Arrangement rows are made
        // only for a literal scan of more than one group.
        const bool late = Engine == TEngine::Fast && Fast.Values != TValueChoice::Off;
        for (int32_t k = first; k <= Nbrvars; ++k) {
            MakeShapes(k, Shapes);
            if (stopBetweenSizes(k)) break;
            K = k;
            Perms.Reset(Values, k, Nbrvars);
            bool built = false;
            auto makeTables = [&] {
                if (built) return;
                MakeOpSeqs(k, NbrOps, OpSeqs, OpSeqCount);
                built = true;
            };
            if (late) {
                OpSeqCount = OpSeqCountOf(k, NbrOps);
            } else {
                MakeOpSeqs(k, NbrOps, OpSeqs, OpSeqCount);
                if (stopBetweenSizes(k)) break;
                built = true;
            }
            ExprCount = 0;
            TRunScan scan(*this, w);
            if (Engine == TEngine::Literal) {
                ScanSizeLiteral(scan.Rules, w, k, first);
            } else if (!byValues.ScanSize(scan.Rules, w, k, first, makeTables, pool)) {
                makeTables();
                TFastOptions fast = Fast;
                if (!Fast.AllThreads) fast.Threads = WalkThreads(*this, Fast.Threads);
                fast.LinesSoon = Fast.LinesSoon || byValues.LeftFlood();
                if (byValues.LeftFlood() && !Fast.AllThreads && w.MaxToShow() - ShownCount <= kFewFloodLines)
                    fast.Threads = 1;
                fast.KnownNearest = byValues.LeftNearest();
                ScanSizeFast(scan.Rules, w, fast, pool, FastWork, k, first);
            }
            SizeExprCounts[k] = ExprCount;
            if (stopAsked()) break;
        }
    } catch (const std::bad_alloc&) {
        // The front end reports it; the run writes no count or timing text.
        w.SetBusyCursor(false);
        w.ShowStop(false);
        throw;
    }

    // The count line.
    if (BestDiff == 0) {
        const int c = w.MemoCount();
        const std::string caption = std::to_string(c) + " solutions displayed";
        w.SetCountCaption(caption);
        if (c > 5) w.MemoAppend(caption);
    }
    // Idle again, and the timing line.
    w.SetBusyCursor(false);
    w.ShowStop(false);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    w.SetTimeCaption(FormatTimeLine(elapsed, ExprCount, w.NumberFormat()));
}
