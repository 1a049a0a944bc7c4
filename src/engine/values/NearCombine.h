#pragma once
// The near-window combine: only the values of a set that the last operator
// can still bring into a window around the target.

#include <string>
#include <vector>

#include "values/Collector.h"

// The ranges of values a set below the full size must keep so that the last
// operator, with the one value c left out, can give a result in lo..hi. False:
// every value would be needed (x * 0 or 0 / x with 0 in the range).
struct TSpan {
    i128 Lo, Hi;
};

bool LastSpans(const std::string& ops, int64_t c, bool useAll, i128 lo, i128 hi, std::vector<TSpan>& out);

// Every accepted l op r that lies in one of the spans, found from the ranges
// of the other operand that could give it; each candidate is applied with
// the evaluator's rules before it counts. work: the values looked at, added up.
void CombineNear(char op, const TValues& left, const TValues& right, bool useAll, const std::vector<TSpan>& spans,
                 TCollector& out, double& workDone);
