#pragma once
// How a run of the solver ends: the exit statuses that scripts read, each with
// its one line on standard error.

#include "Output.h"

inline constexpr int kExitWriteFailed = 3;
inline constexpr int kExitInterrupted = 130;  // as shells report a SIGINT

// "cannot write the results", then 3.
int WriteFailed(const TOutput& out);
// After the last output: 3 when it could not be written, else 130 after
// Ctrl-C, else 0.
int FinishOutput(TOutput& out);
