/*
 * Evaluates one candidate on a small fixed stack, giving up at the first operator that
 * ApplyOperator refuses.
 */
#include "search/Evaluator.h"


namespace {

struct TEvalStack {
    int64_t Items[65];
    int32_t Depth = 0;
    // Depth rises before the store, so Items[0] stays unused.
    void PushValue(int64_t v) { Items[++Depth] = v; }
};

}  // namespace

TVerdict EvalShape(const TExprShape& shape, const TRow& opRow, const TRow& valueRow,
                   std::string_view Ops, bool UseAll) {
    TEvalStack stack;
    // Run the program: values pushed, operators applied to the top two.
    for (int32_t i = 1; shape.Postfix[i] != 0; ++i) {
        const int32_t e = shape.Postfix[i];
        if (e > 0) {
            stack.PushValue(valueRow[e]);
            continue;
        }
        const char op = Ops[opRow[-e] - 1];
        const int64_t R = stack.Items[stack.Depth];
        // The result replaces the left operand, so dropping the top leaves it uppermost.
        if (!ApplyOperator(op, stack.Items[stack.Depth - 1], R, UseAll)) return {};
        --stack.Depth;
    }
    // The result, if it fits 32 bits.
    const int64_t v = stack.Items[1];
    // Only the final value is held to 32 bits: 100000 * 100000 / 100000 passes through 10000000000
    // and is still accepted.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return {};
    return {true, static_cast<int32_t>(v)};
}
