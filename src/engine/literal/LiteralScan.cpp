#include "literal/LiteralScan.h"

#include "search/Evaluator.h"

void ScanGroupLiteral(TResultRules& rules, const TExprShape& shape, const TRow& opRow) {
    const TScanTables& t = rules.Tables;
    const bool useAll = rules.Input.UseAll();  // cannot change within one scan
    const int32_t* checks = &shape.PairChecks[1];
    const size_t rows = t.Perms.size();
    for (size_t r = 1; r < rows; ++r) {
        const TRow& row = t.Perms[r];
        // 1. Pair checks.
        bool skip = false;
        for (const int32_t* pc = checks; *pc != 0; ++pc) {
            const int32_t p = *pc;
            const int32_t a = row[shape.Postfix[p]];
            const int32_t b = row[shape.Postfix[p + 1]];
            const char o = t.Ops[opRow[-shape.Postfix[p + 2]] - 1];
            if (!PassesPairCheck(o, a, b)) {
                skip = true;
                break;
            }
        }
        if (skip) continue;
        // 2. Count and evaluate.
        ++rules.State.ExprCount;
        const TVerdict verdict = EvalShape(shape, opRow, row, t.Ops, useAll);
        if (!verdict.Accepted) continue;
        // 3. The result rules.
        if (!rules.Offer(shape, opRow, r, verdict.Value)) return;
    }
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
