#pragma once
// The literal engine: every candidate evaluated on its own, one scan group
// (shape and operator sequence) after another. It is the reference.

#include <cstdint>

#include "search/ResultRules.h"

// One shape with one operator row over every arrangement row.
void ScanGroupLiteral(TResultRules& rules, const TExprShape& shape, const TRow& opRow);

// One size's scan groups in order, with a pause after each; ends early when a
// stop is asked for.
void ScanSizeLiteral(TResultRules& rules, TRunControl& control, int32_t k, int32_t first);
