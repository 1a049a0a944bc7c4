#pragma once
// Ctrl-C: the first asks the search to stop, a second ends the program at once.

#include <atomic>
#include <cstdint>

void CatchInterrupt();

// Safe from any thread.
bool Interrupted();
// The same, as the flag that the engine's longer questions watch.
const std::atomic<bool>& InterruptFlag();

// While it lives, Ctrl-C also sets a run's stop flag, from the handler itself,
// so that the run's threads see it at their next look and no thread has to
// watch for it. Runs beyond the handler's fixed table are told at their next
// pause instead.
class TInterruptRelay {
public:
    explicit TInterruptRelay(std::atomic<int32_t>& stop);
    ~TInterruptRelay();
    TInterruptRelay(const TInterruptRelay&) = delete;
    TInterruptRelay& operator=(const TInterruptRelay&) = delete;

private:
    int Slot = -1;
};
