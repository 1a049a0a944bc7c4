#include "ResultFormat.h"

#include <nlohmann/json.hpp>

#include "search/SearchWindow.h"

namespace {

const char* StopName(TStopCause cause) {
    switch (cause) {
    case TStopCause::Maximum: return "maximum";
    case TStopCause::Interrupt: return "interrupt";
    case TStopCause::None: break;
    }
    return "none";
}

nlohmann::ordered_json SideJson(const TSideValue& side) {
    if (side.Line.empty()) return nullptr;
    return {{"line", side.Line}, {"value", side.Value}};
}

nlohmann::ordered_json ProblemJson(const TSolveOptions& opts) {
    const TProblem& p = opts.Problem;
    nlohmann::ordered_json values = nlohmann::ordered_json::array();
    for (int32_t i = 1; i <= p.Nbrvars; ++i) values.push_back(p.Values[static_cast<size_t>(i)]);
    return {{"values", values}, {"target", p.Target}, {"ops", OpsOf(p)},
            {"use_all", opts.UseAll}, {"filter", opts.Filter}, {"max", opts.MaxToShow}};
}

}  // namespace

std::string ResultText(const TSolveResult& result, size_t from) {
    std::string text;
    for (size_t i = from; i < result.Lines.size(); ++i) text += result.Lines[i] + "\n";
    if (result.Sides) {
        // A side without a value, or whose first line was not found, says nothing.
        if (!result.Sides->Below.Line.empty()) text += "Below: " + result.Sides->Below.Line + "\n";
        if (!result.Sides->Above.Line.empty()) text += "Above: " + result.Sides->Above.Line + "\n";
    }
    return text;
}

std::string ResultJson(const TSolveOptions& opts, const TSolveResult& result, size_t batchLine) {
    nlohmann::ordered_json j;
    if (batchLine > 0) j["line"] = batchLine;
    j["problem"] = ProblemJson(opts);
    // In a batch, a problem that Ctrl-C cut short has no answer to show: what
    // it had found would read like one.
    const bool answered = batchLine == 0 || result.Stopped != TStopCause::Interrupt;
    if (answered) {
        j["lines"] = result.Lines;
        j["solutions_displayed"] = result.SolutionsDisplayed;
    }
    j["expressions"] = result.Expressions;
    j["seconds"] = result.Seconds;
    j["stopped"] = StopName(result.Stopped);
    if (opts.CountAll) j["solutions_in_all"] = result.SolutionsInAll ? nlohmann::ordered_json(*result.SolutionsInAll) : nullptr;
    if (opts.BothSides) {
        j["below"] = result.Sides ? SideJson(result.Sides->Below) : nullptr;
        j["above"] = result.Sides ? SideJson(result.Sides->Above) : nullptr;
    }
    if (!result.Message.empty()) j["message"] = result.Message;
    // Bytes that are not UTF-8 cannot reach here: every line is made of digits,
    // operators and the program's own words.
    return j.dump() + "\n";
}
