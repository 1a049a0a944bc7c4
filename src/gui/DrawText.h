#pragma once
// A draw as the window names it ("25 50 75 100 3 6 → 952, + − × ÷"), and
// whether two draws ask the same question.

#include <QString>

#include "draw/Draw.h"

// The values, the operators where not all four, and "all values used" with
// "Use all input values"; withTarget adds " → target" after the values.
QString DrawText(const TDraw& draw, bool withTarget);

// Same values, operators, "Use all input values" and "Filter solutions";
// withTarget: the same target too.
bool SameDraw(const TDraw& a, const TDraw& b, bool withTarget);
