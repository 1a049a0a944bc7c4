#include "literal/LiteralScan.h"

#include "search/Evaluator.h"

void ScanGroupLiteral(TResultRules& rules, const TExprShape& shape, const TRow& opRow) {
    const TScanTables& t = rules.Tables;
    const bool useAll = rules.Input.UseAll();  // cannot change within one scan
    const size_t rows = t.Perms.size();
    for (size_t r = 1; r < rows; ++r) {
        const TRow& row = t.Perms[r];
        // Pair checks.
        if (!PassesPairChecks(shape, opRow, row, t.Ops)) continue;
        // Count and evaluate.
        ++rules.State.ExprCount;
        const TVerdict verdict = EvalShape(shape, opRow, row, t.Ops, useAll);
        if (!verdict.Accepted) continue;
        // The result rules.
        if (!rules.Offer(shape, opRow, r, verdict.Value)) return;
    }
}

int64_t LiteralCountUpTo(const TExprShape& shape, const TRow& opRow, const std::vector<TRow>& perms, int32_t row,
                         std::string_view ops) {
    int64_t n = 0;
    for (int32_t r = 1; r <= row; ++r) n += PassesPairChecks(shape, opRow, perms[static_cast<size_t>(r)], ops);
    return n;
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
