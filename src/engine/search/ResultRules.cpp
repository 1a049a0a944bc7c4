#include "search/ResultRules.h"

#include <cstdlib>

#include "search/LineText.h"

bool TResultRules::Offer(const TExprShape& shape, const TRow& opRow, size_t row, int64_t value) {
    int32_t& best = State.BestDiff;
    // 1. Closer, or exact.
    const int64_t d = std::llabs(value - Tables.Target);
    if (!(d < best || d == 0)) return true;
    // 2. The first exact solution empties the memo.
    if (d == 0 && best > 0) Sink.MemoClear();
    best = static_cast<int32_t>(d);
    // 3. The filter, on the positions' text.
    const std::string work = FillPlaces(shape, opRow, ArrangementDigits(static_cast<int64_t>(row), Tables.K, Tables.Nbrvars), Tables.Ops);
    if (best == 0 && Input.Filter() && !IsNewSignature(work, State.Signatures)) return true;
    const std::string text = PositionsToValues(work, Tables.Values);
    // 4. Closest lines while nothing is exact.
    if (best > 0) {
        Sink.MemoSetLine(0, "Closest:");
        Sink.MemoSetLine(1, "   " + text + " = " + std::to_string(value));
        return true;
    }
    // 5. The maximum: the solution after it stops the run.
    ++State.ShownCount;
    if (Input.MaxToShow() < State.ShownCount) {
        RequestStop();
        return false;
    }
    Sink.MemoAppend(text + " = " + std::to_string(value));
    return true;
}
