#pragma once
// How many candidates of a size pass their pair checks, without evaluating any:
// whether a candidate counts depends only on the classes of the operators at its
// checked slots (ordered "+" "*", free "-", dividing "/") and on the order and
// divisibility of neighbouring values, so one histogram over the arrangements
// answers every group, and whole shapes by multiplying out the free slots.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Shapes.h"
#include "Tables.h"

class TCandidateCounts {
public:
    void Build(const std::vector<TRow>& perms, int32_t k, const TShapeList& shapes, const std::string& ops);

    // Candidates of one group: the shape with one operator row.
    int64_t Group(size_t shape, const TRow& opRow) const;
    // Of every group of the shape.
    int64_t Shape(size_t shape) const { return ShapeTotals[shape]; }
    // Of the shape's groups before row `group` of OpSeqs.
    int64_t GroupsBefore(size_t shape, const std::vector<TRow>& opSeqs, int32_t group) const;
    // Of one group's arrangement rows 1..row.
    int64_t RowsUpTo(const TExprShape& shape, const TRow& opRow, int32_t row) const;

private:
    struct TChecks {
        std::vector<int32_t> Ordinals, Slots;
        size_t Table = 0;
    };
    const std::vector<TRow>* Perms = nullptr;
    std::string Ops;
    std::vector<TChecks> Checks;             // by shape
    std::vector<std::vector<int64_t>> Tables;  // by distinct ordinal list: candidates by class combination
    std::vector<int64_t> ShapeTotals;
};
