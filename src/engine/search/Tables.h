#pragma once
// The tables of one size: value arrangements and operator sequences.

#include <array>
#include <cstdint>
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

// The Perms of MakePerms without the combination set or the digit strings:
// the rows are walked straight in the same order, and a row's digits are
// worked out from its number when a line needs them.
void MakeArrangements(int32_t k, int32_t Nbrvars, const std::vector<int32_t>& Values, std::vector<TRow>& Perms);

// PermStrs[row] of MakePerms(k, Nbrvars, ...), for row >= 1.
std::string ArrangementDigits(int64_t row, int32_t k, int32_t Nbrvars);

// Odometer step over slots 1..slots: the last slot changes fastest.
void NextOpDigits(TRow& seq, int32_t slots, int32_t NbrOps);

// Every sequence of operator codes 1..NbrOps for the k - 1 slots; OpSeqCount
// is 0 for k = 1.
void MakeOpSeqs(int32_t k, int32_t NbrOps, std::vector<TRow>& OpSeqs, int32_t& OpSeqCount);

// The OpSeqCount and row s (1..OpSeqCount) of MakeOpSeqs(k, NbrOps), without the table.
int32_t OpSeqCountOf(int32_t k, int32_t NbrOps);
TRow OpSeqRow(int64_t s, int32_t k, int32_t NbrOps);
