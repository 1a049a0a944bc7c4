// The benchmark suite's random draws, every kind at every number of values,
// solved as the run chooses its engines and with the value scan forced
// wherever it can serve, against the walk alone and, where that is cheap, the
// literal engine: every observable result must agree.
//
// The work is bounded by the walk's own, never by time: the walk stops at the
// first end of a shape past a budget of leaves and probes, and each other run
// at its first pause from that boundary on; the walk again at the boundary
// that run's last pause names, where that is another (a stop during a leap
// takes effect after the size's first group).

#include <gtest/gtest.h>

#include <set>

#include "EngineCompare.h"
#include "RandomProblems.h"
#include "StopBoundary.h"

namespace {

// The walk's leaves and probes after which it stops at the end of a shape,
// and after which it stops at once: a shape of nine values on four operators
// alone is seconds of walk.
constexpr int64_t kWalkWork = 1'000'000;
constexpr int64_t kWalkMost = 4'000'000;
// The most candidates the literal engine may go through.
constexpr int64_t kLiteralMost = 300'000;

struct TKindRow {
    TDrawKind Kind;
    int32_t PerSize[10];  // problems of each number of values, 1..9
};

// Each kind at every number of values: many where the walk's budget lets the
// whole run through, fewer where it ends the larger sizes early.
const TKindRow kRows[] = {
    {TDrawKind::Uniform, {0, 4, 4, 4, 5, 5, 5, 3, 3, 3}},
    {TDrawKind::Large, {0, 4, 4, 4, 5, 5, 5, 4, 3, 3}},
    {TDrawKind::Zeros, {0, 4, 4, 4, 5, 5, 5, 3, 3, 3}},
    {TDrawKind::Ones, {0, 4, 4, 4, 5, 5, 5, 3, 3, 3}},
    {TDrawKind::AllEqual, {0, 4, 4, 4, 5, 5, 5, 4, 3, 3}},
    {TDrawKind::Repeats, {0, 4, 4, 4, 5, 5, 5, 3, 3, 3}},
    {TDrawKind::Game, {0, 4, 4, 4, 5, 5, 5, 3, 3, 3}},
    {TDrawKind::Small, {0, 4, 4, 4, 5, 5, 5, 3, 3, 3}},
};

int32_t OpsMask(const std::string& ops) {
    int32_t mask = 0;
    for (const char c : ops) mask |= 1 << (c == '+' ? 0 : c == '-' ? 1 : c == '*' ? 2 : 3);
    return mask;
}

int32_t ShapeCount(int32_t k) {
    int32_t shapes = 1;
    for (int32_t i = 2; i <= k; ++i) shapes = shapes * 2 * (2 * i - 3) / i;  // Catalan(k - 1)
    return shapes;
}

struct TStopped {
    TOutcome Outcome;
    bool Stopped = false;
    bool Overran = false;  // stopped within a shape
    TBoundary Last{0, 0};
};

// The walk alone on one thread, whose leaves and probes do not depend on
// timing: stopped at the first end of a shape past the budget, or at `at`.
TStopped Walk(const TProblem& p, const TSolveHow& like, const TBoundary* at) {
    TStopped out;
    TSolveHow how = like;
    how.Engine = TEngine::Fast;
    how.Threads = 1;
    how.Values = TValueChoice::Off;
    how.OnPause = [&](TRecordingWindow&, TSearchRun& run, const TProgress& now) {
        out.Last = {now.Size, now.GroupsDone};
        if (out.Stopped) return;
        const int64_t perShape = now.GroupsInSize / ShapeCount(now.Size);
        const TFastWork work = run.Summary().FastWork;
        const int64_t done = work.Leaves + work.Probes;
        out.Overran = at == nullptr && done > kWalkMost && perShape > 0 && now.GroupsDone % perShape != 0;
        const bool past = at != nullptr ? out.Last == *at
                                        : out.Overran || (perShape > 0 && now.GroupsDone % perShape == 0 && done > kWalkWork);
        if (past) {
            out.Stopped = true;
            run.RequestStop();
        }
    };
    out.Outcome = SolveOutcome(p, how);
    return out;
}

// Any engine, stopped at its first pause from `from` on.
TStopped StoppedFrom(const TProblem& p, TSolveHow how, const TBoundary* from) {
    TStopped out;
    how.OnPause = [&](TRecordingWindow&, TSearchRun& run, const TProgress& now) {
        out.Last = {now.Size, now.GroupsDone};
        if (from != nullptr && !out.Stopped && out.Last >= *from) {
            out.Stopped = true;
            run.RequestStop();
        }
    };
    out.Outcome = SolveOutcome(p, how);
    return out;
}

TEST(RandomDraws, EveryKindAgreesWithTheWalkAndTheLiteralEngine) {
    const uint64_t seed = 18;
    std::set<int32_t> masks, maxima;
    std::set<std::pair<TDrawKind, bool>> kindUseAll;
    int32_t round = 0, literals = 0, stops = 0, beyond = 0;
    for (const TKindRow& row : kRows)
        for (int32_t n = 1; n <= 9; ++n) {
            TProblemRandom random(seed * 1000003ull + static_cast<uint64_t>(row.Kind) * 16 + static_cast<uint64_t>(n));
            for (int32_t i = 0; i < row.PerSize[n]; ++i, ++round) {
                const TRandomProblem d = DrawProblemOfKind(random, n, row.Kind);
                masks.insert(OpsMask(d.Ops));
                maxima.insert(d.Max);
                kindUseAll.insert({d.Kind, d.UseAll});
                const TProblem p = MakeProblem(d.Values, d.Target, d.Ops);
                // The filter off now and then: lines it would turn away are shown.
                TSolveHow how;
                how.UseAll = d.UseAll;
                how.Filter = round % 4 != 3;
                how.Max = d.Max;
                const std::string what = std::string(DrawKindName(d.Kind)) + " round " + std::to_string(round) +
                                         ": " + d.CommandLine() + (how.Filter ? "" : " (filter off)");

                const TStopped walk = Walk(p, how, nullptr);
                stops += walk.Stopped;
                // Stopped within a shape, which the value scan reports only at its end:
                // the others from the size's start on, and the walk again where they stop.
                const TBoundary from = walk.Overran ? TBoundary{walk.Last.first, 0} : walk.Last;
                const TBoundary* at = walk.Stopped ? &from : nullptr;
                for (const TValueChoice values : {TValueChoice::Auto, TValueChoice::Always}) {
                    TSolveHow fast = how;
                    fast.Engine = TEngine::Fast;
                    fast.Threads = 2;
                    fast.Values = values;
                    const TStopped seen = StoppedFrom(p, fast, at);
                    const char* choice = values == TValueChoice::Auto ? "auto" : "always";
                    ASSERT_EQ(seen.Stopped, walk.Stopped) << choice << ", " << what;
                    if (!walk.Stopped || seen.Last == walk.Last)
                        EXPECT_EQ(seen.Outcome, walk.Outcome) << choice << ", " << what;
                    else if (seen.Last > walk.Last)
                        ++beyond;  // more walk than the budget
                    else
                        EXPECT_EQ(seen.Outcome, Walk(p, how, &seen.Last).Outcome)
                            << choice << " stopped at size " << seen.Last.first << " group " << seen.Last.second
                            << ", " << what;
                }
                const int64_t literalWork =
                    walk.Stopped ? LiteralCandidates(n, static_cast<int32_t>(d.Ops.size()), d.UseAll, walk.Last.first,
                                                     walk.Last.second)
                                 : LiteralCandidates(n, static_cast<int32_t>(d.Ops.size()), d.UseAll, n + 1, 0);
                if (literalWork > kLiteralMost) continue;
                ++literals;
                TSolveHow literal = how;
                literal.Engine = TEngine::Literal;
                literal.Values = TValueChoice::Off;
                const TStopped seen = StoppedFrom(p, literal, walk.Stopped ? &walk.Last : nullptr);
                EXPECT_EQ(seen.Outcome, walk.Outcome) << "literal, " << what;
            }
        }
    // The draws cover what they are meant to: every operator subset, every
    // maximum, "use all" on and off for every kind.
    EXPECT_EQ(masks.size(), 15u);
    EXPECT_EQ(maxima, (std::set<int32_t>{1, 10, 1000}));
    EXPECT_EQ(kindUseAll.size(), 2 * static_cast<size_t>(TDrawKind::Count));
    // And the bounds let through both whole runs and stopped ones, and some to the literal engine.
    EXPECT_GT(stops, 0);
    EXPECT_LT(stops, round);
    EXPECT_GT(literals, round / 4);
    std::printf("%d draws, %d stopped by the walk's budget, %d compared with the literal engine too, %d runs past the walk\n",
                round, stops, literals, beyond);
}

}  // namespace
