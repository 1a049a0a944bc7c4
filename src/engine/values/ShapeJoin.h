#pragma once
// Every candidate of one shape whose value is one of a few wanted values,
// found from the values down: at each operator, the pairs of reachable values
// of the two sides that give the value wanted there, then each side's own
// candidates for its value. Each hit is evaluated in full, pair checks and all,
// before it counts.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "values/Reachable.h"
#include "search/Shapes.h"

// A candidate: its scan group (row of OpSeqs, 0 for one operand) and its
// arrangement row (row of Perms).
struct TJoinHit {
    int32_t Group = 0;
    int32_t Row = 0;
    int32_t Value = 0;

    friend bool operator<(const TJoinHit& a, const TJoinHit& b) {
        return a.Group != b.Group ? a.Group < b.Group : a.Row < b.Row;
    }
};

class TShapeJoin {
public:
    // reach: built for the same values, operators and "Use all input values",
    // up to size k - 1 at least. cap: the most hits a shape, or a part of one,
    // may have before the join gives up on it. memoBytes: about how much of
    // the parts it keeps from shape to shape.
    TShapeJoin(const TReachable& reach, const std::vector<int32_t>& values, int32_t n, int32_t k,
               const std::string& ops, bool useAll, size_t cap, size_t memoBytes = size_t{16} << 20);

    // The shape's hits for the wanted values, in scan order. False: more than
    // the cap (say, every value 0), and out holds nothing useful.
    bool Hits(const TExprShape& shape, const std::vector<int64_t>& wanted, std::vector<TJoinHit>& out);

private:
    // A part's candidate: 4 bits of position per operand and 2 bits of code
    // minus one per operator, numbered within the part, the first lowest.
    struct TPart {
        uint64_t Positions = 0;
        uint32_t Codes = 0;
    };
    // Values of the two sides of an operator that give a wanted value: the
    // left side's positions, the right side's the rest.
    struct TPair {
        int64_t L = 0, R = 0;
        uint32_t Left = 0;
        uint32_t Code = 0;  // minus one
    };
    struct TNode {
        int32_t Left = -1, Right = -1;  // kinds; -1 for an operand
        int32_t Size = 1;
    };
    struct TKey {
        int32_t Kind;
        uint32_t Mask;
        int64_t Value;
        bool operator==(const TKey&) const = default;
    };
    struct THash {
        size_t operator()(const TKey& k) const;
    };

    // The shape's kind; kind 0 is one operand.
    int32_t KindOf(const TExprShape& shape);
    const std::vector<TPart>& Solve(int32_t kind, int64_t value, uint32_t mask);
    // Shared by every kind whose left side has leftSize operands.
    const std::vector<TPair>& PairsOf(uint32_t mask, int32_t leftSize, int64_t value);

    const TReachable& Reach;
    std::vector<int32_t> Values;
    int32_t N, K;
    std::string Ops;
    bool UseAll;
    size_t Cap;
    bool Overflow = false;
    // Sub-shapes by structure, shared by every shape of the size.
    std::vector<TNode> Kinds;
    std::unordered_map<uint64_t, int32_t> KindIds;  // left kind << 32 | right kind
    std::unordered_map<TKey, std::vector<TPart>, THash> Memo;
    std::unordered_map<TKey, std::vector<TPair>, THash> PairMemo;  // kind: minus the left size
    size_t MemoBytes = 0;
    size_t MaxMemoBytes;
    std::vector<int64_t> RowWeight, GroupWeight;
};
