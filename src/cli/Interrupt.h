#pragma once
// Ctrl-C, SIGTERM and SIGHUP: each sets the solver's stop, which every job of
// the process takes and its own threads read, so that the search stops and
// prints what it has found; a second signal while it stops changes nothing.

#include "search/Stop.h"

void CatchInterrupt();

// The one stop of the solver's jobs. Never cleared.
const TStop& SolverStop();
// Sets it and wakes whoever waits on StopWakeFd: the handler's own way, and a
// batch's or a table's once nobody is left to read their output.
void StopSolver();
// Readable once the stop is set, and from then on: for a thread that waits on
// a descriptor, such as standard input, to wait on as well. -1 before
// CatchInterrupt.
int StopWakeFd();

// Whether a signal came; safe from any thread.
bool Interrupted();
// The first signal that came, 0 before one did.
int InterruptSignal();
