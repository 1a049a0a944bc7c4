#pragma once
// Every candidate the literal scan evaluates, in its order, worked out here
// from the tables alone: the reference that the value reasoning's tests hold
// their sets, joins and counts against.

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "search/Evaluator.h"
#include "search/Shapes.h"
#include "search/Tables.h"

// One accepted candidate: its operator row (index 0 for size 1), its
// arrangement row with the positions it takes, and its value.
struct TCandidate {
    int32_t OpIndex;
    const TRow& OpRow;
    size_t Row;
    const TRow& Values;
    const std::string& Positions;
    int32_t Value;
};

// One shape of size k over every operator row and arrangement row: pair checks
// first, then the evaluator; visit(candidate) for each accepted one.
template <typename F>
void ForEveryRow(int32_t k, int32_t n, const std::vector<int32_t>& values, const std::string& ops, bool useAll,
                 const TExprShape& shape, F&& visit) {
    std::vector<TRow> perms, opSeqs;
    std::vector<std::string> permStrs;
    int32_t opSeqCount = 0;
    MakePerms(k, n, values, perms, permStrs);
    MakeOpSeqs(k, static_cast<int32_t>(ops.size()), opSeqs, opSeqCount);
    const TRow zeros{};
    for (int32_t s = opSeqCount > 0 ? 1 : 0; s <= opSeqCount; ++s) {
        const TRow& opRow = opSeqCount > 0 ? opSeqs[static_cast<size_t>(s)] : zeros;
        for (size_t r = 1; r < perms.size(); ++r) {
            bool pass = true;
            for (int32_t i = 1; shape.PairChecks[i] != 0 && pass; ++i) {
                const int32_t at = shape.PairChecks[i];
                pass = PassesPairCheck(ops[opRow[-shape.Postfix[at + 2]] - 1], perms[r][shape.Postfix[at]],
                                       perms[r][shape.Postfix[at + 1]]);
            }
            if (!pass) continue;
            const TVerdict v = EvalShape(shape, opRow, perms[r], ops, useAll);
            if (v.Accepted) visit(TCandidate{s, opRow, r, perms[r], permStrs[r], v.Value});
        }
    }
}

// Sizes firstK..n, every shape in list order: visit(k, shape, candidate).
// values: entries 1..n.
template <typename F>
void ForEveryCandidate(int32_t firstK, int32_t n, const std::vector<int32_t>& values, const std::string& ops,
                       bool useAll, F&& visit) {
    TShapeList shapes;
    for (int32_t k = firstK; k <= n; ++k) {
        MakeShapes(k, shapes);
        for (const TExprShape& shape : shapes)
            ForEveryRow(k, n, values, ops, useAll, shape, [&](const TCandidate& c) { visit(k, shape, c); });
    }
}
