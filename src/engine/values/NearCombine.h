#pragma once
// The near-window combine: only the values of a set that the last operator
// can still bring into a window around the target.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "values/Collector.h"
#include "values/ValueSieve.h"

// A range of values, both ends in.
struct TSpan {
    i128 Lo, Hi;
};

// Above this a divisor's divisors are not listed one by one.
constexpr int64_t kListedDivisors = 4096;

// Appends the ranges a value v must lie in so that v op c or c op v, under
// one of the operators, can land in lo..hi: with c = 0 under "*" or "/" and 0
// in lo..hi, every value. A range may hold more than those values (c / v
// with c of many divisors), never fewer.
void OperandSpans(const std::string& ops, int64_t c, bool useAll, i128 lo, i128 hi, std::vector<TSpan>& out);
// Sorted, merged, and cut to 64 bits, so that no value is in two.
void MergeSpans(std::vector<TSpan>& spans);
// Whether v lies in one of the merged spans.
bool InSpans(const std::vector<TSpan>& spans, int64_t v);

// The sieves one caller's CombineNear calls share, each built at its first
// need: of the spans' points, and of the last two sets looked up in, so that
// a split's operators and ways round build each once. The spans and sets
// must stay put while it is used.
struct TNearSieves {
    const std::vector<TSpan>* Spans = nullptr;
    std::optional<TSieve> OfPoints;
    std::array<const TValues*, 2> Sets{};
    std::array<std::optional<TSieve>, 2> OfSets;
    size_t Next = 0;  // the entry a new set takes
};

// Every accepted l op r that lies in one of the spans, found from the ranges
// of the other operand that could give it; each candidate is applied with
// the evaluator's rules before it counts. work: the values looked at, added up.
void CombineNear(char op, const TValues& left, const TValues& right, bool useAll, const std::vector<TSpan>& spans,
                 TCollector& out, double& workDone, TNearSieves* sieves = nullptr);
