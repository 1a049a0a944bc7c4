#pragma once
// Runs a shape's postfix program on one arrangement with one operator row.

#include <cstdint>
#include <limits>
#include <string_view>

#include "search/Shapes.h"
#include "search/Tables.h"

struct TVerdict {
    bool Accepted = false;
    int32_t Value = 0;  // meaningful only when Accepted
};

// Applies one operator to L (in place) and R; false rejects the candidate.
// Every result must fit 64 bits exactly; a factor or divisor of 1 is refused
// unless UseAll.
inline bool ApplyOperator(char op, int64_t& L, int64_t R, bool UseAll) {
    switch (op) {
        case '+':
            return !__builtin_add_overflow(L, R, &L);
        case '-':
            return !__builtin_sub_overflow(L, R, &L);
        case '*':
            if (!UseAll && (L == 1 || R == 1)) return false;
            return !__builtin_mul_overflow(L, R, &L);
        case '/': {
            if (R == 0) return false;
            if (R == 1 && !UseAll) return false;
            if (R == -1 && L == std::numeric_limits<int64_t>::min()) return false;
            const int64_t q = L / R;
            if (q * R != L) return false;
            L = q;
            return true;
        }
        default:
            return false;
    }
}

// The operand x that gives t with a known one: known op x = t when
// knownLeft, else x op known = t. Exact operators leave at most one, except
// that x * 0 = 0 and 0 / x = 0 hold for any x. The rule on 1 and the
// exactness of a quotient are left to ApplyOperator on what comes out.
enum class TOperand { None, One, Any };
inline TOperand OperandGiving(char op, int64_t known, bool knownLeft, int64_t t, int64_t& x) {
    constexpr int64_t kLeast = std::numeric_limits<int64_t>::min();
    switch (op) {
        case '+':
            return __builtin_sub_overflow(t, known, &x) ? TOperand::None : TOperand::One;
        case '-':
            if (knownLeft) return __builtin_sub_overflow(known, t, &x) ? TOperand::None : TOperand::One;
            return __builtin_add_overflow(t, known, &x) ? TOperand::None : TOperand::One;
        case '*':
            if (known == 0) return t == 0 ? TOperand::Any : TOperand::None;
            if ((known == -1 && t == kLeast) || t % known != 0) return TOperand::None;
            x = t / known;
            return TOperand::One;
        case '/':
            if (!knownLeft) {
                if (known == 0) return TOperand::None;
                return __builtin_mul_overflow(t, known, &x) ? TOperand::None : TOperand::One;
            }
            if (t == 0) return known == 0 ? TOperand::Any : TOperand::None;
            if ((t == -1 && known == kLeast) || known % t != 0) return TOperand::None;
            x = known / t;
            return TOperand::One;
        default:
            return TOperand::None;
    }
}

// The pair check of two operands under one operator: of the two orders under
// "+" or "*" only the smaller-first is tried, and "/" must divide exactly.
inline bool PassesPairCheck(char op, int32_t a, int32_t b) {
    if ((op == '+' || op == '*') && a > b) return false;
    if (op == '/' && (b == 0 || a % b != 0)) return false;
    return true;
}

// A row's pair checks under a shape: every pair check of the shape on the
// operands the row puts there, under the operator the operator row puts there.
inline bool PassesPairChecks(const TExprShape& shape, const TRow& opRow, const TRow& valueRow, std::string_view ops) {
    for (const int32_t* pc = &shape.PairChecks[1]; *pc != 0; ++pc) {
        const int32_t p = *pc;
        if (!PassesPairCheck(ops[opRow[-shape.Postfix[p + 2]] - 1], valueRow[shape.Postfix[p]], valueRow[shape.Postfix[p + 1]]))
            return false;
    }
    return true;
}

// Ops holds the symbols of the run's operator codes, in code order.
// UseAll is the state of "Use all input values", which lifts the rules against
// a factor or divisor of 1. Never allocates, never throws.
TVerdict EvalShape(const TExprShape& shape, const TRow& opRow, const TRow& valueRow,
                   std::string_view Ops, bool UseAll);
