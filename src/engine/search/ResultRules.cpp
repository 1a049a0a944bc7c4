#include "search/ResultRules.h"

#include <cstdlib>

#include "search/LineText.h"

bool TResultRules::Offer(const TExprShape& shape, const TRow& opRow, size_t row, int64_t value) {
    int32_t& best = State.BestDiff;
    // Closer, or exact.
    const int64_t d = std::llabs(value - Tables.Target);
    if (!(d < best || d == 0)) return true;
    // The first exact solution empties the memo.
    if (d == 0 && best > 0) Sink.MemoClear();
    best = static_cast<int32_t>(d);
    // The filter: a signature seen before ends here, before any text is
    // written (most exact candidates of a draw with zeros or equal values
    // are such). It is read off the shape's slots, kept while the shape
    // stays, and the row's positions: the same signature as the text's.
    if (best == 0 && Input.Filter()) {
        if (shape.Pattern != BesidePattern) {
            BesidePattern = shape.Pattern;
            Beside = SignatureSlots(shape);
        }
        const TRow at = ArrangementPositions(static_cast<int64_t>(row), Tables.K, Tables.Nbrvars);
        if (!State.Signatures.insert(PackedSignature(Beside, opRow, at.data(), Tables.K, Tables.Ops)).second)
            return true;
    }
    const std::string positions = ArrangementDigits(static_cast<int64_t>(row), Tables.K, Tables.Nbrvars);
    const std::string text = PositionsToValues(FillPlaces(shape, opRow, positions, Tables.Ops), Tables.Values);
    // Closest lines while nothing is exact.
    if (best > 0) {
        Sink.MemoSetLine(0, "Closest:");
        Sink.MemoSetLine(1, "   " + text + " = " + std::to_string(value));
        return true;
    }
    // The maximum: the solution after it stops the run.
    ++State.ShownCount;
    if (Input.MaxToShow() < State.ShownCount) {
        State.PastMaximum = true;
        RequestStop();
        return false;
    }
    Sink.MemoAppend(text + " = " + std::to_string(value));
    return true;
}
