#pragma once
// The rules that turn a qualifying candidate into lines, written once for both
// engines: the first exact solution empties the memo, the duplicate filter,
// the maximum that stops the run, and the two "Closest:" lines while nothing
// is exact.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "search/Filter.h"
#include "search/SearchWindow.h"
#include "search/Shapes.h"
#include "search/Stop.h"
#include "search/Tables.h"

// What a scan of one size reads: the problem and this size's tables.
struct TScanTables {
    const std::vector<int32_t>& Values;
    int32_t Nbrvars;
    int32_t Target;
    const std::string& Ops;
    const TShapeList& Shapes;
    int32_t K;  // operands of this size
    const TArrangementTable& Perms;  // this size's arrangement rows
    const std::vector<TRow>& OpSeqs;
    int32_t OpSeqCount;
};

// What the rules change: the run's own state, held by the run.
struct TResultState {
    int64_t& ExprCount;
    int32_t& BestDiff;
    int32_t& ShownCount;
    TSignatureList& Signatures;
    TStop& Tag;               // set asks the run to stop
    bool& PastMaximum;        // set when the maximum stopped it
    const TStop* CallerStop;  // the caller's stop, if any, never cleared
};

struct TResultRules {
    const TScanTables& Tables;
    TResultState State;
    TSearchInput& Input;
    TResultSink& Sink;

    bool StopAsked() const {
        return State.Tag.load(std::memory_order_relaxed) ||
               (State.CallerStop != nullptr && State.CallerStop->load(std::memory_order_relaxed));
    }
    void RequestStop() { State.Tag.store(true, std::memory_order_relaxed); }

    // A candidate that passed its pair checks and evaluated to value, at
    // arrangement row `row`. False when it is the solution after the maximum:
    // the run is then asked to stop, and nothing of it is shown.
    bool Offer(const TExprShape& shape, const TRow& opRow, size_t row, int64_t value);

    // The filter's slots of the shape last offered (SignatureSlots), by its pattern.
    std::string BesidePattern{};
    TRow Beside{};
};
