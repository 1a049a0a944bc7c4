#pragma once
// --targets: the targets table of the values, one tab-separated line per
// target as its count comes in, or one JSON object at the end.

#include <cstdint>

#include "Output.h"
#include "SolveOptions.h"

// The exit status: 0, 1 without an operator, 3 when the lines cannot be
// written, 130 after Ctrl-C.
int RunTargets(const TSolveOptions& opts, int32_t threads, TOutput& out);
