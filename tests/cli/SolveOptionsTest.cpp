// The solver's options, batch lines and echoed arguments, in-process.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArgQuote.h"
#include "SolveOptions.h"

namespace {

// A literal's bytes, NULs inside it included.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
    // N counts the NUL the compiler adds after the literal, so N - 1 leaves it out; passing the
    // length keeps the string from ending at an inner NUL. Bytes("9\0" "52") has N = 5 and gives
    // the four bytes 9, NUL, 5, 2. The callers split the literal after \0 because "\052" would be
    // read as one octal escape.
    return std::string(text, N - 1);
}

using TArgs = std::vector<std::string>;

// Brackets around each quoted argument keep word boundaries visible in a failure trace: {"-o", "",
// "1"} becomes ['-o']['']['1'], and an empty list gives an empty string. Quoting goes through
// QuoteArg, so control bytes in a case do not reach the test log raw. The text is used for traces
// only, never compared.
std::string Joined(const TArgs& args) {
    std::string text;
    for (const std::string& a : args) {
        text += '[';
        text += QuoteArg(a);
        text += ']';
    }
    return text;
}

TEST(SolveOptions, AcceptedArgumentsSetTheProblem) {
    struct Case {
        TArgs args;
        TArgSource source;
        // 0 is also what a case expects when it gives no target.
        int32_t target;
        std::vector<int32_t> values;
        const char* ops;  // the operators set, in + - * / order
        // 10 is expected wherever the case gives no maximum.
        int max;
        bool useAll, filter;
    };
    // The less obvious rows: "-ao-" is a cluster in which a takes no value and o takes the rest,
    // "-", as its operators. In "-o", "-x" the next word is the value although it starts with a
    // dash. "-5" is a number and not an option. A repeated target keeps the last one, so 1 then 7
    // gives 7. After "--" the words are values. An empty operator list is accepted and sets none.
    const Case cases[] = {
        {{"-t", "952", "25", "50", "75", "100", "3", "6"}, TArgSource::CommandLine, 952, {25, 50, 75, 100, 3, 6}, "+-*/", 10, false, true},
        {{"-ao-", "-t8", "-m3", "3", "-5"}, TArgSource::CommandLine, 8, {3, -5}, "-", 3, true, true},
        {{"-o", "-x", "-t", "-15", "3", "-5"}, TArgSource::CommandLine, -15, {3, -5}, "-*", 10, false, true},
        {{"--ops=x\xC3\xB7", "--no-filter", "--max=1000", "8", "4"}, TArgSource::CommandLine, 0, {8, 4}, "*/", 1000, false, false},
        {{"-t", "1", "--target=7", "--", "-2", "5"}, TArgSource::CommandLine, 7, {-2, 5}, "+-*/", 10, false, true},
        {{"-o", "", "1"}, TArgSource::CommandLine, 0, {1}, "", 10, false, true},
        {{"--walk", "-t", "9", "1", "2"}, TArgSource::BatchLine, 9, {1, 2}, "+-*/", 10, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        // Fresh options for each case, so that fields the arguments leave alone are compared at
        // their defaults and nothing carries over from the case before.
        TSolveOptions o;
        std::string error;
        ASSERT_TRUE(ParseSolveOptions(c.args, o, error, c.source)) << error;
        EXPECT_EQ(o.Problem.Target, c.target);
        // The count is asserted before the loop below, which must not read values the parser did
        // not store.
        ASSERT_EQ(o.Problem.Nbrvars, static_cast<int32_t>(c.values.size()));
        // Problem.Values is filled from index 1 while the expected list starts at 0: for {3, -5},
        // Values[1] is 3 and Values[2] is -5.
        for (size_t v = 0; v < c.values.size(); ++v) EXPECT_EQ(o.Problem.Values[v + 1], c.values[v]);
        EXPECT_EQ(OpsOf(o.Problem), c.ops);
        EXPECT_EQ(o.MaxToShow, c.max);
        EXPECT_EQ(o.UseAll, c.useAll);
        EXPECT_EQ(o.Filter, c.filter);
    }
}

TEST(SolveOptions, WindowTakesThreadsHelpAndVersionOnly) {
    struct Case {
        TArgs args;
        // 0 stands for no thread count given; 1024 is the upper end of the accepted range.
        int32_t threads;
        bool help, version;
    };
    const Case cases[] = {
        {{}, 0, false, false},
        {{"--threads", "5"}, 5, false, false},
        {{"--threads=1024"}, 1024, false, false},
        {{"-h"}, 0, true, false},
        {{"--version"}, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        TSolveOptions o;
        std::string error;
        ASSERT_TRUE(ParseSolveOptions(c.args, o, error, TArgSource::Window)) << error;
        EXPECT_EQ(o.Threads, c.threads);
        EXPECT_EQ(o.Help, c.help);
        EXPECT_EQ(o.Version, c.version);
    }
}

TEST(SolveOptions, RefusedArgumentsSayWhyInOneLine) {
    struct Case {
        TArgs args;
        TArgSource source;
        // Compared in full, so a change to the wording of a message in the parser needs the same
        // change here.
        std::string error;  // the whole line
    };
    // Messages name an option by its long form when it clashes with another, so "-t" is reported
    // as --target, and the clash is found whichever of the two comes first. An unknown long option
    // is named without its "=5", unless the name itself is empty. An unknown letter in a cluster
    // is named as a whole UTF-8 character, followed by the cluster it stood in.
    const Case cases[] = {
        {{"1", "+5"}, TArgSource::CommandLine, "value '+5' is not a whole number in -999..999"},
        {{"1", " 5"}, TArgSource::CommandLine, "value ' 5' is not a whole number in -999..999"},
        // A NUL inside a word ends no number early.
        {{"-t", Bytes("9\0" "52"), "1"}, TArgSource::CommandLine,
         "target '9\\x0052' is not a whole number in -9999..9999"},
        {{"1", Bytes("1\0" "2")}, TArgSource::CommandLine, "value '1\\x002' is not a whole number in -999..999"},
        {{"-m", Bytes("1\0" "9"), "1"}, TArgSource::CommandLine, "maximum '1\\x009' is not a whole number in 1..1000"},
        // The option as written, once.
        {{"-\xC3\xA9"}, TArgSource::CommandLine, "unknown option '-\xC3\xA9' (see --help)"},
        {{"-a\xC3\xA9", "1"}, TArgSource::CommandLine, "unknown option '-\xC3\xA9' in '-a\xC3\xA9' (see --help)"},
        {{"--=5", "1"}, TArgSource::CommandLine, "unknown option '--=5' (see --help)"},
        {{"--bogus=5", "1"}, TArgSource::CommandLine, "unknown option '--bogus' (see --help)"},
        {{"-q", "1"}, TArgSource::CommandLine, "unknown option '-q' (see --help)"},
        // Invisible and reordering characters escaped like control characters.
        {{"\xEF\xBB\xBF" "5"}, TArgSource::CommandLine, "value '\\ufeff5' is not a whole number in -999..999"},
        {{"1\xE2\x80\xAE" "23"}, TArgSource::CommandLine, "value '1\\u202e23' is not a whole number in -999..999"},
        {{"1\xE2\x80\x8B"}, TArgSource::CommandLine, "value '1\\u200b' is not a whole number in -999..999"},
        // The targets table takes no option of one search.
        {{"--targets", "1..5", "-t", "3", "1"}, TArgSource::CommandLine, "option --target cannot be given with --targets"},
        {{"-m", "2", "--targets", "1..5", "1"}, TArgSource::CommandLine, "option --max cannot be given with --targets"},
        {{"--targets=1..5", "--count-all", "1"}, TArgSource::CommandLine, "option --count-all cannot be given with --targets"},
        {{"--targets=1..5", "--both-sides", "1"}, TArgSource::CommandLine, "option --both-sides cannot be given with --targets"},
        {{"--targets=1..5", "--walk", "1"}, TArgSource::CommandLine, "option --walk cannot be given with --targets"},
        {{"--targets=1..5", "--literal", "1"}, TArgSource::CommandLine, "option --literal cannot be given with --targets"},
        {{"--no-count", "1"}, TArgSource::CommandLine, "option --no-count needs --targets"},
        // A batch line chooses its problem only.
        {{"--json", "1"}, TArgSource::BatchLine, "option --json cannot be given in a batch line"},
        {{"--threads", "2", "1"}, TArgSource::BatchLine, "option --threads cannot be given in a batch line"},
        // The window: the solver's rules for its options, and no problem.
        {{"--threads", " 5"}, TArgSource::Window, "thread count ' 5' is not a whole number in 1..1024"},
        {{"--threads", "+5"}, TArgSource::Window, "thread count '+5' is not a whole number in 1..1024"},
        {{"--threads"}, TArgSource::Window, "option --threads needs a thread count in 1..1024"},
        {{"--bogus"}, TArgSource::Window, "unknown option '--bogus' (see --help)"},
        {{"-t", "5"}, TArgSource::Window, "option '-t' is not one of the window's (see --help)"},
        {{"stray"}, TArgSource::Window, "argument 'stray' is not an option: a problem is entered in the window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        TSolveOptions o;
        std::string error;
        // EXPECT rather than ASSERT lets the remaining cases run after a failure. The options are
        // not examined here, so the test promises nothing about their content after a refusal.
        EXPECT_FALSE(ParseSolveOptions(c.args, o, error, c.source));
        EXPECT_EQ(error, c.error);
    }
}

TEST(SolveOptions, BatchLinesSplitAtBlanksAndRefuseControlBytes) {
    struct Case {
        std::string line;
        bool ok;
        TArgs args;         // when ok
        std::string error;  // when not
    };
    // Columns count bytes from 1, quotes included: in -t 5 '1\x0b' the quote is byte 6, the digit
    // 7 and the control byte 8. Quotes do not shelter a control byte, while a tab is accepted as a
    // blank. Quoted and bare pieces that touch form one argument, so a'b c'd gives "ab cd", and ''
    // gives an empty argument instead of vanishing.
    const Case cases[] = {
        {"-t 952  25\t50", true, {"-t", "952", "25", "50"}, ""},
        {"-o '' 1", true, {"-o", "", "1"}, ""},
        {"-o \"+ -\" 1", true, {"-o", "+ -", "1"}, ""},
        {"a'b c'd", true, {"ab cd"}, ""},
        {"-o 'x 1", false, {}, "unmatched single quote"},
        {"-o \"x 1", false, {}, "unmatched double quote"},
        {Bytes("-t 9\0" "52 25 50"), false, {}, "control character '\\x00' at column 5: a line holds only options and values"},
        {Bytes("-t 5 1\0" "2"), false, {}, "control character '\\x00' at column 7: a line holds only options and values"},
        {"-t 5 1\x1b[2J", false, {}, "control character '\\x1b' at column 7: a line holds only options and values"},
        {"-t 5\x7f 1", false, {}, "control character '\\x7f' at column 5: a line holds only options and values"},
        {"-t 5 '1\x0b'", false, {}, "control character '\\x0b' at column 8: a line holds only options and values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QuoteArg(c.line));
        TArgs args;
        std::string error;
        EXPECT_EQ(SplitBatchLine(c.line, args, error), c.ok);
        // Only the output that belongs to the result is compared: the arguments on success, the
        // message on refusal.
        if (c.ok) {
            EXPECT_EQ(args, c.args);
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(SolveOptions, QuotedArgumentsShowNothingRaw) {
    struct Case {
        std::string arg, quoted;
    };
    const Case cases[] = {
        {"abc", "'abc'"},
        {"it's", "'it\\'s'"},
        {"a\\b", "'a\\\\b'"},
        {"2\n3\t4\r", "'2\\n3\\t4\\r'"},
        {Bytes("\0"), "'\\x00'"},
        {"\x1b[31m", "'\\x1b[31m'"},
        {"\xC2\x9B" "31m", "'\\u009b31m'"},
        {"\xFF\xFE", "'\\xff\\xfe'"},
        {"\xC3\xA9\xC3\x97", "'\xC3\xA9\xC3\x97'"},  // ordinary characters stay
        {"\xEF\xBB\xBF", "'\\ufeff'"},                // byte order mark
        {"\xE2\x80\x8B", "'\\u200b'"},                // zero-width space
        {"\xE2\x80\x8F", "'\\u200f'"},                // right-to-left mark
        {"\xE2\x80\xAE" "abc", "'\\u202eabc'"},       // right-to-left override
        {"\xE2\x81\xA6", "'\\u2066'"},                // left-to-right isolate
        {"\xE2\x80\xA8", "'\\u2028'"},                // line separator
        {"\xC2\xAD", "'\\u00ad'"},                    // soft hyphen
        {"\xD8\x9C", "'\\u061c'"},                    // Arabic letter mark
        {"\xF3\xA0\x80\x81", "'\\U000e0001'"},        // language tag
        {"\xED\xA0\x80", "'\\xed\\xa0\\x80'"},        // a surrogate is no character
        {std::string(41, '7'), "'" + std::string(40, '7') + "\xE2\x80\xA6'"},
        {std::string(40, '7'), "'" + std::string(40, '7') + "'"},
    };
    for (const Case& c : cases) {
        // The trace uses the expected text, which is already printable and does not depend on the
        // function under test.
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(QuoteArg(c.arg), c.quoted);
    }
}

TEST(SolveOptions, UsageListsEachProgramsOwnOptions) {
    const std::string solver = SolveUsage();
    const std::string window = WindowUsage();
    for (const char* both : {"--threads N", "-h, --help", "--version"}) {
        EXPECT_NE(solver.find(both), std::string::npos) << both;
        EXPECT_NE(window.find(both), std::string::npos) << both;
    }
    // The search is for substrings, so the absence of "--target" from the window's text rules out
    // "--targets" as well.
    for (const char* solverOnly : {"--target", "--batch", "--json", "VALUE"}) {
        EXPECT_NE(solver.find(solverOnly), std::string::npos) << solverOnly;
        EXPECT_EQ(window.find(solverOnly), std::string::npos) << solverOnly;
    }
}

}  // namespace
