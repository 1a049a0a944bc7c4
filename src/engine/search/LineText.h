#pragma once
// The texts a run writes: a candidate with positions in its places, the same
// with the values put in, and the timing line.

#include <cstdint>
#include <string>
#include <vector>

#include "search/SearchWindow.h"
#include "search/Shapes.h"
#include "search/Tables.h"

// The shape's pattern with the operators of opRow and the position digits of
// one arrangement row; this is the text the duplicate filter reads.
std::string FillPlaces(const TExprShape& shape, const TRow& opRow, const std::string& positions,
                       const std::string& ops);

// Every position digit replaced by that position's value.
std::string PositionsToValues(const std::string& work, const std::vector<int32_t>& values);

// "%6.1f seconds,  %9.0n expressions" with the given separators.
std::string FormatTimeLine(double seconds, int64_t exprCount, const TNumberFormat& fmt);
