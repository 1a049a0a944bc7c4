#pragma once
// What one problem's search left: the window's results area and labels, and figures.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "draw/BothSides.h"

enum class TStopCause { None, Maximum, Interrupt };

struct TSolveResult {
    std::vector<std::string> Lines;  // the results area at the end
    size_t Streamed = 0;             // of Lines, those already written as they came
    std::string CountCaption;        // empty unless a solution was found
    std::string TimeCaption;
    std::string Message;             // "No operations selected"
    int32_t SolutionsDisplayed = 0;
    int64_t Expressions = 0;  // of the largest size searched, as the timing line says
    double Seconds = 0;
    TStopCause Stopped = TStopCause::None;
    // Asked for with --count-all; none when Ctrl-C came first.
    std::optional<int64_t> SolutionsInAll;
    // Asked for with --both-sides.
    std::optional<TBothSides> Sides;
};
