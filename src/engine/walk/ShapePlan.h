#pragma once
// A shape's program as the fast engine walks it. The walk's program is a
// postfix program too, but at every operator it evaluates the larger operand
// first, so that operators apply as soon as they can and a rejection prunes
// early; Swapped marks an operator whose left operand is then on top of the
// stack. The pair checks' operator slots are kept for the counts.

#include <array>
#include <cstdint>

#include "search/Evaluator.h"
#include "search/Shapes.h"

// Entries of a program of kMaxOperands operands: operands and operators.
inline constexpr int32_t kMaxProgram = 2 * kMaxOperands - 1;
// Pair checks a shape can hold: one per two operands.
inline constexpr int32_t kMaxPairChecks = kMaxOperands / 2;

// The operator slots of a shape's pair checks, in the shape's order.
struct TPairSlots {
    int32_t Pairs = 0;
    std::array<int32_t, kMaxPairChecks> Slot{};
};

TPairSlots PairSlotsOf(const TExprShape& shape);

struct TShapePlan {
    int32_t K = 0;
    int32_t Length = 0;
    // 1..Length: operand ordinal j > 0, or minus the operator slot.
    std::array<int32_t, kMaxProgram + 1> Entry{};
    std::array<bool, kMaxProgram + 1> PairCheck{};
    std::array<bool, kMaxProgram + 1> Swapped{};
    TPairSlots Checks;
};

TShapePlan PlanOf(const TExprShape& shape);

// Operator i of the plan on the two values on top of the stack: the operands
// back in the shape's order where the walk swapped them, the pair check where
// the operator has one, then the operator. False rejects the candidate.
inline bool ApplyPlanStep(const TShapePlan& plan, int32_t i, char op, int64_t below, int64_t top, bool useAll,
                          int64_t& result) {
    const int64_t left = plan.Swapped[i] ? top : below, right = plan.Swapped[i] ? below : top;
    if (plan.PairCheck[i] && !PassesPairCheck(op, static_cast<int32_t>(left), static_cast<int32_t>(right)))
        return false;
    result = left;
    return ApplyOperator(op, result, right, useAll);
}
