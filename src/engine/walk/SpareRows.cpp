#include "walk/SpareRows.h"

#include <algorithm>
#include <chrono>

namespace {

// How often a block waiting for rows looks for a stop that came without a
// wake-up (one from outside the run may come so).
constexpr auto kStopLook = std::chrono::milliseconds(1);

}  // namespace

int64_t TSpareRows::Take(int64_t block, int64_t least, int64_t want, const std::function<bool()>& stopped) {
    std::unique_lock<std::mutex> guard(Lock);
    for (;;) {
        const bool next = block == MergeNext;
        const int64_t room = next ? Left : Left - Reserve;
        if (room >= (next ? 1 : least)) {
            const int64_t take = std::min(room, want);
            Left -= take;
            return take;
        }
        if (next || stopped()) return 0;
        Changed.wait_for(guard, kStopLook);
    }
}

void TSpareRows::Next(int64_t block) {
    {
        std::lock_guard<std::mutex> guard(Lock);
        MergeNext = block;
    }
    Changed.notify_all();
}

void TSpareRows::Give(int64_t rows) {
    if (rows == 0) return;
    {
        std::lock_guard<std::mutex> guard(Lock);
        Left += rows;
    }
    Changed.notify_all();
}
