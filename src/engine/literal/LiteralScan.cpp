#include "literal/LiteralScan.h"

#include "search/Evaluator.h"

void ScanGroupLiteral(TResultRules& rules, const TExprShape& shape, const TRow& opRow) {
    const TScanTables& t = rules.Tables;
    const bool useAll = rules.Input.UseAll();  // cannot change within one scan
    // One row: false once the rules stop the scan.
    auto scan = [&](const TRow& row, size_t r) {
        // Pair checks.
        if (!PassesPairChecks(shape, opRow, row, t.Ops)) return true;
        // Count and evaluate.
        ++rules.State.ExprCount;
        const TVerdict verdict = EvalShape(shape, opRow, row, t.Ops, useAll);
        if (!verdict.Accepted) return true;
        // The result rules.
        return rules.Offer(shape, opRow, r, verdict.Value);
    };
    if (const std::vector<TRow>* perms = t.Perms.Rows()) {
        for (size_t r = 1; r < perms->size(); ++r)
            if (!scan((*perms)[r], r)) return;
    } else {
        for (TArrangementCursor c(t.Values, t.K, t.Nbrvars); !c.Done(); c.Next())
            if (!scan(c.Row(), static_cast<size_t>(c.Number()))) return;
    }
}

int64_t LiteralCountUpTo(const TExprShape& shape, const TRow& opRow, const std::vector<int32_t>& values, int32_t k,
                         int32_t n, int64_t row, std::string_view ops) {
    int64_t count = 0;
    for (TArrangementCursor c(values, k, n); !c.Done() && c.Number() <= row; c.Next())
        count += PassesPairChecks(shape, opRow, c.Row(), ops);
    return count;
}

void ScanSizeLiteral(TResultRules& rules, TRunControl& control, int32_t k, int32_t first) {
    const TScanTables& t = rules.Tables;
    const TRow zeros{};
    TProgress progress{k, first, t.Nbrvars, 0, static_cast<int64_t>(t.Shapes.size()) * t.OpSeqCount};
    for (const TExprShape& shape : t.Shapes) {
        if (t.OpSeqCount > 0) {
            for (int32_t s = 1; s <= t.OpSeqCount; ++s) {
                ScanGroupLiteral(rules, shape, t.OpSeqs[s]);
                ++progress.GroupsDone;
                control.Pause(progress);
                if (rules.StopAsked()) break;
            }
        } else {
            ScanGroupLiteral(rules, shape, zeros);
        }
        if (rules.StopAsked()) break;
    }
}
