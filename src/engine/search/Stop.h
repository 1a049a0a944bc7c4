#pragma once
// The stop every long job takes from its caller: the search, the count in
// all, the value sets, the targets table and the window's questions. The
// caller sets it, from any thread or from a signal handler; the job's own
// workers read it where they may stop and never clear it.

#include <atomic>

using TStop = std::atomic<bool>;

// A signal handler may only touch an atomic that needs no lock.
static_assert(TStop::is_always_lock_free);
