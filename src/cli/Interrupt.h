#pragma once
// Ctrl-C, SIGTERM and SIGHUP: each asks the search to stop and print what it
// has found; a second signal while it stops changes nothing.

#include <atomic>
#include <cstdint>

#include "search/Stop.h"

void CatchInterrupt();

// Safe from any thread.
bool Interrupted();
// The same, as the flag that the engine's longer questions watch.
const std::atomic<bool>& InterruptFlag();
// The first signal that came, 0 before one did.
int InterruptSignal();

// While it lives, a signal also sets a run's stop flag, from the handler
// itself, so that the run's threads see it at their next look and no thread
// has to watch for it. Runs beyond the handler's fixed table, and a signal
// that came before the run cleared its flag, are told at its next pause.
class TInterruptRelay {
public:
    explicit TInterruptRelay(TStop& stop);
    ~TInterruptRelay();
    TInterruptRelay(const TInterruptRelay&) = delete;
    TInterruptRelay& operator=(const TInterruptRelay&) = delete;

private:
    int Slot = -1;
};

// Sets the stop flag of every run a relay holds, as a signal does: for a
// batch whose output failed.
void StopRelayedRuns();
