#include "Interrupt.h"

#include <csignal>

namespace {

// Set by the handler, read by the search's threads: they must be lock-free to
// be safe in a handler, and atomic for the other threads to see them.
std::atomic<bool> gInterrupted{false};
std::atomic<int> gSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void OnInterrupt(int signal) {
    int none = 0;
    gSignal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
    gInterrupted.store(true, std::memory_order_relaxed);
}

}  // namespace

void CatchInterrupt() {
    // The handler stays: `timeout` and a terminal both signal the process and
    // then its group, and the second signal must not end it before it wrote.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool Interrupted() { return gInterrupted.load(std::memory_order_relaxed); }

const std::atomic<bool>& InterruptFlag() { return gInterrupted; }

int InterruptSignal() { return gSignal.load(std::memory_order_relaxed); }
