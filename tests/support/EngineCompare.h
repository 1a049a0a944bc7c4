#pragma once
// One problem solved by a chosen engine, reduced to what the user sees, so
// that the literal engine and the fast one can be compared field by field.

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
    run.Fast.Join = how.Join;
    run.Execute(w);
    return {w.Memo,        w.Messages,          w.CountCaption, ExpressionsFigure(w.TimeCaption),
            run.ExprCount, run.SizeExprCounts,  run.ShownCount, run.BestDiff};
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
