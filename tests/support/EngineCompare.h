#pragma once
// One problem solved by a chosen engine, reduced to what the user sees, so
// that the literal engine and the fast one can be compared field by field.

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RecordingWindow.h"

struct TOutcome {
    std::vector<std::string> Memo;
    std::vector<std::string> Messages;
    std::string Count;
    std::string Time;  // from the expressions figure on: the seconds differ from run to run
    int64_t ExprCount = 0;
    std::array<int64_t, 10> Sizes{};
    int32_t Shown = 0;
    int32_t BestDiff = 0;
    bool operator==(const TOutcome&) const = default;
};

struct TSolveHow {
    bool UseAll = false;
    bool Filter = true;
    int32_t Max = 10;
    TEngine Engine = TEngine::Literal;
    int32_t Threads = 1;
    TJoinChoice Join = TJoinChoice::Auto;
    TValueChoice Values = TValueChoice::Auto;
    // At every pause, with the window and the run: to stop it or change a live setting.
    std::function<void(TRecordingWindow&, TSearchRun&, const TProgress&)> OnPause;
    size_t JoinHits = size_t{1} << 20;  // the value scan's hit cap
};

inline std::string ExpressionsFigure(const std::string& caption) {
    const size_t at = caption.find("seconds");
    return at == std::string::npos ? caption : caption.substr(at);
}

inline TOutcome SolveOutcome(const TProblem& p, const TSolveHow& how) {
    TRecordingWindow w;
    w.Problem = p;
    w.UseAllBox = how.UseAll;
    w.FilterBox = how.Filter;
    w.MaxShow = how.Max;
    TSearchRun run;
    run.Engine = how.Engine;
    run.Fast.Threads = how.Threads;
    // Several threads asked for: on every size, so that small problems take the threaded paths.
    run.Fast.AllThreads = how.Threads > 1;
    run.Fast.Join = how.Join;
    run.Fast.Values = how.Values;
    run.Fast.JoinHits = how.JoinHits;
    if (how.OnPause) w.OnPause = [&](int, const TProgress& progress) { how.OnPause(w, run, progress); };
    run.Execute(w);
    return {w.Memo,        w.Messages,          w.CountCaption, ExpressionsFigure(w.TimeCaption),
            run.Summary().ExprCount, run.Summary().SizeExprCounts,  run.Summary().ShownCount, run.Summary().BestDiff};
}

inline std::string Describe(const TProblem& p, bool useAll, bool filter, int32_t max) {
    std::ostringstream out;
    out << "values";
    for (int i = 1; i <= p.Nbrvars; ++i) out << ' ' << p.Values[i];
    out << " target " << p.Target << " ops " << (p.Plus ? "+" : "") << (p.Minus ? "-" : "")
        << (p.Times ? "*" : "") << (p.Divide ? "/" : "") << " useAll " << useAll << " filter " << filter << " max "
        << max;
    return out.str();
}

// A random small problem with the settings to solve it by: values that stress
// the rules (0, 1, -1, repeats, the extremes), targets near what they reach or
// anywhere, any set of operators. Every tenth round has six values.
struct TRandomCase {
    TProblem Problem;
    bool UseAll = false;
    bool Filter = true;
    int32_t Max = 10;
};

inline TRandomCase RandomCase(std::mt19937& rng, int round) {
    static constexpr int32_t kSpecial[] = {0, 1, -1, 2, 2, 999, -999, 3, 7, 10, 25, 100};
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    TRandomCase c;
    TProblem& p = c.Problem;
    p.Nbrvars = pick(1, round % 10 == 0 ? 6 : 5);
    for (int i = 1; i <= p.Nbrvars; ++i) p.Values[i] = pick(0, 2) == 0 ? kSpecial[pick(0, 11)] : pick(-20, 60);
    const int targetKind = pick(0, 3);
    p.Target = targetKind == 0 ? pick(-9999, 9999) : (targetKind == 1 ? pick(-50, 50) : pick(0, 400));
    const int ops = pick(1, 15);
    p.Plus = ops & 1;
    p.Minus = ops & 2;
    p.Times = ops & 4;
    p.Divide = ops & 8;
    c.UseAll = pick(0, 1);
    c.Filter = pick(0, 1);
    c.Max = pick(1, 20);
    return c;
}
