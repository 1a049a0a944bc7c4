#pragma once
// Random problems across the whole input range, drawn from a seed, so that the
// benchmark's suite and the differential tests meet the same kinds of draw:
// wide and large values, zeros, ±1, all equal, repeats, game-like and small
// draws, every operator subset, "use all" on and off, maxima of 1, 10 and
// 1000, targets that an expression reaches and targets drawn blind.
// Only the standard library: the fronts, the tests and the bench all use it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum class TDrawKind { Uniform, Large, Zeros, Ones, AllEqual, Repeats, Game, Small, Count };

inline const char* DrawKindName(TDrawKind kind) {
    static const char* const kNames[] = {"uniform", "large", "zeros", "ones", "all-equal", "repeats", "game", "small"};
    return kNames[static_cast<int>(kind)];
}

struct TRandomProblem {
    std::vector<int32_t> Values;
    int32_t Target = 0;
    std::string Ops;  // symbols in the order + - * /
    bool UseAll = false;
    int32_t Max = 10;
    TDrawKind Kind = TDrawKind::Uniform;

    // reckondo-solve's arguments for the problem.
    std::vector<std::string> Args() const {
        std::vector<std::string> out;
        if (UseAll) out.push_back("-a");
        out.insert(out.end(), {"-m", std::to_string(Max), "-o", Ops, "-t", std::to_string(Target), "--"});
        for (int32_t v : Values) out.push_back(std::to_string(v));
        return out;
    }
    std::string CommandLine() const {
        std::string line;
        for (const std::string& a : Args()) line += (line.empty() ? "" : " ") + a;
        return line;
    }
};

// A small generator of its own (splitmix64), so that a seed draws the same
// problems whatever the standard library's distributions do.
class TProblemRandom {
public:
    explicit TProblemRandom(uint64_t seed) : State(seed) {}
    uint64_t Next() {
        uint64_t z = (State += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in lo..hi.
    int32_t Uniform(int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(Next() % static_cast<uint64_t>(int64_t{hi} - lo + 1));
    }
    bool Chance(int32_t percent) { return Uniform(1, 100) <= percent; }

private:
    uint64_t State;
};

namespace random_problems_detail {

inline int32_t DrawValue(TProblemRandom& r, TDrawKind kind) {
    switch (kind) {
        case TDrawKind::Large: return (r.Chance(50) ? -1 : 1) * r.Uniform(500, 999);
        case TDrawKind::Zeros: return r.Chance(30) ? 0 : r.Uniform(-20, 20);
        case TDrawKind::Ones: return r.Chance(80) ? r.Uniform(-1, 1) : r.Uniform(-10, 10);
        case TDrawKind::Small: return r.Uniform(-10, 10);
        case TDrawKind::Game: {
            static const int32_t kLarge[] = {25, 50, 75, 100};
            return r.Chance(30) ? kLarge[r.Uniform(0, 3)] : r.Uniform(1, 10);
        }
        default: return r.Uniform(-999, 999);
    }
}

// The value of a random expression over some of the values, combined left to
// right with exact integer arithmetic; nullopt-like false when it leaves the
// target range or divides unevenly.
inline bool ReachableTarget(TProblemRandom& r, const TRandomProblem& p, int32_t& target) {
    std::vector<int32_t> pool = p.Values;
    for (size_t i = pool.size(); i > 1; --i) std::swap(pool[i - 1], pool[r.Uniform(0, static_cast<int32_t>(i) - 1)]);
    const size_t use = p.UseAll ? pool.size() : static_cast<size_t>(r.Uniform(1, static_cast<int32_t>(pool.size())));
    int64_t acc = pool[0];
    for (size_t i = 1; i < use; ++i) {
        const int64_t v = pool[i];
        switch (p.Ops[r.Uniform(0, static_cast<int32_t>(p.Ops.size()) - 1)]) {
            case '+': acc += v; break;
            case '-': acc -= v; break;
            case '*': acc *= v; break;
            default:
                if (v == 0 || acc % v != 0) return false;
                acc /= v;
        }
        if (acc < -1000000 || acc > 1000000) return false;
    }
    if (acc < -9999 || acc > 9999) return false;
    target = static_cast<int32_t>(acc);
    return true;
}

}  // namespace random_problems_detail

namespace random_problems_detail {

inline void DrawValues(TProblemRandom& r, int32_t n, TRandomProblem& p) {
    if (p.Kind == TDrawKind::AllEqual) {
        const int32_t v = r.Chance(50) ? r.Uniform(-10, 10) : r.Uniform(-999, 999);
        p.Values.assign(static_cast<size_t>(n), v);
    } else if (p.Kind == TDrawKind::Repeats) {
        std::array<int32_t, 3> pool{r.Uniform(-999, 999), r.Uniform(-50, 50), r.Uniform(-10, 10)};
        for (int32_t i = 0; i < n; ++i) p.Values.push_back(pool[static_cast<size_t>(r.Uniform(0, 2))]);
    } else {
        for (int32_t i = 0; i < n; ++i) p.Values.push_back(DrawValue(r, p.Kind));
        if (p.Kind == TDrawKind::Zeros) p.Values[static_cast<size_t>(r.Uniform(0, n - 1))] = 0;
    }
}

inline void DrawSettings(TProblemRandom& r, TRandomProblem& p) {
    // All four a third of the time (the game's own), otherwise any non-empty subset.
    const int32_t mask = r.Chance(33) ? 15 : r.Uniform(1, 15);
    const char kSymbols[] = "+-*/";
    for (int32_t b = 0; b < 4; ++b)
        if (mask & (1 << b)) p.Ops += kSymbols[b];
    p.UseAll = r.Chance(50);
    static const int32_t kMax[] = {1, 10, 1000};
    p.Max = kMax[r.Uniform(0, 2)];
}

inline void DrawTarget(TProblemRandom& r, TRandomProblem& p) {
    bool reached = false;
    if (r.Chance(50))
        for (int tries = 0; tries < 20 && !reached; ++tries) reached = ReachableTarget(r, p, p.Target);
    if (!reached) p.Target = r.Uniform(-9999, 9999);
}

}  // namespace random_problems_detail

// One problem of n values (1..9) of the given kind.
inline TRandomProblem DrawProblemOfKind(TProblemRandom& r, int32_t n, TDrawKind kind) {
    using namespace random_problems_detail;
    TRandomProblem p;
    p.Kind = kind;
    DrawValues(r, n, p);
    DrawSettings(r, p);
    DrawTarget(r, p);
    return p;
}

// One problem of n values (1..9), of any kind.
inline TRandomProblem DrawRandomProblem(TProblemRandom& r, int32_t n) {
    return DrawProblemOfKind(r, n, static_cast<TDrawKind>(r.Uniform(0, static_cast<int32_t>(TDrawKind::Count) - 1)));
}
