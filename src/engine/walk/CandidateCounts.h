#pragma once
// How many candidates of a size pass their pair checks, by group, by shape and
// up to a given candidate, without evaluating any. A group's count is read off
// the pair counts; a shape's multiplies out the slots without a pair check,
// which every operator fills alike.

#include <cstdint>
#include <string>
#include <vector>

#include "walk/PairCounts.h"
#include "walk/ShapePlan.h"
#include "search/Shapes.h"
#include "search/Tables.h"

class TCandidateCounts {
public:
    // values: entries 1..n.
    void Build(const std::vector<int32_t>& values, int32_t n, int32_t k, const TShapeList& shapes,
               const std::string& ops);

    // Candidates of one group: the shape with one operator row.
    int64_t Group(size_t shape, const TRow& opRow) const { return Pairs.Count(Checks[shape], opRow, Ops); }
    // Of every group of the shape.
    int64_t Shape(size_t shape) const { return ShapeTotals[shape]; }
    // Of the shape's groups before row `group` of MakeOpSeqs, without its rows.
    int64_t GroupsBefore(size_t shape, int64_t group) const { return Pairs.CountRowsBefore(Checks[shape], K, group, Ops); }
    // Of one group's arrangement rows 1..row.
    int64_t RowsUpTo(size_t shape, const TRow& opRow, int32_t row) const;

private:
    const std::vector<int32_t>* Values = nullptr;
    int32_t N = 0, K = 0;
    const TShapeList* Shapes = nullptr;
    std::string Ops;
    std::vector<TPairSlots> Checks;
    TPairCounts Pairs;
    std::vector<int64_t> ShapeTotals;
};
