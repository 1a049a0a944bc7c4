#pragma once
// Ctrl-C: the first asks the search to stop, a second ends the program at once.

void CatchInterrupt();
#include <atomic>

// Safe from any thread.
bool Interrupted();
// The same, as the flag that the engine's longer questions watch.
const std::atomic<bool>& InterruptFlag();
