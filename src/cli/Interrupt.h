#pragma once
// Ctrl-C, SIGTERM and SIGHUP: each asks the search to stop and print what it
// has found; a second signal while it stops changes nothing.

#include <atomic>

void CatchInterrupt();

// Safe from any thread.
bool Interrupted();
// The same, as the flag that the engine's longer questions watch.
const std::atomic<bool>& InterruptFlag();
// The first signal that came, 0 before one did.
int InterruptSignal();
