/*
 * Recursive descent: Expr reads one operand, or two joined by an operator, and Term reads a number
 * or a bracketed Expr. Both advance the shared Pos, and bad syntax clears ok while the parse goes
 * on.
 */
#pragma once
// An evaluator of printed expressions, written apart from the engine: exact
// 128-bit arithmetic over the fully bracketed text ("3--5", "(1+2)*(3/4)").

#include <cctype>
#include <string>
#include <vector>

struct Parsed {
    __int128 value = 0;
    bool ok = true;
    std::vector<long> operands;
};

class ExprParser {
public:
    explicit ExprParser(const std::string& s) : S(s) {}
    Parsed Parse() {
        Parsed p;
        p.value = Expr(p);
        // Expr takes at most one operator, so "1+2+3" stops after 1+2 and the leftover "+3" clears
        // ok.
        if (Pos != S.size()) p.ok = false;
        return p;
    }

private:
    // A reference: the string must outlive the parser.
    const std::string& S;
    size_t Pos = 0;

    __int128 Term(Parsed& p) {
        if (Pos < S.size() && S[Pos] == '(') {
            ++Pos;
            const __int128 v = Expr(p);
            if (Pos >= S.size() || S[Pos] != ')') p.ok = false;
            ++Pos;
            return v;
        }
        const size_t start = Pos;
        // A minus here is a sign: "3--5" reads 3, the operator, then -5, giving 8.
        if (Pos < S.size() && S[Pos] == '-') ++Pos;
        while (Pos < S.size() && std::isdigit(static_cast<unsigned char>(S[Pos]))) ++Pos;
        if (Pos == start) {
            p.ok = false;
            return 0;
        }
        const long v = std::stol(S.substr(start, Pos - start));
        p.operands.push_back(v);
        return v;
    }

    __int128 Expr(Parsed& p) {
        const __int128 l = Term(p);
        if (Pos >= S.size() || S[Pos] == ')') return l;
        const char op = S[Pos++];
        const __int128 r = Term(p);
        switch (op) {
            case '+': return l + r;
            case '-': return l - r;
            case '*': return l * r;
            case '/':
                // Zero is tested first because l % 0 is undefined. An uneven 7/2 returns 3 with ok
                // cleared.
                if (r == 0 || l % r != 0) p.ok = false;
                return r == 0 ? 0 : l / r;
        }
        p.ok = false;
        return 0;
    }
};

