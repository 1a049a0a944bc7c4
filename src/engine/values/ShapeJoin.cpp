#include "values/ShapeJoin.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "search/Evaluator.h"
#include "walk/RankWeights.h"
#include "search/Tables.h"
#include "search/Filter.h"
#include "values/OpenTable.h"
#include "values/ValueSet.h"
#include "values/ValueSieve.h"

namespace {

// A memoised key with its slot of the index, in bytes, about.
constexpr size_t kKeyBytes = 48;
// The first table of kinds a shape's hits are kept by: most shapes have few.
constexpr int kFirstOfBits = 4;

// Calls f(sub) for every subset of mask with `take` members, in no set order.
template <typename F>
void EachSubset(uint32_t mask, int32_t take, F f) {
    std::array<uint32_t, 32> bits{};
    int32_t m = 0;
    for (uint32_t rest = mask; rest != 0; rest &= rest - 1) bits[static_cast<size_t>(m++)] = rest & -rest;
    if (take <= 0 || take > m) return;
    // Gosper's step over the m member indexes, each pick spread onto mask's bits.
    for (uint32_t pick = (1u << take) - 1; pick < (1u << m);) {
        uint32_t sub = 0;
        for (uint32_t p = pick; p != 0; p &= p - 1) sub |= bits[static_cast<size_t>(std::countr_zero(p))];
        f(sub);
        const uint32_t low = pick & -pick, ripple = pick + low;
        pick = ripple | (((pick ^ ripple) >> 2) / low);
    }
}

// Whether part a comes before part b of the same operands in scan order:
// operator rows first, then arrangements, each the lowest slot or operand
// first (both packed lowest first, so the lowest differing field decides).
template <typename TPart>
bool Earlier(const TPart& a, const TPart& b) {
    const uint64_t ac = a.Codes, bc = b.Codes;
    if (ac != bc) {
        const int shift = std::countr_zero(ac ^ bc) & ~1;
        return ((ac >> shift) & 3) < ((bc >> shift) & 3);
    }
    const uint64_t ap = a.Positions, bp = b.Positions;
    const int shift = std::countr_zero(ap ^ bp) & ~3;
    return ((ap >> shift) & 15) < ((bp >> shift) & 15);
}

// Whether PairsGiving goes through the left side, looking the values it
// asks for up in the right one: through the smaller side.
bool ThroughLeft(const TValues* left, const TValues* right) {
    return right == nullptr || (left != nullptr && left->size() <= right->size());
}

// Calls f(l, r) for every l of left and r of right with l op r = t under the
// evaluator's rules, looking up the side that the other determines: exact
// operators leave one value, except that x * 0 = 0 and 0 / x = 0 hold for any
// x, and 0 / x = t has no solution for t other than 0. A side not built
// (null) takes every value the other asks of it, unchecked: the parts formed
// for it check it. sieve: of the side looked up, or null. False: it would
// have to take any value.
template <typename F>
bool PairsGiving(char op, const TValues* left, const TValues* right, const TSieve* sieve, int64_t t, bool useAll,
                 F f) {
    auto check = [&](int64_t l, int64_t r) {
        int64_t v = l;
        if (ApplyOperator(op, v, r, useAll) && v == t) f(l, r);
    };
    const bool byLeft = ThroughLeft(left, right);
    const TValues* others = byLeft ? right : left;
    for (const int64_t known : byLeft ? *left : *right) {
        int64_t other = 0;
        const auto pair = [&](int64_t x) {
            if (byLeft)
                check(known, x);
            else
                check(x, known);
        };
        switch (OperandGiving(op, known, byLeft, t, other)) {
            case TOperand::One:
                // Most fall outside the other side's extent, which a
                // comparison tells sooner than a search, or the sieve turns
                // them away.
                if (others == nullptr || (!others->empty() && other >= others->front() && other <= others->back() &&
                                          (sieve == nullptr || sieve->MayHold(other)) && Contains(*others, other)))
                    pair(other);
                break;
            case TOperand::Any:
                if (others == nullptr) return false;
                for (const int64_t any : *others) pair(any);
                break;
            case TOperand::None:
                break;
        }
    }
    return true;
}

// PackedSignature of a candidate over the positions of mask whose tally
// signature holds each position's operator code (its parent's, the one
// beside it in the text): codeBits, each code's bits in the packed one.
uint32_t PackedOfPositions(uint64_t codes, uint32_t mask, const std::array<uint32_t, 4>& codeBits) {
    uint32_t key = 0;
    for (uint32_t rest = mask; rest != 0; rest &= rest - 1) {
        const int p = std::countr_zero(rest);
        key |= codeBits[(codes >> (2 * (p - 1))) & 3] << (3 * (p - 1));
    }
    return key;
}

}  // namespace

size_t TShapeJoin::THash::operator()(const TKey& k) const {
    uint64_t h = static_cast<uint64_t>(k.Value) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t{k.Mask} << 20 | static_cast<uint64_t>(k.Kind)) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(h ^ (h >> 31));
}

TShapeJoin::TShapeJoin(const TReachable& reach, const std::vector<int32_t>& values, int32_t n, int32_t k,
                       const std::string& ops, bool useAll, size_t cap, size_t memoBytes)
    : Reach(reach), Values(values), N(n), K(k), Ops(ops), UseAll(useAll), Cap(cap), MaxMemoBytes(memoBytes) {
    Kinds.push_back({});
    RowWeight.assign(static_cast<size_t>(k) + 1, 0);
    GroupWeight.assign(static_cast<size_t>(std::max(k, 1)), 0);
    for (int32_t j = 1; j <= k; ++j) RowWeight[j] = RowRankWeight(n, k, j);
    for (int32_t g = 1; g < k; ++g) GroupWeight[g] = GroupRankWeight(static_cast<int64_t>(ops.size()), k, g);
}

int32_t TShapeJoin::KindOf(const TExprShape& shape) {
    std::vector<int32_t> stack;
    for (int32_t i = 1; shape.Postfix[i] != 0; ++i) {
        if (shape.Postfix[i] > 0) {
            stack.push_back(0);
            continue;
        }
        const int32_t right = stack.back();
        stack.pop_back();
        const int32_t left = stack.back();
        stack.pop_back();
        const uint64_t key = static_cast<uint64_t>(left) << 32 | static_cast<uint32_t>(right);
        auto [it, fresh] = KindIds.emplace(key, static_cast<int32_t>(Kinds.size()));
        if (fresh) Kinds.push_back({left, right, Kinds[left].Size + Kinds[right].Size});
        stack.push_back(it->second);
    }
    return stack.back();
}

TShapeJoin::TSpan TShapeJoin::Solve(int32_t kind, int64_t value, uint32_t mask) {
    const TKey key{kind, mask, value};
    if (const TSpan* known = PartIndex.Find(key)) return *known;
    TParts& formed = Forming[static_cast<size_t>(Kinds[kind].Size)];
    formed.Parts.clear();
    formed.Tallies.clear();
    Form(kind, value, mask, formed);
    TSpan span{static_cast<uint32_t>(MemoParts.size()), 0};
    if (!Overflow) {
        span.Size = static_cast<uint32_t>(formed.Parts.size());
        MemoParts.insert(MemoParts.end(), formed.Parts.begin(), formed.Parts.end());
        MemoTallies.insert(MemoTallies.end(), formed.Tallies.begin(), formed.Tallies.end());
    }
    PartIndex.Add(key, span);
    MemoBytes += formed.Parts.size() * sizeof(TPart) + formed.Tallies.size() * sizeof(TTally) + kKeyBytes;
    return span;
}

const TShapeJoin::TSpan* TShapeJoin::TSpanIndex::Find(const TKey& key) const {
    if (Slots.empty()) return nullptr;
    for (size_t h = THash{}(key) & (Slots.size() - 1);; h = (h + 1) & (Slots.size() - 1)) {
        if (Slots[h].Key == key) return &Slots[h].Span;
        if (Slots[h].Key.Kind == kNoKind) return nullptr;
    }
}

void TShapeJoin::TSpanIndex::Add(const TKey& key, TSpan span) {
    if ((Used + 1) * 2 > Slots.size()) {
        std::vector<TSlot> old(std::max<size_t>(Slots.size() * 2, 256));
        old.swap(Slots);
        Used = 0;
        for (const TSlot& slot : old)
            if (slot.Key.Kind != kNoKind) Add(slot.Key, slot.Span);
    }
    size_t h = THash{}(key) & (Slots.size() - 1);
    while (Slots[h].Key.Kind != kNoKind) h = (h + 1) & (Slots.size() - 1);
    Slots[h] = {key, span};
    ++Used;
}

void TShapeJoin::TSpanIndex::Release() {
    std::vector<TSlot>().swap(Slots);
    Used = 0;
}

void TShapeJoin::Form(int32_t kind, int64_t value, uint32_t mask, TParts& out) {
    const TNode& node = Kinds[kind];
    if (node.Left < 0) {
        const int32_t p = std::countr_zero(mask);
        if (Values[p] != value) return;
        out.Parts.push_back({static_cast<uint64_t>(p), 0});
        if (Reduced()) out.Tallies.push_back({});
        return;
    }
    // A part with more candidates for one value than the shape may form is
    // a flood: given up on as soon as it shows.
    const auto full = [&] {
        if (out.Parts.size() > Cap || out.Parts.size() > FormedCap) Overflow = true;
    };
    if (!Reduced()) {
        EachPart(node, value, mask, [&](const TPart& part, TTally) {
            out.Parts.push_back(part);
            full();
        });
        return;
    }
    // The first of each signature, looked up by it.
    TFirstAt& at = FirstAt[static_cast<size_t>(node.Size)];
    EachPart(node, value, mask, [&](const TPart& part, TTally tally) {
        const auto fresh = static_cast<uint32_t>(out.Parts.size());
        const uint32_t i = at.FindOrAdd(static_cast<uint32_t>(tally.Signature), fresh);
        if (i == fresh) {
            out.Parts.push_back(part);
            out.Tallies.push_back(tally);
            full();
            return;
        }
        TPart& kept = out.Parts[i];
        if (Earlier(part, kept)) kept = part;
        out.Tallies[i].Count += tally.Count;
    });
    at.Clear();
}

void TShapeJoin::TFirstAt::Grow() {
    // Doubled, the slots taken placed again.
    std::vector<uint64_t> old(std::max<size_t>(Slots.size() * 2, 64), kFree);
    old.swap(Slots);
    Shift = 64 - std::countr_zero(Slots.size());
    std::vector<uint32_t> used;
    used.swap(Used);
    for (const uint32_t u : used) {
        const uint64_t slot = old[u];
        const auto sig = static_cast<uint32_t>(slot >> 32);
        size_t h = (sig * 0x9E3779B97F4A7C15ull) >> Shift;
        while (Slots[h] != kFree) h = (h + 1) & (Slots.size() - 1);
        Slots[h] = slot;
        Used.push_back(static_cast<uint32_t>(h));
    }
}

void TShapeJoin::TFirstAt::Clear() {
    for (const uint32_t u : Used) Slots[u] = kFree;
    Used.clear();
}

TShapeJoin::TSpan TShapeJoin::PairsOf(uint32_t mask, int32_t leftSize, int64_t value) {
    const TKey key{-leftSize, mask, value};
    if (const TSpan* known = PairIndex.Find(key)) return *known;
    std::vector<TPair> pairs;
    // A side of more positions than the sets built is the full size's larger
    // part, left unbuilt where only the target is wanted.
    const auto built = [&](uint32_t side) {
        return std::popcount(side) <= Reach.Built() ? &Reach.ValuesOf(side) : nullptr;
    };
    // Under + and * the pairs of a split are those of the split the other way
    // round, swapped: taken from its memo where it was asked for before, and
    // where the two sides are of one size, found for one of the two ways.
    const int32_t size = std::popcount(mask);
    const TSpan* mirror = PairIndex.Find(TKey{leftSize - size, mask, value});
    const bool mirrored = mirror != nullptr;
    const auto commutes = [&](uint32_t code) { return Ops[code] == '+' || Ops[code] == '*'; };
    if (mirrored)
        for (uint32_t i = 0; i < mirror->Size; ++i) {
            const TPair p = MemoPairs[mirror->From + i];
            if (commutes(p.Code)) pairs.push_back({p.R, p.L, mask ^ p.Left, p.Code});
        }
    const bool halves = 2 * leftSize == size;
    EachSubset(mask, leftSize, [&](uint32_t left) {
        const TValues* ls = built(left);
        const TValues* rs = built(mask ^ left);
        if (ls == nullptr && rs == nullptr) Overflow = true;
        const bool throughLeft = ThroughLeft(ls, rs);
        const TValues* known = throughLeft ? ls : rs;
        const TSieve* sieve = known == nullptr ? nullptr
                                               : SieveOf(throughLeft ? mask ^ left : left, throughLeft ? rs : ls,
                                                         known->size() * Ops.size());
        for (uint32_t code = 0; code < Ops.size() && !Overflow; ++code) {
            const bool both = halves && commutes(code);
            if (commutes(code) && (mirrored || (both && left > (mask ^ left)))) continue;
            // Reached may add spans of its own to the memo, so the pairs
            // gather apart and join the memo whole at the end.
            if (!PairsGiving(Ops[code], ls, rs, sieve, value, UseAll, [&](int64_t l, int64_t r) {
                    if ((ls == nullptr && !Reached(left, l)) || (rs == nullptr && !Reached(mask ^ left, r))) return;
                    pairs.push_back({l, r, left, code});
                    if (both) pairs.push_back({r, l, mask ^ left, code});
                    if (pairs.size() > Cap) Overflow = true;
                }))
                Overflow = true;
        }
    });
    if (Overflow) pairs.clear();
    const TSpan span{static_cast<uint32_t>(MemoPairs.size()), static_cast<uint32_t>(pairs.size())};
    MemoPairs.insert(MemoPairs.end(), pairs.begin(), pairs.end());
    PairIndex.Add(key, span);
    MemoBytes += span.Size * sizeof(TPair) + kKeyBytes;
    return span;
}

const TSieve* TShapeJoin::SieveOf(uint32_t mask, const TValues* set, size_t lookups) {
    if (set == nullptr || set->size() < kSieveFrom) return nullptr;
    if (Sieves.empty()) Sieves.resize(size_t{2} << N);
    TSieveAt& at = Sieves[mask];
    if (at.Sieve) return at.Sieve.get();
    // Built once the look-ups come to a share of the set: one that few look
    // up costs more to sieve than to search.
    at.Lookups += lookups;
    if (at.Lookups * kLookupsPerSieved < set->size() || SieveBytes > kMostSieveBytes) return nullptr;
    at.Sieve = std::make_shared<const TSieve>(set->size(), [&](auto add) {
        for (const int64_t v : *set) add(v);
    });
    SieveBytes += at.Sieve->Bytes();
    return at.Sieve.get();
}

bool TShapeJoin::Reached(uint32_t mask, int64_t value) {
    // Some split of the positions gives it: the pairs every kind over them
    // asks for, so found once for all of them.
    for (int32_t leftSize = 1; leftSize < std::popcount(mask) && !Overflow; ++leftSize)
        if (PairsOf(mask, leftSize, value).Size != 0) return true;
    return false;
}

void TShapeJoin::Narrow(const std::vector<int64_t>& wanted) {
    Narrowed = false;
    const bool exactOnly = wanted.size() == 1 && wanted[0] == Target;
    // Parts left out for the signatures would be missed by a value other than the target.
    if (!exactOnly && MemoNarrowed) {
        DropMemo();
        MemoNarrowed = false;
    }
    if (!NarrowAllowed || !exactOnly || !Reduced() || K != N || K < 2) return;
    // The signatures the operators allow: one of them beside each position.
    size_t space = 1;
    for (int32_t p = 1; p <= N; ++p) space *= Ops.size();
    const size_t left = space - std::min(space, Emitted.Size());
    if (left > kNarrowLeft || 2 * left > space) return;
    Narrowed = MemoNarrowed = true;
    if (EmittedAtNarrow == Emitted.Size() && !Left.empty()) return;
    EmittedAtNarrow = Emitted.Size();
    // A packed signature's operator codes, to codes minus one.
    std::array<int32_t, 8> index{};
    index.fill(-1);
    for (size_t c = 0; c < Ops.size(); ++c) index[SignatureCode(Ops[c])] = static_cast<int32_t>(c);
    TOpenTable<true> emitted;
    Emitted.Each([&](int64_t packed, int64_t) {
        uint32_t sig = 0;
        for (int32_t p = 1; p <= N; ++p)
            sig |= static_cast<uint32_t>(index[(packed >> (3 * (p - 1))) & 7]) << (2 * (p - 1));
        emitted.Add(sig);
    });
    Left.clear();
    for (size_t i = 0; i < space; ++i) {
        uint32_t sig = 0;
        size_t rest = i;
        for (int32_t p = 1; p <= N; ++p, rest /= Ops.size())
            sig |= static_cast<uint32_t>(rest % Ops.size()) << (2 * (p - 1));
        if (emitted.CountOf(sig) < 0) Left.push_back(sig);
    }
    AliveReady.assign(size_t{1} << (N + 1), 0);
    AliveOn = TOpenTable<true>();
}

bool TShapeJoin::Alive(uint32_t mask, uint32_t signature) {
    if (AliveReady[mask] == 0) {
        AliveReady[mask] = 1;
        uint32_t on = 0;
        for (uint32_t rest = mask; rest != 0; rest &= rest - 1) on |= 3u << (2 * (std::countr_zero(rest) - 1));
        for (const uint32_t sig : Left) AliveOn.Add(int64_t{mask} << 32 | (sig & on));
    }
    return AliveOn.CountOf(int64_t{mask} << 32 | signature) >= 0;
}

bool TShapeJoin::Prime(uint32_t mask, int32_t leftSize, int64_t value) {
    PairsOf(mask, leftSize, value);
    if (!Overflow) return true;
    Overflow = false;
    DropMemo();
    return false;
}

void TShapeJoin::TakePairs(const TShapeJoin& from) {
    for (const TSpanIndex::TSlot& slot : from.PairIndex.Slots) {
        if (slot.Key.Kind == TSpanIndex::kNoKind || PairIndex.Find(slot.Key) != nullptr) continue;
        const auto first = from.MemoPairs.begin() + slot.Span.From;
        const TSpan span{static_cast<uint32_t>(MemoPairs.size()), slot.Span.Size};
        MemoPairs.insert(MemoPairs.end(), first, first + span.Size);
        PairIndex.Add(slot.Key, span);
        MemoBytes += span.Size * sizeof(TPair) + kKeyBytes;
    }
}

void TShapeJoin::DropMemo() {
    PartIndex.Release();
    PairIndex.Release();
    std::vector<TPart>().swap(MemoParts);
    std::vector<TTally>().swap(MemoTallies);
    std::vector<TPair>().swap(MemoPairs);
    MemoBytes = 0;
}

bool TShapeJoin::Hits(const TExprShape& shape, const std::vector<int64_t>& wanted, std::vector<TJoinHit>& out,
                      int64_t* dropped) {
    out.clear();
    if (dropped != nullptr) *dropped = 0;
    Work = 0;
    // Parts are kept from shape to shape while they fit.
    if (MemoBytes > MaxMemoBytes) DropMemo();
    Narrow(wanted);
    const int32_t kind = KindOf(shape);
    const TNode top = Kinds[kind];
    uint32_t all = 0;
    for (int32_t p = 1; p <= N; ++p) all |= 1u << p;
    // Each hit in full with the literal rules; where only the first of its
    // kind can change anything, only the first in scan order is kept: per
    // value while inexact, per filter signature while exact.
    // Where the first hit of each kind sits in out, its kind's count; a flood
    // of exact candidates looks each signature up here.
    TOpenTable<true> firstOf(kFirstOfBits);
    TRow valueRow{}, opRow{};
    std::array<int32_t, kMaxOperands + 1> pos{};
    size_t formed = 0;
    // An operator code's three bits in a packed signature.
    std::array<uint32_t, 4> codeBits{};
    for (size_t c = 0; c < Ops.size(); ++c) codeBits[c] = SignatureCode(Ops[c]);
    // value: what the part was formed to give, and what it gives if accepted.
    // tally: its signature, and the candidates it stands for, all of that
    // signature. mask: its positions.
    auto take = [&](const TPart& part, int64_t value, TTally tally, uint32_t mask) {
        const int64_t count = tally.Count;
        if (++formed > FormedCap) {
            Overflow = true;
            return;
        }
        const bool exact = value == Target;
        // The filter signature from the part's operators by position, before
        // its places are read: in a flood most were taken at an earlier shape.
        // One operand has no operator beside it.
        const uint32_t signature = Keep != TJoinKeep::FirstFiltered || !exact ? TJoinHit::kNoSignature
                                   : K > 1 ? PackedOfPositions(tally.Signature, mask, codeBits)
                                           : 0;
        if (signature != TJoinHit::kNoSignature && Emitted.CountOf(signature) >= 0) {
            if (dropped != nullptr) *dropped += count;
            return;
        }
        for (int32_t j = 1; j <= K; ++j) {
            pos[j] = static_cast<int32_t>((part.Positions >> (4 * (j - 1))) & 15);
            valueRow[j] = Values[pos[j]];
        }
        int64_t group = K > 1 ? 1 : 0;
        for (int32_t g = 1; g < K; ++g) {
            opRow[g] = static_cast<int32_t>((part.Codes >> (2 * (g - 1))) & 3) + 1;
            group += (opRow[g] - 1) * GroupWeight[g];
        }
        const int64_t rank = ArrangementRank(pos.data(), K, RowWeight.data());
        const bool first = Keep == TJoinKeep::FirstFiltered || (Keep == TJoinKeep::First && !exact);
        const TJoinHit hit{static_cast<int32_t>(group), static_cast<int32_t>(rank + 1), static_cast<int32_t>(value),
                           signature};
        // Apart from every value: those fit in 32 bits, a signature in 27.
        const int64_t key = !first ? 0 : exact ? int64_t{1} << 40 | signature : value;
        const int64_t at = first ? firstOf.CountOf(key) : -1;
        const size_t known = static_cast<size_t>(at);
        // Behind the first of its kind so far: not worth evaluating.
        if (at >= 0 && out[known] < hit) {
            if (exact && dropped != nullptr) *dropped += count;
            return;
        }
        if (!PassesPairChecks(shape, opRow, valueRow, Ops)) return;
        const TVerdict verdict = EvalShape(shape, opRow, valueRow, Ops, UseAll);
        if (!verdict.Accepted || verdict.Value != value) return;
        if (at >= 0) {
            out[known] = hit;
            if (exact && dropped != nullptr) *dropped += count;
            return;
        }
        if (exact && dropped != nullptr) *dropped += count - 1;
        if (first) firstOf.Add(key, static_cast<int64_t>(out.size()));
        out.push_back(hit);
        if (out.size() > Cap) Overflow = true;
    };
    // Every set of k positions, every wanted value; where the sets of k
    // positions are built, only the values a set holds. The shape's own parts
    // are taken as they are formed, not kept: no other shape asks for them.
    const bool built = Reach.Built() >= K;
    EachSubset(all, K, [&](uint32_t mask) {
        const TValues* reachable = built ? &Reach.ValuesOf(mask) : nullptr;
        for (const int64_t v : wanted) {
            if (Overflow) return;
            if (reachable != nullptr && !Contains(*reachable, v)) continue;
            if (top.Left < 0) {
                const TSpan parts = Solve(kind, v, mask);
                for (uint32_t i = parts.From; i < parts.From + parts.Size; ++i) take(MemoParts[i], v, TallyAt(i), mask);
            } else {
                EachPart<true>(top, v, mask, [&](const TPart& part, TTally tally) { take(part, v, tally, mask); });
            }
        }
    });
    if (Overflow) {
        Overflow = false;
        DropMemo();
        out.clear();
        return false;
    }
    for (const TJoinHit& hit : out)
        if (hit.Signature != TJoinHit::kNoSignature) Emitted.Add(hit.Signature);
    std::sort(out.begin(), out.end());
    return true;
}
