#pragma once
// One problem's answer as it is printed: the lines, or one JSON object.

#include <cstddef>
#include <string>

#include "SolveOptions.h"
#include "SolveResult.h"

// The results area from line `from` on, one line each.
std::string ResultText(const TSolveResult& result, size_t from);

// One line of JSON; batchLine is the input line's number, 0 outside a batch.
// In a batch, an interrupted problem's object has no lines.
std::string ResultJson(const TSolveOptions& opts, const TSolveResult& result, size_t batchLine);
