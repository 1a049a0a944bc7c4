#include "values/SolutionCount.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "MemoryLimit.h"
#include "search/Evaluator.h"
#include "search/WorkerPool.h"
#include "values/EachOnThreads.h"
#include "values/OpenTable.h"
#include "values/PositionSets.h"

namespace {

// Work (pairs of values combined) a size's full sets may take, and the sizes
// past it are back-solved instead. A query needs one built side in every split.
// The sets one short of the whole draw are never built: the full size asks
// them for a few values only, and they would be the largest.
constexpr double kBuildWork = 6e7;
constexpr size_t kBuildBytes = size_t{256} << 20;
// Steps between two looks at the stop flag.
constexpr uint32_t kStopEvery = 1024;

// A set's values, sorted, each with its number of candidates.
struct TCounted {
    std::vector<int64_t> Values;
    std::vector<int64_t> Counts;

    int64_t Of(int64_t v) const {
        const auto it = std::lower_bound(Values.begin(), Values.end(), v);
        return it != Values.end() && *it == v ? Counts[static_cast<size_t>(it - Values.begin())] : 0;
    }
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
    int32_t Built = 0;
    uint32_t Full = 0;
    std::array<uint16_t, 1024> Canon{};
    std::vector<TCounted> Sets = std::vector<TCounted>(1024);

    const TCounted& Of(uint32_t mask) const { return Sets[Canon[mask]]; }
    bool IsBuilt(uint32_t mask) const { return std::popcount(mask) <= Built; }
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
        std::lock_guard<std::mutex> guard(Lock);
        if (const auto it = Sets.find(canon); it != Sets.end()) return it->second.get();
        if (std::popcount(canon) - 1 > S.Built || Held >= Budget) return nullptr;
        TTally tally;
        const std::atomic<bool> over{false};
        if (!CombineSplits(S, canon, tally, stop, over)) return nullptr;
        auto set = std::make_unique<TCounted>(Take(tally));
        Held += set->Values.capacity() * 2 * sizeof(int64_t);
        return Sets.emplace(canon, std::move(set)).first->second.get();
    }
    // Built already; null if not.
    const TCounted* Find(uint32_t mask) {
        std::lock_guard<std::mutex> guard(Lock);
        const auto it = Sets.find(S.Canon[mask]);
        return it == Sets.end() ? nullptr : it->second.get();
    }

private:
    const TCountedSets& S;
    const size_t Budget;
    std::mutex Lock;
    std::unordered_map<uint32_t, std::unique_ptr<TCounted>> Sets;
    size_t Held = 0;
};

// 1. The sets up to the largest size that stays within the budget.
bool BuildSets(TCountedSets& s, const std::vector<int32_t>& values, int32_t threads, int32_t largest,
               const TStop& stop) {
    for (int32_t p = 1; p <= s.N; ++p) s.Full |= 1u << p;
    StandIns(values, s.N, s.Canon);
    for (int32_t p = 1; p <= s.N; ++p) s.Sets[1u << p] = {{values[p]}, {1}};
    s.Built = 1;
    size_t held = 0;
    for (int32_t size = 2; size < s.N - 1 && size <= largest; ++size) {
        const std::vector<uint32_t> masks = StandInsOf(s.Canon, s.Full, size);
        double work = 0.0;
        for (const uint32_t mask : masks) {
            EachPart(mask, [&](uint32_t a) {
                work += static_cast<double>(s.Of(a).Values.size()) * static_cast<double>(s.Of(mask ^ a).Values.size()) *
                        static_cast<double>(s.Ops.size());
            });
        }
        if (work > kBuildWork) break;
        std::vector<TCounted> built(masks.size());
        std::atomic<size_t> bytes{0};
        std::atomic<bool> over{false};
        EachOnThreads(masks.size(), work < 1e6 ? 1 : threads, [&](size_t i) {
            TTally tally;
            if (!CombineSplits(s, masks[i], tally, stop, over)) over.store(true);
            if (held + bytes.fetch_add(tally.Bytes()) + tally.Bytes() > WithinMemory(kBuildBytes)) over.store(true);
            built[i] = Take(tally);
            return !over.load();
        }, false);
        if (stop.load()) return false;
        if (over.load()) break;
        for (size_t i = 0; i < masks.size(); ++i) {
            held += built[i].Values.capacity() * 2 * sizeof(int64_t);
            s.Sets[masks[i]] = std::move(built[i]);
        }
        s.Built = size;
    }
    // Every split of every set asked for has one built side.
    return s.Built >= std::min(s.N - 1, s.N / 2);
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

// 2. Questions to the sets, with the counts one thread has worked out kept.
class TQuery {
public:
    TQuery(const TCountedSets& s, TSharedMemo<TSigs>& sigs, TSharedMemo<int64_t>& counts,
           const TStop& stop)
        : S(s), Sigs(sigs), Counts(counts), Stop(stop) {}

    bool Failed = false;  // stopped, or a split with no built side to start from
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
        const bool pair = std::popcount(left) == 1 && std::popcount(right) == 1;
        for (const char op : S.Ops)
            EachPair(left, right, op, v, true, [&](int64_t l, int64_t r) {
                if (!(pair && (op == '+' || op == '*') && l > r)) sum += Count(left, l) * Count(right, r);
            });
        return sum;
    }

    // Signatures, two bits of operator code a position, of the candidates
    // over exactly mask (two or more positions) with value v.
    // Kept in the shared map, or in keep once the map is full.
    TSigs Signatures(uint32_t mask, int64_t v) {
        const TKey key{mask, v};
        if (const std::optional<TSigs> known = Sigs.Find(key)) return *known;
        std::vector<uint32_t> out;
        TSeen& seen = SeenOf(mask);
        EachPart(mask, [&](uint32_t a) { SplitSignatures(a, mask ^ a, v, out, seen); });
        seen.Forget(out);
        // Cut short, they are not all there: not for another to find.
        if (Failed) return std::make_shared<const std::vector<uint32_t>>(std::move(out));
        const size_t bytes = out.capacity() * sizeof(uint32_t);
        return Sigs.Put(key, std::make_shared<const std::vector<uint32_t>>(std::move(out)), bytes);
    }

    // Adds to out the signatures of the split not yet marked in seen, and
    // marks them.
    void SplitSignatures(uint32_t left, uint32_t right, int64_t v, std::vector<uint32_t>& out, TSeen& seen) {
        for (uint32_t code = 0; code < S.Ops.size(); ++code) {
            // A single operand's signature: the operator above it.
            const auto single = [&](uint32_t side) {
                return std::make_shared<const std::vector<uint32_t>>(1, code << (2 * (std::countr_zero(side) - 1)));
            };
            const TSigs one = std::popcount(left) == 1 ? single(left) : nullptr;
            const TSigs oneR = std::popcount(right) == 1 ? single(right) : nullptr;
            EachPair(left, right, S.Ops[code], v, false, [&](int64_t l, int64_t r) {
                const TSigs a = one ? one : Signatures(left, l);
                const TSigs b = oneR ? oneR : Signatures(right, r);
                for (const uint32_t x : *a)
                    for (const uint32_t y : *b)
                        if (seen.Mark(x | y)) out.push_back(x | y);
            });
        }
    }

    // The marks for a set of size k: a set's own splits ask only smaller sets.
    TSeen& SeenOf(uint32_t mask) { return Seen[static_cast<size_t>(std::popcount(mask))]; }


private:
    bool Dead() {
        if (!Failed && ++Steps % kStopEvery == 0 && Stop.load(std::memory_order_relaxed)) Failed = true;
        return Failed;
    }

    // Calls f(l, r) for every value l of left and r of right, each taken by
    // some candidate, with l op r = v under the evaluator's rules. It runs
    // through a built side's values, the smaller when both are, and solves
    // for the other side's value: exact operators leave one, except x * 0 = 0
    // and 0 / x = 0, which hold for any x of a side then run through.
    template <typename F>
    // counting: a side whose every value is needed may be built (Extra).
    void EachPair(uint32_t left, uint32_t right, char op, int64_t v, bool counting, F f) {
        const bool lb = S.IsBuilt(left), rb = S.IsBuilt(right);
        if (!lb && !rb) {
            Failed = true;
            return;
        }
        // The known side's values are its own: only the other one's is asked for.
        const auto offer = [&](int64_t l, int64_t r, uint32_t ask, int64_t asked) {
            int64_t x = l;
            if (ApplyOperator(op, x, r, S.UseAll) && x == v && (ask == 0 || Count(ask, asked) != 0)) f(l, r);
        };
        const auto every = [&](uint32_t side, auto g) {
            const TCounted* all = S.IsBuilt(side) ? &S.Of(side) : counting && Extra ? Extra->Of(side, Stop) : nullptr;
            if (all == nullptr) {
                Failed = true;
                return;
            }
            for (const int64_t x : all->Values) g(x);
        };
        const bool byLeft = lb && (!rb || S.Of(left).Values.size() <= S.Of(right).Values.size());
        const uint32_t otherSide = byLeft ? right : left;
        for (const int64_t known : S.Of(byLeft ? left : right).Values) {
            if (Dead()) return;
            int64_t other = 0;
            const auto pair = [&](int64_t x, uint32_t ask) {
                if (byLeft)
                    offer(known, x, ask, x);
                else
                    offer(x, known, ask, x);
            };
            switch (OperandGiving(op, known, byLeft, v, other)) {
                case TOperand::One:
                    pair(other, otherSide);
                    break;
                case TOperand::Any:
                    every(otherSide, [&](int64_t x) { pair(x, 0); });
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
    uint32_t Steps = 0;
    std::array<TSeen, 10> Seen;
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
};

TSolutionCounter::TSolutionCounter(const std::vector<int32_t>& values, int32_t n, const std::string& ops,
                                   bool useAll, bool filter, int32_t threads, const TStop& stop,
                                   size_t memoBytes, int32_t largestBuilt)
    : State(std::make_unique<TState>()) {
    memoBytes = WithinMemory(memoBytes);
    State->Sigs = std::make_unique<TSharedMemo<TSigs>>(memoBytes / 4 * 3);
    State->Counts = std::make_unique<TSharedMemo<int64_t>>(memoBytes / 4);
    State->Extra = std::make_unique<TExtraSets>(State->Sets, memoBytes / 4);
    TCountedSets& s = State->Sets;
    s.N = n;
    s.Ops = ops;
    s.UseAll = useAll;
    State->Filter = filter;
    State->Values = values;
    if (n < 1 || n > 9 || ops.empty()) return;
    State->Ready = BuildSets(s, values, threads, largestBuilt, stop);
}

TSolutionCounter::~TSolutionCounter() = default;

bool TSolutionCounter::Ready() const { return State->Ready; }

TSolutionCount TSolutionCounter::Count(int64_t target, int32_t threads, const TStop& stop) {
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
    const int32_t workers = std::clamp<int32_t>(threads, 1, std::max<int32_t>(1, static_cast<int32_t>(jobs.size())));
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<int64_t> sums(static_cast<size_t>(workers), 0);
    // Signatures by mask, each worker's own, new to it at least among the
    // splits it took in a row.
    std::vector<std::vector<std::vector<uint32_t>>> sigs(static_cast<size_t>(workers),
                                                         std::vector<std::vector<uint32_t>>(1024));
    auto work = [&](int32_t w) {
        TQuery q(s, *State->Sigs, *State->Counts, stop);
        q.Extra = State->Extra.get();
        uint32_t last = 0;
        for (size_t j = next++; j < jobs.size() && !failed.load(std::memory_order_relaxed); j = next++) {
            const TJob job = jobs[j];
            if (filter) {
                TSeen& seen = q.SeenOf(job.Mask);
                if (job.Mask != last && last != 0) q.SeenOf(last).Forget(sigs[w][last]);
                last = job.Mask;
                q.SplitSignatures(job.Left, job.Mask ^ job.Left, target, sigs[w][job.Mask], seen);
            } else {
                sums[w] += q.SplitCount(job.Left, job.Mask ^ job.Left, target);
            }
            if (q.Failed) failed.store(true);
        }
    };
    RunOnThreads(workers, work);
    if (failed.load() || stop.load()) return {};
    for (const int64_t x : sums) total += x;
    if (filter) {
        TSeen seen;
        for (const uint32_t mask : masks) {
            for (auto& mine : sigs)
                for (const uint32_t sig : mine[mask]) total += seen.Mark(sig) ? 1 : 0;
            for (auto& mine : sigs) seen.Forget(mine[mask]);
        }
    }
    return {total, true};
}

TSolutionCount CountExactSolutions(const std::vector<int32_t>& values, int32_t n, const std::string& ops,
                                   bool useAll, bool filter, int64_t target, int32_t threads,
                                   const TStop& stop, int32_t largestBuilt) {
    TSolutionCounter counter(values, n, ops, useAll, filter, threads, stop, kCountMemoBytes, largestBuilt);
    return counter.Count(target, threads, stop);
}
