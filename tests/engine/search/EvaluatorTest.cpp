/*
 * Feeds small expressions straight to the evaluator and checks whether each is accepted and with
 * what value. A case gives a pattern, with # for an operand and @ for an operator, and a helper
 * turns it into the postfix shape and the two rows that EvalShape reads. The table covers uneven
 * division, factors and divisors of 1, and the limits of 32 and 64 bits. The two tests after it
 * check that operator codes depend on the run's own operators and that overflow inside an
 * expression is refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/Evaluator.h"

namespace {

struct EvalCase {
    const char* pattern;
    std::vector<int32_t> values;  // operand ordinals 1..k
    // Symbols fill the slots from left to right as written, whatever the order of evaluation: "*-"
    // in #@(#@#) with 5, 3, 2 is 5*(3-2).
    const char* ops;              // one symbol per operator slot
    bool useAll;
    bool accepted;
    // Compared only for accepted cases; the 0 beside a refusal is filler.
    int32_t value;
};

// Runs the case with all four operators in the run's code order.
TVerdict Evaluate(const EvalCase& c, const std::string& runOps = "+-*/") {
    TExprShape shape;
    shape.Pattern = c.pattern;
    // Needs the pattern set first, and has to come before EvalShape, which works on the shape it
    // completes.
    BuildPostfix(shape);
    TRow values{}, ops{};
    // Both rows count from 1; entry 0 stays zero and unused.
    for (size_t j = 0; j < c.values.size(); ++j) values[j + 1] = c.values[j];
    for (size_t g = 0; c.ops[g] != '\0'; ++g) ops[g + 1] = static_cast<int32_t>(runOps.find(c.ops[g]) + 1);
    return EvalShape(shape, ops, values, runOps, c.useAll);
}

// Names for the table's two bool columns, so that a row reads without counting its fields.
constexpr bool kAll = true;
constexpr bool kSome = false;
constexpr bool kReject = false;
constexpr bool kAccept = true;

// Only the final value has to fit 32 bits: 512*512*512*16 is 2^31, refused as a result but
// accepted once divided by -1 or lowered by 1. The row ending in +100 has the true value -2^32 +
// 100, which arithmetic wrapped to 32 bits would show as a harmless 100.
const EvalCase kCases[] = {
    {"#", {-999}, "", kSome, kAccept, -999},
    {"#", {999}, "", kSome, kAccept, 999},
    {"#@#", {7, 2}, "/", kAll, kReject, 0},
    {"#@#", {8, 2}, "/", kSome, kAccept, 4},
    {"#@#", {-7, 2}, "/", kAll, kReject, 0},
    {"#@#", {-8, 2}, "/", kSome, kAccept, -4},
    {"#@#", {8, -2}, "/", kSome, kAccept, -4},
    {"#@#", {0, 8}, "/", kSome, kAccept, 0},
    {"#@#", {8, 0}, "/", kSome, kReject, 0},
    {"#@#", {8, 0}, "/", kAll, kReject, 0},
    {"#@#", {8, 1}, "/", kSome, kReject, 0},
    {"#@#", {8, 1}, "/", kAll, kAccept, 8},
    {"#@#", {8, -1}, "/", kSome, kAccept, -8},
    {"#@#", {8, -1}, "/", kAll, kAccept, -8},
    {"#@#", {8, 1}, "*", kSome, kReject, 0},
    {"#@#", {1, 8}, "*", kSome, kReject, 0},
    {"#@#", {8, 1}, "*", kAll, kAccept, 8},
    {"#@#", {1, 8}, "*", kAll, kAccept, 8},
    {"#@#", {8, -1}, "*", kSome, kAccept, -8},
    {"#@#", {0, 8}, "*", kSome, kAccept, 0},
    {"#@#", {8, 0}, "+", kSome, kAccept, 8},
    {"#@#", {2, 7}, "-", kSome, kAccept, -5},
    // A factor whose value is 1 is refused even when no input is 1.
    {"(#@#)@#", {3, 2, 5}, "-*", kSome, kReject, 0},
    {"(#@#)@#", {3, 2, 5}, "-*", kAll, kAccept, 5},
    {"#@(#@#)", {5, 3, 2}, "*-", kSome, kReject, 0},
    {"(#@#)@#", {6, 3, 4}, "/*", kSome, kAccept, 8},
    {"(#@#)@#", {6, 4, 3}, "/*", kSome, kReject, 0},
    // The 32-bit range of the final value, exactly.
    {"((#@#)@#)@#", {512, 512, 512, 16}, "***", kSome, kReject, 0},
    {"((#@#)@#)@#", {-512, 512, 512, 16}, "***", kSome, kAccept, INT32_MIN},
    {"(((#@#)@#)@#)@#", {-512, 512, 512, 16, 2}, "****", kSome, kReject, 0},
    {"(((#@#)@#)@#)@#", {-512, 512, 512, 32, 100}, "***+", kSome, kReject, 0},
    {"(((#@#)@#)@#)@#", {512, 512, 512, 16, -1}, "***/", kSome, kAccept, INT32_MIN},
    {"(((#@#)@#)@#)@#", {512, 512, 512, 16, 1}, "***-", kSome, kAccept, INT32_MAX},
    {"(((#@#)@#)@#)@#", {-512, 512, 512, 16, 1}, "***-", kSome, kReject, 0},
    {"(#@#)@#", {100, 100, 100}, "**", kSome, kAccept, 1000000},
    // 999^6 fits 64 bits but not 32; 999^7 leaves 64 bits at the last product.
    {"((((#@#)@#)@#)@#)@#", {999, 999, 999, 999, 999, 999}, "*****", kSome, kReject, 0},
    {"(((((#@#)@#)@#)@#)@#)@#", {999, 999, 999, 999, 999, 999, 999}, "******", kSome, kReject, 0},
    {"(((((#@#)@#)@#)@#)@#)@#", {999, 999, 999, 999, 999, 999, 0}, "*****-", kSome, kReject, 0},
    // The work stops at the first rejection: nothing later can rescue it.
    {"(#@#)@#", {7, 2, 0}, "/*", kAll, kReject, 0},
};

TEST(EvalShape, RulesOfTheFourOperators) {
    for (const EvalCase& c : kCases) {
        const TVerdict v = Evaluate(c);
        SCOPED_TRACE(testing::Message() << c.pattern << " ops " << c.ops << " useAll " << c.useAll
                                        << " first " << c.values[0]);
        // A wrong verdict ends the whole test at that case, while a wrong value below is reported
        // and the loop goes on.
        ASSERT_EQ(v.Accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(v.Value, c.value);
        }
    }
}

TEST(EvalShape, CodesNameTheRunsOperators) {
    // With "+" and "*" only, code 2 multiplies.
    TExprShape shape;
    shape.Pattern = "#@#";
    BuildPostfix(shape);
    TRow values{}, ops{};
    values[1] = 6;
    values[2] = 7;
    ops[1] = 2;
    const TVerdict v = EvalShape(shape, ops, values, "+*", false);
    ASSERT_TRUE(v.Accepted);
    EXPECT_EQ(v.Value, 42);
}

TEST(EvalShape, SixtyFourBitOverflowInTheMiddleRejects) {
    // (999^6 * 999^... ) grows past 2^63 inside, then is divided back down: no
    // wrapped intermediate may ever be accepted.
    const EvalCase c = {"((((((#@#)@#)@#)@#)@#)@#)@#", {999, 999, 999, 999, 999, 999, 999, 999}, "******/",
                        kSome, kReject, 0};
    EXPECT_FALSE(Evaluate(c).Accepted);
    // Here the overflow is in the right operand: seven factors of 999 make about 9.9e20, against
    // about 9.2e18 for 2^63. It must be refused before the outer minus can use it.
    const EvalCase sum = {"#@((((((#@#)@#)@#)@#)@#)@#)", {-999, 999, 999, 999, 999, 999, 999, 999}, "-******",
                          kSome, kReject, 0};
    EXPECT_FALSE(Evaluate(sum).Accepted);
}

}  // namespace
