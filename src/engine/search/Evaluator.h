#pragma once
// Runs a shape's postfix program on one arrangement with one operator row.

#include <cstdint>
#include <string_view>

#include "Shapes.h"
#include "Tables.h"

struct TVerdict {
    bool Accepted = false;
    int32_t Value = 0;  // meaningful only when Accepted
};

// Ops holds the symbols of the run's operator codes, in code order.
// UseAll is the state of "Use all input values", which lifts the rules against
// a factor or divisor of 1. Never allocates, never throws.
TVerdict EvalShape(const TExprShape& shape, const TRow& opRow, const TRow& valueRow,
                   std::string_view Ops, bool UseAll);
