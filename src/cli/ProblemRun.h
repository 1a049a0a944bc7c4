#pragma once
// One problem searched, as one "Evaluate" of the window.

#include <cstdint>

#include "Output.h"
#include "ProgressLine.h"
#include "SolveOptions.h"
#include "SolveResult.h"

#include "draw/Draw.h"

// The draw of the options, for the questions beyond the search.
TDraw DrawOf(const TSolveOptions& opts);

// stream and progress may be null: see TTerminalWindow. With --count-all and
// --both-sides, their answers follow the search. The solver's stop (Ctrl-C,
// or a batch whose output failed) stops them all.
TSolveResult SolveProblem(const TSolveOptions& opts, int32_t threads, TOutput* stream, TProgressLine* progress);
