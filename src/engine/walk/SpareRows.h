#pragma once
// The exact rows that blocks walked ahead of the merge may take past their
// own share, all threads together. The block the merge takes next may also
// take a reserve that the others leave to it, and never waits; any other
// block that finds too few waits until the merge gives rows back or comes
// to it. So a block ahead never runs out of rows because those after it
// took them first, and is never walked again by the merge for that.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class TSpareRows {
public:
    // shared: the rows any block ahead may take; reserve: those only the
    // block the merge takes next may take.
    TSpareRows(int64_t shared, int64_t reserve) : Left(shared + reserve), Reserve(reserve) {}

    // Up to `want` rows for `block`, at least `least` (or, for the block the
    // merge takes next, whatever is left); 0 when there are none for the
    // merge's next block, once closed, or once stopped() holds when a
    // wait ends.
    int64_t Take(int64_t block, int64_t least, int64_t want, const std::function<bool()>& stopped);
    // The merge: it takes `block` next.
    void Next(int64_t block);
    // The merge: a block's rows back.
    void Give(int64_t rows);
    // The merge is done: no block waits any more, none takes rows.
    void Close();

private:
    std::mutex Lock;
    std::condition_variable Changed;
    int64_t Left;
    const int64_t Reserve;
    int64_t MergeNext = 0;
    bool Closed = false;
};

// What a block walked ahead may take past its own rows: from where, as which
// block, and up to how many rows it may hold in all.
struct TRowLoan {
    TSpareRows* Spare = nullptr;
    int64_t Block = 0;
    size_t Most = 0;
};
