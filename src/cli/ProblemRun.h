#pragma once
// One problem searched, as one "Evaluate" of the window.

#include <cstdint>

#include "Output.h"
#include "ProgressLine.h"
#include "SolveOptions.h"
#include "SolveResult.h"

// stream and progress may be null: see TTerminalWindow.
TSolveResult SolveProblem(const TSolveOptions& opts, int32_t threads, TOutput* stream, TProgressLine* progress);
