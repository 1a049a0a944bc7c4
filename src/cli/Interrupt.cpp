#include "Interrupt.h"

#include <array>
#include <csignal>

namespace {

// Set by the handler, read by the search's threads: they must be lock-free to
// be safe in a handler, and atomic for the other threads to see them.
std::atomic<bool> gInterrupted{false};
std::atomic<int> gSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// The stop flags of the runs going on, and how many are setting them, so that
// a run ends only once nobody can still write to its flag.
constexpr size_t kRelaySlots = 64;
std::array<std::atomic<TStop*>, kRelaySlots> gRelays{};
std::atomic<int32_t> gSetting{0};
static_assert(std::atomic<TStop*>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free);

void SetRelayed() {
    gSetting.fetch_add(1);
    for (auto& slot : gRelays)
        if (TStop* stop = slot.load()) stop->store(true);
    gSetting.fetch_sub(1);
}

extern "C" void OnInterrupt(int signal) {
    int none = 0;
    gSignal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
    gInterrupted.store(true);
    SetRelayed();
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

TInterruptRelay::TInterruptRelay(TStop& stop) {
    for (size_t i = 0; i < kRelaySlots && Slot < 0; ++i) {
        TStop* empty = nullptr;
        if (gRelays[i].compare_exchange_strong(empty, &stop)) Slot = static_cast<int>(i);
    }
}

TInterruptRelay::~TInterruptRelay() {
    if (Slot < 0) return;
    gRelays[static_cast<size_t>(Slot)].store(nullptr);
    // One who read the flag before it left the table may not have written it yet.
    while (gSetting.load() != 0) {
    }
}

void StopRelayedRuns() { SetRelayed(); }
