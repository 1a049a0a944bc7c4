#include "walk/SpareRows.h"

#include <algorithm>

int64_t TSpareRows::Take(int64_t block, int64_t least, int64_t want, const std::function<bool()>& stopped) {
    std::unique_lock<std::mutex> guard(Lock);
    for (;;) {
        if (Closed) return 0;
        const bool next = block == MergeNext;
        const int64_t room = next ? Left : Left - Reserve;
        if (room >= (next ? 1 : least)) {
            const int64_t take = std::min(room, want);
            Left -= take;
            return take;
        }
        if (next || stopped()) return 0;
        // A stop is seen here only with the next wake-up: the merge's own
        // block never waits, so the merge sees the stop and closes.
        Changed.wait(guard);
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

void TSpareRows::Close() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Closed = true;
    }
    Changed.notify_all();
}
