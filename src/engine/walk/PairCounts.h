#pragma once
// How many candidates of a scan group pass their pair checks, without visiting
// any. A pair check depends only on the operator at the checked slot and on
// the order and divisibility of two neighbouring values. The checked pairs of
// a shape never share an operand, so over every arrangement the count depends
// only on how many pairs there are and on their operators' classes, not on
// where the pairs stand: a handful of small tables serves every shape.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "walk/ShapePlan.h"
#include "search/Tables.h"

class TPairCounts {
public:
    // Over the arrangements of k of the n values (entries 1..n) that
    // TArrangementCursor lists.
    void Build(const std::vector<int32_t>& values, int32_t n, int32_t k);

    // Candidates of the group with these checked slots and operator row that
    // pass their pair checks.
    int64_t Count(const TPairSlots& checks, const TRow& opRow, const std::string& ops) const;
    int64_t Count(const TShapePlan& plan, const TRow& opRow, const std::string& ops) const {
        return Count(plan.Checks, opRow, ops);
    }
    // The sum of Count over every way to fill `pairs` checked slots with ops.
    int64_t CountAllWays(int32_t pairs, const std::string& ops) const;
    // The sum of Count over the operator rows before row `group` (1 for the
    // first) of MakeOpSeqs(k, ops.size()), without the rows.
    int64_t CountRowsBefore(const TPairSlots& checks, int32_t k, int64_t group, const std::string& ops) const;

private:
    // Per number of checked pairs, per class combination.
    std::array<std::vector<int64_t>, kMaxPairChecks + 1> Tables;
};
