// End-to-end runs of reckondo-solve as a separate process.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ExprCheck.h"

extern char** environ;

namespace {

struct Result {
    int status = -1;
    std::vector<std::string> out;  // stdout lines
    std::vector<std::string> err;  // stderr lines
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Runs the solver with C locale; `whileRunning` gets the pid once it started.
Result Solve(const std::vector<std::string>& args, const std::function<void(pid_t)>& whileRunning = {}) {
    int outPipe[2], errPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    EXPECT_EQ(pipe(errPipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::vector<std::string> argStore = {RECKONDO_SOLVE};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, RECKONDO_SOLVE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    Result r;
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << RECKONDO_SOLVE << ": " << std::strerror(rc);
        return r;
    }
    std::thread side;
    if (whileRunning) side = std::thread([&] { whileRunning(pid); });
    std::string out, err;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? out : err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (side.joinable()) side.join();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = Lines(out);
    r.err = Lines(err);
    return r;
}

// Every solution line is a real solution over the given values.
void ExpectValidSolutions(const Result& r, const std::vector<long>& values, long target) {
    const std::regex line(R"((.+) = (-?\d+))");
    for (const std::string& s : r.out) {
        if (s.find("solutions displayed") != std::string::npos) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(s, m, line)) << s;
        ASSERT_EQ(std::stol(m[2]), target) << s;
        const std::string expr = m[1];
        const Parsed p = ExprParser(expr).Parse();
        ASSERT_TRUE(p.ok) << s;
        EXPECT_TRUE(p.value == target) << s;
        std::vector<long> pool = values;
        for (long v : p.operands) {
            auto it = std::find(pool.begin(), pool.end(), v);
            ASSERT_NE(it, pool.end()) << s << ": " << v << " used too often";
            pool.erase(it);
        }
    }
}

std::optional<long long> ExpressionsFigure(const Result& r) {
    if (r.err.size() < 2) return std::nullopt;
    static const std::regex time(R"( *\d+\.\d seconds,  +([\d,]+) expressions)");
    std::smatch m;
    if (!std::regex_match(r.err[1], m, time)) return std::nullopt;
    std::string digits = m[1];
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return std::stoll(digits);
}

struct RunCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> out;
    std::string countLine;
    long long expressions;  // -1: not checked
};

TEST(SolveCli, SmallProblemsGiveExactOutput) {
    const RunCase cases[] = {
        {"mirror under + is not shown", {"-t", "7", "2", "5"}, {"2+5 = 7"}, "1 solutions displayed", 4},
        {"equal values filtered", {"-t", "10", "5", "5"}, {"5+5 = 10"}, "1 solutions displayed", -1},
        {"equal values unfiltered", {"--no-filter", "-t", "10", "5", "5"}, {"5+5 = 10", "5+5 = 10"},
         "2 solutions displayed", -1},
        {"negative value after its operator", {"-a", "-o", "-", "-t", "8", "3", "-5"}, {"3--5 = 8"},
         "1 solutions displayed", 2},
        {"every candidate rejected", {"-a", "-o", "/", "-t", "100", "8", "4", "3"}, {"", ""}, "", -1},
        {"single value", {"-o", "+", "-t", "25", "25", "50"}, {"25 = 25"}, "1 solutions displayed", 1},
        {"closest only", {"-o", "+", "-t", "100", "3", "5"}, {"Closest:", "   3+5 = 8"}, "", 1},
        {"negative target, options after values", {"-2", "-5", "3", "--target", "-2", "-o", "+"},
         {"-2 = -2", "-5+3 = -2"}, "2 solutions displayed", 6},
        {"times spelt x and divide spelt \xC3\xB7", {"-a", "--ops=x\xC3\xB7", "-t", "2", "8", "4"}, {"8/4 = 2"},
         "1 solutions displayed", 2},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Solve(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        ASSERT_EQ(r.err.size(), 2u);
        EXPECT_EQ(r.err[0], c.countLine);
        const auto figure = ExpressionsFigure(r);
        ASSERT_TRUE(figure.has_value()) << r.err[1];
        if (c.expressions >= 0) {
            EXPECT_EQ(*figure, c.expressions);
        }
    }
}

TEST(SolveCli, GameExampleSolutionsAreReal) {
    const Result r = Solve({"--max", "1000", "-t", "952", "25", "50", "75", "100", "3", "6"});
    ASSERT_EQ(r.status, 0);
    ASSERT_FALSE(r.out.empty());
    ExpectValidSolutions(r, {25, 50, 75, 100, 3, 6}, 952);
    const size_t shown = r.out.size() - (r.out.size() > 5 ? 1 : 0);
    EXPECT_EQ(r.err[0], std::to_string(shown) + " solutions displayed");

    const Result unfiltered = Solve({"--no-filter", "-m", "1000", "-t", "765", "1", "3", "7", "10", "25", "50"});
    ASSERT_EQ(unfiltered.status, 0);
    ExpectValidSolutions(unfiltered, {1, 3, 7, 10, 25, 50}, 765);
    EXPECT_GT(unfiltered.out.size(), 6u);
    EXPECT_EQ(unfiltered.out.back(), std::to_string(unfiltered.out.size() - 1) + " solutions displayed");
}

TEST(SolveCli, MaximumStopsTheRunAndCountLineFollowsFiveAndSix) {
    const std::vector<std::string> problem = {"--no-filter", "-t", "10", "1", "2", "3", "4"};
    auto with = [&](const std::string& max) {
        std::vector<std::string> a = problem;
        a.insert(a.begin(), {"-m", max});
        return Solve(a);
    };
    const Result all = with("1000");
    ASSERT_GT(all.out.size(), 8u);
    ExpectValidSolutions(all, {1, 2, 3, 4}, 10);
    for (int m : {1, 5, 6}) {
        SCOPED_TRACE(m);
        const Result r = with(std::to_string(m));
        const std::string caption = std::to_string(m) + " solutions displayed";
        std::vector<std::string> want(all.out.begin(), all.out.begin() + m);
        if (m > 5) want.push_back(caption);
        EXPECT_EQ(r.out, want);
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err[0], caption);
    }
}

TEST(SolveCli, NoOperators) {
    const Result r = Solve({"-o", "", "-t", "3", "1", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(r.err, (std::vector<std::string>{"No operations selected"}));
    // Other arguments are checked first.
    const Result bad = Solve({"-o", "", "-t", "3", "1", "2000"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.out.empty());
}

TEST(SolveCli, BadInputNamesTheArgumentAndTheRange) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {{"abc"}, {"'abc'", "-999..999"}},
        {{"1", "1000"}, {"'1000'", "-999..999"}},
        {{"1", "-1000"}, {"'-1000'", "-999..999"}},
        {{"1", "2.5"}, {"'2.5'"}},
        {{"1", "+5"}, {"'+5'"}},
        {{}, {"no values", "1 to 9"}},
        {{"-t", "5"}, {"no values", "1 to 9"}},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, {"10 values", "1 to 9"}},
        {{"--bogus", "1"}, {"'--bogus'"}},
        {{"-q", "1"}, {"'-q'"}},
        {{"-o", "+q", "1"}, {"'q'", "+ - * /"}},
        {{"-o", "+\xE2\x88\x92", "1"}, {"'\xE2\x88\x92'", "+ - * /"}},
        {{"-t", "10000", "1"}, {"'10000'", "-9999..9999"}},
        {{"-t", "x", "1"}, {"'x'", "-9999..9999"}},
        {{"1", "-t"}, {"-t", "-9999..9999"}},
        {{"-m", "0", "1"}, {"'0'", "1..1000"}},
        {{"-m", "1001", "1"}, {"'1001'", "1..1000"}},
        {{"--threads", "0", "1"}, {"'0'", "1..1024"}},
        {{"--threads=many", "1"}, {"'many'", "1..1024"}},
    };
    for (const Case& c : cases) {
        const Result r = Solve(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.empty());
        ASSERT_EQ(r.err.size(), 1u);
        for (const std::string& word : c.mentions) EXPECT_NE(r.err[0].find(word), std::string::npos) << r.err[0];
    }
}

TEST(SolveCli, DoubleDashEndsOptionsAndHelpWorks) {
    const Result r = Solve({"-o", "-", "-t", "-8", "--", "-5", "3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, (std::vector<std::string>{"-5-3 = -8"}));

    const Result help = Solve({"--help"});
    EXPECT_EQ(help.status, 0);
    ASSERT_FALSE(help.out.empty());
    EXPECT_NE(help.out[0].find("Usage: reckondo-solve"), std::string::npos);
}

TEST(SolveCli, InterruptEndsTheSearchAtAGroupBoundary) {
    // Nine values, all used: days of work if not stopped. Both engines.
    const std::vector<long> values = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const char* engine : {"--literal", "--threads=2"}) {
        SCOPED_TRACE(engine);
        const auto started = std::chrono::steady_clock::now();
        const Result r = Solve({engine, "-a", "-t", "9999", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, [](pid_t pid) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            kill(pid, SIGINT);
        });
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(r.err.size(), 2u);
        const auto figure = ExpressionsFigure(r);
        ASSERT_TRUE(figure.has_value()) << r.err[1];
        EXPECT_GT(*figure, 0);
        ASSERT_GE(r.out.size(), 1u);
        if (r.out[0] == "Closest:") {
            // What it had when stopped: the closest expression, over all nine values.
            ASSERT_EQ(r.out.size(), 2u);
            EXPECT_EQ(r.err[0], "");
            const std::regex closest(R"(   (.+) = (-?\d+))");
            std::smatch m;
            ASSERT_TRUE(std::regex_match(r.out[1], m, closest)) << r.out[1];
            const std::string expr = m[1];
            const Parsed p = ExprParser(expr).Parse();
            EXPECT_TRUE(p.ok);
            EXPECT_TRUE(p.value == std::stol(m[2])) << r.out[1];
            EXPECT_EQ(p.operands.size(), 9u);
        } else {
            // A fast search may already have found solutions: they must be real.
            ExpectValidSolutions(r, values, 9999);
            EXPECT_NE(r.err[0].find("solutions displayed"), std::string::npos);
        }
        // A generous bound that only a search that ignored the interrupt would break.
        EXPECT_LT(took, std::chrono::seconds(60));
    }
}

}  // namespace
