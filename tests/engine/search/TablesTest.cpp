/*
 * Checks the tables that a search reads its candidates from: ordered choices of k out of n values,
 * and rows of operator numbers for the k - 1 slots between operands. Rows and their entries count
 * from 1, with index 0 left as filler. Each table is also compared with a way of getting the same
 * rows without building it, by a cursor or from the row number, and the two must agree in order as
 * well as in content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/Tables.h"

namespace {

// Skips the filler at index 0; n = 0 gives an empty list, which is what a single operand's
// operator row comes to.
std::vector<int32_t> Head(const TRow& row, int n) { return std::vector<int32_t>(row.begin() + 1, row.begin() + 1 + n); }

TEST(MakePerms, TwoOfThreeRowsAndPositions) {
    const std::vector<int32_t> values = {0, 100, 7, 25};
    std::vector<TRow> perms;
    std::vector<std::string> strs;
    MakePerms(2, 3, values, perms, strs);
    // Three choices for the first place times two for the second make 6 rows, and row 0 makes 7.
    ASSERT_EQ(perms.size(), 7u);
    ASSERT_EQ(strs.size(), 7u);
    const std::vector<std::string> wantStrs = {"12", "13", "21", "23", "31", "32"};
    for (size_t i = 1; i <= 6; ++i) {
        EXPECT_EQ(strs[i], wantStrs[i - 1]);
        // The digits name positions in values, not the values themselves: row 1 is "12" and so
        // holds 100 and 7.
        EXPECT_EQ(perms[i][1], values[strs[i][0] - '0']);
        EXPECT_EQ(perms[i][2], values[strs[i][1] - '0']);
    }
}

TEST(MakePerms, SizesAndEnds) {
    const std::vector<int32_t> values = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // 9! / (9 - k)! rows for each k. Sizes 8 and 9 agree because the ninth place has just one
    // value left to take.
    const size_t p9[] = {0, 9, 72, 504, 3024, 15120, 60480, 181440, 362880, 362880};
    std::vector<TRow> perms;
    std::vector<std::string> strs;
    for (int k = 1; k <= 9; ++k) {
        MakePerms(k, 9, values, perms, strs);
        ASSERT_EQ(perms.size(), p9[k] + 1) << k;
        std::string first, last;
        for (int j = 1; j <= k; ++j) {
            // Rows ascend by their digits, so for k = 3 the first is "123" and the last "987".
            first += char('0' + j);
            last += char('0' + 10 - j);
        }
        EXPECT_EQ(strs[1], first);
        EXPECT_EQ(strs.back(), last);
        EXPECT_EQ(Head(perms.back(), k).front(), 9);
    }
    MakePerms(1, 4, values, perms, strs);
    ASSERT_EQ(perms.size(), 5u);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(strs[i], std::string(1, char('0' + i)));
        EXPECT_EQ(perms[i][1], i);
    }
    // A smaller size after a larger one leaves only the smaller table.
    MakePerms(5, 9, values, perms, strs);
    MakePerms(2, 9, values, perms, strs);
    EXPECT_EQ(perms.size(), 73u);
    EXPECT_EQ(strs.size(), 73u);
}

// Positions 1 and 2 both hold 2, so rows "12" and "21" show the same values yet both stay in the
// table. Merging them would shift the number of every later row.
TEST(MakePerms, EqualValuesStayApart) {
    const std::vector<int32_t> values = {0, 2, 2, 3};
    std::vector<TRow> perms;
    std::vector<std::string> strs;
    MakePerms(2, 3, values, perms, strs);
    ASSERT_EQ(perms.size(), 7u);
    EXPECT_EQ(strs[1], "12");
    EXPECT_EQ(strs[3], "21");
    EXPECT_EQ(Head(perms[1], 2), (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(Head(perms[3], 2), (std::vector<int32_t>{2, 2}));
}

// The run's arrangement rows are what MakePerms holds, row for row, for every
// size of every count of values, equal values included; the entries past k
// stay 0.
TEST(TArrangementCursor, SameRowsAndDigitsAsMakePerms) {
    // The draws cover distinct values, repeats, zeros and negatives; a smaller n uses the first n
    // values after the filler.
    const std::vector<std::vector<int32_t>> draws = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 5, 5, 5, 10, 10, 10, 25, 25, 50}, {0, -3, 0, 999, -999, 1, 0, 7, 2, 2}};
    std::vector<TRow> perms, rows;
    std::vector<std::string> strs;
    for (const std::vector<int32_t>& values : draws)
        for (int n = 1; n <= 9; ++n)
            for (int k = 1; k <= n; ++k) {
                MakePerms(k, n, values, perms, strs);
                // An empty row 0 lines the collected rows up with the table, so the cursor's
                // number must equal the index its row is about to get.
                rows.assign(1, TRow{});
                for (TArrangementCursor c(values, k, n); !c.Done(); c.Next()) {
                    ASSERT_EQ(c.Number(), static_cast<int64_t>(rows.size())) << k << " of " << n;
                    rows.push_back(c.Row());
                }
                ASSERT_EQ(rows.size(), perms.size()) << k << " of " << n;
                ASSERT_EQ(ArrangementRows(k, n) + 1, static_cast<int64_t>(perms.size())) << k << " of " << n;
                for (size_t r = 1; r < perms.size(); ++r) {
                    // Compares whole rows, so the zeros past k count too.
                    ASSERT_EQ(rows[r], perms[r]) << k << " of " << n << ", row " << r;
                    ASSERT_EQ(ArrangementDigits(static_cast<int64_t>(r), k, n), strs[r])
                        << k << " of " << n << ", row " << r;
                }
            }
}

// There are nbrOps^(k-1) rows and the last slot turns fastest: with three operators, {1, 3} is
// followed by {2, 1}. One operand has no slot, and its count is 0 rather than 1.
TEST(MakeOpSeqs, RowsInOdometerOrder) {
    struct Case {
        int k, nbrOps;
        std::vector<std::vector<int32_t>> rows;
    };
    const Case cases[] = {
        {1, 4, {}},
        {1, 1, {}},
        {4, 1, {{1, 1, 1}}},
        {2, 4, {{1}, {2}, {3}, {4}}},
        {3, 3, {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}}},
    };
    for (const Case& c : cases) {
        std::vector<TRow> seqs;
        // Starts at a value no table gives, so that a count of 0 has to be written by the call.
        int32_t count = -1;
        MakeOpSeqs(c.k, c.nbrOps, seqs, count);
        SCOPED_TRACE(testing::Message() << "k=" << c.k << " ops=" << c.nbrOps);
        ASSERT_EQ(count, static_cast<int32_t>(c.rows.size()));
        for (int32_t s = 1; s <= count; ++s) EXPECT_EQ(Head(seqs[s], c.k - 1), c.rows[s - 1]);
    }
}

TEST(MakeOpSeqs, LargestTableAndRebuild) {
    std::vector<TRow> seqs;
    int32_t count = 0;
    MakeOpSeqs(9, 4, seqs, count);
    // Four operators in eight slots: 4^8 = 65536.
    ASSERT_EQ(count, 65536);
    EXPECT_EQ(Head(seqs[1], 8), std::vector<int32_t>(8, 1));
    EXPECT_EQ(Head(seqs[65536], 8), std::vector<int32_t>(8, 4));
    EXPECT_EQ(Head(seqs[2], 8), (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 2}));

    MakeOpSeqs(5, 3, seqs, count);
    // Replaces the 81 rows of the call before; the count and the last row must be those of the
    // smaller table.
    MakeOpSeqs(3, 3, seqs, count);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(Head(seqs[9], 2), (std::vector<int32_t>{3, 3}));
}

// A row is its number less one, written in base ops with 1 added to each digit. For k = 3 and
// three operators, row 6 is 5 = 1 * 3 + 2, which gives {2, 3}.
TEST(MakeOpSeqs, EveryRowWorkedOutFromItsNumber) {
    // The value scan reads operator rows from their numbers, never building the table.
    std::vector<TRow> seqs;
    int32_t count = 0;
    for (int32_t k = 1; k <= 9; ++k)
        for (int32_t ops = 1; ops <= 4; ++ops) {
            MakeOpSeqs(k, ops, seqs, count);
            SCOPED_TRACE(testing::Message() << "k=" << k << " ops=" << ops);
            ASSERT_EQ(OpSeqCountOf(k, ops), count);
            for (int32_t s = 1; s <= count; ++s)
                ASSERT_EQ(Head(OpSeqRow(s, k, ops), k - 1), Head(seqs[static_cast<size_t>(s)], k - 1)) << "row " << s;
        }
}

TEST(NextOpDigits, CarriesFromTheLastSlot) {
    TRow seq{};
    seq[1] = 1;
    seq[2] = 3;
    seq[3] = 3;
    // Both 3s are at the top digit, so they wrap to 1 and carry, and the first slot goes from 1 to
    // 2.
    NextOpDigits(seq, 3, 3);
    EXPECT_EQ(Head(seq, 3), (std::vector<int32_t>{2, 1, 1}));
}

}  // namespace
