#include "Shapes.h"

#include <vector>

std::string IntToBinStr(int32_t a) {
    std::string s;
    while (a > 0) {
        s.insert(s.begin(), static_cast<char>('0' + (a & 1)));
        a /= 2;
    }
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
    // One counter per open group; a short string cannot nest deeper than its length.
    std::vector<int32_t> counter(s.size() + 1, 0);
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
    std::string r = s;
    // 1-based position i walks from the end down to 2.
    long i = static_cast<long>(r.size());
    while (i >= 2) {
        const char c = r[i - 1];
        const char left = r[i - 2];
        if (c == '#' || (c == '(' && (left == ')' || left == '#'))) {
            r.insert(r.begin() + (i - 1), '@');
            i -= 2;
        } else {
            i -= 1;
        }
    }
    return r;
}

void BuildPostfix(TExprShape& shape) {
    constexpr int32_t kGroupMarker = -128;
    shape.Postfix.fill(0);
    shape.PairChecks.fill(0);
    std::vector<int32_t> stack;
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
                stack.push_back(kGroupMarker);
                break;
            case '@':
                stack.push_back(-(++operators));
                break;
            case ')':
                while (!stack.empty() && stack.back() != kGroupMarker) {
                    const int32_t top = stack.back();
                    stack.pop_back();
                    emit(top);
                }
                if (!stack.empty()) stack.pop_back();
                break;
            default:
                break;
        }
    }
    while (!stack.empty()) {
        const int32_t top = stack.back();
        stack.pop_back();
        emit(top);
    }
}

void MakeShapes(int32_t k, TShapeList& Shapes) {
    // 1. Empty list; none outside 1..9.
    Shapes.clear();
    if (k < 1 || k > kMaxOperands) return;
    // 2-3. The codes run from the smallest numeral of 2(k-1) digits to the largest.
    const int32_t hi = BinStrToInt(std::string(k - 1, '1') + std::string(k - 1, '0'));
    const int32_t lo = k >= 2 ? (1 << (k - 1)) : 0;
    // 5. Every shape code, turned into its pattern and program.
    for (int32_t c = lo; c <= hi; ++c) {
        if (!IsShapeCode(c, k - 1)) continue;
        std::string s = IntToBinStr(c);
        for (char& ch : s) ch = (ch == '1') ? '(' : '#';
        s += '#';
        s = CloseGroups(s);
        if (s.size() > 2) s = s.substr(1, s.size() - 2);
        TExprShape shape;
        shape.Pattern = InsertOpSlots(s).substr(0, 64);
        BuildPostfix(shape);
        Shapes.push_back(std::move(shape));
    }
}
