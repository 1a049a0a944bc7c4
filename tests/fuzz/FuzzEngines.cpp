// libFuzzer target: random problems of one to nine values solved by both
// engines, which must agree on everything the user sees, and every shown
// expression checked by an evaluation of its own text. Each input's work is
// bounded by candidates, so that fuzzing goes through hundreds of inputs a
// second under the sanitizers.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "ExprCheck.h"
#include "EngineCompare.h"
#include "StopBoundary.h"

namespace {

struct TInput {
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
    int Next() { return At < Size ? Data[At++] : 0; }
    int Value() { return ((Next() << 8) | Next()) % 1999 - 999; }
};

// Each input's work is bounded by candidates, not by time: the fast engine is
// stopped at its first pause past this many (counted over every size so far),
// and the literal engine at the group boundary that pause names; what both
// show there must agree as everywhere else. A size's tables come before its
// first pause, so a problem of 7 to 9 values gets this far only in the sizes
// below, which is where the budget ends it.
constexpr int64_t kMaxCandidates = 1000;
// The most the literal engine may visit to reach the fast one's stop.
constexpr int64_t kMaxLiteralCandidates = 50000;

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
    // One to nine values, with any operators; the budget of candidates keeps
    // the larger ones to their smaller sizes.
    p.Nbrvars = 1 + (head & 0x07) + ((head & 0x07) == 7 && in.Next() % 2 == 0 ? 1 : 0);
    const int ops = p.Plus + p.Minus + p.Times + p.Divide;
    // Six or seven values on + or * alone, every value used, none 0, no filter:
    // every candidate then reaches the sum or the product, which is the target,
    // so both engines stop at the maximum within the first group of the
    // largest size, whose tables are small enough to build for each input
    // (seven values' 5,040 arrangements only now and then).
    const bool many = ops == 1 && (p.Plus || p.Times) && (head & 0x07) >= 5 && in.Next() % 4 == 0;
    if (many) p.Nbrvars = (head & 0x07) == 7 && in.Next() % 8 == 0 ? 7 : 6;
    // Every value used: the largest size comes first, and with it the fast
    // engine's first pause, which may come only after a whole shape; so only
    // up to six values on one operator, four on more.
    const bool useAll = many || ((head & 0x80) && p.Nbrvars <= (ops <= 1 ? 6 : 4));
    const int flags = in.Next();
    const bool filter = !many && (flags & 1);
    const int32_t max = 1 + (flags >> 1) % 20;
    // Small values half of the time: that is where the rules bite.
    for (int i = 1; i <= p.Nbrvars; ++i) {
        if (many) {
            // A 0 would fail a pair check in every candidate: nothing would be exact.
            const int v = p.Times ? in.Next() % 4 - 2 : in.Next() % 20 - 5;
            p.Values[i] = v >= 0 ? v + 1 : v;
        }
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

    const int how = in.Next();
    // Joins as the engine chooses them, never, or wherever one can be made;
    // sizes scanned from their reachable values the same three ways; one thread
    // mostly, as starting threads costs more than most of these problems.
    const TJoinChoice join = how % 3 == 0 ? TJoinChoice::Auto : (how % 3 == 1 ? TJoinChoice::Off : TJoinChoice::Always);
    const int byValues = (how / 12) % 3;
    const TValueChoice values =
        byValues == 0 ? TValueChoice::Auto : (byValues == 1 ? TValueChoice::Off : TValueChoice::Always);
    const int32_t threads = !many && (how / 3) % 8 == 7 ? 2 + (how / 48) % 3 : 1;
    TBoundary last{0, 0};
    bool budgetStop = false;
    TSolveHow fastHow{useAll, filter, max, TEngine::Fast, threads, join, values, {}};
    fastHow.OnPause = [&](TRecordingWindow&, TSearchRun& run, const TProgress& at) {
        last = {at.Size, at.GroupsDone};
        if (!budgetStop && LiteralCandidates(p.Nbrvars, ops, useAll, at.Size, at.GroupsDone) > kMaxCandidates) {
            budgetStop = true;
            run.RequestStop();
        }
    };
    const TOutcome fast = SolveOutcome(p, fastHow);
    // Every line that shows an expression holds what it says.
    const auto checkLines = [&](const TOutcome& outcome) {
        static const std::regex line(R"((?:   )?(.+) = (-?\d+))");
        for (const std::string& text : outcome.Memo) {
            std::smatch m;
            if (text.empty() || text == "Closest:" || text.find("solutions displayed") != std::string::npos) continue;
            if (!std::regex_match(text, m, line)) Fail("unreadable line", text);
            const std::string expr = m[1];
            const Parsed parsed = ExprParser(expr).Parse();
            if (!parsed.ok || parsed.value != std::stoll(m[2])) Fail("wrong value", text);
            if (outcome.BestDiff == 0 && parsed.value != p.Target) Fail("not exact", text);
        }
    };
    // The literal engine goes through every candidate up to where the fast
    // one stopped. The fast engine counts whole sizes without a pause where
    // their values rule them out, so that can be far past the budget: then
    // only the fast engine's lines are checked.
    const int64_t literalWork = budgetStop ? LiteralCandidates(p.Nbrvars, ops, useAll, last.first, last.second)
                                           : LiteralCandidates(p.Nbrvars, ops, useAll, p.Nbrvars + 1, 0);
    if (literalWork > kMaxLiteralCandidates) {
        checkLines(fast);
        return 0;
    }
    TSolveHow literalHow{useAll, filter, max, TEngine::Literal, 1, TJoinChoice::Auto, TValueChoice::Auto, {}};
    if (budgetStop)
        literalHow.OnPause = [&](TRecordingWindow&, TSearchRun& run, const TProgress& at) {
            if (TBoundary{at.Size, at.GroupsDone} == last) run.RequestStop();
        };
    const TOutcome literal = SolveOutcome(p, literalHow);
    if (literal.Messages != fast.Messages) Fail("messages differ", literal.Time);
    if (literal.Memo != fast.Memo) Fail("memo differs", std::to_string(literal.Memo.size()));
    if (literal.Count != fast.Count) Fail("count differs", fast.Count);
    if (literal.Time != fast.Time) Fail("expressions figure differs", literal.Time + " / " + fast.Time);
    if (literal.Sizes != fast.Sizes) Fail("size counts differ", literal.Time);
    checkLines(literal);
    return 0;
}
