/*
 * Works out a size's candidate counts once, so that later queries read a table or the pair counts;
 * only a group cut off partway goes through the literal scan's count.
 */
#include "walk/CandidateCounts.h"

#include <array>

#include "literal/LiteralScan.h"

void TCandidateCounts::Build(const std::vector<int32_t>& values, int32_t n, int32_t k, const TShapeList& shapes,
                             const std::string& ops) {
    // Values and shapes are kept by address, so both must outlive the queries; the operators are
    // copied.
    Values = &values;
    N = n;
    K = k;
    Shapes = &shapes;
    Ops = ops;
    Checks.clear();
    Checks.reserve(shapes.size());
    for (const TExprShape& shape : shapes) Checks.push_back(PairSlotsOf(shape));
    Pairs.Build(values, n, k);
    // Every way to fill the checked slots, each times the free slots' ways:
    // the same for every shape with as many pair checks.
    const int64_t nbrOps = static_cast<int64_t>(ops.size());
    std::array<int64_t, kMaxPairChecks + 1> byPairs{};
    for (int32_t m = 0; m <= kMaxPairChecks && 2 * m <= k; ++m) {
        // The k - 1 slots less the m checked ones are free: k = 4, m = 1 and 4 operators give 4 *
        // 4 = 16.
        int64_t free = 1;
        for (int32_t g = 1; g < k - m; ++g) free *= nbrOps;
        byPairs[static_cast<size_t>(m)] = Pairs.CountAllWays(m, ops) * free;
    }
    ShapeTotals.clear();
    ShapeTotals.reserve(Checks.size());
    for (const TPairSlots& checks : Checks) ShapeTotals.push_back(byPairs[static_cast<size_t>(checks.Pairs)]);
}

int64_t TCandidateCounts::RowsUpTo(size_t shape, const TRow& opRow, int32_t row) const {
    return LiteralCountUpTo((*Shapes)[shape], opRow, *Values, K, N, row, Ops);
}
