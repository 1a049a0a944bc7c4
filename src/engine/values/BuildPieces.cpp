/*
 * Divides predicted work among threads and merges the sorted runs that come back. CutIntoPieces
 * orders the pieces by work, and PiecesBySet turns that order into one index list per set. UnionOf
 * can take such a list as `which` if each run is stored at its piece's index. No state is kept
 * between calls.
 */
#include "values/BuildPieces.h"

#include <algorithm>
#include <cmath>

namespace {

// Pieces to each thread's share of the work: the predictions are rough, and
// the heaviest-first order evens out the rest.
constexpr double kPiecesPerThread = 8.0;

}  // namespace

int32_t ThreadsFor(double work, double perThread, int32_t most) {
    const double fit = std::floor(work / perThread);
    // Compared as doubles first, since a quotient beyond int32_t could not be cast. The result is
    // at least 1, even when most is 0.
    return fit >= static_cast<double>(most) ? std::max(most, 1) : std::max(static_cast<int32_t>(fit), 1);
}

std::vector<size_t> HeaviestFirst(const std::vector<double>& works) {
    std::vector<size_t> order(works.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return works[a] > works[b]; });
    return order;
}

std::vector<TBuildPiece> CutIntoPieces(const std::vector<std::vector<double>>& works, int32_t threads) {
    std::vector<TBuildPiece> pieces;
    double total = 0.0;
    for (const auto& set : works)
        for (const double w : set) total += w;
    // With 4 threads and a total of 320, the share is 320 / 32 = 10.
    const double share = threads <= 1 ? total : total / (static_cast<double>(threads) * kPiecesPerThread);
    for (uint32_t i = 0; i < works.size(); ++i) {
        TBuildPiece open{i, 0, 0, 0.0};
        for (uint32_t j = 0; j < works[i].size(); ++j) {
            const double w = works[i][j];
            // Only a piece that holds a split is closed, so a split above the share gets its own
            // piece. With share 10, works 6, 3, 4, 12 give 6+3, 4 and 12.
            if (open.EndSplit > open.FirstSplit && open.Work + w > share) {
                pieces.push_back(open);
                open = {i, j, j, 0.0};
            }
            open.EndSplit = j + 1;
            open.Work += w;
        }
        if (open.EndSplit > open.FirstSplit) pieces.push_back(open);
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const TBuildPiece& a, const TBuildPiece& b) { return a.Work > b.Work; });
    return pieces;
}

std::vector<std::vector<size_t>> PiecesBySet(const std::vector<TBuildPiece>& pieces, size_t sets) {
    std::vector<std::vector<size_t>> out(sets);
    // Indexes refer to the order of pieces as passed, so reordering pieces afterwards breaks them.
    for (size_t p = 0; p < pieces.size(); ++p) out[pieces[p].Set].push_back(p);
    return out;
}

TValues UnionOf(std::vector<TValues>& runs, const std::vector<size_t>& which) {
    if (which.empty()) return {};
    if (which.size() == 1) return std::move(runs[which[0]]);
    // A merge of every run at once through a heap of their heads, twice: to
    // count the values, so that the set takes just the room it needs, then
    // to write them.
    struct TCursor {
        const int64_t* At;
        const int64_t* End;
    };
    const auto each = [&](auto f) {
        std::vector<TCursor> heads;
        for (const size_t w : which)
            if (!runs[w].empty()) heads.push_back({runs[w].data(), runs[w].data() + runs[w].size()});
        // Reversed, because the heap functions put the greatest first and the merge needs the
        // smallest head.
        const auto later = [](const TCursor& a, const TCursor& b) { return *a.At > *b.At; };
        std::make_heap(heads.begin(), heads.end(), later);
        bool any = false;
        int64_t last = 0;
        while (!heads.empty()) {
            std::pop_heap(heads.begin(), heads.end(), later);
            TCursor& c = heads.back();
            // `any` lets a first value of 0 through, which equals the initial `last`.
            if (!any || *c.At != last) {
                last = *c.At;
                any = true;
                f(last);
            }
            // pop_heap left this cursor outside the heap, so it can advance; a finished one is
            // dropped before `later` could read its end.
            if (++c.At == c.End)
                heads.pop_back();
            else
                std::push_heap(heads.begin(), heads.end(), later);
        }
    };
    size_t count = 0;
    each([&](int64_t) { ++count; });
    TValues out;
    out.reserve(count);
    each([&](int64_t v) { out.push_back(v); });
    // Freed only now, as both passes read the runs; swapping releases the capacity too.
    for (const size_t w : which) TValues().swap(runs[w]);
    return out;
}
