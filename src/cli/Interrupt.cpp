#include "Interrupt.h"

#include <array>
#include <csignal>

namespace {

// Set by the handler, read by the search's threads: it must be lock-free to be
// safe in a handler, and atomic for the other threads to see it.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The stop flags of the runs going on, and how many handlers are at them, so
// that a run ends only once no handler can still write to its flag.
constexpr size_t kRelaySlots = 64;
std::array<std::atomic<std::atomic<int32_t>*>, kRelaySlots> gRelays{};
std::atomic<int32_t> gInHandler{0};
static_assert(std::atomic<std::atomic<int32_t>*>::is_always_lock_free);
static_assert(std::atomic<int32_t>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
    gInHandler.fetch_add(1);
    gInterrupted.store(true);
    for (auto& slot : gRelays)
        if (std::atomic<int32_t>* stop = slot.load()) stop->store(1);
    gInHandler.fetch_sub(1);
}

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

TInterruptRelay::TInterruptRelay(std::atomic<int32_t>& stop) {
    for (size_t i = 0; i < kRelaySlots && Slot < 0; ++i) {
        std::atomic<int32_t>* empty = nullptr;
        if (gRelays[i].compare_exchange_strong(empty, &stop)) Slot = static_cast<int>(i);
    }
    // A Ctrl-C that came before the flag was in the table.
    if (Interrupted()) stop.store(1);
}

TInterruptRelay::~TInterruptRelay() {
    if (Slot < 0) return;
    gRelays[static_cast<size_t>(Slot)].store(nullptr);
    // A handler that read the flag before it left the table may not have written it yet.
    while (gInHandler.load() != 0) {
    }
}
