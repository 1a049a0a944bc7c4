#pragma once
// The tables of one size: value arrangements and operator sequences.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TComboSet;

// Nine entries numbered 1..9; entry 0 is unused.
using TRow = std::array<int32_t, 10>;

// Every ordered selection of k of the n input positions, lexicographic, as
// values (Perms) and as position digits (PermStrs). Row 0 of both is unused.
// Steps the given combination set, the global ComboSet when none is given: a
// run that may share the process with another passes one of its own.
void MakePerms(int32_t k, int32_t Nbrvars, const std::vector<int32_t>& Values,
               std::vector<TRow>& Perms, std::vector<std::string>& PermStrs, TComboSet* set = nullptr);

// The rows of MakePerms(k, Nbrvars, ...): Nbrvars! / (Nbrvars - k)!, 0 for k
// outside 1..Nbrvars.
int64_t ArrangementRows(int32_t k, int32_t Nbrvars);

// The Perms of MakePerms one row after another, without the combination set
// or the digit strings, each row worked out from the one before: a table of
// nine values' rows holds 14 MB, which a scan that ends after a few rows would
// pay in full. A row's digits are worked out from its number when a line
// needs them.
class TArrangementCursor {
public:
    // At row 1; past the end at once for k outside 1..Nbrvars.
    TArrangementCursor(const std::vector<int32_t>& Values, int32_t k, int32_t Nbrvars);

    bool Done() const { return Done_; }
    // Entries 1..k: the values; the others 0.
    const TRow& Row() const { return Row_; }
    // Entries 1..k: their input positions.
    const int32_t* Positions() const { return Pos.data(); }
    // 1 for the first row.
    int64_t Number() const { return Number_; }
    void Next();

private:
    const std::vector<int32_t>& Values;
    int32_t K;
    uint32_t All;   // the position bits 1..Nbrvars
    uint32_t Used;  // the positions of this row
    std::array<int32_t, 10> Pos{};
    TRow Row_{};
    int64_t Number_ = 1;
    bool Done_ = false;
};

// One size's rows of TArrangementCursor as a table, built when a scan reads
// them a second time: a scan over many groups reads a table faster than it
// works rows out, but one that ends within its first group (a flood with a
// maximum of one) should not pay for all of them.
class TArrangementTable {
public:
    // Forgets the rows: those of k of the n values (entries 1..n) from now on.
    void Reset(const std::vector<int32_t>& Values, int32_t k, int32_t Nbrvars);
    // Null at the first call after Reset, the rows (row 0 unused) from the
    // second. Any thread.
    const std::vector<TRow>* Rows() const;

private:
    const std::vector<int32_t>* Values = nullptr;
    int32_t K = 0, Nbrvars = 0;
    mutable std::mutex Lock;
    mutable std::atomic<int32_t> Reads{0};
    mutable std::atomic<bool> Built{false};
    mutable std::vector<TRow> Table;
};

// PermStrs[row] of MakePerms(k, Nbrvars, ...), for row >= 1.
std::string ArrangementDigits(int64_t row, int32_t k, int32_t Nbrvars);
// The same row's input positions as numbers, entries 1..k (the others 0).
TRow ArrangementPositions(int64_t row, int32_t k, int32_t Nbrvars);

// Odometer step over slots 1..slots: the last slot changes fastest.
void NextOpDigits(TRow& seq, int32_t slots, int32_t NbrOps);

// Every sequence of operator codes 1..NbrOps for the k - 1 slots; OpSeqCount
// is 0 for k = 1.
void MakeOpSeqs(int32_t k, int32_t NbrOps, std::vector<TRow>& OpSeqs, int32_t& OpSeqCount);

// The OpSeqCount and row s (1..OpSeqCount) of MakeOpSeqs(k, NbrOps), without the table.
int32_t OpSeqCountOf(int32_t k, int32_t NbrOps);
TRow OpSeqRow(int64_t s, int32_t k, int32_t NbrOps);
