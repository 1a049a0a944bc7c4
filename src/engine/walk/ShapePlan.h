#pragma once
// A shape's program as the fast engine walks it. The walk's program is a
// postfix program too, but at every operator it evaluates the larger operand
// first, so that operators apply as soon as they can and a rejection prunes
// early; Swapped marks an operator whose left operand is then on top of the
// stack. The pair checks are kept as (left operand ordinal, operator slot) for
// the counts.

#include <array>
#include <cstdint>

#include "search/Shapes.h"

// Entries of a program of kMaxOperands operands: operands and operators.
inline constexpr int32_t kMaxProgram = 2 * kMaxOperands - 1;
// Pair checks a shape can hold: one per two operands.
inline constexpr int32_t kMaxPairChecks = kMaxOperands / 2;

struct TShapePlan {
    int32_t K = 0;
    int32_t Length = 0;
    // 1..Length: operand ordinal j > 0, or minus the operator slot.
    std::array<int32_t, kMaxProgram + 1> Entry{};
    std::array<bool, kMaxProgram + 1> PairCheck{};
    std::array<bool, kMaxProgram + 1> Swapped{};
    std::array<int32_t, kMaxPairChecks + 1> PairOrdinal{};
    std::array<int32_t, kMaxPairChecks + 1> PairSlot{};
    int32_t Pairs = 0;
    int32_t PairSet = 0;  // index of the distinct ordinal list, for the counts
};

TShapePlan PlanOf(const TExprShape& shape);
