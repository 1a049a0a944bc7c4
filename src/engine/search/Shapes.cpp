#include "search/Shapes.h"

#include <algorithm>
#include <array>
#include <bit>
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

std::string CloseGroups(const std::string& s) {
    std::string r;
    r.reserve(2 * s.size());
    // One counter per open group; a string cannot nest deeper than its length.
    // Patterns are short: their counters fit on the stack.
    std::array<int32_t, 64> local;
    std::vector<int32_t> more;
    int32_t* counter = local.data();
    if (s.size() >= local.size()) {
        more.assign(s.size() + 1, 0);
        counter = more.data();
    }
    counter[0] = 0;
    size_t d = 0;
    for (char c : s) {
        if (c == '(') {
            r += '(';
            ++d;
            counter[d] = 0;
        } else if (c == '#') {
            r += '#';
            ++counter[d];
            while (d > 0 && counter[d] == 2) {
                r += ')';
                --d;
                ++counter[d];
            }
        }
    }
    r.append(d, ')');
    return r;
}

std::string InsertOpSlots(const std::string& s) {
    // The walk from the end down to position 2, its result written backwards:
    // an insertion puts "@" in front of position i and passes over i - 1.
    std::string r;
    r.reserve(2 * s.size());
    size_t i = s.size();  // 1-based
    while (i >= 2) {
        const char c = s[i - 1];
        const char left = s[i - 2];
        r += c;
        if (c == '#' || (c == '(' && (left == ')' || left == '#'))) {
            r += '@';
            r += left;
            i -= 2;
        } else {
            i -= 1;
        }
    }
    if (i == 1) r += s[0];
    std::reverse(r.begin(), r.end());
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
    auto emit = [&](int32_t entry) {
        shape.Postfix[++n] = entry;
        if (run >= 2 && checks < 4) shape.PairChecks[++checks] = n - 2;
        run = 0;
    };
    for (char c : shape.Pattern) {
        switch (c) {
            case '#':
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

void MakeShapes(int32_t k, TShapeList& Shapes) {
    // Empty list; none outside 1..9.
    Shapes.clear();
    if (k < 1 || k > kMaxOperands) return;
    // The codes run from the smallest numeral of 2(k-1) digits to the largest.
    const int32_t hi = BinStrToInt(std::string(k - 1, '1') + std::string(k - 1, '0'));
    const int32_t lo = k >= 2 ? (1 << (k - 1)) : 0;
    // Every shape code, turned into its pattern and program.
    int32_t count = 1;  // Catalan(k - 1)
    for (int32_t i = 0; i < k - 1; ++i) count = count * 2 * (2 * i + 1) / (i + 2);
    Shapes.reserve(static_cast<size_t>(count));
    // Only integers with k - 1 ones can be codes: they are stepped through in
    // ascending order, the smallest first, the others never tested.
    const int32_t m = k - 1;
    auto nextWithSameOnes = [](int32_t c) {
        const int32_t low = c & -c;
        const int32_t up = c + low;
        return up + (((up ^ c) / low) >> 2);
    };
    int32_t c = (1 << m) - 1;
    while (m > 0 && c < lo) c = nextWithSameOnes(c);
    for (; c <= hi; c = m > 0 ? nextWithSameOnes(c) : hi + 1) {
        if (!IsShapeCode(c, m)) continue;
        std::string s = IntToBinStr(c);
        for (char& ch : s) ch = (ch == '1') ? '(' : '#';
        s += '#';
        s = CloseGroups(s);
        if (s.size() > 2) {
            s.pop_back();
            s.erase(0, 1);
        }
        TExprShape& shape = Shapes.emplace_back();
        shape.Pattern = InsertOpSlots(s);
        if (shape.Pattern.size() > 64) shape.Pattern.resize(64);
        BuildPostfix(shape);
    }
}
