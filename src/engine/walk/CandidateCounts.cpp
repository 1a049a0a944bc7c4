#include "walk/CandidateCounts.h"

#include "literal/LiteralScan.h"

void TCandidateCounts::Build(const std::vector<TRow>& perms, const std::vector<int32_t>& values, int32_t n,
                             int32_t k, const TShapeList& shapes, const std::string& ops) {
    Perms = &perms;
    Shapes = &shapes;
    Ops = ops;
    Plans.clear();
    Plans.reserve(shapes.size());
    for (const TExprShape& shape : shapes) Plans.push_back(PlanOf(shape));
    Pairs.Build(values, n, k);
    // Every way to fill the checked slots, each times the free slots' ways.
    const int64_t nbrOps = static_cast<int64_t>(ops.size());
    ShapeTotals.clear();
    ShapeTotals.reserve(Plans.size());
    for (const TShapePlan& plan : Plans) {
        int64_t free = 1;
        for (int32_t g = 1; g < k - plan.Pairs; ++g) free *= nbrOps;
        ShapeTotals.push_back(Pairs.CountAllWays(plan, ops) * free);
    }
}

int64_t TCandidateCounts::GroupsBefore(size_t shape, const std::vector<TRow>& opSeqs, int32_t group) const {
    int64_t n = 0;
    for (int32_t s = 1; s < group; ++s) n += Group(shape, opSeqs[static_cast<size_t>(s)]);
    return n;
}

int64_t TCandidateCounts::RowsUpTo(size_t shape, const TRow& opRow, int32_t row) const {
    return LiteralCountUpTo((*Shapes)[shape], opRow, *Perms, row, Ops);
}
