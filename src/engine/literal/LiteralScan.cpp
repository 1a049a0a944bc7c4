#include "literal/LiteralScan.h"

#include <array>
#include <bit>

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
    if (k < 1 || k > n || row < 1) return 0;
    // The rows in order as a tree of positions, depth d choosing the d-th:
    // a pair check fails where its second operand is chosen, and the rows
    // below are passed over whole.
    std::array<char, 10> checkEnding{};  // the operator of the pair check ending at ordinal d, if any
    for (const int32_t* pc = &shape.PairChecks[1]; *pc != 0; ++pc)
        checkEnding[static_cast<size_t>(shape.Postfix[*pc + 1])] = ops[opRow[-shape.Postfix[*pc + 2]] - 1];
    std::array<int64_t, 11> below{};  // rows below one choice at depth d
    below[static_cast<size_t>(k)] = 1;
    for (int32_t d = k - 1; d >= 1; --d) below[static_cast<size_t>(d)] = below[static_cast<size_t>(d + 1)] * (n - d);
    std::array<int32_t, 10> value{};
    int64_t count = 0, next = 1;  // the number of the next row
    auto walk = [&](auto& self, int32_t d, uint32_t free) -> void {
        for (uint32_t rest = free; rest != 0 && next <= row; rest &= rest - 1) {
            const int32_t p = std::countr_zero(rest);
            value[static_cast<size_t>(d)] = values[static_cast<size_t>(p)];
            const char op = checkEnding[static_cast<size_t>(d)];
            if (op != 0 && !PassesPairCheck(op, value[static_cast<size_t>(d - 1)], value[static_cast<size_t>(d)]))
                next += below[static_cast<size_t>(d)];
            else if (d == k) {
                ++count;
                ++next;
            } else
                self(self, d + 1, free & ~(1u << p));
        }
    };
    walk(walk, 1, (2u << n) - 2);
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
