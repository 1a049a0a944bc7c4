#include "values/SignatureRange.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "MemoryLimit.h"
#include "search/Evaluator.h"
#include "values/HashedIndex.h"
#include "values/PositionSets.h"
#include "values/SortValues.h"

namespace {

// Pairs of values a size's full sets may combine, and products of
// signatures they may gather, before the count gives up.
constexpr double kFullWork = 4e8;
// Bitmaps of a set one position larger than the full ones worked out at
// once on one thread.
constexpr size_t kChunkBytes = size_t{512} << 10;
constexpr uint32_t kStopEvery = 4096;
// Threads that build full sets at once: each holds a buffer of up to twice
// its set's pairs of value and signature.
constexpr int32_t kBuildThreads = 8;
// Sets of eight positions worked out side by side, their bitmaps allowing:
// one, as a second one's bitmaps hold some 20 MiB more and save no time (its
// sevens are run apart anyway, and each set's jobs fill the threads).
constexpr size_t kEightsAtOnce = 1;
// The largest sets in full: their signatures' numbers fit in 16 bits.
constexpr int32_t kMostFull = 8;

bool Commutes(char op) { return op == '+' || op == '*'; }

// A value and a signature share one word in the full sets: values within
// +-2^45, signatures of 18 bits.
constexpr int kSigBits = 18;
constexpr int64_t kValueOffset = int64_t{1} << 45;

// Whether every value of the set of mask (values: entries 1..n) packs with
// a signature: none passes the product of its values' sizes, each taken as
// 2 at least.
bool Packs(const std::vector<int32_t>& values, uint32_t mask) {
    double most = 1.0;
    for (size_t p = 1; p < values.size() && p < 10; ++p)
        if (mask & (1u << p)) most *= std::max(2.0, std::fabs(static_cast<double>(values[p])));
    return most < static_cast<double>(kValueOffset);
}

// A signature holds two bits of operator code for position p at bits
// 2(p - 1); a single operand's is the code of the operator above it.
uint32_t LeafSignature(uint32_t code, uint32_t side) { return code << (2 * (std::countr_zero(side) - 1)); }

// A set's values, sorted, each with its signatures, these by their numbers
// in the set's own space (TSigSpace, at most eight positions): half the
// room of the signatures themselves, as the sets of six hold most of all.
struct TFull {
    std::vector<int64_t> Values;
    std::vector<uint32_t> Start;  // Values.size() + 1 entries into Sigs
    std::vector<uint16_t> Sigs;
    const std::vector<uint32_t>* Expand = nullptr;  // number -> signature
    size_t Bytes() const {
        return Values.capacity() * sizeof(int64_t) + Start.capacity() * sizeof(uint32_t) +
               Sigs.capacity() * sizeof(uint16_t);
    }
};

// f(signature) for each signature of value i of set side when it stands
// under the operator of code.
template <typename F>
void EachSignature(const TFull& set, size_t i, uint32_t side, uint32_t code, F f) {
    if (std::has_single_bit(side)) {
        f(LeafSignature(code, side));
        return;
    }
    for (uint32_t k = set.Start[i]; k < set.Start[i + 1]; ++k) f((*set.Expand)[set.Sigs[k]]);
}

// The signatures of one set numbered 0..4^k - 1, for bitmaps: the code of
// each of its k positions in turn.
struct TSigSpace {
    size_t Words = 0;
    std::vector<uint32_t> Expand;  // number -> signature
    std::array<std::array<uint32_t, 64>, 3> Part{};  // three positions' codes -> their share of the number

    explicit TSigSpace(uint32_t mask) {
        const int32_t k = std::popcount(mask);
        Expand.resize(size_t{1} << (2 * k));
        Words = std::max<size_t>(1, Expand.size() / 64);
        int32_t rank[10] = {};
        int32_t r = 0;
        for (int32_t p = 1; p <= 9; ++p)
            if (mask & (1u << p)) rank[p] = r++;
        for (size_t c = 0; c < Expand.size(); ++c) {
            uint32_t sig = 0;
            for (int32_t p = 1; p <= 9; ++p)
                if (mask & (1u << p)) sig |= static_cast<uint32_t>((c >> (2 * rank[p])) & 3) << (2 * (p - 1));
            Expand[c] = sig;
        }
        for (int32_t part = 0; part < 3; ++part)
            for (uint32_t x = 0; x < 64; ++x) {
                uint32_t out = 0;
                for (int32_t j = 0; j < 3; ++j) {
                    const int32_t p = 3 * part + j + 1;
                    if (mask & (1u << p)) out |= ((x >> (2 * j)) & 3) << (2 * rank[p]);
                }
                Part[static_cast<size_t>(part)][x] = out;
            }
    }
    uint32_t Number(uint32_t sig) const { return Part[0][sig & 63] | Part[1][(sig >> 6) & 63] | Part[2][(sig >> 12) & 63]; }
};

// A byte's bits spread for a code added at rank 0 (bit t to 4t) and at rank
// 1 (bits 4g..4g+3 to 16g..16g+3, as two groups of two).
constexpr std::array<std::array<uint32_t, 256>, 2> MakeSpread() {
    std::array<std::array<uint32_t, 256>, 2> out{};
    for (uint32_t b = 0; b < 256; ++b)
        for (uint32_t t = 0; t < 8; ++t)
            if (b & (1u << t)) {
                out[0][b] |= 1u << (4 * t);
                out[1][b] |= 1u << (((t >> 2) << 4) | (t & 3));
            }
    return out;
}
constexpr std::array<std::array<uint32_t, 256>, 2> kSpread = MakeSpread();

void SetShared(uint64_t* words, uint32_t i) {
    // The compilers' atomic built-ins: not every standard library here has atomic_ref.
    uint64_t* word = &words[i >> 6];
    const uint64_t bit = uint64_t{1} << (i & 63);
    if (!(__atomic_load_n(word, __ATOMIC_RELAXED) & bit)) __atomic_fetch_or(word, bit, __ATOMIC_RELAXED);
}
void SetOwn(uint64_t* words, uint32_t i) { words[i >> 6] |= uint64_t{1} << (i & 63); }

int64_t Ones(const uint64_t* words, size_t n) {
    int64_t out = 0;
    for (size_t w = 0; w < n; ++w) out += std::popcount(words[w]);
    return out;
}

// The values a larger set is asked for, sorted, with a hashed index.
struct TWindow {
    std::vector<int64_t> Values;
    THashedIndex Index;

    explicit TWindow(std::vector<int64_t> values) : Values(std::move(values)) {
        std::sort(Values.begin(), Values.end());
        Values.erase(std::unique(Values.begin(), Values.end()), Values.end());
        Index.Build(Values, 4);
    }
    // The slot of v, or -1.
    int64_t Slot(int64_t v) const { return Index.Find(Values, v); }
};

// A set larger than the full ones: its window, and for a set that holds all
// its bitmaps at once, those.
struct TNode {
    uint32_t Mask = 0;
    TWindow W;
    TSigSpace Space;
    std::vector<uint64_t> Bits;
    // Where a 0 beside it takes every value: the signatures of all its
    // values but 0 and 1 (those have slots of their own).
    std::vector<uint64_t> Every;
    TNode(uint32_t mask, std::vector<int64_t> window) : Mask(mask), W(std::move(window)), Space(mask) {}
    uint64_t* SlotBits(size_t slot) { return Bits.data() + slot * Space.Words; }
};

// A set a smaller one joins, and the full set that joins it there.
struct TSink {
    TNode* Node;
    uint32_t Part;
};

int64_t Clamp(__int128 x) {
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max(), kLeast = std::numeric_limits<int64_t>::min();
    return x > kMost ? kMost : x < kLeast ? kLeast : static_cast<int64_t>(x);
}

// The right operands r that can give x op r within lo..hi, or more.
void RightRange(char op, int64_t x, int64_t lo, int64_t hi, int64_t& rlo, int64_t& rhi) {
    rlo = std::numeric_limits<int64_t>::min();
    rhi = std::numeric_limits<int64_t>::max();
    switch (op) {
        case '+':
            rlo = Clamp(__int128{lo} - x);
            rhi = Clamp(__int128{hi} - x);
            break;
        case '-':
            rlo = Clamp(__int128{x} - hi);
            rhi = Clamp(__int128{x} - lo);
            break;
        case '*':
            if (x == 0) {
                if (lo > 0 || hi < 0) {  // only 0 comes out
                    rlo = 0;
                    rhi = -1;
                }
            } else {
                const __int128 a = __int128{lo} / x, b = __int128{hi} / x;
                rlo = Clamp(std::min(a, b) - 1);
                rhi = Clamp(std::max(a, b) + 1);
            }
            break;
        case '/':
            if (lo > 0 || hi < 0) {
                // |x / r| is at least the nearer bound's size.
                const __int128 least = lo > 0 ? __int128{lo} : -__int128{hi};
                const __int128 most = (x < 0 ? -__int128{x} : __int128{x}) / least;
                rlo = Clamp(-most);
                rhi = Clamp(most);
            }
            break;
        default:
            break;
    }
}

// The left operands x that can give x op r within lo..hi, or more.
void LeftRange(char op, int64_t r, int64_t lo, int64_t hi, int64_t& xlo, int64_t& xhi) {
    switch (op) {
        case '+':
        case '*':
            RightRange(op, r, lo, hi, xlo, xhi);
            return;
        case '-':
            xlo = Clamp(__int128{lo} + r);
            xhi = Clamp(__int128{hi} + r);
            return;
        case '/': {
            // An exact quotient q: x = q * r.
            const __int128 a = __int128{lo} * r, b = __int128{hi} * r;
            xlo = Clamp(std::min(a, b));
            xhi = Clamp(std::max(a, b));
            if (r == 0) {
                xlo = 0;
                xhi = -1;
            }
            return;
        }
        default:
            xlo = std::numeric_limits<int64_t>::min();
            xhi = std::numeric_limits<int64_t>::max();
    }
}

// The share of a count done, added to by the jobs on every thread and told
// at steps of kStep; what is told only rises.
class TShareDone {
public:
    explicit TShareDone(const std::function<void(double)>& report) : Report(report) {}
    void Add(double share) {
        if (!Report) return;
        const int64_t was = Done.fetch_add(ToUnits(share), std::memory_order_relaxed);
        Tell(was + ToUnits(share));
    }
    // The stage's share, what its jobs did not add.
    void Reach(double share) {
        if (!Report) return;
        const int64_t want = ToUnits(share);
        int64_t was = Done.load();
        while (was < want && !Done.compare_exchange_weak(was, want)) {
        }
        Tell(std::max(was, want));
    }

private:
    static constexpr int64_t kUnits = int64_t{1} << 30;
    static constexpr int64_t kStep = kUnits / 200;
    static int64_t ToUnits(double share) { return static_cast<int64_t>(share * static_cast<double>(kUnits)); }
    // The whole is told whatever the step.
    bool Due(int64_t done) const {
        const int64_t told = Told.load(std::memory_order_relaxed);
        return told < kUnits && (done >= told + kStep || done >= kUnits);
    }
    void Tell(int64_t done) {
        if (!Due(done)) return;
        std::lock_guard<std::mutex> guard(Lock);
        if (!Due(done)) return;
        Told.store(done);
        Report(std::min(1.0, static_cast<double>(done) / static_cast<double>(kUnits)));
    }
    const std::function<void(double)>& Report;
    std::atomic<int64_t> Done{0}, Told{0};
    std::mutex Lock;
};

class TRangeCount {
public:
    TRangeCount(const std::vector<int32_t>& values, int32_t n, const std::string& ops, bool useAll, int32_t from,
                int32_t to, int32_t threads, const TStop& stop, TWorkerPool& pool, size_t budget, int32_t fullUpTo,
                const std::function<void(double)>& progress)
        : Share(progress), Values(values.begin(), values.begin() + std::min<size_t>(values.size(), static_cast<size_t>(n) + 1)), N(n), L(std::min(fullUpTo, kMostFull)), Ops(ops), UseAll(useAll), From(from), To(to), PieceFrom(from), PieceTo(to), Threads(std::max(1, threads)), Stop(stop), Pool(pool),
          Budget(budget), Counts(static_cast<size_t>(int64_t{to} - from + 1), 0) {
        for (int32_t p = 1; p <= n; ++p) FullMask |= 1u << p;
        for (int32_t p = 1; p <= n; ++p) {
            Full[1u << p].Values = {values[static_cast<size_t>(p)]};
            Full[1u << p].Start = {0, 1};
            Full[1u << p].Sigs = {0};
        }
    }

    std::optional<std::vector<int64_t>> Run() {
        if (!BuildFull()) return std::nullopt;
        CountFull();
        Share.Reach(BuildShare());
        if (N > L) {
            for (size_t i = 0; i < 1024; ++i)
                if (IsFull(static_cast<uint32_t>(i))) HeldFull += Full[i].Bytes();
            // The larger sets range by range, as many targets at once as
            // their bitmaps fit beside the full sets (the whole draw's and
            // the next size's, a few times one target's signatures each).
            const size_t limit = WithinMemory(Budget);
            const size_t perTarget = (size_t{1} << (2 * N)) / 8 * 3;
            if (HeldFull >= limit) return std::nullopt;
            const int64_t targets = std::max<int64_t>(1, static_cast<int64_t>((limit - HeldFull) / perTarget));
            const int64_t pieces = (int64_t{To} - From + targets) / targets;
            PieceShare = (1.0 - BuildShare()) / static_cast<double>(pieces);
            for (int64_t first = From; first <= To; first += targets) {
                PieceFrom = first;
                PieceTo = std::min<int64_t>(To, first + targets - 1);
                if (!Windowed()) return std::nullopt;
                Share.Reach(BuildShare() + PieceShare * static_cast<double>((first - From) / targets + 1));
            }
        }
        if (Failed.load() || Stop.load()) return std::nullopt;
        Share.Reach(1.0);
        return std::move(Counts);
    }

private:
    // Of the whole count: the full sets' (the larger ones take most of the
    // rest, where there are any), and of it the share of a size's, each
    // size's pairs about 16 times the last one's.
    double BuildShare() const { return N > L ? 0.1 : 1.0; }
    double SizeShare(int32_t size) const {
        double all = 0.0;
        for (int32_t k = 2; k <= std::min(N, L); ++k) all += std::pow(16.0, k);
        return BuildShare() * std::pow(16.0, size) / all;
    }
    // Pool.Each, each of the n jobs adding share / n of the count done.
    template <typename F>
    void Each(size_t n, int32_t threads, double share, F f) {
        Pool.Each(n, threads, [&](int32_t worker, size_t i) {
            const bool going = f(worker, i);
            Share.Add(share / static_cast<double>(n));
            return going;
        });
    }

    bool Counted(uint32_t mask) const { return !UseAll || mask == FullMask; }
    bool IsFull(uint32_t mask) const { return std::popcount(mask) <= L; }
    // The first step of a loop looks too: most joins' loops run fewer than
    // kStopEvery steps, and would never look.
    bool Dead(uint32_t& steps) {
        if (steps++ % kStopEvery == 0 && Stop.load(std::memory_order_relaxed)) Failed.store(true);
        return Failed.load(std::memory_order_relaxed);
    }
    void AddCount(int64_t v, int64_t c) {
        if (v < PieceFrom || v > PieceTo || c == 0) return;
        __atomic_fetch_add(&Counts[static_cast<size_t>(v - From)], c, __ATOMIC_RELAXED);
    }

    // 1. Every set up to six positions in full, one size after another.
    bool BuildFull() {
        size_t held = 0;
        for (int32_t size = 2; size <= std::min(N, L); ++size) {
            std::vector<uint32_t> masks;
            double work = 0.0;
            for (uint32_t mask = 2; mask <= FullMask; mask += 2) {
                if (std::popcount(mask) != size || (mask & ~FullMask)) continue;
                masks.push_back(mask);
                if (!Packs(Values, mask)) return false;
                EachPart(mask, [&](uint32_t a) {
                    work += static_cast<double>(Full[a].Sigs.size()) * static_cast<double>(Full[mask ^ a].Sigs.size()) *
                            static_cast<double>(Ops.size());
                });
            }
            if (work > kFullWork) return false;
            std::atomic<size_t> bytes{held};
            const size_t limit = WithinMemory(Budget);
            Each(masks.size(), std::min(Threads, kBuildThreads), SizeShare(size), [&](int32_t, size_t i) {
                Build(masks[i]);
                if (bytes.fetch_add(Full[masks[i]].Bytes()) + Full[masks[i]].Bytes() > limit) Failed.store(true);
                return !Failed.load();
            });
            held = bytes.load();
            if (Failed.load() || Stop.load()) return false;
        }
        return true;
    }

    // A value and a signature in one word, in value order (Packs checked by
    // BuildFull).
    static int64_t Packed(int64_t v, uint32_t sig) { return v * (int64_t{1} << kSigBits) | sig; }
    static void Compact(TValues& all) {
        SortValues(all);
        all.erase(std::unique(all.begin(), all.end()), all.end());
    }

    void Build(uint32_t mask) {
        // Duplicates are dropped before the buffer grows past twice what the
        // set keeps.
        constexpr size_t kSlack = size_t{1} << 16;
        TValues all;
        size_t compactAt = size_t{1} << 16;
        all.reserve(compactAt + kSlack);
        const uint32_t low = mask & (0u - mask);
        uint32_t steps = 0;
        EachPart(mask, [&](uint32_t a) {
            const uint32_t b = mask ^ a;
            const TFull& l = Full[a];
            const TFull& r = Full[b];
            for (uint32_t code = 0; code < Ops.size(); ++code) {
                const char op = Ops[code];
                if (Commutes(op) && !(a & low)) continue;
                for (size_t i = 0; i < l.Values.size(); ++i) {
                    if (Dead(steps)) return;
                    for (size_t j = 0; j < r.Values.size(); ++j) {
                        int64_t v = l.Values[i];
                        if (!ApplyOperator(op, v, r.Values[j], UseAll)) continue;
                        EachSignature(l, i, a, code, [&](uint32_t x) {
                            EachSignature(r, j, b, code, [&](uint32_t y) { all.push_back(Packed(v, x | y)); });
                        });
                        if (all.size() >= compactAt) {
                            Compact(all);
                            compactAt = std::max(compactAt, 2 * all.size());
                            all.reserve(compactAt + kSlack);
                        }
                    }
                }
            }
        });
        Compact(all);
        TFull& out = Full[mask];
        const TSigSpace& space = SpaceOf(mask);
        out.Expand = &space.Expand;
        out.Sigs.reserve(all.size());
        for (size_t k = 0; k < all.size(); ++k) {
            const int64_t value = all[k] >> kSigBits;
            if (k == 0 || value != all[k - 1] >> kSigBits) {
                out.Values.push_back(value);
                out.Start.push_back(static_cast<uint32_t>(k));
            }
            out.Sigs.push_back(static_cast<uint16_t>(space.Number(static_cast<uint32_t>(all[k] & ((int64_t{1} << kSigBits) - 1)))));
        }
        out.Start.push_back(static_cast<uint32_t>(all.size()));
        out.Values.shrink_to_fit();
        out.Start.shrink_to_fit();
    }

    // 2. The full sets' own counts: each signature of a value in the range,
    // and the single values' one blank signature.
    void CountFull() {
        if (Counted(2) || N == 1) {
            for (int64_t t = From; t <= To; ++t)
                for (int32_t p = 1; p <= N; ++p)
                    if (Full[1u << p].Values[0] == t) {
                        AddCount(t, 1);
                        break;
                    }
        }
        for (uint32_t mask = 2; mask <= FullMask; mask += 2) {
            if ((mask & ~FullMask) || std::has_single_bit(mask) || !IsFull(mask) || !Counted(mask)) continue;
            const TFull& s = Full[mask];
            for (auto it = std::lower_bound(s.Values.begin(), s.Values.end(), int64_t{From});
                 it != s.Values.end() && *it <= To; ++it) {
                const size_t i = static_cast<size_t>(it - s.Values.begin());
                AddCount(*it, s.Start[i + 1] - s.Start[i]);
            }
        }
    }

    // The values x with a op x or x op a in window for some value a of part:
    // what a smaller set is asked for where part joins it. any: some a and
    // operator take every x (x * 0 = 0 and 0 / x = 0).
    void Solve(const TWindow& window, uint32_t part, std::vector<int64_t>& out, bool& any) const {
        const TFull& a = Full[part];
        for (const int64_t y : window.Values)
            for (const int64_t known : a.Values)
                for (const char op : Ops)
                    for (int side = 0; side < (Commutes(op) ? 1 : 2); ++side) {
                        int64_t x = 0;
                        switch (OperandGiving(op, known, side == 0, y, x)) {
                            case TOperand::One:
                                out.push_back(x);
                                break;
                            case TOperand::Any:
                                any = true;
                                break;
                            case TOperand::None:
                                break;
                        }
                    }
    }
    void AddRange(std::vector<int64_t>& out) const {
        for (int64_t t = PieceFrom; t <= PieceTo; ++t) out.push_back(t);
    }

    // f(v, i, j) for each value i of part a and j of part b that give
    // v = i op j within lo..hi; the smaller part runs, the other is searched.
    template <typename F>
    void Pairs(uint32_t a, uint32_t b, char op, int64_t lo, int64_t hi, uint32_t& steps, F f) {
        const TFull& l = Full[a];
        const TFull& r = Full[b];
        const bool leftRuns = l.Values.size() <= r.Values.size();
        const std::vector<int64_t>& runs = leftRuns ? l.Values : r.Values;
        const std::vector<int64_t>& searched = leftRuns ? r.Values : l.Values;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (Dead(steps)) return;
            int64_t from = 0, to = 0;
            if (leftRuns)
                RightRange(op, runs[i], lo, hi, from, to);
            else
                LeftRange(op, runs[i], lo, hi, from, to);
            if (from > to) continue;
            const auto j1 = std::upper_bound(searched.begin(), searched.end(), to);
            for (auto it = std::lower_bound(searched.begin(), j1, from); it != j1; ++it) {
                const size_t j = static_cast<size_t>(it - searched.begin());
                const size_t li = leftRuns ? i : j, ri = leftRuns ? j : i;
                int64_t v = l.Values[li];
                if (!ApplyOperator(op, v, r.Values[ri], UseAll) || v < lo || v > hi) continue;
                f(v, li, ri);
            }
        }
    }

    // Every split of node's set into two full sets, within slots c0..c1 of
    // window (all values when window is null): put(slot or -1, value,
    // signature, its number in node's space).
    template <typename F>
    void Join(const TNode& node, const TWindow* window, size_t c0, size_t c1, F put) {
        EachPart(node.Mask, [&](uint32_t a) { JoinPart(node, a, window, c0, c1, put); });
    }
    // The same for the splits whose left part is a.
    template <typename F>
    void JoinPart(const TNode& node, uint32_t a, const TWindow* window, size_t c0, size_t c1, F& put) {
        const uint32_t mask = node.Mask;
        const uint32_t b = mask ^ a;
        if (!IsFull(a) || !IsFull(b)) return;
        const int64_t lo = window ? window->Values[c0] : std::numeric_limits<int64_t>::min();
        const int64_t hi = window ? window->Values[c1 - 1] : std::numeric_limits<int64_t>::max();
        const TFull& l = Full[a];
        const TFull& r = Full[b];
        uint32_t steps = 0;
        // The two sides' signatures of a pair, each with its number: the
        // sides hold different positions, so a joined signature's number is
        // the two numbers or'ed, each worked out once for the pair.
        std::vector<std::pair<uint32_t, uint32_t>> left, right;
        const auto numbered = [&](const TFull& set, size_t i, uint32_t side, uint32_t code,
                                  std::vector<std::pair<uint32_t, uint32_t>>& out) {
            out.clear();
            EachSignature(set, i, side, code, [&](uint32_t sig) { out.emplace_back(sig, node.Space.Number(sig)); });
        };
        for (uint32_t code = 0; code < Ops.size(); ++code) {
            const char op = Ops[code];
            if (Commutes(op) && !(a & mask & (0u - mask))) continue;
            Pairs(a, b, op, lo, hi, steps, [&](int64_t v, size_t i, size_t j) {
                int64_t slot = -1;
                if (window) {
                    slot = window->Slot(v);
                    if (slot < static_cast<int64_t>(c0) || slot >= static_cast<int64_t>(c1)) return;
                }
                numbered(l, i, a, code, left);
                numbered(r, j, b, code, right);
                for (const auto& [s, ns] : left)
                    for (const auto& [t, nt] : right) put(slot, v, s | t, ns | nt);
            });
        }
    }

    // ORs bits (numbered in from) with signature s added into dst (numbered
    // in to), a run of group bits at a time. A single position added at rank
    // 0 or 1 spreads each word over four, a byte by table.
    // shared: dst is written by other threads at once.
    template <bool Shared = true>
    static void Spread(const uint64_t* bits, const TSigSpace& from, uint32_t s, uint32_t group, bool single,
                       uint64_t* dst, const TSigSpace& to) {
        if (single && group < 16 && from.Expand.size() >= 64) {
            const std::array<uint32_t, 256>& table = group == 1 ? kSpread[0] : kSpread[1];
            for (size_t k = 0; k < from.Words; ++k) {
                const uint64_t word = bits[k];
                if (word == 0) continue;
                // The word's first number, the added code below 256 included.
                const uint32_t n = to.Number(from.Expand[k * 64] | s);
                uint64_t* out = &dst[(n >> 6) & ~uint32_t{3}];
                for (int m = 0; m < 4; ++m) {
                    const uint64_t add = (uint64_t{table[(word >> (16 * m)) & 255]} |
                                          uint64_t{table[(word >> (16 * m + 8)) & 255]} << 32)
                                         << (n & 255);
                    if (!Shared)
                        out[m] |= add;
                    else if (add != 0 && (__atomic_load_n(&out[m], __ATOMIC_RELAXED) & add) != add)
                        __atomic_fetch_or(&out[m], add, __ATOMIC_RELAXED);
                }
            }
            return;
        }
        const uint64_t runMask = group == 64 ? ~uint64_t{0} : (uint64_t{1} << group) - 1;
        for (size_t k = 0; k < from.Words; ++k) {
            const uint64_t word = bits[k];
            if (word == 0) continue;
            for (uint32_t at = 0; at < 64 && k * 64 + at < from.Expand.size(); at += group) {
                const uint64_t run = (word >> at) & runMask;
                if (run == 0) continue;
                const uint32_t n = to.Number(from.Expand[k * 64 + at] | s);
                uint64_t* out = &dst[n >> 6];
                const uint64_t add = run << (n & 63);
                if (!Shared)
                    *out |= add;
                else if ((__atomic_load_n(out, __ATOMIC_RELAXED) & add) != add)
                    __atomic_fetch_or(out, add, __ATOMIC_RELAXED);
            }
        }
    }

    // Hands the bitmap of value w of set mask (numbered in space) to a set
    // it joins; every = true: the bitmap of all values but 0 and 1, which
    // only a 0 beside it under "*", or as a dividend, takes.
    void Emit(int64_t w, bool every, const uint64_t* bits, const TSigSpace& space, const TSink& sink) {
        const TFull& a = Full[sink.Part];
        TNode& to = *sink.Node;
        // Numbers of the smaller set that differ only below the first
        // position the part adds stay side by side in the larger one: runs of
        // 4^rank bits move as one.
        const uint32_t low = sink.Part & (0u - sink.Part);
        const int32_t rank = std::popcount(to.Mask & (low - 1));
        const uint32_t group = rank >= 3 ? 64 : 1u << (2 * rank);
        const bool single = std::has_single_bit(sink.Part);
        // Two positions added low down would move a few bits at a time: the
        // lower one is added first, by the table, into the set without the
        // other (its numbers side by side), and then the other one.
        const TSigSpace* mid = !single && group < 16 ? &SpaceOf(to.Mask ^ (sink.Part ^ low)) : nullptr;
        const int32_t highRank = mid ? std::popcount(to.Mask & ((sink.Part ^ low) - 1)) : 0;
        const uint32_t highGroup = highRank >= 3 ? 64 : 1u << (2 * highRank);
        std::vector<uint64_t> between(mid ? mid->Words : 0);
        const uint32_t lowCodes = mid ? uint32_t{3} << (2 * (std::countr_zero(low) - 1)) : 0;
        for (size_t i = 0; i < a.Values.size(); ++i) {
            const int64_t known = a.Values[i];
            if (every && known != 0) continue;
            for (uint32_t code = 0; code < Ops.size(); ++code) {
                const char op = Ops[code];
                for (int side = 0; side < (Commutes(op) ? 1 : 2); ++side) {
                    int64_t v = side == 0 ? known : w;
                    if (every) {
                        if (!(op == '*' || (op == '/' && side == 0))) continue;
                        v = 0;
                    } else if (!ApplyOperator(op, v, side == 0 ? w : known, UseAll)) {
                        continue;
                    }
                    const int64_t slot = to.W.Slot(v);
                    if (slot < 0) continue;
                    uint64_t* dst = to.SlotBits(static_cast<size_t>(slot));
                    EachSignature(a, i, sink.Part, code, [&](uint32_t s) {
                        if (mid == nullptr) {
                            Spread(bits, space, s, group, single, dst, to.Space);
                            return;
                        }
                        std::fill(between.begin(), between.end(), 0);
                        Spread<false>(bits, space, s & lowCodes, group, true, between.data(), *mid);
                        Spread(between.data(), *mid, s & ~lowCodes, highGroup, true, dst, to.Space);
                    });
                }
            }
        }
    }

    // Value v of a smaller set, with signature sig, joined with each value of
    // the sink's part, into the sink's bitmap of every value.
    void EveryJoined(int64_t v, uint32_t sig, const TSink& sink) {
        const TFull& a = Full[sink.Part];
        TNode& to = *sink.Node;
        for (size_t i = 0; i < a.Values.size(); ++i)
            for (uint32_t code = 0; code < Ops.size(); ++code) {
                const char op = Ops[code];
                for (int side = 0; side < (Commutes(op) ? 1 : 2); ++side) {
                    int64_t y = side == 0 ? a.Values[i] : v;
                    if (!ApplyOperator(op, y, side == 0 ? v : a.Values[i], UseAll) || y == 0 || y == 1) continue;
                    EachSignature(a, i, sink.Part, code,
                                  [&](uint32_t s) { SetShared(to.Every.data(), to.Space.Number(sig | s)); });
                }
            }
    }

    // A set whose every split has two full sides (one position more than
    // the full ones: seven), in
    // chunks of its window, each chunk's bitmaps handed to the sinks as soon
    // as done, and counted where counted.
    struct TLeaf {
        std::unique_ptr<TNode> Node;
        std::vector<TSink> Sinks;
        bool Count = false;
        bool Every = false;  // a sink takes every value
    };
    struct TJob {
        TLeaf* Leaf;
        size_t C0, C1;  // C0 == C1: the bitmap of every value
    };
    void RunLeaves(std::vector<TLeaf>& leaves, double share) {
        std::vector<TJob> jobs;
        size_t chunk = 1;
        for (TLeaf& leaf : leaves) {
            const TNode& node = *leaf.Node;
            chunk = std::max<size_t>(1, kChunkBytes / (node.Space.Words * sizeof(uint64_t)));
            for (size_t c0 = 0; c0 < node.W.Values.size(); c0 += chunk)
                jobs.push_back({&leaf, c0, std::min(node.W.Values.size(), c0 + chunk)});
            if (leaf.Every) jobs.push_back({&leaf, 0, 0});
        }
        std::vector<std::vector<uint64_t>> own(static_cast<size_t>(Threads));
        Each(jobs.size(), Threads, share, [&](int32_t worker, size_t j) {
            const TJob job = jobs[j];
            TNode& node = *job.Leaf->Node;
            const size_t words = node.Space.Words;
            std::vector<uint64_t>& bits = own[static_cast<size_t>(worker)];
            if (job.C0 == job.C1) {
                bits.assign(words, 0);
                Join(node, nullptr, 0, 0, [&](int64_t, int64_t v, uint32_t sig, uint32_t number) {
                    if (v != 0 && v != 1) SetOwn(bits.data(), number);
                    // A set above that takes every value of its own gets
                    // each of this one's, joined.
                    for (const TSink& sink : job.Leaf->Sinks)
                        if (!sink.Node->Every.empty()) EveryJoined(v, sig, sink);
                });
                for (const TSink& sink : job.Leaf->Sinks) Emit(0, true, bits.data(), node.Space, sink);
                return !Failed.load();
            }
            bits.assign((job.C1 - job.C0) * words, 0);
            Join(node, &node.W, job.C0, job.C1, [&](int64_t slot, int64_t, uint32_t, uint32_t number) {
                SetOwn(bits.data() + (static_cast<size_t>(slot) - job.C0) * words, number);
            });
            for (size_t s = job.C0; s < job.C1 && !Failed.load(); ++s) {
                const uint64_t* mine = bits.data() + (s - job.C0) * words;
                const int64_t ones = Ones(mine, words);
                if (ones == 0) continue;
                const int64_t w = node.W.Values[s];
                if (job.Leaf->Count) AddCount(w, ones);
                for (const TSink& sink : job.Leaf->Sinks) Emit(w, false, mine, node.Space, sink);
            }
            return !Failed.load();
        });
    }

    // A set two or three positions larger than the full ones (eight, nine),
    // with splits into one or two positions and a larger set: all its bitmaps
    // at once, from its full splits (here) and from the sets under it; each
    // thread takes a run of slots of its own.
    void JoinInto(const std::vector<TNode*>& nodes, double share) {
        struct TRun {
            TNode* Node;
            size_t C0, C1;
        };
        std::vector<TRun> runs;
        for (TNode* node : nodes) {
            const size_t slots = node->W.Values.size();
            // Each run searches every split again: few runs, but enough to share.
            const size_t chunk = std::max<size_t>(1, slots / (2 * static_cast<size_t>(Threads)));
            for (size_t c0 = 0; c0 < slots; c0 += chunk) runs.push_back({node, c0, std::min(slots, c0 + chunk)});
        }
        Each(runs.size(), Threads, share, [&](int32_t, size_t j) {
            TNode& node = *runs[j].Node;
            const size_t words = node.Space.Words;
            Join(node, &node.W, runs[j].C0, runs[j].C1, [&](int64_t slot, int64_t, uint32_t, uint32_t number) {
                SetOwn(node.Bits.data() + static_cast<size_t>(slot) * words, number);
            });
            return !Failed.load();
        });
    }

    // The bitmap of every value but 0 and 1, from node's full splits.
    void JoinEvery(TNode& node) {
        std::vector<uint32_t> parts;
        EachPart(node.Mask, [&](uint32_t a) { parts.push_back(a); });
        Pool.Each(parts.size(), Threads, [&](int32_t, size_t j) {
            auto put = [&](int64_t, int64_t v, uint32_t, uint32_t number) {
                if (v != 0 && v != 1) SetShared(node.Every.data(), number);
            };
            JoinPart(node, parts[j], nullptr, 0, 0, put);
            return !Failed.load();
        });
    }

    // Hands all of each node's bitmaps to its sink (none for the whole
    // draw) and counts them where counted.
    struct TDone {
        TNode* Node;
        const TSink* Sink;
        bool Count;
    };
    void EmitAll(const std::vector<TDone>& done, double share) {
        std::vector<size_t> first(1, 0);
        for (const TDone& d : done) first.push_back(first.back() + d.Node->W.Values.size());
        Each(first.back(), Threads, share, [&](int32_t, size_t i) {
            const size_t k = static_cast<size_t>(std::upper_bound(first.begin(), first.end(), i) - first.begin()) - 1;
            TNode& node = *done[k].Node;
            const size_t s = i - first[k];
            const uint64_t* bits = node.SlotBits(s);
            const int64_t ones = Ones(bits, node.Space.Words);
            if (ones == 0) return true;
            if (done[k].Count) AddCount(node.W.Values[s], ones);
            if (done[k].Sink) Emit(node.W.Values[s], false, bits, node.Space, *done[k].Sink);
            return !Failed.load();
        });
    }

    // The signature space of mask, made once when first asked for.
    const TSigSpace& SpaceOf(uint32_t mask) {
        std::lock_guard<std::mutex> guard(SpacesLock);
        std::unique_ptr<TSigSpace>& space = Spaces[mask];
        if (!space) space = std::make_unique<TSigSpace>(mask);
        return *space;
    }

    bool Allocate(TNode& node) {
        const size_t bytes = node.W.Values.size() * node.Space.Words * sizeof(uint64_t);
        if (Held + bytes > WithinMemory(Budget)) return false;
        Held += bytes;
        node.Bits.assign(node.W.Values.size() * node.Space.Words, 0);
        return true;
    }
    void Free(TNode& node) {
        Held -= node.Bits.size() * sizeof(uint64_t);
        std::vector<uint64_t>().swap(node.Bits);
    }

    // A leaf (seven positions) under sinks, its window what they ask of it
    // and the range where it is counted itself.
    TLeaf Leaf(uint32_t mask, std::vector<TSink> sinks, bool count) {
        std::vector<int64_t> window;
        bool any = false;
        bool every = false;
        for (const TSink& sink : sinks) {
            Solve(sink.Node->W, sink.Part, window, any);
            every = every || !sink.Node->Every.empty();
        }
        if (count) AddRange(window);
        if (any) {
            window.push_back(0);
            window.push_back(1);
        }
        TLeaf leaf;
        leaf.Node = std::make_unique<TNode>(mask, std::move(window));
        leaf.Sinks = std::move(sinks);
        leaf.Count = count;
        leaf.Every = any || every;
        return leaf;
    }

    // 3. The sets larger than the full ones, from the whole draw down, for
    // the targets PieceFrom..PieceTo.
    bool Windowed() {
        Held = HeldFull;
        std::vector<int64_t> range;
        AddRange(range);
        TNode top(FullMask, std::move(range));
        if (N == L + 1) {
            std::vector<TLeaf> leaves;
            leaves.push_back(Leaf(FullMask, {}, true));
            RunLeaves(leaves, PieceShare);
            return !Failed.load();
        }
        // Of the piece, each eight's share (the first ones have the most
        // sevens to count and join) and the whole draw's own.
        const auto weight = [&](int32_t q) { return static_cast<double>(N - q + 4); };
        double weights = 13.0;
        for (int32_t q = 1; q <= N; ++q) weights += weight(q);
        const double topShare = N == L + 2 ? 0.3 * PieceShare : PieceShare * 13.0 / weights;
        if (!Allocate(top)) return false;
        if (N == L + 2) {
            // Two above the full ones (eight values): the sevens under the
            // whole draw, all at once.
            std::vector<TLeaf> leaves;
            for (int32_t q = 1; q <= N; ++q) {
                const uint32_t child = FullMask ^ (1u << q);
                leaves.push_back(Leaf(child, {{&top, 1u << q}}, Counted(child)));
            }
            RunLeaves(leaves, PieceShare - topShare);
        }
        // Three above (nine values): the eights, two at a time where their
        // bitmaps fit, each with the sevens under it; a seven under two
        // eights joins the whole draw, and is counted, under the first of
        // them only.
        for (int32_t q = 1; q <= N && N == L + 3 && !Failed.load();) {
            std::vector<std::unique_ptr<TNode>> eights;
            std::vector<int32_t> qs;
            std::vector<bool> every;
            for (int32_t at = q; at <= N && eights.size() < kEightsAtOnce; ++at) {
                const uint32_t child = FullMask ^ (1u << at);
                std::vector<int64_t> window;
                bool any = false;
                Solve(top.W, 1u << at, window, any);
                if (Counted(child)) AddRange(window);
                if (any) {
                    window.push_back(0);
                    window.push_back(1);
                }
                auto eight = std::make_unique<TNode>(child, std::move(window));
                if (!Allocate(*eight)) {
                    if (eights.empty()) return false;
                    break;
                }
                if (any) eight->Every.assign(eight->Space.Words, 0);
                eights.push_back(std::move(eight));
                qs.push_back(at);
                every.push_back(any);
            }
            std::vector<TLeaf> leaves;
            std::vector<TSink> ups;
            std::vector<TNode*> nodes;
            double groupShare = 0.0;
            for (const int32_t at : qs) groupShare += PieceShare * weight(at) / weights;
            for (size_t k = 0; k < eights.size(); ++k) {
                TNode& eight = *eights[k];
                for (int32_t p = 1; p <= N; ++p) {
                    if (p == qs[k]) continue;
                    const uint32_t seven = eight.Mask ^ (1u << p);
                    std::vector<TSink> sinks = {{&eight, 1u << p}};
                    const bool first = qs[k] < p;
                    if (first) sinks.push_back({&top, (1u << p) | (1u << qs[k])});
                    leaves.push_back(Leaf(seven, std::move(sinks), first && Counted(seven)));
                }
                ups.push_back({&top, 1u << qs[k]});
                nodes.push_back(&eight);
            }
            RunLeaves(leaves, 0.55 * groupShare);
            JoinInto(nodes, 0.4 * groupShare);
            std::vector<TDone> done;
            for (size_t k = 0; k < eights.size(); ++k) done.push_back({eights[k].get(), &ups[k], Counted(eights[k]->Mask)});
            EmitAll(done, 0.05 * groupShare);
            for (size_t k = 0; k < eights.size(); ++k) {
                if (every[k]) {
                    JoinEvery(*eights[k]);
                    Emit(0, true, eights[k]->Every.data(), eights[k]->Space, ups[k]);
                }
                Free(*eights[k]);
            }
            q = qs.back() + 1;
        }
        if (Failed.load()) return false;
        JoinInto({&top}, 0.9 * topShare);
        EmitAll({{&top, nullptr, true}}, 0.1 * topShare);
        return !Failed.load();
    }

    TShareDone Share;
    const std::vector<int32_t> Values;  // entries 1..N
    std::mutex SpacesLock;
    std::vector<std::unique_ptr<TSigSpace>> Spaces = std::vector<std::unique_ptr<TSigSpace>>(1024);
    double PieceShare = 0.0;  // of the whole count, each range of targets the larger sets work for
    const int32_t N;
    const int32_t L;  // sets up to this size in full
    const std::string Ops;
    const bool UseAll;
    const int32_t From, To;
    int64_t PieceFrom, PieceTo;  // the targets the larger sets work for now
    const int32_t Threads;
    const TStop& Stop;
    TWorkerPool& Pool;
    const size_t Budget;
    uint32_t FullMask = 0;
    std::vector<TFull> Full = std::vector<TFull>(1024);
    std::vector<int64_t> Counts;
    std::atomic<bool> Failed{false};
    size_t HeldFull = 0, Held = 0;
};

}  // namespace

bool RangeCountHolds(const std::vector<int32_t>& values, int32_t n, int32_t fullUpTo) {
    if (n < 1 || n > 9 || static_cast<int32_t>(values.size()) <= n) return false;
    // The largest sizes make the largest set.
    std::vector<std::pair<double, int32_t>> sizes;
    for (int32_t p = 1; p <= n; ++p) sizes.emplace_back(std::fabs(static_cast<double>(values[static_cast<size_t>(p)])), p);
    std::sort(sizes.rbegin(), sizes.rend());
    uint32_t mask = 0;
    for (int32_t k = 0; k < std::min(n, fullUpTo); ++k) mask |= 1u << sizes[static_cast<size_t>(k)].second;
    return Packs(values, mask);
}

std::optional<std::vector<int64_t>> CountSignaturesInRange(const std::vector<int32_t>& values, int32_t n,
                                                           const std::string& ops, bool useAll, int32_t from,
                                                           int32_t to, int32_t threads, const TStop& stop,
                                                           TWorkerPool& pool, size_t budget, int32_t fullUpTo,
                                                           const std::function<void(double)>& progress) {
    // Three levels above the full sets join pairs, which must be full then.
    if (n < 1 || n > 9 || ops.empty() || from > to || fullUpTo < 1 || n > fullUpTo + 3 ||
        (n == fullUpTo + 3 && fullUpTo < 2))
        return std::nullopt;
    TRangeCount count(values, n, ops, useAll, from, to, threads, stop, pool, budget, fullUpTo, progress);
    return count.Run();
}
