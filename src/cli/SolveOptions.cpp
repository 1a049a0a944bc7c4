#include "SolveOptions.h"

#include <cerrno>
#include <cstdlib>

const char* const kSolveUsage =
    "Usage: reckondo-solve [-t|--target N] [-o|--ops SYMS] [-a|--use-all] [--no-filter]\n"
    "                      [-m|--max N] [--threads N] VALUE...\n"
    "Lists the fully bracketed expressions over some (or, with --use-all, all) of the\n"
    "VALUEs, each used at most once, that reach the target; while none does, the closest.\n"
    "\n"
    "  VALUE            1 to 9 integers in -999..999 (write a negative value as -5;\n"
    "                   -- ends the options)\n"
    "  -t, --target N   target in -9999..9999 (default 0)\n"
    "  -o, --ops SYMS   operators to use, any of + - * / (x or \xC3\x97 for times, \xC3\xB7 for\n"
    "                   divide), in any order (default +-*/)\n"
    "  -a, --use-all    use every value in each expression\n"
    "      --no-filter  show solutions that differ only in operand order\n"
    "  -m, --max N      stop after N solutions, 1..1000 (default 10)\n"
    "      --threads N  search with N threads, 1..1024 (default: every core)\n"
    "      --literal    use the plain reference search (one thread, slow)\n"
    "  -h, --help       show this help\n"
    "      --version    show the version\n"
    "\n"
    "Results go to standard output; the count and timing lines to standard error.\n"
    "Ctrl-C ends a long search early and prints what it has found.\n";

namespace {

bool ParseInt(const std::string& s, long lo, long hi, long& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    // strtol accepts leading blanks and a plus sign; a value here is digits only.
    if (s[0] != '-' && (s[0] < '0' || s[0] > '9')) return false;
    out = v;
    return true;
}

bool LooksNegativeNumber(const std::string& s) {
    return s.size() >= 2 && s[0] == '-' && s[1] >= '0' && s[1] <= '9';
}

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
            p.Times = true;
            i += 2;
            continue;
        } else if (syms.compare(i, 2, "\xC3\xB7") == 0) {
            p.Divide = true;
            i += 2;
            continue;
        } else {
            // Name the whole UTF-8 character, not one byte of it.
            size_t len = 1;
            while (i + len < syms.size() && (static_cast<unsigned char>(syms[i + len]) & 0xC0) == 0x80)
                ++len;
            bad = syms.substr(i, len);
            return false;
        }
        ++i;
    }
    return true;
}

}  // namespace

bool ParseSolveOptions(const std::vector<std::string>& args, TSolveOptions& opts, std::string& error) {
    std::vector<std::string> values;
    bool optionsDone = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsDone || arg.empty() || arg[0] != '-' || LooksNegativeNumber(arg) || arg == "-") {
            values.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        std::string name = arg;
        std::string inlineValue;
        bool hasInline = false;
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
                hasInline = true;
            }
        }
        auto takeValue = [&](std::string& out) {
            if (hasInline) {
                out = inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        if (name == "-h" || name == "--help") {
            opts.Help = true;
        } else if (name == "--version") {
            opts.Version = true;
        } else if (name == "-a" || name == "--use-all") {
            opts.UseAll = true;
        } else if (name == "--literal") {
            opts.Literal = true;
        } else if (name == "--threads") {
            std::string v;
            long n = 0;
            if (!takeValue(v)) {
                error = "option --threads needs a thread count in 1..1024";
                return false;
            }
            if (!ParseInt(v, 1, 1024, n)) {
                error = "thread count '" + v + "' is not a whole number in 1..1024";
                return false;
            }
            opts.Threads = static_cast<int32_t>(n);
        } else if (name == "--no-filter") {
            opts.Filter = false;
        } else if (name == "-t" || name == "--target") {
            std::string v;
            long n = 0;
            if (!takeValue(v)) {
                error = "option " + name + " needs a target in -9999..9999";
                return false;
            }
            if (!ParseInt(v, -9999, 9999, n)) {
                error = "target '" + v + "' is not a whole number in -9999..9999";
                return false;
            }
            opts.Problem.Target = static_cast<int32_t>(n);
        } else if (name == "-m" || name == "--max") {
            std::string v;
            long n = 0;
            if (!takeValue(v)) {
                error = "option " + name + " needs a maximum in 1..1000";
                return false;
            }
            if (!ParseInt(v, 1, 1000, n)) {
                error = "maximum '" + v + "' is not a whole number in 1..1000";
                return false;
            }
            opts.MaxToShow = static_cast<int>(n);
        } else if (name == "-o" || name == "--ops") {
            std::string v, bad;
            if (!takeValue(v)) {
                error = "option " + name + " needs operator symbols from + - * / (x \xC3\x97 \xC3\xB7)";
                return false;
            }
            if (!ParseOps(v, opts.Problem, bad)) {
                error = "operators '" + v + "': unknown symbol '" + bad +
                        "'; allowed are + - * / (x or \xC3\x97 for times, \xC3\xB7 for divide)";
                return false;
            }
        } else {
            error = "unknown option '" + arg + "' (see --help)";
            return false;
        }
    }
    if (opts.Help || opts.Version) return true;
    if (values.empty()) {
        error = "no values given: give 1 to 9 values in -999..999";
        return false;
    }
    if (values.size() > 9) {
        error = std::to_string(values.size()) + " values given: give 1 to 9 values in -999..999";
        return false;
    }
    opts.Problem.Nbrvars = static_cast<int32_t>(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        long n = 0;
        if (!ParseInt(values[i], -999, 999, n)) {
            error = "value '" + values[i] + "' is not a whole number in -999..999";
            return false;
        }
        opts.Problem.Values[i + 1] = static_cast<int32_t>(n);
    }
    return true;
}
