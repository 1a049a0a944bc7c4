#include "values/SolutionCount.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "MemoryLimit.h"
#include "search/Evaluator.h"
#include "values/EachOnThreads.h"
#include "values/HashedIndex.h"
#include "values/OpenTable.h"
#include "values/PositionSets.h"

namespace {

// Threads a count of signatures takes at most.
constexpr int32_t kSignatureThreads = 6;
// Steps between two looks at the stop flag.
constexpr uint32_t kStopEvery = 1024;

// A set's values, sorted, each with its number of candidates. The counts ask
// a large set for one value after another, far apart: a hashed index finds
// each in a probe or two where a binary search misses the cache at every step.
struct TCounted {
    std::vector<int64_t> Values;
    std::vector<int64_t> Counts;
    THashedIndex Index;

    int64_t Of(int64_t v) const {
        if (Index.Empty()) {
            const auto it = std::lower_bound(Values.begin(), Values.end(), v);
            return it != Values.end() && *it == v ? Counts[static_cast<size_t>(it - Values.begin())] : 0;
        }
        const int64_t at = Index.Find(Values, v);
        return at < 0 ? 0 : Counts[static_cast<size_t>(at)];
    }
    // Indexes a set large enough to gain from it.
    void MakeIndex() {
        if (Values.size() >= kIndexFrom) Index.Build(Values);
    }
    size_t Bytes() const { return Values.capacity() * 2 * sizeof(int64_t) + Index.Bytes(); }

private:
    static constexpr size_t kIndexFrom = 256;
};

// Counts by value while a set is built.
using TTally = TOpenTable<true>;

// The tally's values sorted, with their counts; the tally is emptied.
TCounted Take(TTally& tally) {
    std::vector<std::pair<int64_t, int64_t>> all;
    all.reserve(tally.Size());
    tally.Each([&](int64_t v, int64_t c) { all.emplace_back(v, c); });
    tally.Release();
    std::sort(all.begin(), all.end());
    TCounted out;
    out.Values.reserve(all.size());
    out.Counts.reserve(all.size());
    for (const auto& [v, c] : all) {
        out.Values.push_back(v);
        out.Counts.push_back(c);
    }
    return out;
}

// The built sets of a draw: every set of positions up to Built, equal values
// sharing one (a mask's stand-in takes the first positions of each value).
struct TCountedSets {
    int32_t N = 0;
    std::string Ops;
    bool UseAll = false;
    bool Indexed = false;  // the large sets hashed, for many targets
    int32_t Built = 0;
    uint32_t Full = 0;
    std::array<uint16_t, 1024> Canon{};
    // Positions in each mask: a table, as a popcount is a library call on
    // the machines the build targets by default.
    std::array<uint8_t, 1024> Size{};
    std::vector<TCounted> Sets = std::vector<TCounted>(1024);

    const TCounted& Of(uint32_t mask) const { return Sets[Canon[mask]]; }
    int32_t SizeOf(uint32_t mask) const { return Size[mask]; }
    bool IsBuilt(uint32_t mask) const { return SizeOf(mask) <= Built; }
};

// A set's values with their counts, from every split of it into two built
// sets; false once stop or over is set.
bool CombineSplits(const TCountedSets& s, uint32_t mask, TTally& tally, const TStop& stop,
                   const std::atomic<bool>& over) {
    const bool pair = std::popcount(mask) == 2;
    bool going = true;
    EachPart(mask, [&](uint32_t a) {
        if (!going || over.load(std::memory_order_relaxed) || stop.load(std::memory_order_relaxed)) {
            going = false;
            return;
        }
        const TCounted& l = s.Of(a);
        const TCounted& r = s.Of(mask ^ a);
        for (const char op : s.Ops) {
            // Two single operands: under "+" and "*" the smaller first.
            const bool checked = pair && (op == '+' || op == '*');
            for (size_t i = 0; i < l.Values.size() && !stop.load(std::memory_order_relaxed); ++i)
                for (size_t j = 0; j < r.Values.size(); ++j) {
                    if (checked && l.Values[i] > r.Values[j]) continue;
                    int64_t v = l.Values[i];
                    if (ApplyOperator(op, v, r.Values[j], s.UseAll)) tally.Add(v, l.Counts[i] * r.Counts[j]);
                }
        }
    });
    return going && !stop.load();
}

// Sets too large to build for all, built one at a time where a count needs
// every value of one (x * 0 and 0 / x) and each of its splits has two built
// parts, within a memory budget; shared by every count.
class TExtraSets {
public:
    TExtraSets(const TCountedSets& s, size_t budget) : S(s), Budget(budget) {}

    // Null where it cannot be built.
    const TCounted* Of(uint32_t mask, const TStop& stop) {
        const uint32_t canon = S.Canon[mask];
        if (const TCounted* built = Find(canon)) return built;
        std::lock_guard<std::mutex> guard(Lock);
        if (const auto it = Sets.find(canon); it != Sets.end()) return it->second.get();
        if (std::popcount(canon) - 1 > S.Built || Held >= Budget) return nullptr;
        TTally tally;
        const std::atomic<bool> over{false};
        if (!CombineSplits(S, canon, tally, stop, over)) return nullptr;
        auto set = std::make_unique<TCounted>(Take(tally));
        if (S.Indexed) set->MakeIndex();
        Held += set->Bytes();
        const TCounted* out = Sets.emplace(canon, std::move(set)).first->second.get();
        Built[canon].store(out, std::memory_order_release);
        return out;
    }
    // Built already; null if not. Every count asks it: no lock.
    const TCounted* Find(uint32_t mask) const { return Built[S.Canon[mask]].load(std::memory_order_acquire); }

private:
    const TCountedSets& S;
    const size_t Budget;
    std::mutex Lock;
    std::unordered_map<uint32_t, std::unique_ptr<TCounted>> Sets;
    std::array<std::atomic<const TCounted*>, 1024> Built{};
    size_t Held = 0;
};

// Pairs of values that building the sets of `size` positions in full
// combines, valuesOf(mask) giving how many a smaller set holds.
template <typename F>
double SizeWork(const std::array<uint16_t, 1024>& canon, uint32_t full, int32_t size, size_t ops, F valuesOf) {
    double work = 0.0;
    for (const uint32_t mask : StandInsOf(canon, full, size)) {
        EachPart(mask, [&](uint32_t a) {
            work += static_cast<double>(valuesOf(a)) * static_cast<double>(valuesOf(mask ^ a)) *
                    static_cast<double>(ops);
        });
    }
    return work;
}

// 1. The sets up to the largest size that stays within the budget.
bool BuildSets(TCountedSets& s, const std::vector<int32_t>& values, TWorkerPool& pool, int32_t threads,
               int32_t largest, const TCountBuild& budget, const TStop& stop) {
    for (int32_t p = 1; p <= s.N; ++p) s.Full |= 1u << p;
    StandIns(values, s.N, s.Canon);
    for (uint32_t mask = 0; mask <= s.Full; mask += 2) s.Size[mask] = static_cast<uint8_t>(std::popcount(mask));
    for (int32_t p = 1; p <= s.N; ++p) {
        s.Sets[1u << p].Values = {values[p]};
        s.Sets[1u << p].Counts = {1};
    }
    s.Built = 1;
    size_t held = 0;
    for (int32_t size = 2; size < s.N - 1 && size <= largest; ++size) {
        const std::vector<uint32_t> masks = StandInsOf(s.Canon, s.Full, size);
        const double work =
            SizeWork(s.Canon, s.Full, size, s.Ops.size(), [&](uint32_t m) { return s.Of(m).Values.size(); });
        if (work > budget.Work) break;
        std::vector<TCounted> built(masks.size());
        std::atomic<size_t> bytes{0};
        std::atomic<bool> over{false};
        EachOnThreads(pool, masks.size(), work < 1e6 ? 1 : threads, [&](size_t i) {
            TTally tally;
            if (!CombineSplits(s, masks[i], tally, stop, over)) over.store(true);
            if (held + bytes.fetch_add(tally.Bytes()) + tally.Bytes() > WithinMemory(budget.Bytes)) over.store(true);
            built[i] = Take(tally);
            if (s.Indexed) built[i].MakeIndex();
            return !over.load();
        }, false);
        if (stop.load()) return false;
        if (over.load()) break;
        for (size_t i = 0; i < masks.size(); ++i) {
            held += built[i].Bytes();
            s.Sets[masks[i]] = std::move(built[i]);
        }
        s.Built = size;
    }
    // Every split of every set asked for has one built side.
    return s.Built >= std::min(s.N - 1, s.N / 2) && s.N - s.Built <= budget.MostBacksolved;
}

struct TKey {
    uint32_t Mask;
    int64_t Value;
    bool operator==(const TKey&) const = default;
};
struct TKeyHash {
    size_t operator()(const TKey& k) const {
        const uint64_t h = static_cast<uint64_t>(k.Value) * 0x9E3779B97F4A7C15ull ^ uint64_t{k.Mask} * 0xC2B2AE3D27D4EB4Full;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

using TSigs = std::shared_ptr<const std::vector<uint32_t>>;

// What the counts work out for the sets not built in full, by set and value,
// for every count running: a thread that finds nothing there works it out
// itself, and of two that did the first keeps its own. Full, it forgets
// everything and fills again; a signatures' vector handed out lives on with
// whoever holds it.
template <typename V>
class TSharedMemo {
public:
    explicit TSharedMemo(size_t cap) : Cap(cap) {}

    std::optional<V> Find(const TKey& key) {
        TShard& s = ShardOf(key);
        std::lock_guard<std::mutex> guard(s.Lock);
        const auto it = s.Map.find(key);
        if (it == s.Map.end()) return std::nullopt;
        return it->second;
    }
    // bytes: what value holds beside its node.
    V Put(const TKey& key, V value, size_t bytes) {
        bytes += kNodeBytes;
        if (Held.fetch_add(bytes, std::memory_order_relaxed) + bytes > Cap) Forget();
        TShard& s = ShardOf(key);
        std::lock_guard<std::mutex> guard(s.Lock);
        return s.Map.emplace(key, std::move(value)).first->second;
    }

private:
    void Forget() {
        std::lock_guard<std::mutex> one(Forgetting);
        if (Held.load() <= Cap) return;
        for (TShard& s : Shards) {
            std::lock_guard<std::mutex> guard(s.Lock);
            s.Map = {};
        }
        Held.store(0);
    }
    struct TShard {
        std::mutex Lock;
        std::unordered_map<TKey, V, TKeyHash> Map;
    };
    TShard& ShardOf(const TKey& key) { return Shards[TKeyHash{}(key) >> 7 & (kShards - 1)]; }
    static constexpr size_t kShards = 256;
    // A map node with its key and value (and a shared vector's count).
    static constexpr size_t kNodeBytes = 96;
    const size_t Cap;
    std::array<TShard, kShards> Shards;
    std::atomic<size_t> Held{0};
    std::mutex Forgetting;
};

// Which signatures a set has met: one bit for each, two bits of operator
// code for each of nine positions.
class TSeen {
public:
    bool Mark(uint32_t sig) {
        if (Bits.empty()) Bits.assign(size_t{1} << (kSigBits - 6), 0);
        uint64_t& word = Bits[sig >> 6];
        const uint64_t bit = uint64_t{1} << (sig & 63);
        if (word & bit) return false;
        word |= bit;
        return true;
    }
    void Forget(const std::vector<uint32_t>& sigs) {
        for (const uint32_t sig : sigs) Bits[sig >> 6] = 0;
    }

private:
    static constexpr int kSigBits = 18;
    std::vector<uint64_t> Bits;
};

// The most signatures a set of k positions can have, codes of ops
// operators: every code at every position, but for the codes all different,
// as the root's two operands take one code where both are single, and some
// two single operands share a parent in every tree.
size_t MostSignatures(int32_t k, size_t ops) {
    size_t any = 1, distinct = 1;
    for (int32_t i = 0; i < k; ++i) {
        any *= ops;
        distinct *= ops > static_cast<size_t>(i) ? ops - static_cast<size_t>(i) : 0;
    }
    return any - distinct;
}

// 2. Questions to the sets, with the counts one thread has worked out kept.
class TQuery {
public:
    TQuery(const TCountedSets& s, TSharedMemo<TSigs>& sigs, TSharedMemo<int64_t>& counts,
           const TStop& stop)
        : S(s), Sigs(sigs), Counts(counts), Stop(stop) {
        for (int32_t k = 0; k < 10; ++k) Most[static_cast<size_t>(k)] = MostSignatures(k, s.Ops.size());
    }

    bool Failed = false;  // stopped, past StepBudget, or a split with no built side to start from
    uint64_t StepBudget = 0;  // values run through at most; 0: no bound
    TExtraSets* Extra = nullptr;  // where counts may build a set whose every value they need

    // Candidates over exactly mask with value v.
    int64_t Count(uint32_t mask, int64_t v) {
        if (S.IsBuilt(mask)) return S.Of(mask).Of(v);
        if (const TCounted* extra = Extra ? Extra->Find(mask) : nullptr) return extra->Of(v);
        const TKey key{S.Canon[mask], v};
        if (const std::optional<int64_t> known = Counts.Find(key)) return *known;
        int64_t sum = 0;
        EachPart(key.Mask, [&](uint32_t a) { sum += SplitCount(a, key.Mask ^ a, v); });
        if (Failed) return 0;
        return Counts.Put(key, sum, 0);
    }

    // Candidates with value v whose root splits the positions into left and right.
    int64_t SplitCount(uint32_t left, uint32_t right, int64_t v) {
        int64_t sum = 0;
        // Two single operands: under "+" and "*" the smaller first.
        const bool pair = S.SizeOf(left) == 1 && S.SizeOf(right) == 1;
        for (const char op : S.Ops)
            EachPair(left, right, op, v, true, [&](int64_t l, int64_t r, int64_t c) {
                if (!(pair && (op == '+' || op == '*') && l > r)) sum += c;
                return true;
            });
        return sum;
    }

    // Signatures, two bits of operator code a position, of the candidates
    // over exactly mask (two or more positions) with value v.
    // Kept in the shared map, or in keep once the map is full.
    TSigs Signatures(uint32_t mask, int64_t v) {
        const TKey key{mask, v};
        TNear* near = S.SizeOf(mask) <= kNearUpTo ? &Near[TKeyHash{}(key) & (kNear - 1)] : nullptr;
        if (near && near->Sigs && near->Key == key) return near->Sigs;
        if (const std::optional<TSigs> known = Sigs.Find(key)) {
            if (near) *near = {key, *known};
            return *known;
        }
        std::vector<uint32_t> out;
        TSeen& seen = SeenOf(mask);
        const size_t most = Most[static_cast<size_t>(S.SizeOf(mask))];
        EachPart(mask, [&](uint32_t a) {
            if (out.size() < most) SplitSignatures(a, mask ^ a, v, out, seen);
        });
        seen.Forget(out);
        // Cut short, they are not all there: not for another to find.
        if (Failed) return std::make_shared<const std::vector<uint32_t>>(std::move(out));
        const size_t bytes = out.capacity() * sizeof(uint32_t);
        TSigs sigs = Sigs.Put(key, std::make_shared<const std::vector<uint32_t>>(std::move(out)), bytes);
        if (near) *near = {key, sigs};
        return sigs;
    }

    // Adds to out the signatures of the split not yet marked in seen, and
    // marks them; ends early once out holds every signature the set can
    // have, or once done is set.
    void SplitSignatures(uint32_t left, uint32_t right, int64_t v, std::vector<uint32_t>& out, TSeen& seen,
                         const std::atomic<bool>* done = nullptr) {
        const size_t most = Most[static_cast<size_t>(S.SizeOf(left | right))];
        // Under "+" and "*" the split the other way round gives the same
        // signatures: only the one whose left side holds the first position.
        const uint32_t both = left | right;
        const bool firstLeft = (left & (both & (0u - both))) != 0;
        for (uint32_t code = 0; code < S.Ops.size(); ++code) {
            if (!firstLeft && (S.Ops[code] == '+' || S.Ops[code] == '*')) continue;
            // A single operand's signature: the operator above it.
            const auto single = [&](uint32_t side) {
                return std::make_shared<const std::vector<uint32_t>>(1, code << (2 * (std::countr_zero(side) - 1)));
            };
            const TSigs one = S.SizeOf(left) == 1 ? single(left) : nullptr;
            const TSigs oneR = S.SizeOf(right) == 1 ? single(right) : nullptr;
            EachPair(left, right, S.Ops[code], v, false, [&](int64_t l, int64_t r, int64_t) {
                const TSigs a = one ? one : Signatures(left, l);
                const TSigs b = oneR ? oneR : Signatures(right, r);
                for (const uint32_t x : *a)
                    for (const uint32_t y : *b)
                        if (seen.Mark(x | y)) out.push_back(x | y);
                return out.size() < most && !(done && done->load(std::memory_order_relaxed));
            });
            if (out.size() >= most) return;
        }
    }

    // The marks for a set of size k: a set's own splits ask only smaller sets.
    TSeen& SeenOf(uint32_t mask) { return Seen[static_cast<size_t>(S.SizeOf(mask))]; }


private:
    bool Dead() {
        if (!Failed && ++Steps % kStopEvery == 0 && Stop.load(std::memory_order_relaxed)) Failed = true;
        if (StepBudget != 0 && Steps > StepBudget) Failed = true;
        return Failed;
    }

    // Calls f(l, r, c) for every value l of left and r of right, each taken
    // by some candidate, with l op r = v under the evaluator's rules, c the
    // candidates of the pair, until f returns false. It runs through a built
    // side's values, the smaller when both are, and solves for the other
    // side's value: exact operators leave one, except x * 0 = 0 and 0 / x = 0,
    // which hold for any x of a side then run through.
    template <typename F>
    // counting: a side whose every value is needed may be built (Extra).
    void EachPair(uint32_t left, uint32_t right, char op, int64_t v, bool counting, F f) {
        const bool lb = S.IsBuilt(left), rb = S.IsBuilt(right);
        if (!lb && !rb) {
            Failed = true;
            return;
        }
        const bool byLeft = lb && (!rb || S.Of(left).Values.size() <= S.Of(right).Values.size());
        const uint32_t otherSide = byLeft ? right : left;
        const TCounted& knownSet = S.Of(byLeft ? left : right);
        const bool otherBuilt = byLeft ? rb : lb;
        // The known side's values and counts are its own: only the other
        // one's is asked for. False once f is done.
        const auto offer = [&](int64_t known, int64_t x, int64_t knownCount, int64_t xCount) {
            const int64_t l = byLeft ? known : x, r = byLeft ? x : known;
            int64_t out = l;
            if (!ApplyOperator(op, out, r, S.UseAll) || out != v) return true;
            // Signatures need no count of a side not built: its signatures
            // of x, worked out next, are none where nothing takes x.
            if (xCount < 0) xCount = counting || otherBuilt ? Count(otherSide, x) : 1;
            return xCount == 0 || f(l, r, knownCount * xCount);
        };
        const TCounted* all = nullptr;  // the other side's every value, once needed
        for (size_t i = 0; i < knownSet.Values.size(); ++i) {
            if (Dead()) return;
            const int64_t known = knownSet.Values[i];
            int64_t other = 0;
            switch (OperandGiving(op, known, byLeft, v, other)) {
                case TOperand::One:
                    if (!offer(known, other, knownSet.Counts[i], -1)) return;
                    break;
                case TOperand::Any:
                    if (all == nullptr)
                        all = S.IsBuilt(otherSide) ? &S.Of(otherSide)
                                                   : counting && Extra ? Extra->Of(otherSide, Stop) : nullptr;
                    if (all == nullptr) {
                        Failed = true;
                        return;
                    }
                    for (size_t j = 0; j < all->Values.size(); ++j)
                        if (!offer(known, all->Values[j], knownSet.Counts[i], all->Counts[j])) return;
                    break;
                case TOperand::None:
                    break;
            }
        }
    }

private:
    const TCountedSets& S;
    TSharedMemo<TSigs>& Sigs;
    TSharedMemo<int64_t>& Counts;
    const TStop& Stop;
    uint64_t Steps = 0;
    std::array<TSeen, 10> Seen;
    std::array<size_t, 10> Most{};  // by size, MostSignatures
    // The small sets' signatures this thread met last, one slot a hash: most
    // questions to the shared map are for them, and each takes a lock.
    struct TNear {
        TKey Key{};
        TSigs Sigs;
    };
    static constexpr int32_t kNearUpTo = 4;
    static constexpr size_t kNear = 4096;
    std::vector<TNear> Near = std::vector<TNear>(kNear);
};

}  // namespace

struct TSolutionCounter::TState {
    TCountedSets Sets;
    bool Filter = true;
    bool Ready = false;
    std::vector<int32_t> Values;
    // What the counts keep for one another: three quarters of the memory for
    // signatures, the rest for counts, and a quarter more for sets built
    // where a count needs all their values.
    std::unique_ptr<TSharedMemo<TSigs>> Sigs;
    std::unique_ptr<TSharedMemo<int64_t>> Counts;
    std::unique_ptr<TExtraSets> Extra;
    // The caller's, or its own.
    TWorkerPool Own;
    TWorkerPool* Pool = &Own;
};

TSolutionCounter::TSolutionCounter(const std::vector<int32_t>& values, int32_t n, const std::string& ops,
                                   bool useAll, bool filter, int32_t threads, const TStop& stop,
                                   size_t memoBytes, int32_t largestBuilt, bool indexed, TWorkerPool* pool,
                                   const TCountBuild& build)
    : State(std::make_unique<TState>()) {
    if (pool != nullptr) State->Pool = pool;
    memoBytes = WithinMemory(memoBytes);
    State->Sigs = std::make_unique<TSharedMemo<TSigs>>(memoBytes / 4 * 3);
    State->Counts = std::make_unique<TSharedMemo<int64_t>>(memoBytes / 4);
    State->Extra = std::make_unique<TExtraSets>(State->Sets, memoBytes / 4);
    TCountedSets& s = State->Sets;
    s.N = n;
    s.Ops = ops;
    s.UseAll = useAll;
    s.Indexed = indexed;
    State->Filter = filter;
    State->Values = values;
    if (n < 1 || n > 9 || ops.empty()) return;
    State->Ready = BuildSets(s, values, *State->Pool, threads, largestBuilt, build, stop);
}

TSolutionCounter::~TSolutionCounter() = default;

bool TSolutionCounter::Ready() const { return State->Ready; }

TSolutionCount TSolutionCounter::Count(int64_t target, int32_t threads, const TStop& stop, int64_t steps) {
    const TCountedSets& s = State->Sets;
    const int32_t n = s.N;
    const bool filter = State->Filter;
    if (n < 1 || n > 9 || s.Ops.empty()) return {0, n >= 0 && !s.Ops.empty()};
    if (!State->Ready) return {};
    const int32_t first = s.UseAll ? n : 1;
    int64_t total = 0;
    // 3. Single values: one candidate each, one signature (all blank) in all.
    if (first == 1) {
        int64_t singles = 0;
        for (int32_t p = 1; p <= n; ++p) singles += State->Values[p] == target ? 1 : 0;
        total += filter ? std::min<int64_t>(singles, 1) : singles;
    }
    // 4. Every larger set of positions, split by split on the threads, each
    // split's candidates (or signatures) its own. Sets differ in which
    // positions hold an operator, so their signatures never meet.
    struct TJob {
        uint32_t Mask, Left;
    };
    std::vector<TJob> jobs;
    std::vector<uint32_t> masks;
    for (uint32_t mask = 2; mask <= s.Full; mask += 2) {
        const int32_t k = std::popcount(mask);
        if (k < std::max(first, 2)) continue;
        if (!filter && k <= s.Built) {
            total += s.Of(mask).Of(target);
            continue;
        }
        masks.push_back(mask);
        EachPart(mask, [&](uint32_t a) { jobs.push_back({mask, a}); });
    }
    // The largest sets first: their splits take longest.
    std::stable_sort(jobs.begin(), jobs.end(),
                     [](const TJob& x, const TJob& y) { return std::popcount(x.Mask) > std::popcount(y.Mask); });
    // With the filter, more threads than a few mostly work out the same
    // larger sets' signatures at once, and contend for them.
    const int32_t cap = filter ? std::min(threads, kSignatureThreads) : threads;
    const int32_t workers = std::clamp<int32_t>(cap, 1, std::max<int32_t>(1, static_cast<int32_t>(jobs.size())));
    bool failed = false;
    std::vector<int64_t> sums(static_cast<size_t>(workers), 0);
    // Signatures by mask, each worker's own, new to it at least among the
    // splits it took in a row.
    std::vector<std::vector<std::vector<uint32_t>>> sigs(static_cast<size_t>(workers),
                                                         std::vector<std::vector<uint32_t>>(1024));
    std::vector<std::unique_ptr<TQuery>> queries;
    for (int32_t w = 0; w < workers; ++w) {
        queries.push_back(std::make_unique<TQuery>(s, *State->Sigs, *State->Counts, stop));
        queries.back()->Extra = State->Extra.get();
        if (steps > 0) queries.back()->StepBudget = static_cast<uint64_t>(std::max<int64_t>(1, steps / workers));
    }
    std::vector<uint32_t> last(static_cast<size_t>(workers), 0);
    // A set one worker has found every signature of is done for all.
    std::vector<std::atomic<bool>> done(1024);
    std::vector<size_t> most(10);
    for (int32_t k = 0; k < 10; ++k) most[static_cast<size_t>(k)] = MostSignatures(k, s.Ops.size());
    State->Pool->Each(jobs.size(), workers, [&](int32_t w, size_t j) {
        TQuery& q = *queries[static_cast<size_t>(w)];
        const TJob job = jobs[j];
        if (filter) {
            if (done[job.Mask].load(std::memory_order_relaxed)) return true;
            uint32_t& previous = last[static_cast<size_t>(w)];
            if (job.Mask != previous && previous != 0) q.SeenOf(previous).Forget(sigs[w][previous]);
            previous = job.Mask;
            std::vector<uint32_t>& mine = sigs[w][job.Mask];
            q.SplitSignatures(job.Left, job.Mask ^ job.Left, target, mine, q.SeenOf(job.Mask), &done[job.Mask]);
            if (mine.size() >= most[static_cast<size_t>(s.SizeOf(job.Mask))]) done[job.Mask].store(true);
        } else {
            sums[w] += q.SplitCount(job.Left, job.Mask ^ job.Left, target);
        }
        return !q.Failed;
    });
    for (const auto& q : queries) failed = failed || q->Failed;
    if (failed || stop.load()) return {};
    for (const int64_t x : sums) total += x;
    if (filter) {
        TSeen seen;
        for (const uint32_t mask : masks) {
            if (done[mask].load()) {
                total += static_cast<int64_t>(most[static_cast<size_t>(s.SizeOf(mask))]);
                continue;
            }
            for (auto& mine : sigs)
                for (const uint32_t sig : mine[mask]) total += seen.Mark(sig) ? 1 : 0;
            for (auto& mine : sigs) seen.Forget(mine[mask]);
        }
    }
    return {total, true};
}

int32_t SizesBuiltInFull(const std::vector<int32_t>& values, int32_t n, const std::string& ops,
                         const TCountBuild& build, int32_t known, const std::function<size_t(uint32_t)>& valuesOf) {
    std::array<uint16_t, 1024> canon{};
    StandIns(values, n, canon);
    uint32_t full = 0;
    for (int32_t p = 1; p <= n; ++p) full |= 1u << p;
    // As BuildSets goes, up to the size one short of the whole draw.
    int32_t size = 2;
    for (; size < n - 1; ++size) {
        if (size - 1 > known) return -1;
        if (SizeWork(canon, full, size, ops.size(), valuesOf) > build.Work) break;
    }
    return size - 1;
}

TSolutionCount CountExactSolutions(const std::vector<int32_t>& values, int32_t n, const std::string& ops,
                                   bool useAll, bool filter, int64_t target, int32_t threads,
                                   const TStop& stop, int32_t largestBuilt) {
    TSolutionCounter counter(values, n, ops, useAll, filter, threads, stop, kCountMemoBytes, largestBuilt);
    return counter.Count(target, threads, stop);
}
