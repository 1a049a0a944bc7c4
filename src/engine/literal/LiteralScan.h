#pragma once
// The literal engine: every candidate evaluated on its own, one scan group
// (shape and operator sequence) after another. It is the reference.

#include <cstdint>
#include <string_view>
#include <vector>

#include "search/ResultRules.h"

// One shape with one operator row over every arrangement row.
void ScanGroupLiteral(TResultRules& rules, const TExprShape& shape, const TRow& opRow);

// The candidates a group's scan evaluates among arrangement rows 1..row of k
// of the n values: those whose pair checks pass.
int64_t LiteralCountUpTo(const TExprShape& shape, const TRow& opRow, const std::vector<int32_t>& values, int32_t k,
                         int32_t n, int64_t row, std::string_view ops);

// One size's scan groups in order, with a pause after each; ends early when a
// stop is asked for.
void ScanSizeLiteral(TResultRules& rules, TRunControl& control, int32_t k, int32_t first);
