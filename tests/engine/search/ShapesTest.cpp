/*
 * Checks the builder of bracketed expression shapes against a fixed table for 1 to 5 operands,
 * against counts and structural rules for 1 to 9, and against a slower construction from the
 * string helpers. A shape carries its pattern, a postfix program and a list of places in that
 * program; both number lists are read from index 1 and end at a 0. MakeShapes refills the list it
 * is given, so a test can use one list for several sizes. The helpers get their own small cases at
 * the end.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "search/Shapes.h"

namespace {

// Entries from index 1 up to and with the first 0, as "1 2 -1 0".
template <size_t N>
std::string UpToZero(const std::array<int32_t, N>& entries) {
    std::ostringstream out;
    for (size_t i = 1; i < N; ++i) {
        out << entries[i];
        // The 0 is written before the loop ends, so the text closes on "0" with no space after it.
        if (entries[i] == 0) break;
        out << ' ';
    }
    return out.str();
}

std::string Program(const TExprShape& s) { return UpToZero(s.Postfix); }
std::string Checks(const TExprShape& s) { return UpToZero(s.PairChecks); }

// One expected shape. In postfix a positive entry is an operand and -g is the operator in the g-th
// @ from the left, so "#@(#@#)" runs 1 2 3 -2 -1. Each entry of checks is an index into postfix
// where operand, operand, operator follow one another: here 2, for the entries 2 3 -2.
struct ShapeRow {
    int k;
    const char* pattern;
    const char* postfix;
    const char* checks;
};

// Every shape of 1 to 5 operands, in production order.
const ShapeRow kShapes[] = {
    {1, "#", "1 0", "0"},
    {2, "#@#", "1 2 -1 0", "1 0"},
    {3, "#@(#@#)", "1 2 3 -2 -1 0", "2 0"},
    {3, "(#@#)@#", "1 2 -1 3 -2 0", "1 0"},
    {4, "#@(#@(#@#))", "1 2 3 4 -3 -2 -1 0", "3 0"},
    {4, "#@((#@#)@#)", "1 2 3 -2 4 -3 -1 0", "2 0"},
    {4, "(#@#)@(#@#)", "1 2 -1 3 4 -3 -2 0", "1 4 0"},
    {4, "(#@(#@#))@#", "1 2 3 -2 -1 4 -3 0", "2 0"},
    {4, "((#@#)@#)@#", "1 2 -1 3 -2 4 -3 0", "1 0"},
    {5, "#@(#@(#@(#@#)))", "1 2 3 4 5 -4 -3 -2 -1 0", "4 0"},
    {5, "#@(#@((#@#)@#))", "1 2 3 4 -3 5 -4 -2 -1 0", "3 0"},
    {5, "#@((#@#)@(#@#))", "1 2 3 -2 4 5 -4 -3 -1 0", "2 5 0"},
    {5, "#@((#@(#@#))@#)", "1 2 3 4 -3 -2 5 -4 -1 0", "3 0"},
    {5, "#@(((#@#)@#)@#)", "1 2 3 -2 4 -3 5 -4 -1 0", "2 0"},
    {5, "(#@#)@(#@(#@#))", "1 2 -1 3 4 5 -4 -3 -2 0", "1 5 0"},
    {5, "(#@#)@((#@#)@#)", "1 2 -1 3 4 -3 5 -4 -2 0", "1 4 0"},
    {5, "(#@(#@#))@(#@#)", "1 2 3 -2 -1 4 5 -4 -3 0", "2 6 0"},
    {5, "(#@(#@(#@#)))@#", "1 2 3 4 -3 -2 -1 5 -4 0", "3 0"},
    {5, "(#@((#@#)@#))@#", "1 2 3 -2 4 -3 -1 5 -4 0", "2 0"},
    {5, "((#@#)@#)@(#@#)", "1 2 -1 3 -2 4 5 -4 -3 0", "1 6 0"},
    {5, "((#@#)@(#@#))@#", "1 2 -1 3 4 -3 -2 5 -4 0", "1 4 0"},
    {5, "((#@(#@#))@#)@#", "1 2 3 -2 -1 4 -3 5 -4 0", "2 0"},
    {5, "(((#@#)@#)@#)@#", "1 2 -1 3 -2 4 -3 5 -4 0", "1 0"},
};

// The row index runs on across the sizes, so this also pins the order in which shapes are
// produced.
TEST(MakeShapes, SmallSizesMatchTheReferenceTable) {
    TShapeList shapes;
    size_t row = 0;
    for (int k = 1; k <= 5; ++k) {
        MakeShapes(k, shapes);
        for (const TExprShape& s : shapes) {
            // Stops on a surplus shape before the table is read past its end; a missing shape
            // shows in the final row count.
            ASSERT_LT(row, std::size(kShapes));
            const ShapeRow& want = kShapes[row++];
            SCOPED_TRACE(want.pattern);
            EXPECT_EQ(want.k, k);
            EXPECT_EQ(s.Pattern, want.pattern);
            EXPECT_EQ(Program(s), want.postfix);
            EXPECT_EQ(Checks(s), want.checks);
        }
    }
    EXPECT_EQ(row, std::size(kShapes));
}

TEST(MakeShapes, CountsLengthsAndProgramsForEverySize) {
    // A shape of k operands is a binary tree with k leaves, so the count is the Catalan number of
    // k - 1. Index 0 is only filler.
    const size_t catalan[] = {0, 1, 1, 2, 5, 14, 42, 132, 429, 1430};
    TShapeList shapes;
    for (int k = 1; k <= 9; ++k) {
        MakeShapes(k, shapes);
        SCOPED_TRACE(k);
        ASSERT_EQ(shapes.size(), catalan[k]);
        std::set<std::string> patterns;
        for (const TExprShape& s : shapes) {
            patterns.insert(s.Pattern);
            // k operands, k - 1 slots and k - 2 bracket pairs (the outermost pair is dropped) give
            // k + (k - 1) + 2(k - 2) = 4k - 5, so 11 for k = 4. One operand has no pair to drop,
            // hence its own case.
            EXPECT_EQ(s.Pattern.size(), static_cast<size_t>(k == 1 ? 1 : 4 * k - 5));
            // Operands in ascending order 1..k, 2k-1 entries, then zeros.
            int next = 1, entries = 0;
            for (int i = 1; s.Postfix[i] != 0; ++i, ++entries)
                if (s.Postfix[i] > 0) {
                    EXPECT_EQ(s.Postfix[i], next++);
                }
            EXPECT_EQ(next, k + 1);
            EXPECT_EQ(entries, 2 * k - 1);
            // The program must stay 0 well past its end: for k = 9 it has 17 entries, and this
            // reads indices 18 to 32.
            for (size_t i = 2 * k; i <= s.Pattern.size() + 1; ++i) EXPECT_EQ(s.Postfix[i], 0);
            // Every pair check points at operand, operand, operator.
            for (int i = 1; s.PairChecks[i] != 0; ++i) {
                const int p = s.PairChecks[i];
                EXPECT_GT(s.Postfix[p], 0);
                EXPECT_GT(s.Postfix[p + 1], 0);
                EXPECT_LT(s.Postfix[p + 2], 0);
            }
            // Nine operands hold at most four separate pairs, so index 5 is at the latest the
            // closing 0.
            EXPECT_EQ(s.PairChecks[5], 0);
        }
        EXPECT_EQ(patterns.size(), shapes.size());
    }
}

TEST(MakeShapes, SameShapesAsTestingEveryIntegerOfTheRange) {
    // MakeShapes steps only through integers with k - 1 ones; every integer
    // from the smallest numeral of 2(k-1) digits to the largest, built one by
    // one from the helpers, must give the same list.
    TShapeList shapes;
    for (int k = 1; k <= 9; ++k) {
        MakeShapes(k, shapes);
        SCOPED_TRACE(k);
        // For k = 3 the range is 4 to 12, and only 10 and 12 are shape codes. For k = 1 both ends
        // must be 0, since 1 << 0 would start above hi and test nothing.
        const int32_t lo = k >= 2 ? 1 << (k - 1) : 0;
        const int32_t hi = ((1 << (k - 1)) - 1) << (k - 1);
        size_t i = 0;
        for (int32_t c = lo; c <= hi; ++c) {
            if (!IsShapeCode(c, k - 1)) continue;
            std::string s = IntToBinStr(c);
            // Code 10 is "1010", which becomes "(#(#". The added last operand and the closing
            // brackets give "(#(##))", dropping the outer pair gives "#(##)", and the slots make
            // it "#@(#@#)".
            for (char& ch : s) ch = ch == '1' ? '(' : '#';
            s = CloseGroups(s + '#');
            // A lone "#" has no outer brackets to drop.
            if (s.size() > 2) s = s.substr(1, s.size() - 2);
            TExprShape want;
            want.Pattern = InsertOpSlots(s);
            BuildPostfix(want);
            ASSERT_LT(i, shapes.size()) << "code " << c;
            EXPECT_EQ(shapes[i].Pattern, want.Pattern) << "code " << c;
            EXPECT_EQ(shapes[i].Postfix, want.Postfix) << "code " << c;
            EXPECT_EQ(shapes[i].PairChecks, want.PairChecks) << "code " << c;
            ++i;
        }
        EXPECT_EQ(i, shapes.size());
    }
}

TEST(MakeShapes, NineOperands) {
    TShapeList shapes;
    MakeShapes(9, shapes);
    ASSERT_EQ(shapes.size(), 1430u);
    EXPECT_EQ(shapes.front().Pattern, "#@(#@(#@(#@(#@(#@(#@(#@#)))))))");
    EXPECT_EQ(shapes.back().Pattern, "(((((((#@#)@#)@#)@#)@#)@#)@#)@#");
    // Tallies the shapes by their number of pair checks; the expected tallies add up to 128 + 672
    // + 560 + 70 = 1430.
    int byCount[6] = {};
    for (const TExprShape& s : shapes) {
        int n = 0;
        while (s.PairChecks[n + 1] != 0) ++n;
        ++byCount[n];
    }
    // Any tree with two or more leaves has a node that joins two leaves, so no shape goes without
    // a check.
    EXPECT_EQ(byCount[0], 0);
    // With a single pair, each of the other 7 operands joins on the left or on the right of what
    // is there: 2^7 = 128.
    EXPECT_EQ(byCount[1], 128);
    EXPECT_EQ(byCount[2], 672);
    EXPECT_EQ(byCount[3], 560);
    EXPECT_EQ(byCount[4], 70);
}

TEST(MakeShapes, RebuildsFromScratch) {
    TShapeList shapes;
    MakeShapes(4, shapes);
    MakeShapes(3, shapes);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0].Pattern, "#@(#@#)");
    for (int k : {0, -1, 10}) {
        // Filled first, so that shapes left over from size 4 would show when the size asked for is
        // out of range.
        MakeShapes(4, shapes);
        MakeShapes(k, shapes);
        EXPECT_TRUE(shapes.empty()) << k;
    }
}

TEST(ShapeHelpers, Numerals) {
    // Zero and negative numbers give an empty numeral, and there are no leading zeros.
    const std::pair<int32_t, const char*> toBin[] = {{0, ""}, {-3, ""}, {1, "1"}, {2, "10"}, {10, "1010"}, {240, "11110000"}};
    for (auto [a, s] : toBin) EXPECT_EQ(IntToBinStr(a), s) << a;
    // A character other than 1 counts as a 0 digit, so "1x1" reads as 101, which is 5.
    const std::pair<const char*, int32_t> fromBin[] = {{"", 0}, {"1010", 10}, {"1x1", 5}, {"111111110000000", 32640}};
    for (auto [s, a] : fromBin) EXPECT_EQ(BinStrToInt(s), a) << s;
}

TEST(ShapeHelpers, ShapeCodes) {
    struct Case {
        int32_t a, m;
        bool code;
    };
    // A code needs exactly m ones and m zeros, and read from the left the zeros may never
    // outnumber the ones. 9 is 1001 and fails at its third digit; 11 is 1011 and has a one too
    // many.
    const Case cases[] = {{0, 0, true}, {0, 1, false}, {2, 1, true}, {10, 2, true}, {12, 2, true},
                          {9, 2, false}, {11, 2, false}, {14, 2, false}, {8, 2, false}, {42, 3, true},
                          {50, 3, true}, {56, 3, true}, {38, 3, false}, {2, 0, false}};
    for (const Case& c : cases) EXPECT_EQ(IsShapeCode(c.a, c.m), c.code) << c.a << " m=" << c.m;
    int accepted = 0;
    // These are the ends the range has for nine operands, 1 << 8 and 255 << 8.
    for (int32_t c = 256; c <= 65280; ++c) accepted += IsShapeCode(c, 8);
    EXPECT_EQ(accepted, 1430);
}

TEST(ShapeHelpers, BracketsAndSlots) {
    // A group closes once it has two members, and a closed group counts as a member of the one
    // around it, so the last # here closes both.
    EXPECT_EQ(CloseGroups("(#(##"), "(#(##))");
    EXPECT_EQ(CloseGroups("((###"), "((##)#)");
    EXPECT_EQ(CloseGroups("#"), "#");
    EXPECT_EQ(CloseGroups("(("), "(())");  // groups left open are closed at the end
    EXPECT_EQ(InsertOpSlots("#(##)"), "#@(#@#)");
    EXPECT_EQ(InsertOpSlots("(##)#"), "(#@#)@#");
    EXPECT_EQ(InsertOpSlots("(##)(##)"), "(#@#)@(#@#)");
    EXPECT_EQ(InsertOpSlots("##"), "#@#");
    EXPECT_EQ(InsertOpSlots("#"), "#");
    // Strings no shape gives: the walk's passing over still decides.
    EXPECT_EQ(InsertOpSlots(""), "");
    EXPECT_EQ(InsertOpSlots("###"), "##@#");
    EXPECT_EQ(InsertOpSlots(")(#"), ")(@#");
    // Deeper than any pattern nests.
    std::string deep = std::string(70, '(') + "##)";
    // The first two # close the innermost group and each of the other 69 closes one more, which
    // makes 70 groups from 71 operands.
    for (int i = 0; i < 69; ++i) deep += "#)";
    EXPECT_EQ(CloseGroups(std::string(70, '(') + std::string(71, '#')), deep);
}

}  // namespace
