// End-to-end runs of reckondo-solve as a separate process.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ExprCheck.h"

extern char** environ;

namespace {

// A literal's bytes, NULs inside it included.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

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

// Where the solver's standard output goes.
enum class Sink { Pipe, DevFull, Closed, BrokenPipe };

struct Launch {
    std::string input;        // written to its standard input, then closed
    bool keepInputOpen = false;  // closed only once the solver ended, as a terminal's
    Sink sink = Sink::Pipe;
    std::function<void(pid_t)> whileRunning;  // on a thread of its own, once it started
    std::function<void(pid_t)> onFirstLine;   // when the first line of standard output arrived
    long addressSpaceKb = 0;                  // ulimit -v for the solver; 0: none
};

// For whileRunning: a solver that never shows a first line is killed after two minutes.
std::function<void(pid_t)> KillUnlessSeenWithin(const std::atomic<bool>& seen) {
    return [&seen](pid_t pid) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!seen && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!seen) kill(pid, SIGKILL);
    };
}

// Runs the solver with C locale and collects what it prints.
Result Solve(const std::vector<std::string>& args, const Launch& how = {}) {
    int outPipe[2], errPipe[2], inPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    EXPECT_EQ(pipe(errPipe), 0);
    EXPECT_EQ(pipe(inPipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (how.sink) {
    case Sink::Pipe:
    case Sink::BrokenPipe:
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        break;
    case Sink::DevFull:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
    case Sink::Closed:
        posix_spawn_file_actions_addclose(&actions, 1);
        break;
    }
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    if (how.sink == Sink::BrokenPipe) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    std::vector<std::string> argStore = {RECKONDO_SOLVE};
    // A limit of memory is set by a shell that then becomes the solver.
    if (how.addressSpaceKb > 0)
        argStore = {"/bin/sh", "-c", "ulimit -v " + std::to_string(how.addressSpaceKb) + " && exec \"$0\" \"$@\"",
                    RECKONDO_SOLVE};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    // This process ignores SIGPIPE, so that feeding a solver that stopped reading
    // cannot end it; an ignored signal stays ignored across exec, which the
    // broken pipe wants (the solver's writes then fail with EPIPE), the others not.
    signal(SIGPIPE, SIG_IGN);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (how.sink != Sink::BrokenPipe) {
        sigset_t dflt;
        sigemptyset(&dflt);
        sigaddset(&dflt, SIGPIPE);
        posix_spawnattr_setsigdefault(&attr, &dflt);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    close(inPipe[0]);
    Result r;
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << RECKONDO_SOLVE << ": " << std::strerror(rc);
        close(inPipe[1]);
        return r;
    }
    // The input goes in from a thread of its own, so that a large input cannot
    // block against a full output pipe.
    std::thread feeder([fd = inPipe[1], &how] {
        size_t done = 0;
        while (done < how.input.size()) {
            const ssize_t n = write(fd, how.input.data() + done, how.input.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        if (!how.keepInputOpen) close(fd);
    });
    std::thread side;
    if (how.whileRunning) side = std::thread([&] { how.whileRunning(pid); });
    std::string out, err;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = outPipe[0] >= 0 ? 2 : 1;
    bool firstLineSeen = false;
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
        if (!firstLineSeen && how.onFirstLine && out.find('\n') != std::string::npos) {
            firstLineSeen = true;
            how.onFirstLine(pid);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (side.joinable()) side.join();
    feeder.join();
    if (how.keepInputOpen) close(inPipe[1]);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = Lines(out);
    r.err = Lines(err);
    return r;
}

Result Solve(const std::vector<std::string>& args, const std::function<void(pid_t)>& whileRunning) {
    Launch how;
    how.whileRunning = whileRunning;
    return Solve(args, how);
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

const std::regex kTimeLine(R"( *\d+\.\d seconds,  +([\d,]+) expressions)");

// The figure of the timing line, which ends standard error after a search.
std::optional<long long> ExpressionsFigure(const std::string& line) {
    std::smatch m;
    if (!std::regex_match(line, m, kTimeLine)) return std::nullopt;
    std::string digits = m[1];
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return std::stoll(digits);
}

struct RunCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> out;
    std::string countLine;  // empty: none, standard error holds only the timing line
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
        {"short options with their values attached", {"-ao-", "-t8", "-m3", "3", "-5"}, {"3--5 = 8"},
         "1 solutions displayed", 2},
        {"attached operators spelt x", {"-a", "-ox", "-t-15", "3", "-5"}, {"-5*3 = -15"}, "1 solutions displayed", 1},
        {"a value option takes the next argument whatever it is", {"-a", "-o", "-x", "-t", "-15", "3", "-5"},
         {"-5*3 = -15"}, "1 solutions displayed", -1},
        {"switches together", {"-at", "8", "-o-", "3", "-5"}, {"3--5 = 8"}, "1 solutions displayed", 2},
        {"last of a repeated option wins", {"-t", "1", "--target=7", "2", "5"}, {"2+5 = 7"}, "1 solutions displayed", 4},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Solve(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        // Standard error holds only meaningful lines: no empty count line.
        const std::vector<std::string> countLines =
            c.countLine.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.countLine};
        ASSERT_EQ(r.err.size(), countLines.size() + 1);
        EXPECT_EQ(std::vector<std::string>(r.err.begin(), r.err.end() - 1), countLines);
        const auto figure = ExpressionsFigure(r.err.back());
        ASSERT_TRUE(figure.has_value()) << r.err.back();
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

// Control characters, DEL and the C1 range (UTF-8 C2 80..C2 9F) never reach the terminal.
bool HasControlCharacter(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0) return true;
    }
    return false;
}

TEST(SolveCli, BadInputNamesTheArgumentAndTheRange) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    };
    const std::string huge(100000, '7');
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
        {{"--tar", "5", "1"}, {"'--tar'"}},
        {{"-q", "1"}, {"'-q'"}},
        {{"-o", "+q", "1"}, {"'q'", "+ - * /"}},
        {{"-o", "+\xE2\x88\x92", "1"}, {"'\xE2\x88\x92'", "+ - * /"}},
        {{"-t", "10000", "1"}, {"'10000'", "-9999..9999"}},
        {{"-t", "x", "1"}, {"'x'", "-9999..9999"}},
        {{"1", "-t"}, {"-t", "-9999..9999"}},
        {{"1", "--ops"}, {"--ops", "+ - * /"}},
        {{"-m", "0", "1"}, {"'0'", "1..1000"}},
        {{"-m", "1001", "1"}, {"'1001'", "1..1000"}},
        {{"-m1001", "1"}, {"'1001'", "1..1000"}},
        {{"--threads", "0", "1"}, {"'0'", "1..1024"}},
        {{"--threads=many", "1"}, {"'many'", "1..1024"}},
        // A switch given a value.
        {{"--use-all=no", "1", "2"}, {"--use-all", "no value"}},
        {{"--use-all=", "1", "2"}, {"--use-all", "no value"}},
        {{"--no-filter=1", "1"}, {"--no-filter", "no value"}},
        {{"--literal=1", "1"}, {"--literal", "no value"}},
        {{"--help=1"}, {"--help", "no value"}},
        {{"--version=x"}, {"--version", "no value"}},
        {{"--json=yes", "1"}, {"--json", "no value"}},
        // What follows a switch in one argument is more switches, not a value.
        {{"-a5", "3"}, {"'-5'", "'-a5'"}},
        {{"-a-", "3"}, {"'--'", "'-a-'"}},
        {{"-aq", "3"}, {"'-q'", "'-aq'"}},
        // Echoed arguments are cut and escaped.
        {{"1", huge}, {"'7777777777", "\xE2\x80\xA6", "-999..999"}},
        {{"1", "2\n3"}, {"'2\\n3'", "-999..999"}},
        {{"--\x1b[31mred", "1"}, {"\\x1b[31mred"}},
        {{"1", "\xC2\x9B" "31m"}, {"\\u009b31m"}},
        {{"1", "\xFF\xFE"}, {"\\xff\\xfe"}},
        {{"-t", "it's", "1"}, {"'it\\'s'"}},
        // Batches take their problems from standard input only.
        {{"--batch", "1", "2"}, {"--batch", "'1'"}},
        // The targets table's range.
        {{"--targets", "999..100", "1"}, {"'999..100'", "reversed"}},
        {{"--targets", "", "1"}, {"empty", "FROM..TO"}},
        {{"--targets=", "1"}, {"empty", "FROM..TO"}},
        {{"--targets", "1..3000000000", "1"}, {"'3000000000'", "-9999..9999"}},
        {{"--targets", "-10000..5", "1"}, {"'-10000'", "-9999..9999"}},
        {{"--targets", "100-999", "1"}, {"'100-999'", "FROM..TO"}},
        {{"--targets", "100..", "1"}, {"'100..'", "FROM..TO"}},
        {{"--targets", "..999", "1"}, {"'..999'", "FROM..TO"}},
        {{"--targets", "1...5", "1"}, {"'1...5'", "FROM..TO"}},
        {{"--targets", "a..b", "1"}, {"'a..b'", "FROM..TO"}},
        {{"--targets", "+1..5", "1"}, {"'+1..5'", "FROM..TO"}},
        // More than 20,000 targets cannot lie inside the range.
        {{"--targets", "0..20000", "1"}, {"'20000'", "-9999..9999"}},
        {{"1", "--targets"}, {"--targets", "FROM..TO"}},
        {{"--targets", "1..5"}, {"no values"}},
        {{"--no-count", "1"}, {"--no-count", "--targets"}},
        {{"--batch", "--targets", "1..5"}, {"--targets", "--batch"}},
        {{"--count-all=1", "1"}, {"--count-all", "no value"}},
    };
    for (const Case& c : cases) {
        const Result r = Solve(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a.substr(0, 50) + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.empty());
        ASSERT_EQ(r.err.size(), 1u);
        EXPECT_LT(r.err[0].size(), 160u);
        EXPECT_FALSE(HasControlCharacter(r.err[0])) << r.err[0];
        for (const std::string& word : c.mentions) EXPECT_NE(r.err[0].find(word), std::string::npos) << r.err[0];
    }
}

TEST(SolveCli, CountInAllAndBothSidesFollowTheUsualLines) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> extraOut;  // after the plain run's lines
        std::string inAll;                  // the line after the count line; empty: none
    };
    const Case cases[] = {
        // The run showed them all: no second search.
        {"every solution shown", {"--count-all", "-t", "952", "25", "50", "75", "100", "3", "6"}, {},
         "2 solutions in all"},
        // Stopped by the maximum: the count goes on without it, with the filter as given.
        {"maximum reached", {"--count-all", "-m", "1", "--no-filter", "-t", "952", "25", "50", "75", "100", "3", "6"},
         {}, "34 solutions in all"},
        {"nothing exact", {"--count-all", "-o", "+", "-t", "100", "3", "5"}, {}, "0 solutions in all"},
        {"both sides", {"--both-sides", "-t", "4", "2", "3"}, {"Below: 3 = 3", "Above: 2+3 = 5"}, ""},
        {"nothing above", {"--both-sides", "-o", "+", "-t", "100", "2", "3"}, {"Below: 2+3 = 5"}, ""},
        {"nothing below", {"--both-sides", "-o", "+", "-t", "-100", "2", "3"}, {"Above: 2 = 2"}, ""},
        {"target reached: no sides", {"--both-sides", "-t", "5", "2", "3"}, {}, ""},
        {"both asked", {"--both-sides", "--count-all", "-a", "-t", "4", "2", "3"}, {"Below: 3-2 = 1", "Above: 2+3 = 5"},
         "0 solutions in all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> plainArgs;
        for (const std::string& a : c.args)
            if (a != "--count-all" && a != "--both-sides") plainArgs.push_back(a);
        const Result plain = Solve(plainArgs);
        const Result r = Solve(c.args);
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> want = plain.out;
        want.insert(want.end(), c.extraOut.begin(), c.extraOut.end());
        EXPECT_EQ(r.out, want);
        std::vector<std::string> err(plain.err.begin(), plain.err.end() - 1);
        if (!c.inAll.empty()) err.push_back(c.inAll);
        ASSERT_EQ(r.err.size(), err.size() + 1);
        EXPECT_EQ(std::vector<std::string>(r.err.begin(), r.err.end() - 1), err);
        EXPECT_TRUE(ExpressionsFigure(r.err.back()).has_value()) << r.err.back();
    }
    // The same answers in the JSON object.
    const Result j = Solve({"--json", "--count-all", "--both-sides", "-t", "4", "2", "3"});
    ASSERT_EQ(j.out.size(), 1u);
    const auto obj = nlohmann::json::parse(j.out[0]);
    EXPECT_EQ(obj.at("solutions_in_all"), 0);
    EXPECT_EQ(obj.at("below"), nlohmann::json::parse(R"({"line":"3 = 3","value":3})"));
    EXPECT_EQ(obj.at("above"), nlohmann::json::parse(R"({"line":"2+3 = 5","value":5})"));
    const Result reached = Solve({"--json", "--both-sides", "-t", "5", "2", "3"});
    ASSERT_EQ(reached.out.size(), 1u);
    EXPECT_TRUE(nlohmann::json::parse(reached.out[0]).at("below").is_null());
}

TEST(SolveCli, TargetsTableListsEveryTarget) {
    // 2 and 3, both used, reach only -1, 1, 5 and 6, each one way.
    const std::vector<std::string> table = {
        "target\tsolutions\tbelow\tabove", "-3\t0\t\t-1", "-2\t0\t\t-1", "-1\t1\t\t", "0\t0\t-1\t1",
        "1\t1\t\t", "2\t0\t1\t5", "3\t0\t1\t5", "4\t0\t1\t5", "5\t1\t\t", "6\t1\t\t",
        "7\t0\t6\t", "8\t0\t6\t",
    };
    const Result r = Solve({"--targets", "-3..8", "-a", "2", "3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, table);
    EXPECT_TRUE(r.err.empty());
    // The counts are the search's lines: without the filter, each 5 first gives a line.
    const Result counts = Solve({"--targets", "10..10", "--no-filter", "5", "5"});
    EXPECT_EQ(counts.out, (std::vector<std::string>{table[0], "10\t2\t\t"}));
    // Without counts, reachable targets leave theirs empty.
    const Result reach = Solve({"--targets", "4..6", "--no-count", "-a", "2", "3"});
    EXPECT_EQ(reach.out, (std::vector<std::string>{table[0], "4\t0\t1\t5", "5\t\t\t", "6\t\t\t"}));
    const Result j = Solve({"--targets", "4..5", "--json", "-a", "2", "3"});
    ASSERT_EQ(j.out.size(), 1u);
    const auto obj = nlohmann::json::parse(j.out[0]);
    EXPECT_EQ(obj.at("targets"), nlohmann::json::parse(R"([
        {"target":4,"solutions":0,"reached":false,"below":1,"above":5},
        {"target":5,"solutions":1,"reached":true,"below":null,"above":null}])"));
    EXPECT_EQ(obj.at("stopped"), "none");
    const Result none = Solve({"--targets", "1..3", "-o", "", "1", "2"});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.out.empty());
    EXPECT_EQ(none.err, (std::vector<std::string>{"No operations selected"}));
}

TEST(SolveCli, TargetsTableStopsAtCtrlC) {
    // Nine values: each reachable target's count is a whole nine-value search,
    // and a thousand of them take seconds.
    const Result r = Solve({"--targets", "9000..9999", "--threads=2", "-a", "5", "5", "5", "10", "10", "10", "25", "25", "50"},
                           [](pid_t pid) {
                               std::this_thread::sleep_for(std::chrono::milliseconds(500));
                               kill(pid, SIGINT);
                           });
    EXPECT_EQ(r.status, 130);
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out[0], "target\tsolutions\tbelow\tabove");
    EXPECT_LT(r.out.size(), 1001u);
    EXPECT_EQ(r.err, (std::vector<std::string>{"reckondo-solve: interrupted"}));
    // Which targets they reach comes at once: 9837 is the one the benchmark uses.
    const Result reach = Solve({"--targets", "9836..9838", "--no-count", "-a", "5", "5", "5", "10", "10", "10", "25", "25", "50"});
    EXPECT_EQ(reach.out, (std::vector<std::string>{"target\tsolutions\tbelow\tabove", "9836\t\t\t", "9837\t0\t9836\t9838",
                                                   "9838\t\t\t"}));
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
    // Nine values, all used, a target they never reach: minutes of work for either engine if not
    // stopped (the fast one without its value reasoning, which would answer at once).
    const std::vector<long> values = {5, 5, 5, 10, 10, 10, 25, 25, 50};
    for (const char* engine : {"--literal", "--walk"}) {
        SCOPED_TRACE(engine);
        const auto started = std::chrono::steady_clock::now();
        const Result r = Solve({engine, "--threads=2", "-a", "-t", "9837", "5", "5", "5", "10", "10", "10", "25", "25", "50"}, [](pid_t pid) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            kill(pid, SIGINT);
        });
        const auto took = std::chrono::steady_clock::now() - started;
        // As shells expect after SIGINT, and said on the last line.
        EXPECT_EQ(r.status, 130);
        ASSERT_GE(r.err.size(), 2u);
        EXPECT_EQ(r.err.back(), "reckondo-solve: interrupted");
        const auto figure = ExpressionsFigure(r.err[r.err.size() - 2]);
        ASSERT_TRUE(figure.has_value()) << r.err[r.err.size() - 2];
        EXPECT_GT(*figure, 0);
        ASSERT_GE(r.out.size(), 1u);
        if (r.out[0] == "Closest:") {
            // What it had when stopped: the closest expression, over all nine values.
            ASSERT_EQ(r.out.size(), 2u);
            EXPECT_EQ(r.err.size(), 2u);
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
            ExpectValidSolutions(r, values, 9837);
            ASSERT_EQ(r.err.size(), 3u);
            EXPECT_NE(r.err[0].find("solutions displayed"), std::string::npos);
        }
        // A generous bound that only a search that ignored the interrupt would break.
        EXPECT_LT(took, std::chrono::seconds(60));
    }
}

TEST(SolveCli, SolutionLinesArriveWhileTheSearchGoesOn) {
    // The first solutions come within a second; the maximum would take far longer.
    Launch how;
    bool runningAtFirstLine = false;
    std::atomic<bool> seen{false};
    how.onFirstLine = [&](pid_t pid) {
        siginfo_t info{};
        // Looked at, not reaped: Solve still waits for it.
        runningAtFirstLine = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                             info.si_pid == 0;
        seen = true;
        kill(pid, SIGINT);
    };
    // A solver that keeps its lines to the end would run for minutes (the walk alone: the value
    // reasoning would end this search in a fraction of a second).
    how.whileRunning = KillUnlessSeenWithin(seen);
    const Result r =
        Solve({"--walk", "--threads=2", "-m", "1000", "-t", "9998", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, how);
    EXPECT_TRUE(runningAtFirstLine);
    EXPECT_EQ(r.status, 130);
    ASSERT_FALSE(r.out.empty());
    ExpectValidSolutions(r, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 9998);
}

TEST(SolveCli, ProgressLineOnATerminalOnlyAndErasedAtTheEnd) {
    // A long search, and a nine-value targets table counted at once (no row
    // comes until all are counted): each shows its progress line on a
    // terminal, and Ctrl-C at its first sight leaves it erased before the
    // closing lines.
    struct Case {
        std::vector<std::string> args;
        std::string word;     // what the progress line says
        std::string closing;  // in the lines after it
    };
    const Case cases[] = {
        {{"--walk", "--threads=2", "-a", "-t", "9837", "5", "5", "5", "10", "10", "10", "25", "25", "50"},
         "searching",
         "expressions\r\nreckondo-solve: interrupted\r\n"},
        {{"--threads=2", "--targets", "100..999", "25", "50", "75", "100", "3", "6", "1", "2", "4"},
         "counting targets 100..999: ",
         "reckondo-solve: interrupted\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // Standard error on a terminal, standard output on a pipe.
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        int outPipe[2];
        ASSERT_EQ(pipe(outPipe), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, slave, 2);
        for (int fd : {outPipe[0], outPipe[1], slave, master}) posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<std::string> argStore = {RECKONDO_SOLVE};
        argStore.insert(argStore.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& a : argStore) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string env = "LC_ALL=C";
        char* envp[] = {env.data(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, RECKONDO_SOLVE, &actions, nullptr, argv.data(), envp), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(slave);
        close(outPipe[1]);
        std::string tty;
        bool interrupted = false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) < 0) break;
            char buf[4096];
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0) break;  // EIO once the solver has closed its side
                tty.append(buf, static_cast<size_t>(n));
            }
            if (!interrupted && (tty.find(c.word) != std::string::npos || std::chrono::steady_clock::now() > limit)) {
                kill(pid, SIGINT);
                interrupted = true;
            }
        }
        int status = 0;
        waitpid(pid, &status, 0);
        close(master);
        close(outPipe[0]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130);
        const size_t last = tty.rfind(c.word);
        ASSERT_NE(last, std::string::npos) << "no progress line";
        // The last progress line is erased before the closing lines.
        const std::string erase = "\r\x1b[K";
        const size_t erased = tty.find(erase, last);
        ASSERT_NE(erased, std::string::npos);
        const std::string closing = tty.substr(erased + erase.size());
        EXPECT_EQ(closing.find('\x1b'), std::string::npos) << closing;
        EXPECT_NE(closing.find(c.closing), std::string::npos) << closing;
    }
}

TEST(SolveCli, WriteErrorsEndWithStatusThree) {
    struct Case {
        const char* name;
        Sink sink;
        std::vector<std::string> args;
        std::string input;
    };
    const std::vector<std::string> many = {"--no-filter", "-m", "1000", "-t", "10", "1", "2", "3", "4"};
    std::vector<std::string> manyJson = many;
    manyJson.push_back("--json");
    const Case cases[] = {
        {"disk full, a few lines", Sink::DevFull, {"-t", "7", "2", "5"}, ""},
        {"disk full, many lines", Sink::DevFull, many, ""},
        {"disk full, JSON", Sink::DevFull, manyJson, ""},
        {"disk full, batch", Sink::DevFull, {"--batch"}, "-t 7 2 5\n-t 10 1 2 3 4\n"},
        {"standard output closed", Sink::Closed, {"-t", "7", "2", "5"}, ""},
        {"standard output closed, many lines", Sink::Closed, many, ""},
        {"reader gone, SIGPIPE ignored", Sink::BrokenPipe, {"-t", "7", "2", "5"}, ""},
        {"reader gone, SIGPIPE ignored, many lines", Sink::BrokenPipe, many, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launch how;
        how.sink = c.sink;
        how.input = c.input;
        const Result r = Solve(c.args, how);
        EXPECT_EQ(r.status, 3);
        ASSERT_EQ(r.err.size(), 1u);
        EXPECT_NE(r.err[0].find("cannot write"), std::string::npos) << r.err[0];
    }
}

// Problems that the JSON and batch tests answer, with what the plain run prints.
struct Known {
    std::vector<std::string> args;
    std::vector<std::string> lines;
    long solutions;
    const char* stopped;
};

const std::vector<Known>& KnownProblems() {
    static const std::vector<Known> known = {
        {{"-t", "7", "2", "5"}, {"2+5 = 7"}, 1, "none"},
        {{"-o", "+", "-t", "100", "3", "5"}, {"Closest:", "   3+5 = 8"}, 0, "none"},
        {{"-a", "-o", "/", "-t", "100", "8", "4", "3"}, {"", ""}, 0, "none"},
        {{"--no-filter", "-m", "6", "-t", "10", "1", "2", "3", "4"}, {}, 6, "maximum"},
    };
    return known;
}

TEST(SolveCli, JsonGivesOneObjectPerProblem) {
    for (const Known& k : KnownProblems()) {
        std::string joined;
        for (const auto& a : k.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const Result plain = Solve(k.args);
        std::vector<std::string> args = k.args;
        args.insert(args.begin(), "--json");
        const Result r = Solve(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.err.empty());
        ASSERT_EQ(r.out.size(), 1u);
        const auto j = nlohmann::json::parse(r.out[0]);
        EXPECT_EQ(j.at("lines").get<std::vector<std::string>>(), plain.out);
        if (!k.lines.empty()) {
            EXPECT_EQ(j.at("lines").get<std::vector<std::string>>(), k.lines);
        }
        EXPECT_EQ(j.at("solutions_displayed").get<long>(), k.solutions);
        EXPECT_EQ(j.at("stopped").get<std::string>(), k.stopped);
        EXPECT_EQ(j.at("expressions").get<long long>(), ExpressionsFigure(plain.err.back()));
        EXPECT_GE(j.at("seconds").get<double>(), 0.0);
        EXPECT_EQ(std::to_string(j.at("problem").at("target").get<long>()),
                  *(std::find(k.args.begin(), k.args.end(), "-t") + 1));
    }
    // The problem as the search read it.
    const Result r = Solve({"--json", "-a", "--no-filter", "-ox/", "-m", "3", "-t", "2", "8", "4"});
    ASSERT_EQ(r.out.size(), 1u);
    const auto problem = nlohmann::json::parse(r.out[0]).at("problem");
    EXPECT_EQ(problem, nlohmann::json::parse(R"({"values":[8,4],"target":2,"ops":"*/","use_all":true,
                                                  "filter":false,"max":3})"));
    // No operator: the object says so, and so does standard error.
    const Result none = Solve({"--json", "-o", "", "1", "2"});
    EXPECT_EQ(none.status, 1);
    ASSERT_EQ(none.out.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(none.out[0]).at("message"), "No operations selected");
    EXPECT_EQ(none.err, (std::vector<std::string>{"No operations selected"}));
}

TEST(SolveCli, JsonAfterInterruptSaysSo) {
    const Result r = Solve({"--json", "--walk", "--threads=2", "-a", "-t", "9837", "5", "5", "5", "10", "10", "10", "25", "25", "50"},
                           [](pid_t pid) {
                               std::this_thread::sleep_for(std::chrono::milliseconds(500));
                               kill(pid, SIGINT);
                           });
    EXPECT_EQ(r.status, 130);
    ASSERT_EQ(r.out.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(r.out[0]).at("stopped"), "interrupt");
    EXPECT_EQ(r.err, (std::vector<std::string>{"reckondo-solve: interrupted"}));
}

TEST(SolveCli, BatchAnswersEachLineInTurn) {
    struct Case {
        const char* name;
        std::vector<std::string> input;    // lines; "bad:" marks a line that must be refused
        bool json;
    };
    const Case cases[] = {
        {"good lines", {"-t 7 2 5", "-o + -t 100 3 5", "-a -o / -t 100 8 4 3", "--no-filter -m 6 -t 10 1 2 3 4"}, false},
        {"good lines, JSON", {"-t 7 2 5", "-o + -t 100 3 5", "-a -o / -t 100 8 4 3", "--no-filter -m 6 -t 10 1 2 3 4"}, true},
        {"comments and empty lines skipped", {"# a comment", "", "-t 7 2 5", "   ", "  # indented", "-o + -t 100 3 5"}, false},
        {"bad lines only", {"bad:-t 7", "bad:-t 7 2 x", "bad:--json -t 7 2 5", "bad:--threads 2 1"}, false},
        {"mixed", {"-t 7 2 5", "bad:-q 1", "-o + -t 100 3 5", "bad:-m 0 1", "-a -o / -t 100 8 4 3"}, true},
        // A NUL or another control byte inside a word makes the line bad; it does not end the number.
        {"control bytes",
         {Bytes("bad:-t 9\0" "52 25 50 75 100 3 6"), "-t 7 2 5", Bytes("bad:-t 5 1\0" "2"),
          Bytes("bad:-m 1\0" "9 1 2"), "bad:-t 5 1\x1b[2J"},
         false},
        // A large problem runs alone on every thread, between small ones.
        {"large and small", {"-t 7 2 5", "-m 3 -t 9837 5 5 10 10 25 25 50", "-o + -t 100 3 5", "-t 8 3 5"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string input;
        std::vector<std::string> goodLines;
        std::vector<size_t> badNumbers;
        for (size_t i = 0; i < c.input.size(); ++i) {
            std::string line = c.input[i];
            if (line.rfind("bad:", 0) == 0) {
                line = line.substr(4);
                badNumbers.push_back(i + 1);
            } else if (!line.empty() && line.find_first_not_of(' ') != std::string::npos &&
                       line[line.find_first_not_of(' ')] != '#') {
                goodLines.push_back(line);
            }
            input += line + "\n";
        }
        Launch how;
        how.input = input;
        const Result r = Solve(c.json ? std::vector<std::string>{"--batch", "--json"} : std::vector<std::string>{"--batch"},
                               how);
        EXPECT_EQ(r.status, badNumbers.empty() ? 0 : 2);
        // One line per bad input line, naming its number, in order.
        ASSERT_EQ(r.err.size(), badNumbers.size());
        for (size_t b = 0; b < badNumbers.size(); ++b)
            EXPECT_EQ(r.err[b].rfind("reckondo-solve: line " + std::to_string(badNumbers[b]) + ": ", 0), 0u) << r.err[b];
        // Each good line answered as the plain run answers it.
        std::vector<std::string> want;
        for (size_t g = 0; g < goodLines.size(); ++g) {
            std::istringstream words(goodLines[g]);
            std::vector<std::string> args;
            for (std::string w; words >> w;) args.push_back(w);
            const Result plain = Solve(args);
            if (c.json) {
                ASSERT_LT(g, r.out.size());
                const auto j = nlohmann::json::parse(r.out[g]);
                EXPECT_EQ(j.at("lines").get<std::vector<std::string>>(), plain.out);
                EXPECT_EQ(j.at("expressions").get<long long>(), ExpressionsFigure(plain.err.back()));
            } else {
                if (g > 0) want.push_back("");
                want.insert(want.end(), plain.out.begin(), plain.out.end());
            }
        }
        if (c.json) {
            EXPECT_EQ(r.out.size(), goodLines.size());
        } else {
            EXPECT_EQ(r.out, want);
        }
    }
}

TEST(SolveCli, BatchKeepsInputOrderOverManyProblems) {
    // Enough problems for every thread, of unequal cost; each line's own answer in its place.
    std::string input;
    std::vector<long> targets;
    for (int i = 0; i < 60; ++i) {
        const long target = 100 + (i * 37) % 900;
        targets.push_back(target);
        input += "-m 1 -t " + std::to_string(target) + (i % 3 == 0 ? " 25 50 75 100 3 6\n" : " 1 2 3 7\n");
    }
    Launch how;
    how.input = input;
    const Result r = Solve({"--batch", "--json", "--threads=4"}, how);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.out.size(), targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        const auto j = nlohmann::json::parse(r.out[i]);
        EXPECT_EQ(j.at("line").get<size_t>(), i + 1);
        EXPECT_EQ(j.at("problem").at("target").get<long>(), targets[i]);
    }
}

TEST(SolveCli, BatchAnswersAtOnceAndStopsAtCtrlC) {
    // The first answer arrives while the second problem, minutes of work for the walk alone, runs;
    // Ctrl-C ends it.
    Launch how;
    how.input = "-t 7 2 5\n--walk -a -t 9837 5 5 5 10 10 10 25 25 50\n-t 8 3 5\n";
    std::atomic<bool> seen{false};
    how.onFirstLine = [&](pid_t pid) {
        seen = true;
        // A problem not yet started when Ctrl-C comes is dropped, not answered: give the
        // second one the moment it needs to start, so that the stop meets it running.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, SIGINT);
    };
    how.whileRunning = KillUnlessSeenWithin(seen);
    const Result r = Solve({"--batch", "--json", "--threads=1"}, how);
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.err, (std::vector<std::string>{"reckondo-solve: interrupted"}));
    ASSERT_EQ(r.out.size(), 2u);  // the third line is never searched
    EXPECT_EQ(nlohmann::json::parse(r.out[0]).at("stopped"), "none");
    EXPECT_EQ(nlohmann::json::parse(r.out[1]).at("stopped"), "interrupt");
}

TEST(SolveCli, BatchWaitingForItsNextLineStopsAtCtrlC) {
    // Fed by hand: the first answer is out, nothing runs, and the reader waits
    // on an input that stays open; Ctrl-C alone must end the batch.
    Launch how;
    how.input = "-t 7 2 5\n";
    how.keepInputOpen = true;
    std::atomic<bool> seen{false};
    how.onFirstLine = [&](pid_t pid) {
        seen = true;
        kill(pid, SIGINT);
    };
    how.whileRunning = [&](pid_t pid) {
        // A solver still there two minutes after its first line did not stop.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < limit && kill(pid, 0) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (kill(pid, 0) == 0) kill(pid, SIGKILL);
    };
    const Result r = Solve({"--batch"}, how);
    EXPECT_TRUE(seen);
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.out, (std::vector<std::string>{"2+5 = 7"}));
    EXPECT_EQ(r.err, (std::vector<std::string>{"reckondo-solve: interrupted"}));
}

TEST(SolveCli, BatchStopsAtTheFirstFailedWrite) {
    // More input than any pipe holds, with bad lines all through it: once the
    // reader is gone nothing more is read, searched or reported.
    std::string input;
    for (int i = 0; i < 20000; ++i) input += i >= 2000 && i % 100 == 50 ? "-t x 1\n" : "-t 7 2 5\n";
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "JSON" : "text");
        Launch how;
        how.sink = Sink::BrokenPipe;
        how.input = input;
        const Result r = Solve(json ? std::vector<std::string>{"--batch", "--json"} : std::vector<std::string>{"--batch"}, how);
        EXPECT_EQ(r.status, 3);
        ASSERT_EQ(r.err.size(), 1u) << r.err.back();
        EXPECT_NE(r.err[0].find("cannot write"), std::string::npos) << r.err[0];
    }
}

TEST(SolveCli, BatchRefusesOverlongLinesWithoutReadingThem) {
    // Ten megabytes in one line between two problems.
    std::string huge;
    for (int i = 0; i < 5000000; ++i) huge += "1 ";
    Launch how;
    how.input = "-t 7 2 5\n" + huge + "\n-t 8 3 5\n";
    const Result r = Solve({"--batch"}, how);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, (std::vector<std::string>{"2+5 = 7", "", "3+5 = 8"}));
    ASSERT_EQ(r.err.size(), 1u);
    EXPECT_EQ(r.err[0].rfind("reckondo-solve: line 2: longer than 1024 bytes", 0), 0u) << r.err[0];
}

TEST(SolveCli, BatchCtrlCLeavesNoHalfAnswers) {
    // Nine values, the walk alone, a target they miss: each problem is seconds of work on every
    // thread, and the threads of a large batch took many of them at once.
    std::string input;
    for (int i = 0; i < 200; ++i) input += "--walk -a -t 9001 5 5 5 10 10 10 25 25 50\n";
    const auto interrupt = [](pid_t pid) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(pid, SIGINT);
    };
    for (const char* threads : {"--threads=1", "--threads=64"}) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::string(threads) + (json ? " JSON" : " text"));
            Launch how;
            how.input = input;
            how.whileRunning = interrupt;
            std::vector<std::string> args = {"--batch", threads};
            if (json) args.push_back("--json");
            const Result r = Solve(args, how);
            EXPECT_EQ(r.status, 130);
            EXPECT_EQ(r.err, (std::vector<std::string>{"reckondo-solve: interrupted"}));
            // No problem ended before Ctrl-C: none is shown as an answer.
            if (!json) {
                EXPECT_TRUE(r.out.empty()) << r.out[0];
                continue;
            }
            EXPECT_LE(r.out.size(), 1u);
            for (const std::string& line : r.out) {
                const auto j = nlohmann::json::parse(line);
                EXPECT_EQ(j.at("stopped"), "interrupt");
                EXPECT_FALSE(j.contains("lines")) << line;
            }
        }
    }
}

TEST(SolveCli, SignalsStopTheSearchAndKeepWhatItFound) {
    struct Case {
        int signal;
        bool twice;
        int status;
        const char* last;
    };
    const Case cases[] = {
        {SIGINT, false, 130, "reckondo-solve: interrupted"},
        // As `timeout` does: the process, then its group.
        {SIGINT, true, 130, "reckondo-solve: interrupted"},
        {SIGTERM, false, 143, "reckondo-solve: terminated"},
        {SIGTERM, true, 143, "reckondo-solve: terminated"},
        {SIGHUP, false, 129, "reckondo-solve: hung up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.twice ? " twice" : ""));
        const Result r = Solve({"--walk", "--threads=2", "-a", "-t", "9837", "5", "5", "5", "10", "10", "10", "25", "25", "50"},
                               [&c](pid_t pid) {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                   kill(pid, c.signal);
                                   if (c.twice) kill(pid, c.signal);
                               });
        EXPECT_EQ(r.status, c.status);
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.back(), c.last);
        // What it had: the closest expression so far, or solutions.
        ASSERT_FALSE(r.out.empty());
        EXPECT_NE(r.out[0], "");
    }
}

TEST(SolveCli, JsonCountInAllCutShortSaysInterrupt) {
    // The search stops at its first solution at once; the count in all goes on for seconds.
    const Result r = Solve({"--json", "--threads=1", "--count-all", "-m", "1", "-t", "100", "1", "2", "3", "4", "5", "6",
                            "7", "8", "9"},
                           [](pid_t pid) {
                               std::this_thread::sleep_for(std::chrono::milliseconds(300));
                               kill(pid, SIGINT);
                           });
    ASSERT_EQ(r.out.size(), 1u);
    const auto j = nlohmann::json::parse(r.out[0]);
    // A count that finished before Ctrl-C came is an answer like any other.
    if (j.at("solutions_in_all").is_null()) {
        EXPECT_EQ(r.status, 130);
        EXPECT_EQ(j.at("stopped"), "interrupt");
    } else {
        EXPECT_EQ(j.at("stopped"), "maximum");
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(SolveCli, MemoryLimitsGiveAnAnswerOrOutOfMemoryNeverAnAbort) {
    // The sanitizers reserve more address space than any of these limits.
    if (kSanitized) GTEST_SKIP() << "address space limits do not apply under a sanitizer";
    const std::vector<std::vector<std::string>> problems = {
        {"--count-all", "-m", "1", "-t", "100", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
        {"--walk", "-m", "3", "-a", "-t", "9837", "5", "5", "10", "10", "25", "25", "50"},
        {"--threads=64", "-m", "3", "-t", "9837", "5", "5", "10", "10", "25", "25", "50"},
        {"--both-sides", "-a", "-t", "9837", "5", "5", "5", "10", "10", "10", "25", "25", "50"},
        {"-t", "952", "25", "50", "75", "100", "3", "6"},
    };
    for (const long mb : {64, 128, 256, 1024}) {
        for (const auto& args : problems) {
            std::string joined = std::to_string(mb) + " MB:";
            for (const auto& a : args) joined += " " + a;
            SCOPED_TRACE(joined);
            Launch how;
            how.addressSpaceKb = mb * 1024;
            const Result r = Solve(args, how);
            ASSERT_TRUE(r.status == 0 || r.status == 4) << r.status;
            ASSERT_FALSE(r.err.empty());
            if (r.status == 4) {
                EXPECT_EQ(r.err.back(), "reckondo-solve: out of memory");
            } else {
                EXPECT_TRUE(ExpressionsFigure(r.err.back()).has_value()) << r.err.back();
            }
        }
    }
    // A gigabyte is more than this count needs: it falls back within the limit.
    Launch how;
    how.addressSpaceKb = 1024 * 1024;
    const Result r = Solve({"--count-all", "-m", "1", "-t", "100", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, how);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.err.size(), 3u);
    EXPECT_EQ(r.err[1], "426567 solutions in all");
}

TEST(SolveCli, HelpAndManPageListEveryOption) {
    const Result help = Solve({"--help"});
    EXPECT_EQ(help.status, 0);
    std::string text;
    for (const std::string& l : help.out) text += l + "\n";
    const std::regex longName(R"(--[a-z][a-z-]*)");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), longName); it != std::sregex_iterator(); ++it)
        names.insert(it->str());
    for (const char* must : {"--target", "--ops", "--use-all", "--no-filter", "--max", "--threads", "--literal",
                             "--json", "--batch", "--help", "--version", "--count-all", "--both-sides", "--targets",
                             "--no-count"})
        EXPECT_TRUE(names.count(must)) << must;
    for (const char* shortName : {"-t,", "-o,", "-a,", "-m,", "-h,"}) EXPECT_NE(text.find(shortName), std::string::npos);
    std::ifstream manFile(RECKONDO_MAN_PAGE);
    ASSERT_TRUE(manFile.good());
    std::string man((std::istreambuf_iterator<char>(manFile)), std::istreambuf_iterator<char>());
    for (const std::string& name : names) {
        std::string escaped;
        for (char ch : name) escaped += ch == '-' ? std::string("\\-") : std::string(1, ch);
        EXPECT_NE(man.find("\\fB" + escaped + "\\fR"), std::string::npos) << name << " missing from the man page";
    }
    // Every exit status, in the man page's list and in --help.
    for (const char* status : {"0", "1", "2", "3", "4", "129", "130", "143"}) {
        EXPECT_NE(man.find(std::string(".B ") + status + "\n"), std::string::npos) << status;
        EXPECT_TRUE(text.find(std::string(" ") + status + " ") != std::string::npos ||
                    text.find(std::string("\n") + status + " ") != std::string::npos)
            << status;
    }
    for (const char* signal : {"SIGINT", "SIGTERM", "SIGHUP"}) {
        EXPECT_NE(man.find(signal), std::string::npos) << signal;
        EXPECT_NE(text.find(signal), std::string::npos) << signal;
    }
}

}  // namespace
