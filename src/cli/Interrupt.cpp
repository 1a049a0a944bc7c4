#include "Interrupt.h"

#include <atomic>
#include <csignal>

namespace {

// Set by the handler, read by the search's threads: it must be lock-free to be
// safe in a handler, and atomic for the other threads to see it.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) { gInterrupted.store(true, std::memory_order_relaxed); }

}  // namespace

void CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() { return gInterrupted.load(std::memory_order_relaxed); }

const std::atomic<bool>& InterruptFlag() { return gInterrupted; }
