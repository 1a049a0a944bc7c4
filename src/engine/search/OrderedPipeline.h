#pragma once
// The ordered pipeline: items taken in order by a pool's threads, each worked
// into a slot of a window ahead of the consumer, which takes the results back
// one by one in order. Nothing polls: a worker sleeps until its item's slot is
// free, the consumer until its item is put, and a stop wakes both.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

template <typename TResult>
class TOrderedPipeline {
public:
    // Items first..count-1, at most `window` of them worked or waiting ahead of
    // the consumer; past mostHeld units of what the results hold (hits, say),
    // only the item the consumer takes next is worked.
    // Given open, the window opens as the consumer goes: open items ahead at
    // first, twice as many after each item taken, so that a consumer done
    // after a few items leaves little work ahead to throw away. With
    // openOnWait, only after an item the consumer had to wait for: work
    // ahead that keeps up with the consumer is enough.
    TOrderedPipeline(int64_t count, int64_t first, int64_t window, size_t mostHeld = SIZE_MAX, int64_t open = 0,
                     bool openOnWait = false)
        : Count(count), Window(window), MostHeld(mostHeld), Slots(static_cast<size_t>(window)), Next(first),
          Taken(first), Open(open > 0 ? std::min(open, window) : window), OpenOnWait(openOnWait) {}
    TOrderedPipeline(const TOrderedPipeline&) = delete;
    TOrderedPipeline& operator=(const TOrderedPipeline&) = delete;

    // A worker: the next item, once there is room for it; false when none is
    // left, or after a stop.
    bool Claim(int64_t& item) {
        const int64_t i = Next.fetch_add(1);
        if (i >= Count) return false;
        TSlot& slot = SlotOf(i);
        std::unique_lock<std::mutex> guard(Lock);
        slot.Free.wait(guard, [&] { return Abort.load() || (i < Taken + Open && (Held < MostHeld || i == Taken)); });
        if (Abort.load()) return false;
        item = i;
        return true;
    }

    // A worker: item's result, swapped into its slot; held: the units it holds.
    void Put(int64_t item, TResult& result, size_t held = 0) {
        TSlot& slot = SlotOf(item);
        {
            std::lock_guard<std::mutex> guard(Lock);
            std::swap(slot.Result, result);
            slot.Item = item;
            slot.Held = held;
            Held += held;
        }
        Done.notify_all();
    }

    // The consumer: item's result once put, its own until Release; nullptr
    // after a failure, or once stopped() holds. A stop from outside may come
    // without a wake-up (a signal handler may set it): stopped() is then read
    // when the work in flight, which sees the stop and ends, puts its result.
    template <typename F>
    TResult* WaitFor(int64_t item, F stopped) {
        TSlot& slot = SlotOf(item);
        std::unique_lock<std::mutex> guard(Lock);
        Waited = Waited || slot.Item != item;
        Done.wait(guard, [&] { return slot.Item == item || Failed_ || stopped(); });
        return slot.Item == item ? &slot.Result : nullptr;
    }
    TResult* WaitFor(int64_t item) {
        return WaitFor(item, [] { return false; });
    }

    // The consumer: done with item, whose slot takes the item a window on.
    void Release(int64_t item) {
        TSlot& slot = SlotOf(item);
        bool wasFull = false, full = false, opening = false;
        int64_t open = 0;
        {
            std::lock_guard<std::mutex> guard(Lock);
            wasFull = Held >= MostHeld;
            Held -= slot.Held;
            full = Held >= MostHeld;
            slot.Held = 0;
            slot.Item = -1;
            Taken = item + 1;
            opening = Open < Window && (Waited || !OpenOnWait);
            if (opening) Open = std::min(Window, Open * 2);
            Waited = false;
            open = Open;
        }
        // The workers of the items the window opens to wait on their own slots.
        if (opening) {
            WakeAll();
            return;
        }
        // The window now reaches item + open, whose slot is the one freed
        // once the window is whole: only its workers can use it, and all of
        // them are woken, so none is left asleep with its slot free; a
        // wake-up shared by all slots would wake workers that cannot use it.
        // Past mostHeld, the workers of the item taken next may go on; back
        // below it, all that waited for room.
        if (wasFull && !full) {
            WakeAll();
            return;
        }
        SlotOf(item + open).Free.notify_all();
        if (full) SlotOf(item + 1).Free.notify_all();
    }

    // No more claims; every worker waiting for room returns.
    void Stop() {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Abort.store(true);
        }
        WakeAll();
    }
    // A worker failed: a stop, and the consumer's wait ends.
    void Fail() {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Failed_.store(true);
            Abort.store(true);
        }
        WakeAll();
    }
    bool Failed() const { return Failed_.load(); }
    // Set by a stop or a failure; work in flight may read it to end early.
    const std::atomic<bool>& Stopped() const { return Abort; }

private:
    struct TSlot {
        int64_t Item = -1;
        size_t Held = 0;
        TResult Result{};
        // The workers whose item goes into this slot wait here for it to be free.
        std::condition_variable Free;
    };
    TSlot& SlotOf(int64_t item) { return Slots[static_cast<size_t>(item % Window)]; }
    void WakeAll() {
        for (TSlot& slot : Slots) slot.Free.notify_all();
        Done.notify_all();
    }

    const int64_t Count;
    const int64_t Window;
    const size_t MostHeld;
    std::vector<TSlot> Slots;
    std::atomic<int64_t> Next;
    std::mutex Lock;
    std::condition_variable Done;  // to the consumer
    int64_t Taken;                 // items the consumer is done with; under Lock
    int64_t Open;                  // items ahead of the consumer that may be worked; under Lock
    const bool OpenOnWait;
    bool Waited = false;           // the consumer waited for the item it takes now; under Lock
    size_t Held = 0;               // under Lock
    // Read by work in flight: a cache line of its own.
    alignas(64) std::atomic<bool> Abort{false};
    std::atomic<bool> Failed_{false};
};
