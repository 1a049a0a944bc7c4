// The fast engine scanning by reachable values, forced wherever it can serve,
// against the literal engine (small problems) and against the walk it falls
// back to (larger ones): every observable result must agree.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <tuple>

#include "RecordingWindow.h"

namespace {

struct TSeen {
    std::vector<std::string> Memo;
    std::string Count, Time;
    int64_t ExprCount;
    std::array<int64_t, 10> Sizes;
    int32_t Shown;
    bool operator==(const TSeen&) const = default;
};

TSeen Solve(const TProblem& p, bool useAll, bool filter, int32_t max, TEngine engine, TValueChoice values,
            const std::function<void(TRecordingWindow&, TSearchRun&, const TProgress&)>& onPause = {}) {
    TRecordingWindow w;
    w.Problem = p;
    w.UseAllBox = useAll;
    w.FilterBox = filter;
    w.MaxShow = max;
    TSearchRun run;
    run.Engine = engine;
    run.Fast.Threads = 2;
    run.Fast.Values = values;
    if (onPause) w.OnPause = [&](int, const TProgress& progress) { onPause(w, run, progress); };
    run.Execute(w);
    const std::string time = w.TimeCaption.substr(w.TimeCaption.find("seconds"));
    return {w.Memo, w.CountCaption, time, run.ExprCount, run.SizeExprCounts, run.ShownCount};
}

std::string Describe(const TProblem& p, bool useAll, bool filter, int32_t max) {
    std::ostringstream out;
    for (int i = 1; i <= p.Nbrvars; ++i) out << p.Values[i] << ' ';
    out << "target " << p.Target << " ops " << (p.Plus ? "+" : "") << (p.Minus ? "-" : "") << (p.Times ? "*" : "")
        << (p.Divide ? "/" : "") << " useAll " << useAll << " filter " << filter << " max " << max;
    return out.str();
}

TEST(ValueScan, AgreesWithTheLiteralEngineOnRandomProblems) {
    const uint32_t seed = 1222;
    std::mt19937 rng(seed);
    const int32_t special[] = {0, 1, -1, 2, 2, 999, -999, 3, 7, 10, 25, 100};
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 2000; ++round) {
        TProblem p;
        p.Nbrvars = pick(1, round % 10 == 0 ? 6 : 5);
        for (int i = 1; i <= p.Nbrvars; ++i) p.Values[i] = pick(0, 2) == 0 ? special[pick(0, 11)] : pick(-20, 60);
        // Targets near what the values reach, or anywhere.
        const int targetKind = pick(0, 3);
        p.Target = targetKind == 0 ? pick(-9999, 9999) : (targetKind == 1 ? pick(-50, 50) : pick(0, 400));
        const int ops = pick(1, 15);
        p.Plus = ops & 1;
        p.Minus = ops & 2;
        p.Times = ops & 4;
        p.Divide = ops & 8;
        const bool useAll = pick(0, 1);
        const bool filter = pick(0, 1);
        const int32_t max = pick(1, 20);
        ASSERT_EQ(Solve(p, useAll, filter, max, TEngine::Fast, TValueChoice::Always),
                  Solve(p, useAll, filter, max, TEngine::Literal, TValueChoice::Off))
            << "seed " << seed << " round " << round << ": " << Describe(p, useAll, filter, max);
    }
}

TEST(ValueScan, AgreesWithTheWalkOnSevenToNineValues) {
    struct Case {
        std::vector<int32_t> values;
        int32_t target;
        std::string ops;
        bool useAll;
        int32_t max;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7}, 9999, "+*", false, 1000},
        {{1, 2, 3, 4, 5, 6, 7}, 281, "+-", false, 50},
        {{5, 5, 5, 10, 10, 10, 25, 25}, 9837, "+*", true, 1000},
        {{0, 0, 3, 3, 7, 9, -2}, 0, "*-", false, 200},  // zeros let anything through
        {{1, 2, 3, 4, 5, 6, 7, 8}, 30, "+-", false, 20},
        {{3, 5, 7, 11, 13, 17, 19, 23}, 7, "-/", true, 10},
        {{2, 3, 5, 7, 11, 13, 17, 19, 23}, 31, "-", false, 5},
    };
    for (const Case& c : cases) {
        const TProblem p = MakeProblem(c.values, c.target, c.ops);
        const TSeen walk = Solve(p, c.useAll, true, c.max, TEngine::Fast, TValueChoice::Off);
        EXPECT_EQ(Solve(p, c.useAll, true, c.max, TEngine::Fast, TValueChoice::Always), walk)
            << Describe(p, c.useAll, true, c.max);
        EXPECT_EQ(Solve(p, c.useAll, true, c.max, TEngine::Fast, TValueChoice::Auto), walk)
            << Describe(p, c.useAll, true, c.max);
    }
}

TEST(ValueScan, StopAndLiveSettingsActAsInTheLiteralEngine) {
    const TProblem p = MakeProblem({3, 8, 11, 14, 27, 31}, 9998);
    // Stopped at the first pause of size 6 past a number of groups: the
    // literal engine stopped where the last progress report says shows the same.
    for (const int64_t groups : {1, 500, 20000})
        for (const TValueChoice choice : {TValueChoice::Always, TValueChoice::Auto}) {
            bool asked = false;
            int64_t last = 0;
            const TSeen fast = Solve(p, false, true, 10, TEngine::Fast, choice,
                                     [&](TRecordingWindow&, TSearchRun& run, const TProgress& at) {
                                         last = at.Size == 6 ? at.GroupsDone : 0;
                                         if (at.Size == 6 && at.GroupsDone >= groups && !asked) {
                                             asked = true;
                                             run.RequestStop();
                                         }
                                     });
            ASSERT_TRUE(asked);
            const TSeen literal = Solve(p, false, true, 10, TEngine::Literal, TValueChoice::Off,
                                        [&](TRecordingWindow&, TSearchRun& run, const TProgress& at) {
                                            if (at.Size == 6 && at.GroupsDone == last) run.RequestStop();
                                        });
            EXPECT_EQ(fast, literal) << groups << " stopped after " << last;
        }
    // "Filter solutions" and "Max solutions to show" changed during the run.
    const TProblem q = MakeProblem({1, 2, 3, 4, 5, 7}, 300);
    auto change = [](TRecordingWindow& w, TSearchRun&, const TProgress& at) {
        if (at.Size == 4 && at.GroupsDone >= 60) w.FilterBox = false;
        if (at.Size == 5 && at.GroupsDone >= 300) w.FilterBox = true;
        if (at.Size == 6 && at.GroupsDone >= 2000) w.MaxShow = 40;
    };
    // The literal engine sees each change at the group where the fast one saw it.
    std::vector<std::tuple<int32_t, int64_t>> seen;
    const TSeen fast = Solve(q, false, true, 1000, TEngine::Fast, TValueChoice::Always,
                             [&](TRecordingWindow& w, TSearchRun& run, const TProgress& at) {
                                 const bool filter = w.FilterBox;
                                 const int32_t max = w.MaxShow;
                                 change(w, run, at);
                                 if (w.FilterBox != filter || w.MaxShow != max)
                                     seen.emplace_back(at.Size, at.GroupsDone);
                             });
    ASSERT_EQ(seen.size(), 3u);
    size_t next = 0;
    const TSeen literal = Solve(q, false, true, 1000, TEngine::Literal, TValueChoice::Off,
                                [&](TRecordingWindow& w, TSearchRun&, const TProgress& at) {
                                    if (next < seen.size() && seen[next] == std::make_tuple(at.Size, at.GroupsDone)) {
                                        if (next == 0) w.FilterBox = false;
                                        if (next == 1) w.FilterBox = true;
                                        if (next == 2) w.MaxShow = 40;
                                        ++next;
                                    }
                                });
    EXPECT_EQ(fast, literal);
}

}  // namespace
