/*
 * Turns argument words into TSolveOptions and writes the help texts, both from the one table
 * kOptions. ParseSolveOptions walks the words, finds each option's row and calls its Apply, which
 * checks the value and stores it; other words are gathered as values. Rules about combinations are
 * checked after the walk, because options may come in whatever order. Batch lines are first cut
 * into words by SplitBatchLine, and the source of the words decides which options are allowed.
 */
#include "SolveOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <cstdlib>
#include <limits>

#include "ArgQuote.h"
#include "draw/TargetTable.h"

namespace {

// Leaves out unchanged on failure, so callers keep their own value. A lone "-" passes the first
// test but gives strtol no digits; end then stays at the start of the string and the word is
// refused.
bool ParseInt(const std::string& s, long lo, long hi, long& out) {
    if (s.empty()) return false;
    // strtol accepts leading blanks and a plus sign; a value here is digits only.
    if (s[0] != '-' && (s[0] < '0' || s[0] > '9')) return false;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise make a
    // good number fail.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // strtol stops at a NUL inside the string as at its end.
    if (errno != 0 || end != s.c_str() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Tells a value such as "-5" from an option such as "-t": a digit right after the dash makes it a
// number, so no short option can be a digit.
bool LooksNegativeNumber(const std::string& s) {
    return s.size() >= 2 && s[0] == '-' && s[1] >= '0' && s[1] <= '9';
}

// The UTF-8 character at s[i] with its continuation bytes.
std::string CharAt(const std::string& s, size_t i) {
    // Continuation bytes have 10 as their top two bits. For the bytes C3 97 the second one
    // matches, giving a length of 2; an error message then quotes the whole character, not half of
    // it.
    size_t len = 1;
    while (i + len < s.size() && (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80) ++len;
    return s.substr(i, len);
}

// The given symbols replace the previous operators rather than add to them: "+x" leaves just Plus
// and Times on. Repeats do no harm. An empty string succeeds with all four off, and on failure p
// may already be partly changed.
bool ParseOps(const std::string& syms, TProblem& p, std::string& bad) {
    p.Plus = p.Minus = p.Times = p.Divide = false;
    for (size_t i = 0; i < syms.size();) {
        const unsigned char c = static_cast<unsigned char>(syms[i]);
        if (c == '+') {
            p.Plus = true;
        } else if (c == '-') {
            p.Minus = true;
        } else if (c == '*' || c == 'x' || c == 'X') {
            p.Times = true;
        } else if (c == '/') {
            p.Divide = true;
        } else if (syms.compare(i, 2, "\xC3\x97") == 0) {
            // This sign takes two bytes in UTF-8, so i moves past both and skips the single step
            // at the loop's end. A lone first byte at the end of the string compares unequal and
            // is reported as unknown.
            p.Times = true;
            i += 2;
            continue;
        } else if (syms.compare(i, 2, "\xC3\xB7") == 0) {
            p.Divide = true;
            i += 2;
            continue;
        } else {
            bad = CharAt(syms, i);
            return false;
        }
        ++i;
    }
    return true;
}

// The range in the message is built from lo and hi, so the text follows the limits that were
// really tested. n is set only on success.
bool ApplyWhole(const std::string& v, long lo, long hi, const char* what, long& n, std::string& error) {
    if (ParseInt(v, lo, hi, n)) return true;
    error = std::string(what) + " " + QuoteArg(v) + " is not a whole number in " + std::to_string(lo) + ".." +
            std::to_string(hi);
    return false;
}

// FROM..TO: two targets of the window's range, FROM not above TO; such a range
// never holds more than the table's limit.
static_assert(2 * 9999 + 1 <= kMaxTableTargets);
// Checks run from the shape to the range to the order, so that the message names the first thing
// wrong. Options are stored only after the last check; a refused range changes nothing in o.
bool ApplyTargets(TSolveOptions& o, const std::string& v, std::string& e) {
    if (v.empty()) {
        e = "target range is empty: give FROM..TO, for example 100..999";
        return false;
    }
    const size_t dots = v.find("..");
    long from = 0, to = 0;
    const long lo = -9999, hi = 9999;
    // Shape only: an optional minus and at least one digit. "-" fails because nothing follows the
    // sign. "1...5" fails too, since the first ".." is at index 1 and leaves ".5" as the second
    // half.
    const auto whole = [](const std::string& s) {
        const size_t digits = s.size() > 0 && s[0] == '-' ? 1 : 0;
        return s.size() > digits && s.find_first_not_of("0123456789", digits) == std::string::npos;
    };
    if (dots == std::string::npos || !whole(v.substr(0, dots)) || !whole(v.substr(dots + 2))) {
        e = "target range " + QuoteArg(v) + " is not FROM..TO with whole numbers, for example 100..999";
        return false;
    }
    // Digits alone do not make a usable target: 10000 has the right shape but is refused here,
    // with the offending half quoted beside the whole range.
    const auto end = [&](const std::string& s, long& n) {
        if (ParseInt(s, lo, hi, n)) return true;
        e = "target range " + QuoteArg(v) + ": " + QuoteArg(s) + " is not a whole number in " + std::to_string(lo) +
            ".." + std::to_string(hi);
        return false;
    };
    if (!end(v.substr(0, dots), from) || !end(v.substr(dots + 2), to)) return false;
    if (from > to) {
        e = "target range " + QuoteArg(v) + " is reversed: FROM must not be above TO";
        return false;
    }
    o.Targets = true;
    o.TargetsFrom = static_cast<int32_t>(from);
    o.TargetsTo = static_cast<int32_t>(to);
    return true;
}

using TApply = bool (*)(TSolveOptions&, const std::string& value, std::string& error);

// One option. Arg is null for a switch, which never takes a value.
struct TOptionSpec {
    char Short;        // 0: long name only
    const char* Long;  // without the dashes
    const char* Arg;
    const char* Needs;  // what a missing value should have been
    const char* Help;   // lines after the first start with a newline
    // Whether a line of a batch may carry the option; apply refuses it there when this is false.
    bool InBatchLine;
    // Called as soon as the option is read, so a repeated option takes its last value. Returns
    // false with error set when the value is refused; a switch gets an empty value.
    TApply Apply;
};

// The rows drive both parsing and --help, where they appear in this order. The lambdas capture
// nothing, which lets them convert to the plain function pointer in TApply. Switches return the
// assignment itself: its value is true, which also reports success.
const TOptionSpec kOptions[] = {
    {'t', "target", "N", "a target in -9999..9999", "target in -9999..9999 (default 0)", true,
     [](TSolveOptions& o, const std::string& v, std::string& e) {
         long n = 0;
         if (!ApplyWhole(v, -9999, 9999, "target", n, e)) return false;
         o.Problem.Target = static_cast<int32_t>(n);
         return true;
     }},
    {'o', "ops", "SYMS", "operator symbols from + - * / (x \xC3\x97 \xC3\xB7)",
     "operators to use, any of + - * / (x or \xC3\x97 for times, \xC3\xB7 for\n"
     "divide), in any order (default +-*/)",
     true,
     [](TSolveOptions& o, const std::string& v, std::string& e) {
         std::string bad;
         if (ParseOps(v, o.Problem, bad)) return true;
         e = "operators " + QuoteArg(v) + ": unknown symbol " + QuoteArg(bad) +
             "; allowed are + - * / (x or \xC3\x97 for times, \xC3\xB7 for divide)";
         return false;
     }},
    {'a', "use-all", nullptr, nullptr, "use every value in each expression", true,
     [](TSolveOptions& o, const std::string&, std::string&) { return o.UseAll = true; }},
    {0, "no-filter", nullptr, nullptr, "show solutions that differ only in operand order", true,
     [](TSolveOptions& o, const std::string&, std::string&) {
         o.Filter = false;
         return true;
     }},
    {'m', "max", "N", "a maximum in 1..1000", "stop after N solutions, 1..1000 (default 10)", true,
     [](TSolveOptions& o, const std::string& v, std::string& e) {
         long n = 0;
         if (!ApplyWhole(v, 1, 1000, "maximum", n, e)) return false;
         o.MaxToShow = static_cast<int>(n);
         return true;
     }},
    {0, "threads", "N", "a thread count in 1..1024",
     "search with N threads, 1..1024 (default: every core);\n"
     "with --batch, the threads of the whole batch",
     false,
     [](TSolveOptions& o, const std::string& v, std::string& e) {
         long n = 0;
         if (!ApplyWhole(v, 1, 1024, "thread count", n, e)) return false;
         o.Threads = static_cast<int32_t>(n);
         return true;
     }},
    {0, "literal", nullptr, nullptr, "use the plain reference search (one thread, slow)", true,
     [](TSolveOptions& o, const std::string&, std::string&) { return o.Literal = true; }},
    {0, "walk", nullptr, nullptr,
     "search by the fast walk alone, without first reasoning from\n"
     "the values each set of inputs can reach (for checking that)",
     true, [](TSolveOptions& o, const std::string&, std::string&) { return o.WalkOnly = true; }},
    {0, "count-all", nullptr, nullptr,
     "also count the solutions in all: the lines the search would\n"
     "show with no maximum (one more line on standard error)",
     true, [](TSolveOptions& o, const std::string&, std::string&) { return o.CountAll = true; }},
    {0, "both-sides", nullptr, nullptr,
     "when no expression reaches the target, also show the nearest\n"
     "reachable value below it and above it, each with its first\n"
     "expression (Below: and Above: lines)",
     true, [](TSolveOptions& o, const std::string&, std::string&) { return o.BothSides = true; }},
    {0, "targets", "FROM..TO", "a range of targets FROM..TO, for example 100..999",
     "instead of one search, a table of the targets FROM..TO\n"
     "(inside -9999..9999): target, solutions in all, and for a target no\n"
     "expression reaches the nearest values below and above",
     false, ApplyTargets},
    {0, "no-count", nullptr, nullptr,
     "with --targets, leave the solutions of reachable targets\n"
     "uncounted (empty): only which targets are reached",
     false, [](TSolveOptions& o, const std::string&, std::string&) { return o.NoCount = true; }},
    {0, "json", nullptr, nullptr, "print one JSON object per problem instead of the lines", false,
     [](TSolveOptions& o, const std::string&, std::string&) { return o.Json = true; }},
    {0, "batch", nullptr, nullptr,
     "read problems from standard input, one per line, with the\n"
     "options and values of a command line",
     false, [](TSolveOptions& o, const std::string&, std::string&) { return o.Batch = true; }},
    {'h', "help", nullptr, nullptr, "show this help", false,
     [](TSolveOptions& o, const std::string&, std::string&) { return o.Help = true; }},
    {0, "version", nullptr, nullptr, "show the version", false,
     [](TSolveOptions& o, const std::string&, std::string&) { return o.Version = true; }},
};

// Options that change only how one search runs or what it adds, which the
// targets table does not do.
const char* const kNotWithTargets[] = {"target", "max", "count-all", "both-sides", "walk", "literal"};

// The window takes no problem on its command line.
const char* const kWindowOptions[] = {"threads", "help", "version"};

// N is deduced from the array, so a list can grow without a separate count. Names are compared by
// content, because equal string literals need not share an address.
template <size_t N>
bool Listed(const char* const (&names)[N], const char* name) {
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return std::strcmp(n, name) == 0; });
}

// Only the full name matches; there are no abbreviations, so "target" and "targets" stay distinct
// and "targ" is unknown.
const TOptionSpec* FindLong(const std::string& name) {
    for (const TOptionSpec& entry : kOptions)
        if (name == entry.Long) return &entry;
    return nullptr;
}

// Rows with no short name hold 0 and are skipped, so a zero byte never matches one of them.
const TOptionSpec* FindShort(char c) {
    for (const TOptionSpec& entry : kOptions)
        if (entry.Short != 0 && entry.Short == c) return &entry;
    return nullptr;
}

}  // namespace

// opts holds the defaults on entry and is changed as the words are read, so after a false return
// it may be partly updated. The error text is then set and names the first problem met.
bool ParseSolveOptions(const std::vector<std::string>& args, TSolveOptions& opts, std::string& error,
                       TArgSource source) {
    std::vector<std::string> values;
    // Remembers which options were written, for the check against --targets, which may itself come
    // last.
    std::vector<const TOptionSpec*> given;
    bool optionsDone = false;
    size_t i = 0;
    // entry with its value, which is `attached` or else the next argument; `shown`
    // names the option as the user wrote it.
    auto apply = [&](const TOptionSpec& entry, const std::string& shown, const std::string* attached) {
        if (source == TArgSource::BatchLine && !entry.InBatchLine) {
            error = "option --" + std::string(entry.Long) + " cannot be given in a batch line";
            return false;
        }
        if (source == TArgSource::Window && !Listed(kWindowOptions, entry.Long)) {
            error = "option " + QuoteArg(shown) + " is not one of the window's (see --help)";
            return false;
        }
        given.push_back(&entry);
        if (entry.Arg == nullptr) return entry.Apply(opts, std::string(), error);
        if (attached != nullptr) return entry.Apply(opts, *attached, error);
        if (i + 1 >= args.size()) {
            error = "option " + shown + " needs " + entry.Needs;
            return false;
        }
        // The next word is taken whatever it looks like, so "-t -5" sets the target to -5 and "-o
        // -" selects minus.
        return entry.Apply(opts, args[++i], error);
    };
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is shorter than two characters and counts as a value, to be refused later as
        // no number. After "--" even a word like "-t" is a value.
        if (optionsDone || arg.size() < 2 || arg[0] != '-' || LooksNegativeNumber(arg)) {
            values.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        if (arg[1] == '-') {
            const size_t eq = arg.find('=');
            // "--max=5" splits into the name "--max" and the value "5". Without an equals sign eq
            // is npos, and substr then returns the whole argument.
            const std::string name = arg.substr(0, eq);
            const TOptionSpec* entry = FindLong(name.substr(2));
            if (entry == nullptr) {
                // "--=5" has no name to show but the whole of it.
                error = "unknown option " + QuoteArg(name.size() > 2 ? name : arg) + " (see --help)";
                return false;
            }
            if (eq != std::string::npos && entry->Arg == nullptr) {
                error = "option " + name + " takes no value (given " + QuoteArg(arg) + ")";
                return false;
            }
            const std::string attached = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
            // A null pointer means no value was attached, and the next argument is used. "--max="
            // passes an empty string instead, which is refused as a number rather than taking the
            // following word.
            if (!apply(*entry, name, eq == std::string::npos ? nullptr : &attached)) return false;
            continue;
        }
        // Short options: switches may stand together; a value option takes the
        // rest of the argument, or else the next one.
        for (size_t j = 1; j < arg.size(); ++j) {
            const TOptionSpec* entry = FindShort(arg[j]);
            std::string shown = "-";
            shown += CharAt(arg, j);
            if (entry == nullptr) {
                error = "unknown option " + QuoteArg(shown);
                // The whole argument is added only when it holds more than the unknown option, as
                // in a group of switches.
                if (arg.size() > shown.size()) error += " in " + QuoteArg(arg);
                error += " (see --help)";
                return false;
            }
            if (entry->Arg == nullptr) {
                if (!apply(*entry, shown, nullptr)) return false;
                continue;
            }
            const std::string rest = arg.substr(j + 1);
            if (!apply(*entry, shown, rest.empty() ? nullptr : &rest)) return false;
            break;
        }
    }
    // Help and version need no values, so they return before the checks below. An error met during
    // the walk still comes first: "--help" with an unknown option fails.
    if (opts.Help || opts.Version) return true;
    if (source == TArgSource::Window) {
        if (values.empty()) return true;
        error = "argument " + QuoteArg(values[0]) + " is not an option: a problem is entered in the window";
        return false;
    }
    if (opts.Targets && opts.Batch) {
        error = "option --targets cannot be given with --batch";
        return false;
    }
    if (opts.NoCount && !opts.Targets) {
        error = "option --no-count needs --targets";
        return false;
    }
    if (opts.Targets) {
        // The written options are checked, not the values in opts, because a value equal to its
        // default leaves no trace there: "--max 10" is refused as well.
        for (const TOptionSpec* entry : given) {
            if (!Listed(kNotWithTargets, entry->Long)) continue;
            error = "option --" + std::string(entry->Long) + " cannot be given with --targets";
            return false;
        }
    }
    // The source matters because a batch line's opts may start as a copy of options that already
    // have Batch set; such a line must still go on to its values.
    if (opts.Batch && source == TArgSource::CommandLine) {
        if (values.empty()) return true;
        error = "value " + QuoteArg(values[0]) + " given with --batch: problems come from standard input, one a line";
        return false;
    }
    if (values.empty()) {
        error = "no values given: give 1 to 9 values in -999..999";
        return false;
    }
    if (values.size() > 9) {
        error = std::to_string(values.size()) + " values given: give 1 to 9 values in -999..999";
        return false;
    }
    // Values is filled from index 1, and slot 0 stays 0. The words 3 and 7 give Nbrvars 2,
    // Values[1] = 3 and Values[2] = 7. The fill clears what earlier options may have left in the
    // higher slots.
    opts.Problem.Nbrvars = static_cast<int32_t>(values.size());
    opts.Problem.Values.fill(0);
    for (size_t v = 0; v < values.size(); ++v) {
        long n = 0;
        if (!ApplyWhole(values[v], -999, 999, "value", n, error)) return false;
        opts.Problem.Values[v + 1] = static_cast<int32_t>(n);
    }
    return true;
}

// Splits at blanks and tabs with quotes much as a shell has them, but with no backslash escapes.
// The line -o "+-" 5 gives three words: -o, +- and 5. On failure args may hold the words found so
// far.
bool SplitBatchLine(const std::string& line, std::vector<std::string>& args, std::string& error) {
    args.clear();
    // A control byte (a NUL above all, which would end a number early) belongs
    // to no word.
    for (size_t at = 0; at < line.size(); ++at) {
        const auto c = static_cast<unsigned char>(line[at]);
        // Tabs pass because they separate words. Bytes from 0x80 up pass as well, so the UTF-8
        // times and divide signs can be used in a line.
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            error = "control character " + QuoteArg(line.substr(at, 1)) + " at column " + std::to_string(at + 1) +
                    ": a line holds only options and values";
            return false;
        }
    }
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::string word;
        // Quoted and plain pieces that touch form one word, so -t"5" becomes -t5. A pair of quotes
        // with nothing between them still yields a word, an empty one, which the parser then
        // judges.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            const char q = line[i];
            if (q != '\'' && q != '"') {
                word += line[i++];
                continue;
            }
            const size_t close = line.find(q, i + 1);
            if (close == std::string::npos) {
                error = "unmatched " + std::string(q == '"' ? "double" : "single") + " quote";
                return false;
            }
            // Copies what lies between the quotes: with the opening one at 0 and the closing one
            // at 3, two characters from index 1. The other kind of quote inside is an ordinary
            // character.
            word.append(line, i + 1, close - i - 1);
            i = close + 1;
        }
        args.push_back(word);
    }
    return true;
}

namespace {

// The column where help text starts, also used to indent its further lines.
constexpr size_t kColumn = 19;

// One option's lines of --help; the window's show only the first line.
std::string OptionHelp(const TOptionSpec& entry, bool firstLineOnly) {
    // The six spaces are as wide as "  -t, ", so long names line up whether or not there is a
    // short one.
    std::string left = entry.Short != 0 ? std::string("  -") + entry.Short + ", " : std::string("      ");
    left += std::string("--") + entry.Long;
    if (entry.Arg != nullptr) left += std::string(" ") + entry.Arg;
    left += "  ";
    // Only shorter entries are padded: "  -t, --target N  " has 18 characters and gets one more.
    // Longer ones, such as both-sides with 20, are not cut; their text starts right after the two
    // spaces.
    if (left.size() < kColumn) left.resize(kColumn, ' ');
    std::string help = entry.Help;
    if (firstLineOnly) {
        help = help.substr(0, help.find('\n'));
        // A first line may end in a semicolon that leads on to the next, as for threads; standing
        // alone it has to lose it.
        if (!help.empty() && help.back() == ';') help.pop_back();
    }
    std::string text = left;
    for (const char h : help) {
        text += h;
        if (h == '\n') text += std::string(kColumn, ' ');
    }
    return text + '\n';
}

}  // namespace

std::string SolveUsage() {
    std::string text =
        "Usage: reckondo-solve [OPTION]... VALUE...\n"
        "       reckondo-solve --targets FROM..TO [OPTION]... VALUE...\n"
        "       reckondo-solve --batch [OPTION]... < PROBLEMS\n"
        "Lists the fully bracketed expressions over some (or, with --use-all, all) of the\n"
        "VALUEs, each used at most once, that reach the target; while none does, the closest.\n"
        "\n"
        "  VALUE            1 to 9 integers in -999..999 (write a negative value as -5;\n"
        "                   -- ends the options)\n";
    // The option list comes from the table, so a new row shows up here by itself; the fixed text
    // around it has to be kept in step by hand.
    for (const TOptionSpec& entry : kOptions) text += OptionHelp(entry, false);
    text +=
        "\n"
        "Solution lines go to standard output as the search finds them; the count and\n"
        "timing lines to standard error. In a batch, blocks of lines (or JSON objects)\n"
        "follow the input's order; empty lines and lines starting with # are skipped.\n"
        "--targets writes a header and one line per target, tab-separated:\n"
        "target, solutions, below, above (below and above empty when it is reached).\n"
        "Ctrl-C (SIGINT), SIGTERM and SIGHUP end a long search early and print what it\n"
        "has found.\n"
        "Exit status: 0 after a search, 1 when no operator was given, 2 for bad input,\n"
        "3 when the results cannot be written, 4 when memory ran out, 130 after Ctrl-C,\n"
        "143 after SIGTERM, 129 after SIGHUP.\n";
    return text;
}

std::string WindowUsage() {
    std::string text =
        "Usage: reckondo-plus [OPTION]...\n"
        "Solves numbers-round problems by exhaustive search; a problem is entered in the window.\n"
        "\n";
    // Takes the same rows, limited to the names that ParseSolveOptions accepts from the window, so
    // the help and the parser agree.
    for (const TOptionSpec& entry : kOptions)
        if (Listed(kWindowOptions, entry.Long)) text += OptionHelp(entry, true);
    text += "\nExit status: 2 for a bad argument.\n";
    return text;
}
