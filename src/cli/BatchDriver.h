#pragma once
// --batch: problems from standard input, one a line, answered on several
// threads at once and written in the input's order.

#include <cstdint>

#include "Output.h"
#include "SolveOptions.h"

// defaults: the command line's options, which each line's own options override.
// Returns the exit status.
int RunBatch(const TSolveOptions& defaults, int32_t threads, TOutput& out);
