#pragma once
// The full combine: every accepted l op r over two sets, into a collector.

#include "values/Collector.h"

// Every result of l op r, l from left and r from right, that the evaluator's
// rules accept.
void Combine(char op, const TValues& left, const TValues& right, bool useAll, TCollector& c);

// How far from 0 any l op r can lie: |l| + |r| bounds sums and differences,
// |l| * |r| products (times: whether * is among the operators), |l| exact
// quotients. A collector's bitmap need reach no further.
int64_t FarthestResult(const TValues& left, const TValues& right, bool times);
