#pragma once
// Every candidate of one shape whose value is one of a few wanted values,
// found from the values down: at each operator, the pairs of reachable values
// of the two sides that give the value wanted there, then each side's own
// candidates for its value. Each hit is evaluated in full, pair checks and all,
// before it counts.

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "values/OpenTable.h"
#include "values/Reachable.h"
#include "values/ValueSet.h"
#include "values/ValueSieve.h"
#include "search/Evaluator.h"
#include "search/Shapes.h"

// A candidate: its scan group (row of OpSeqs, 0 for one operand) and its
// arrangement row (row of Perms). Signature: of an exact hit joined with the
// filter on, its packed filter signature (PackedSignature), which tells the
// merge that the filter turns it away before the rules write its text.
struct TJoinHit {
    static constexpr uint32_t kNoSignature = UINT32_MAX;
    int32_t Group = 0;
    int32_t Row = 0;
    int32_t Value = 0;
    uint32_t Signature = kNoSignature;

    friend bool operator<(const TJoinHit& a, const TJoinHit& b) {
        return a.Group != b.Group ? a.Group < b.Group : a.Row < b.Row;
    }
};

// Which hits a join lists: all of them, or only those that can change what a
// run shows, given its target and whether the duplicate filter is on.
enum class TJoinKeep { All, First, FirstFiltered };

class TShapeJoin {
public:
    // reach: built for the same values, operators and "Use all input values",
    // up to size k - 1 at least; or up to k - 2 for wanted values other than
    // 0, a side of k - 1 positions then checked through its own parts. cap: the most hits a shape, or a part of one,
    // may have before the join gives up on it. memoBytes: about how much of
    // the parts it keeps from shape to shape.
    TShapeJoin(const TReachable& reach, const std::vector<int32_t>& values, int32_t n, int32_t k,
               const std::string& ops, bool useAll, size_t cap, size_t memoBytes = size_t{16} << 20);

    // The shape's hits for the wanted values, in scan order. False: more than
    // the cap (say, every value 0), and out holds nothing useful.
    // dropped: about the exact hits left out because the filter turns them
    // away (at least those; a few may be ones the rules would reject).
    bool Hits(const TExprShape& shape, const std::vector<int64_t>& wanted, std::vector<TJoinHit>& out,
              int64_t* dropped = nullptr);

    // From here on, of the hits of one value while it is not the target, only
    // the first in scan order, which any later one could not beat; and with
    // the filter on, of the exact hits of one signature only the first, which
    // the filter lets past or turns away as it does every later one.
    // Past this many candidates formed for a shape, however few are kept, or
    // as many of a part for one value, the join gives up on it as past the cap.
    void CapFormed(size_t most) {
        FormedCap = most;
        WorkCap = most == SIZE_MAX ? Cap : std::min(Cap, most * kWorkPerFormed);
    }

    // With the filter on, every position used and only the target wanted:
    // once most of the signatures the operators allow are emitted, parts
    // are formed only where their operators agree with one still to come.
    // dropped then counts only those formed.
    void MayNarrow(bool may) { NarrowAllowed = may; }

    // The pairs that give value over mask with a left side of leftSize
    // positions, worked out now and kept for the shapes that ask. False: too
    // many, and the memo is dropped.
    bool Prime(uint32_t mask, int32_t leftSize, int64_t value);
    // The pairs that from worked out and this join has not, taken over.
    void TakePairs(const TShapeJoin& from);

    // About the bytes of parts kept from shape to shape, and their end.
    size_t MemoHeld() const { return MemoBytes; }
    void DropMemo();

    // With the filter on, the parts kept are only the first of each
    // signature, which a join for every exact hit cannot use, and carry
    // their signatures, which parts kept before do not.
    // Kept so, an exact hit whose signature an earlier shape's hits had is
    // left out too (as turned away): the rules took that one first, and the
    // filter turns away every later one. So the caller applies the rules to
    // the shapes' hits in their order, the filter on throughout.
    void KeepFirst(int64_t target, bool filter) {
        Target = target;
        const TJoinKeep keep = filter ? TJoinKeep::FirstFiltered : TJoinKeep::First;
        if (keep != Keep) {
            DropMemo();
            Emitted = TOpenTable<true>();
        }
        Keep = keep;
    }

private:
    // A part's candidate: 4 bits of position per operand and 2 bits of code
    // minus one per operator, numbered within the part, the first lowest; in
    // one word, as the memo holds millions of them in a flood.
    struct TPart {
        uint64_t Positions : 40 = 0;
        uint64_t Codes : 24 = 0;
    };
    // Values of the two sides of an operator that give a wanted value: the
    // left side's positions, the right side's the rest.
    struct TPair {
        int64_t L = 0, R = 0;
        uint32_t Left = 0;
        uint32_t Code = 0;  // minus one
    };
    // A part's filter signature, the operators beside its operands: two bits
    // of code minus one for each position it holds (the lowest first), and
    // how many of its candidates for the value share it.
    struct TTally {
        uint64_t Count : 46 = 1;
        uint64_t Signature : 18 = 0;
    };
    // A part's candidates for one value. With the filter on, of those with
    // one signature only the first in scan order, standing for all of them:
    // a later one beats it nowhere, as the rest of the candidate orders both
    // alike. Tallies: beside each part (empty: none kept so).
    struct TParts {
        std::vector<TPart> Parts;
        std::vector<TTally> Tallies;
        TTally TallyOf(size_t i) const { return Tallies.empty() ? TTally{} : Tallies[i]; }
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
    // Where a key's entries stand in the memo's arena, one after another.
    struct TSpan {
        uint32_t From = 0, Size = 0;
    };
    // Spans by key, probed linearly from the key's hash, the table doubled at
    // half full: the memo holds hundreds of thousands of keys in a flood, most
    // with a few parts or none.
    struct TSpanIndex {
        struct TSlot {
            TKey Key{kNoKind, 0, 0};
            TSpan Span;
        };
        static constexpr int32_t kNoKind = INT32_MIN;
        std::vector<TSlot> Slots;
        size_t Used = 0;
        const TSpan* Find(const TKey& key) const;
        void Add(const TKey& key, TSpan span);
        void Release();
    };

    // The shape's kind; kind 0 is one operand.
    int32_t KindOf(const TExprShape& shape);
    TSpan Solve(int32_t kind, int64_t value, uint32_t mask);
    TTally TallyAt(uint32_t i) const { return MemoTallies.empty() ? TTally{} : MemoTallies[i]; }
    // Solve's parts, not memoised, into an empty out.
    void Form(int32_t kind, int64_t value, uint32_t mask, TParts& out);
    // Whether the parts kept are the first of each signature.
    bool Reduced() const { return Keep == TJoinKeep::FirstFiltered; }
    // Calls f(part, tally) for each of node's parts of the value, formed
    // from its two sides' parts (memoised) without keeping them. Top: the
    // shape's own node, whose larger side, once the memo is full, is formed as
    // it is taken instead of kept: few other shapes ask for it, and in a flood
    // its parts outnumber all the others.
    template <bool Top = false, typename F>
    void EachPart(const TNode& node, int64_t value, uint32_t mask, F f) {
        const int32_t a = Kinds[node.Left].Size;
        const int32_t b = Kinds[node.Right].Size;
        const bool pair = a == 1 && b == 1;
        const TSpan pairs = PairsOf(mask, a, value);
        for (uint32_t pi = 0; pi < pairs.Size; ++pi) {
            if (Overflow) return;
            // A copy: the memo's arena may move while the sides are solved.
            const TPair p = MemoPairs[pairs.From + pi];
            const char op = Ops[p.Code];
            if (pair && !PassesPairCheck(op, static_cast<int32_t>(p.L), static_cast<int32_t>(p.R))) continue;
            const auto join = [&](const TPart& x, TTally tx, const TPart& y, TTally ty) {
                // Few parts kept need not mean little work: past a budget,
                // the shape is a flood as past the cap.
                if (Reduced() && ++Work > WorkCap) Overflow = true;
                // An operand's operator in the signature is its parent's: a
                // left one stands after "(" (or first) and before it, a right
                // one after it.
                uint64_t sig = tx.Signature | ty.Signature;
                if (a == 1) sig |= uint64_t{p.Code} << (2 * (x.Positions - 1));
                if (b == 1) sig |= uint64_t{p.Code} << (2 * (y.Positions - 1));
                if (Narrowed && !Alive(mask, static_cast<uint32_t>(sig))) return;
                f(TPart{x.Positions | y.Positions << (4 * a), x.Codes | p.Code << (2 * (a - 1)) | y.Codes << (2 * a)},
                  TTally{tx.Count * ty.Count, sig});
            };
            if constexpr (Top) {
                const bool left = a >= b;
                const TKey key{left ? node.Left : node.Right, left ? p.Left : mask ^ p.Left, left ? p.L : p.R};
                if (std::max(a, b) > 1 && MemoBytes > MaxMemoBytes && PartIndex.Find(key) == nullptr) {
                    const TSpan other = left ? Solve(node.Right, p.R, mask ^ p.Left) : Solve(node.Left, p.L, p.Left);
                    if (other.Size == 0) continue;
                    const auto with = [&](const TPart& z, TTally tz) {
                        if (Overflow) return;
                        for (uint32_t i = other.From; i < other.From + other.Size; ++i)
                            left ? join(z, tz, MemoParts[i], TallyAt(i)) : join(MemoParts[i], TallyAt(i), z, tz);
                    };
                    if (Reduced()) {
                        // Only the first of each signature of the larger side too.
                        TParts larger;
                        Form(key.Kind, key.Value, key.Mask, larger);
                        for (size_t i = 0; i < larger.Parts.size(); ++i) with(larger.Parts[i], larger.TallyOf(i));
                    } else {
                        EachPart(Kinds[key.Kind], key.Value, key.Mask, with);
                    }
                    continue;
                }
            }
            const TSpan lp = Solve(node.Left, p.L, p.Left);
            if (lp.Size == 0) continue;
            const TSpan rp = Solve(node.Right, p.R, mask ^ p.Left);
            for (uint32_t i = lp.From; i < lp.From + lp.Size; ++i) {
                if (Overflow) return;
                const TPart x = MemoParts[i];
                const TTally tx = TallyAt(i);
                for (uint32_t j = rp.From; j < rp.From + rp.Size; ++j) join(x, tx, MemoParts[j], TallyAt(j));
            }
        }
    }
    // Shared by every kind whose left side has leftSize operands.
    TSpan PairsOf(uint32_t mask, int32_t leftSize, int64_t value);
    // The sieve of a side's set, looked up `lookups` times more; null while
    // it is not worth one (a small set, or few look-ups so far).
    const TSieve* SieveOf(uint32_t mask, const TValues* set, size_t lookups);
    // Whether value is reachable over the positions of mask, a side not built,
    // from the pairs of its splits.
    bool Reached(uint32_t mask, int64_t value);

    const TReachable& Reach;
    std::vector<int32_t> Values;
    int32_t N, K;
    std::string Ops;
    bool UseAll;
    size_t Cap;
    bool Overflow = false;
    TJoinKeep Keep = TJoinKeep::All;
    size_t FormedCap = SIZE_MAX;
    int64_t Target = 0;
    // Sub-shapes by structure, shared by every shape of the size.
    std::vector<TNode> Kinds;
    std::unordered_map<uint64_t, int32_t> KindIds;  // left kind << 32 | right kind
    // The memo: each key's parts (with their tallies while reduced) and each
    // split's pairs (kind: minus the left size), in arenas.
    TSpanIndex PartIndex, PairIndex;
    std::vector<TPart> MemoParts;
    std::vector<TTally> MemoTallies;
    std::vector<TPair> MemoPairs;
    // Per part size, the parts being formed: a part's sides are formed while it is.
    std::array<TParts, kMaxOperands + 1> Forming;
    size_t MemoBytes = 0;
    // Parts formed for the shape while kept reduced; past the cap, about
    // forty milliseconds at the default one, they are a flood.
    size_t Work = 0;
    size_t WorkCap = Cap;
    // Where the candidates formed are capped, parts formed per candidate
    // past which the shape is a flood too: a leap with few lines to show
    // that forms this many parts is one the walk meets sooner.
    static constexpr size_t kWorkPerFormed = 2;
    // Where the first part of each signature sits in the parts being formed:
    // signatures probed linearly from a Fibonacci hash, the table doubled at
    // half full and emptied slot by slot once the parts are formed. One per
    // part size, as a part's sides are formed while it is.
    struct TFirstAt {
        std::vector<uint64_t> Slots;  // signature << 32 | index; kFree where none
        std::vector<uint32_t> Used;   // slots taken
        int Shift = 64;
        static constexpr uint64_t kFree = ~uint64_t{0};
        // The index of the signature's first part, or `fresh` as it now is.
        // Here, to be inlined: a flood looks up millions.
        uint32_t FindOrAdd(uint32_t signature, uint32_t fresh) {
            if ((Used.size() + 1) * 2 > Slots.size()) Grow();
            size_t h = (signature * 0x9E3779B97F4A7C15ull) >> Shift;
            for (; Slots[h] != kFree; h = (h + 1) & (Slots.size() - 1))
                if (static_cast<uint32_t>(Slots[h] >> 32) == signature) return static_cast<uint32_t>(Slots[h]);
            Slots[h] = uint64_t{signature} << 32 | fresh;
            Used.push_back(static_cast<uint32_t>(h));
            return fresh;
        }
        void Grow();
        void Clear();
    };
    std::array<TFirstAt, kMaxOperands + 1> FirstAt;
    // The signatures of the exact hits of the shapes joined so far, while reduced.
    TOpenTable<true> Emitted;
    // Narrowed: the signatures left (two bits of code a position, as a
    // part's tally has them), and each mask's share of them on its own
    // positions. Parts kept so stay right while fewer are left, but not for
    // a value other than the target. Only where at most so many are left, and
    // no more than half: a look-up a part must pay.
    static constexpr size_t kNarrowLeft = 4096;
    bool NarrowAllowed = false;
    void Narrow(const std::vector<int64_t>& wanted);
    bool Alive(uint32_t mask, uint32_t signature);
    bool Narrowed = false;
    bool MemoNarrowed = false;
    size_t EmittedAtNarrow = 0;
    std::vector<uint32_t> Left;
    std::vector<uint8_t> AliveReady;      // by mask
    TOpenTable<true> AliveOn;             // mask << 32 | signature on the mask's positions
    size_t MaxMemoBytes;
    std::vector<int64_t> RowWeight, GroupWeight;
    // Sieves of the sides looked up, by positions: almost every look-up of a
    // wide draw's sets finds nothing, and a search of a large set costs a
    // cache miss a step. The sets stay as they are while the join lives,
    // so a copy of the join (a worker's own) shares the sieves built so far.
    struct TSieveAt {
        std::shared_ptr<const TSieve> Sieve;
        size_t Lookups = 0;
    };
    std::vector<TSieveAt> Sieves;
    size_t SieveBytes = 0;
    // Below this many values a search stays in cache.
    static constexpr size_t kSieveFrom = 64;
    static constexpr size_t kLookupsPerSieved = 8;
    static constexpr size_t kMostSieveBytes = size_t{2} << 20;
};
