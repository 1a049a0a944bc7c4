#include "Interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace {

// Set by the handler, read by the jobs' threads: lock-free to be safe in a
// handler, atomic for the other threads to see them.
TStop gStop{false};
std::atomic<int> gSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The self-pipe: the stop writes one byte and nobody reads it, so that the
// read end stays readable for every waiter, however late it looks.
std::array<int, 2> gWake{-1, -1};

extern "C" void OnInterrupt(int signal) {
    int none = 0;
    gSignal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
    StopSolver();
}

}  // namespace

void CatchInterrupt() {
    if (gWake[0] < 0 && ::pipe2(gWake.data(), O_CLOEXEC | O_NONBLOCK) != 0) gWake = {-1, -1};
    // The handler stays: `timeout` and a terminal both signal the process and
    // then its group, and the second signal must not end it before it wrote.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

const TStop& SolverStop() { return gStop; }

void StopSolver() {
    // Async-signal-safe: a lock-free store and a write().
    if (gStop.exchange(true)) return;
    if (gWake[1] < 0) return;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gWake[1], &byte, 1);
    errno = saved;
}

int StopWakeFd() { return gWake[0]; }

bool Interrupted() { return gSignal.load(std::memory_order_relaxed) != 0; }

int InterruptSignal() { return gSignal.load(std::memory_order_relaxed); }
