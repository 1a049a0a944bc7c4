#include "search/Shapes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>
#include <vector>

std::string IntToBinStr(int32_t a) {
    if (a <= 0) return {};
    // Digits from the lowest, each new one in front: filled from the back.
    std::string s(static_cast<size_t>(std::bit_width(static_cast<uint32_t>(a))), '0');
    for (size_t i = s.size(); a > 0; a /= 2) s[--i] = static_cast<char>('0' + (a & 1));
    return s;
}

int32_t BinStrToInt(const std::string& s) {
    int32_t v = 0;
    for (char c : s) v = v * 2 + (c == '1' ? 1 : 0);
    return v;
}

bool IsShapeCode(int32_t a, int32_t m) {
    // The binary numeral's digits from the last, read off the bits: the
    // codes of nine operands are 65 thousand, too many for a string each.
    int32_t ones = 0;
    int32_t zeros = 0;
    for (uint32_t bits = a > 0 ? static_cast<uint32_t>(a) : 0; bits != 0; bits >>= 1) {
        if ((bits & 1) != 0) {
            ++ones;
            if (ones > zeros) return false;
        } else {
            ++zeros;
        }
        if (ones > m) return false;
    }
    return ones == m;
}

namespace {

// CloseGroups into out, which has room for 2 * s.size() characters, with one
// counter per open group in counter (room for s.size() + 1): the length.
size_t CloseGroupsInto(std::string_view s, char* out, int32_t* counter) {
    size_t n = 0, d = 0;
    counter[0] = 0;
    for (char c : s) {
        if (c == '(') {
            out[n++] = '(';
            ++d;
            counter[d] = 0;
        } else if (c == '#') {
            out[n++] = '#';
            ++counter[d];
            while (d > 0 && counter[d] == 2) {
                out[n++] = ')';
                --d;
                ++counter[d];
            }
        }
    }
    for (; d > 0; --d) out[n++] = ')';
    return n;
}

// InsertOpSlots into out, which has room for 2 * s.size() characters: the length.
size_t InsertOpSlotsInto(std::string_view s, char* out) {
    // The walk from the end down to position 2, its result written backwards:
    // an insertion puts "@" in front of position i and passes over i - 1.
    size_t n = 0;
    size_t i = s.size();  // 1-based
    while (i >= 2) {
        const char c = s[i - 1];
        const char left = s[i - 2];
        out[n++] = c;
        if (c == '#' || (c == '(' && (left == ')' || left == '#'))) {
            out[n++] = '@';
            out[n++] = left;
            i -= 2;
        } else {
            i -= 1;
        }
    }
    if (i == 1) out[n++] = s[0];
    std::reverse(out, out + n);
    return n;
}

}  // namespace

std::string CloseGroups(const std::string& s) {
    std::string r(2 * s.size(), '\0');
    // Patterns are short: their counters fit on the stack.
    std::array<int32_t, 64> local;
    std::vector<int32_t> more;
    int32_t* counter = local.data();
    if (s.size() >= local.size()) {
        more.assign(s.size() + 1, 0);
        counter = more.data();
    }
    r.resize(CloseGroupsInto(s, r.data(), counter));
    return r;
}

std::string InsertOpSlots(const std::string& s) {
    std::string r(2 * s.size(), '\0');
    r.resize(InsertOpSlotsInto(s, r.data()));
    return r;
}

void BuildPostfix(TExprShape& shape) {
    constexpr int32_t kGroupMarker = -128;
    shape.Postfix.fill(0);
    shape.PairChecks.fill(0);
    // Room for 64 entries, as many as the longest pattern has characters.
    std::array<int32_t, 64> stack;
    size_t top = 0;
    int32_t n = 0, operands = 0, operators = 0, checks = 0, run = 0;
    // A program longer than the room is cut short, its 0 kept.
    const int32_t room = static_cast<int32_t>(shape.Postfix.size()) - 2;
    auto emit = [&](int32_t entry) {
        if (n >= room) return;
        shape.Postfix[++n] = entry;
        if (run >= 2 && checks < 4) shape.PairChecks[++checks] = n - 2;
        run = 0;
    };
    for (char c : shape.Pattern) {
        switch (c) {
            case '#':
                if (n >= room) break;
                shape.Postfix[++n] = ++operands;
                ++run;
                break;
            case '(':
                if (top < stack.size()) stack[top++] = kGroupMarker;
                break;
            case '@':
                ++operators;
                if (top < stack.size()) stack[top++] = -operators;
                break;
            case ')':
                while (top > 0 && stack[top - 1] != kGroupMarker) emit(stack[--top]);
                if (top > 0) --top;
                break;
            default:
                break;
        }
    }
    while (top > 0) emit(stack[--top]);
}

namespace {

// A shape made as its code is read: the code is the tree's preorder, 0 an
// operand, 1 an operator, and pattern and program both grow from left to
// right as it is read.
struct TShapeSoFar {
    std::array<char, 4 * kMaxOperands> Pattern;
    std::array<int32_t, 2 * kMaxOperands> Postfix;
    std::array<int32_t, 6> PairChecks;
    // The operators whose right operand is still open: their slot, 0 while the left one is.
    std::array<int32_t, kMaxOperands> Open;
    int32_t Length = 0, Entries = 0, Checks = 0, Depth = 0, Operands = 0, Operators = 0, Run = 0;
    int32_t Ones = 0, Zeros = 0;
};

void AddShapes(const TShapeSoFar& so, int32_t m, TShapeList& Shapes) {
    // 0 first: ascending code order. A 0 may follow where the code so far
    // has more ones than zeros; the last operand follows the code.
    if (so.Zeros < so.Ones || so.Ones == m) {
        TShapeSoFar next = so;
        next.Pattern[static_cast<size_t>(next.Length++)] = '#';
        next.Postfix[static_cast<size_t>(++next.Entries)] = ++next.Operands;
        ++next.Run;
        ++next.Zeros;
        // Operators whose right operand this ends, then the slot of the one
        // whose left operand it ends.
        while (next.Depth > 0) {
            int32_t& top = next.Open[static_cast<size_t>(next.Depth - 1)];
            if (top == 0) {
                next.Pattern[static_cast<size_t>(next.Length++)] = '@';
                top = ++next.Operators;
                break;
            }
            next.Postfix[static_cast<size_t>(++next.Entries)] = -top;
            if (next.Run >= 2 && next.Checks < 4) next.PairChecks[static_cast<size_t>(++next.Checks)] = next.Entries - 2;
            next.Run = 0;
            --next.Depth;
            // The outermost group has no brackets.
            if (next.Depth > 0) next.Pattern[static_cast<size_t>(next.Length++)] = ')';
        }
        if (next.Zeros > m) {
            TExprShape& shape = Shapes.emplace_back();
            shape.Pattern.assign(next.Pattern.data(), static_cast<size_t>(next.Length));
            std::copy_n(next.Postfix.begin() + 1, next.Entries, shape.Postfix.begin() + 1);
            std::copy_n(next.PairChecks.begin() + 1, next.Checks, shape.PairChecks.begin() + 1);
        } else {
            AddShapes(next, m, Shapes);
        }
    }
    if (so.Ones < m) {
        TShapeSoFar next = so;
        if (next.Ones > 0) next.Pattern[static_cast<size_t>(next.Length++)] = '(';
        next.Open[static_cast<size_t>(next.Depth++)] = 0;
        ++next.Ones;
        AddShapes(next, m, Shapes);
    }
}

}  // namespace

void MakeShapes(int32_t k, TShapeList& Shapes) {
    // Empty list; none outside 1..9.
    Shapes.clear();
    if (k < 1 || k > kMaxOperands) return;
    int32_t count = 1;  // Catalan(k - 1)
    for (int32_t i = 0; i < k - 1; ++i) count = count * 2 * (2 * i + 1) / (i + 2);
    Shapes.reserve(static_cast<size_t>(count));
    // The codes run from the smallest numeral of 2(k-1) digits to the largest.
    AddShapes(TShapeSoFar{}, k - 1, Shapes);
}
