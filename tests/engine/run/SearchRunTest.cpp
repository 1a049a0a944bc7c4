/*
 * Runs whole searches against a window that records every call, then checks the memo, the
 * captions, the counts in the summary and the order of the calls. Each test fills in the window's
 * problem and boxes and the run's options before Execute, and reads the results after it. The
 * pause hook is the way into a running search: through it tests stop the run at a chosen group,
 * change settings midway or read the counts so far. The last two tests stand apart and check the
 * time line's format and the default number of threads.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <regex>
#include <thread>
#include <tuple>

#include "RecordingWindow.h"
#include "search/LineText.h"
#include "search/WorkerPool.h"

namespace {

// Keeps the order of what remains. Searching backwards from position 0 can match only at the very
// start, so a prefix found later in an entry does not drop it.
std::vector<std::string> Without(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& s : log)
        if (s.rfind(prefix, 0) != 0) out.push_back(s);
    return out;
}

TEST(SearchRun, OneSolutionFromStartToEnd) {
    TRecordingWindow w;
    w.Problem = MakeProblem({2, 5}, 7);
    TSearchRun run;
    run.Execute(w);
    EXPECT_EQ(w.Memo, (std::vector<std::string>{"2+5 = 7"}));
    // The wording stays plural even for one.
    EXPECT_EQ(w.CountCaption, "1 solutions displayed");
    // Size 2: 2+5, 2-5, 5-2, 2*5; 5+2, 5*2 and both divisions fail the pair checks.
    EXPECT_EQ(run.Summary().ExprCount, 4);
    // The two single values are counted here and are not part of the 4 in ExprCount, which is also
    // the number the time caption shows.
    EXPECT_EQ(run.Summary().SizeExprCounts[1], 2);
    EXPECT_EQ(w.TimeCaption, "   0.0 seconds,          4 expressions");
    // The two empty lines appended at the start are the ones that line0 and line1 later overwrite.
    // "count " empties the caption, and "time" is logged without its text.
    const std::vector<std::string> expected = {
        "clear", "append ", "append ", "busy", "count ", "time", "stop shown",
        // size 1: 5 is the closest single value (2 came first but is farther)
        "line0 Closest:", "line1    2 = 2", "line0 Closest:", "line1    5 = 5",
        // size 2: the first exact solution empties the memo
        "clear", "append 2+5 = 7", "count 1 solutions displayed", "idle", "stop hidden", "time"};
    EXPECT_EQ(w.Log, expected);
}

// The memo is cleared and the window set busy before the operators are checked, so the run must
// still set it idle again. Both captions keep their old text, and not even the single values are
// tried.
TEST(SearchRun, NoOperatorsSelected) {
    TRecordingWindow w;
    w.Problem = MakeProblem({1, 2, 3}, 6, "");
    TSearchRun run;
    run.Execute(w);
    EXPECT_EQ(w.Messages, (std::vector<std::string>{"No operations selected"}));
    EXPECT_EQ(w.Memo, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(w.CountCaption, "previous count");
    EXPECT_EQ(w.TimeCaption, "previous time");
    EXPECT_EQ(w.Log, (std::vector<std::string>{"clear", "append ", "append ", "busy",
                                               "message No operations selected", "idle"}));
}

TEST(SearchRun, ClosestKeepsTheFirstOfEqualDistances) {
    // 3 and 5 are both 1 away from 4; with only "+" nothing is exact.
    TRecordingWindow w;
    // The candidates are 3, 5 and 3+5 = 8, at distances 1, 1 and 4. Only a strictly smaller
    // distance may replace the line, so 3 stays.
    w.Problem = MakeProblem({3, 5}, 4, "+");
    TSearchRun run;
    run.Execute(w);
    EXPECT_EQ(w.Memo, (std::vector<std::string>{"Closest:", "   3 = 3"}));
    EXPECT_EQ(w.CountCaption, "");
}

TEST(SearchRun, ExactPhaseNeverBringsBackClosestLines) {
    // 10 is exact at size 1; later close-but-inexact candidates change nothing.
    TRecordingWindow w;
    w.Problem = MakeProblem({10, 1, 2}, 10);
    w.FilterBox = false;
    TSearchRun run;
    run.Execute(w);
    // Must end the test on failure, because front() on an empty memo is undefined.
    ASSERT_FALSE(w.Memo.empty());
    EXPECT_EQ(w.Memo.front(), "10 = 10");
    for (const std::string& line : w.Memo) EXPECT_EQ(line.find("Closest"), std::string::npos);
    const auto clears = std::count(w.Log.begin(), w.Log.end(), "clear");
    EXPECT_EQ(clears, 2);  // the start, and the first exact solution
}

TEST(SearchRun, UseAllScansOnlyTheLastSize) {
    TRecordingWindow w;
    w.Problem = MakeProblem({1, 2, 3}, 6);
    w.UseAllBox = true;
    TSearchRun run;
    run.Execute(w);
    EXPECT_EQ(run.Summary().SizeExprCounts[1], 0);
    EXPECT_EQ(run.Summary().SizeExprCounts[2], 0);
    EXPECT_GT(run.Summary().SizeExprCounts[3], 0);
    for (const std::string& line : w.Memo) {
        // The count caption can stand in the memo as a line of its own, and it holds no
        // expression.
        if (line.find("solutions") != std::string::npos) continue;
        // Every value is a single digit from 1 to 3 and the target 6 is outside that range, so
        // "1+2+3 = 6" counts 3: exactly one digit for each value used.
        EXPECT_EQ(std::count_if(line.begin(), line.end(), [](char c) { return c >= '1' && c <= '3'; }), 3)
            << line;
    }
}

TEST(SearchRun, PausesOncePerShapeAndOperatorSequenceNeverAtSizeOne) {
    TRecordingWindow w;
    // 1000 is out of reach for 1, 2 and 3, whose largest result is 9, so no solution can end the
    // run early and every group gets its pause.
    w.Problem = MakeProblem({1, 2, 3}, 1000);
    std::vector<int32_t> sizes;
    w.OnPause = [&](int, const TProgress& p) { sizes.push_back(p.Size); };
    TSearchRun run;
    run.Execute(w);
    // k = 2: 1 shape x 4 sequences; k = 3: 2 shapes x 16.
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 1), 0);
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 2), 4);
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 3), 32);
}

TEST(SearchRun, TheCallersStopEndsTheRunAsRequestStopDoesAndStaysSet) {
    // The same pause of size 3 stops the run, once through RequestStop and once
    // through the caller's flag, on either engine: the same lines and counts.
    for (const TEngine engine : {TEngine::Literal, TEngine::Fast}) {
        SCOPED_TRACE(engine == TEngine::Literal ? "literal" : "fast");
        // Returns only what must not depend on how the stop was given. Times are left out, as they
        // differ from run to run.
        auto stopped = [&](bool byCaller) {
            TRecordingWindow w;
            w.Problem = MakeProblem({4, 7, 9, 11, 13}, 9999);
            std::atomic<bool> stop{false};
            TSearchRun run;
            run.Engine = engine;
            run.Fast.Threads = 2;
            run.Fast.AllThreads = true;
            run.Fast.Values = TValueChoice::Off;  // the walk pauses after every group, as the literal engine
            if (byCaller) run.Stop = &stop;
            int size3Pauses = 0;
            w.OnPause = [&](int, const TProgress& p) {
                // The counter moves only at pauses of size 3, because the first test cuts the
                // second off. Asking for exactly 7 makes the hook act once, even if more pauses
                // follow.
                if (p.Size != 3 || ++size3Pauses != 7) return;
                if (byCaller)
                    stop.store(true);
                else
                    run.RequestStop();
            };
            const TRunSummary done = run.Execute(w);
            EXPECT_EQ(done.End, TRunEnd::Stopped);
            EXPECT_EQ(stop.load(), byCaller);  // the run never clears the caller's flag
            return std::make_tuple(w.Memo, done.ExprCount, done.SizeExprCounts);
        };
        // The two ways of stopping are compared within one engine; the engines are not compared
        // with each other.
        EXPECT_EQ(stopped(true), stopped(false));
    }
}

TEST(SearchRun, StopAtAPauseEndsTheRunAtThatGroup) {
    // Run once to completion counting candidates per group, then stop after group 10 of size 3.
    TRecordingWindow full;
    full.Problem = MakeProblem({4, 7, 9, 11}, 9999);
    // Running totals, not counts per group: entry 9 is the total once the tenth group of size 3 is
    // finished.
    std::vector<int64_t> afterGroup;
    TSearchRun reference;
    full.OnPause = [&](int, const TProgress& p) {
        // Relies on the summary being up to date at each pause, not only after Execute.
        if (p.Size == 3) afterGroup.push_back(reference.Summary().ExprCount);
    };
    reference.Execute(full);
    ASSERT_GE(afterGroup.size(), 10u);

    TRecordingWindow w;
    w.Problem = full.Problem;
    TSearchRun run;
    int size3Pauses = 0;
    w.OnPause = [&](int, const TProgress& p) {
        if (p.Size == 3 && ++size3Pauses == 10) run.RequestStop();
    };
    run.Execute(w);
    EXPECT_EQ(run.Summary().ExprCount, afterGroup[9]);
    // The stop must also keep the next size from starting.
    EXPECT_EQ(run.Summary().SizeExprCounts[4], 0);
    EXPECT_EQ(w.Log.back(), "time");
    // Ten groups of at most 24 arrangements, plus at most 48 candidates of size 2, stay below
    // 1000, so the caption shows the number without a separator and plain to_string matches it.
    EXPECT_NE(w.TimeCaption.find(std::to_string(afterGroup[9]) + " expressions"), std::string::npos);
}

TEST(SearchRun, MaximumToShowStopsAtTheSolutionAfterIt) {
    TRecordingWindow all;
    all.Problem = MakeProblem({1, 2, 3, 4}, 10);
    all.FilterBox = false;
    all.MaxShow = 1000;
    TSearchRun fullRun;
    fullRun.Execute(all);
    // Leaves room for the largest maximum below: 6 needs a seventh solution to stop at, and the
    // memo's last line may be the caption.
    ASSERT_GT(all.Memo.size(), 8u);

    for (int32_t m : {1, 3, 5, 6}) {
        TRecordingWindow w;
        w.Problem = all.Problem;
        w.FilterBox = false;
        w.MaxShow = m;
        TSearchRun run;
        run.Execute(w);
        SCOPED_TRACE(m);
        // The solution that exceeds the maximum is counted but not shown. With a maximum of 3 the
        // run ends at the fourth: ShownCount is 4, while the memo and the caption have 3.
        EXPECT_EQ(run.Summary().ShownCount, m + 1);
        EXPECT_EQ(run.Summary().End, TRunEnd::Maximum);
        const std::string caption = std::to_string(m) + " solutions displayed";
        EXPECT_EQ(w.CountCaption, caption);
        std::vector<std::string> want(all.Memo.begin(), all.Memo.begin() + m);
        // The caption is repeated as the memo's last line only when more than five solutions are
        // shown; 5 and 6 test both sides of that limit.
        if (m > 5) want.push_back(caption);
        EXPECT_EQ(w.Memo, want);
    }
}

TEST(SearchRun, LiveSettingsTakeEffectMidRun) {
    // Turning the filter off after size 2 shows duplicates that it had hidden.
    TRecordingWindow filtered;
    filtered.Problem = MakeProblem({1, 2, 3, 4}, 10);
    filtered.MaxShow = 1000;
    TSearchRun a;
    a.Execute(filtered);

    TRecordingWindow w;
    w.Problem = filtered.Problem;
    w.MaxShow = 1000;
    w.OnPause = [&](int, const TProgress& p) {
        // The box stays off for the sizes that follow, so the run has to read it again as it goes,
        // not once at the start.
        if (p.Size == 3) w.FilterBox = false;
    };
    TSearchRun b;
    b.Execute(w);
    EXPECT_GT(w.Memo.size(), filtered.Memo.size());

    // Lowering the maximum during the run stops it at the next exact solution.
    TRecordingWindow m;
    m.Problem = filtered.Problem;
    m.FilterBox = false;
    m.MaxShow = 1000;
    m.OnPause = [&](int, const TProgress& p) {
        if (p.Size == 4) m.MaxShow = 2;
    };
    TSearchRun c;
    c.Execute(m);
    EXPECT_EQ(c.Summary().End, TRunEnd::Maximum);
    // The maximum falls to 2 when more solutions may already be on show, so the expected number
    // comes from the run itself, less the last one, which was counted but not displayed.
    EXPECT_EQ(m.CountCaption, std::to_string(c.Summary().ShownCount - 1) + " solutions displayed");
}

TEST(SearchRun, AllCandidatesRejectedLeavesTwoEmptyLines) {
    TRecordingWindow w;
    // Only 8/4 divides evenly, and its 2 neither divides 3 nor is divided by it, so every
    // expression of all three values is refused.
    w.Problem = MakeProblem({8, 4, 3}, 100, "/");
    w.UseAllBox = true;
    TSearchRun run;
    run.Execute(w);
    EXPECT_EQ(w.Memo, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(w.CountCaption, "");
    // Refused candidates still count as evaluated.
    EXPECT_GT(run.Summary().ExprCount, 0);
    EXPECT_EQ(Without(w.Log, "line"), w.Log);  // no Closest line was ever written
}

TEST(SearchRun, FilterSeesPositionsNotValues) {
    // 4, 4, 2: 1*(3+2) and 2*(3+1) read alike once filled in, yet both are shown.
    TRecordingWindow w;
    // Positions 1 and 2 both hold 4 and position 3 holds 2, so the two position patterns both fill
    // in as 4*(2+4). A filter comparing the finished text would leave one line.
    w.Problem = MakeProblem({4, 4, 2}, 24, "+*");
    w.UseAllBox = true;
    TSearchRun run;
    run.Execute(w);
    const auto shown = std::count(w.Memo.begin(), w.Memo.end(), "4*(2+4) = 24");
    EXPECT_EQ(shown, 2);
}

TEST(SearchRun, TwoRunsAtOnceGiveWhatEachGivesAlone) {
    // Different sizes at the same moment: runs that shared their tables'
    // state would mix one run's arrangements into the other's.
    struct TSolo {
        TProblem Problem;
        TEngine Engine;
        std::vector<std::string> Memo;
        std::array<int64_t, 10> Sizes{};
    };
    // Each call has its own window and run and writes only to its own TSolo, so any mixing between
    // two threads must come from state inside the engines.
    auto solve = [](TSolo& s) {
        TRecordingWindow w;
        w.Problem = s.Problem;
        w.MaxShow = 1000;
        TSearchRun run;
        run.Engine = s.Engine;
        run.Execute(w);
        s.Memo = w.Memo;
        s.Sizes = run.Summary().SizeExprCounts;
    };
    TSolo alone[] = {{MakeProblem({3, 8, 11, 14, 27}, 9998), TEngine::Literal, {}, {}},
                     {MakeProblem({2, 5, 7, 9, 10, 13}, 4321), TEngine::Fast, {}, {}}};
    for (TSolo& s : alone) solve(s);
    // Whether the two runs really overlap depends on timing; repeating gives them more chances.
    for (int round = 0; round < 3; ++round) {
        // Fresh entries with empty results, so nothing from an earlier round can pass for this
        // one's.
        TSolo together[] = {{alone[0].Problem, alone[0].Engine, {}, {}}, {alone[1].Problem, alone[1].Engine, {}, {}}};
        std::thread other([&] { solve(together[1]); });
        solve(together[0]);
        // The other thread's results may be read only after the join.
        other.join();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(together[i].Memo, alone[i].Memo) << round << " " << i;
            EXPECT_EQ(together[i].Sizes, alone[i].Sizes) << round << " " << i;
        }
    }
}

TEST(FormatTimeLine, WidthsAndSeparators) {
    struct Case {
        double seconds;
        int64_t count;
        // The decimal point first, then the thousands separator.
        TNumberFormat fmt;
        const char* text;
    };
    // The seconds take six characters with one decimal; the count takes nine after two spaces, and
    // a longer one widens the line instead of being cut. 0.25 and 3.25 are exact ties in binary
    // and must round up to 0.3 and 3.3, where rounding to even would give 0.2 and 3.2. The
    // literals with the narrow space are split because a hex escape would otherwise swallow the
    // digits after it.
    const Case cases[] = {
        {12.5, 1234567, {".", ","}, "  12.5 seconds,  1,234,567 expressions"},
        {0.04, 4, {".", ","}, "   0.0 seconds,          4 expressions"},
        {0.25, 999, {".", ","}, "   0.3 seconds,        999 expressions"},
        {1234.56, 1000, {".", ","}, "1234.6 seconds,      1,000 expressions"},
        {3.25, 1234567, {",", "."}, "   3,3 seconds,  1.234.567 expressions"},
        {3.0, 25000000000LL, {".", ","}, "   3.0 seconds,  25,000,000,000 expressions"},
        // Width counts characters, not bytes: a narrow no-break space is one.
        {1.0, 1234567, {",", "\xE2\x80\xAF"}, "   1,0 seconds,  1\xE2\x80\xAF" "234\xE2\x80\xAF" "567 expressions"},
        {1.0, 12345, {".", "\xE2\x80\xAF"}, "   1.0 seconds,     12\xE2\x80\xAF" "345 expressions"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatTimeLine(c.seconds, c.count, c.fmt), c.text);
}

TEST(DefaultThreadCount, CountsOnlyTheCpusThisThreadMayRunOn) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(DefaultThreadCount(), CPU_COUNT(&all));
    // Down to one CPU, as `taskset -c N` would start the program.
    int cpu = 0;
    while (!CPU_ISSET(cpu, &all)) ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    // Kept in a variable so that the full mask is back before the comparison; otherwise later
    // tests on this thread, and threads started from it, would stay on one CPU.
    const int32_t counted = DefaultThreadCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(counted, 1);
}

}  // namespace
