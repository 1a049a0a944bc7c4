#pragma once
// How a run of the solver ends: the exit statuses that scripts read, each with
// its one line on standard error.

#include "Output.h"

inline constexpr int kExitWriteFailed = 3;
inline constexpr int kExitOutOfMemory = 4;
// As shells report the signal: 128 and its number.
inline constexpr int kExitHangUp = 129;       // SIGHUP
inline constexpr int kExitInterrupted = 130;  // SIGINT
inline constexpr int kExitTerminated = 143;   // SIGTERM

// "cannot write the results", then 3.
int WriteFailed(const TOutput& out);
// After the last output: 3 when it could not be written, else the signal's
// status after one, else 0.
int FinishOutput(TOutput& out);
// What was written stays; "out of memory", then 4.
int OutOfMemory(TOutput& out);
// From here on an error that escapes a thread because memory or threads ran
// out ends the program with "out of memory" and 4, not an abort.
void CatchOutOfMemory();
