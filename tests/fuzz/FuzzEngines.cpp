// libFuzzer target: random problems solved by both engines, which must agree
// on everything the user sees, and every shown expression checked by an
// evaluation of its own text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "ExprCheck.h"
#include "EngineCompare.h"

namespace {

struct TInput {
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
    int Next() { return At < Size ? Data[At++] : 0; }
    int Value() { return ((Next() << 8) | Next()) % 1999 - 999; }
};

void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "engines: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TInput in{data, size};
    const int head = in.Next();
    TProblem p;
    p.Plus = head & 0x08;
    p.Minus = head & 0x10;
    p.Times = head & 0x20;
    p.Divide = head & 0x40;
    // More values on one operator, as far as an input stays within a second
    // under the sanitizers: up to 6 with one, 5 with more.
    const int ops = p.Plus + p.Minus + p.Times + p.Divide;
    const int most = ops <= 1 ? 6 : 5;
    p.Nbrvars = 1 + (head & 0x07) % most;
    // Eight or nine values on + or * alone, every value used and no filter:
    // every candidate then reaches the sum or the product, which is the
    // target, so both engines stop at the maximum within their first groups
    // (the fast one after its first block: seconds under the sanitizers, so rare).
    const bool many = ops == 1 && (p.Plus || p.Times) && (head & 0x07) == 7 && in.Next() % 4 == 0;
    if (many) p.Nbrvars = 8 + in.Next() % 2;
    const bool useAll = many || (head & 0x80);
    const int flags = in.Next();
    const bool filter = !many && (flags & 1);
    const int32_t max = 1 + (flags >> 1) % 20;
    // Small values half of the time: that is where the rules bite.
    for (int i = 1; i <= p.Nbrvars; ++i) {
        if (many)
            p.Values[i] = p.Times ? in.Next() % 5 - 2 : in.Next() % 21 - 5;
        else
            p.Values[i] = (flags & 0x80) ? in.Value() : in.Next() % 21 - 5;
    }
    p.Target = (in.Value() * 10) % 10000;
    if (flags & 0x40) p.Target %= 100;
    if (many) {
        int32_t all = p.Times ? 1 : 0;
        for (int i = 1; i <= p.Nbrvars; ++i) all = p.Times ? all * p.Values[i] : all + p.Values[i];
        p.Target = all;
    }

    const TOutcome literal = SolveOutcome(p, {useAll, filter, max, TEngine::Literal, 1, TJoinChoice::Auto, TValueChoice::Auto, {}});
    const int how = in.Next();
    // Joins as the engine chooses them, never, or wherever one can be made;
    // sizes scanned from their reachable values the same three ways.
    const TJoinChoice join = how % 3 == 0 ? TJoinChoice::Auto : (how % 3 == 1 ? TJoinChoice::Off : TJoinChoice::Always);
    const int byValues = (how / 12) % 3;
    const TValueChoice values =
        byValues == 0 ? TValueChoice::Auto : (byValues == 1 ? TValueChoice::Off : TValueChoice::Always);
    const TOutcome fast = SolveOutcome(p, {useAll, filter, max, TEngine::Fast, 1 + (how / 3) % 4, join, values, {}});
    if (literal.Messages != fast.Messages) Fail("messages differ", literal.Time);
    if (literal.Memo != fast.Memo) Fail("memo differs", std::to_string(literal.Memo.size()));
    if (literal.Count != fast.Count) Fail("count differs", fast.Count);
    if (literal.Time != fast.Time) Fail("expressions figure differs", literal.Time + " / " + fast.Time);
    if (literal.Sizes != fast.Sizes) Fail("size counts differ", literal.Time);

    // Every line that shows an expression holds what it says.
    static const std::regex line(R"((?:   )?(.+) = (-?\d+))");
    for (const std::string& text : literal.Memo) {
        std::smatch m;
        if (text.empty() || text == "Closest:" || text.find("solutions displayed") != std::string::npos) continue;
        if (!std::regex_match(text, m, line)) Fail("unreadable line", text);
        const std::string expr = m[1];
        const Parsed parsed = ExprParser(expr).Parse();
        if (!parsed.ok || parsed.value != std::stoll(m[2])) Fail("wrong value", text);
        if (literal.BestDiff == 0 && parsed.value != p.Target) Fail("not exact", text);
    }
    return 0;
}
