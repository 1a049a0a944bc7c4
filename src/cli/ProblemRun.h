#pragma once
// One problem searched, as one "Evaluate" of the window.

#include <atomic>
#include <cstdint>

#include "Interrupt.h"

#include "Output.h"
#include "ProgressLine.h"
#include "SolveOptions.h"
#include "SolveResult.h"

#include "draw/Draw.h"

// The draw of the options, for the questions beyond the search.
TDraw DrawOf(const TSolveOptions& opts);

// stream and progress may be null: see TTerminalWindow. With --count-all and
// --both-sides, their answers follow the search. Ctrl-C stops the search, and
// so does stop (a batch whose output failed).
TSolveResult SolveProblem(const TSolveOptions& opts, int32_t threads, TOutput* stream, TProgressLine* progress,
                          const std::atomic<bool>& stop = InterruptFlag());
