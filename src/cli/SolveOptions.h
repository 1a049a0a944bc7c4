#pragma once
// Command line of reckondo-solve, and the lines of a batch, which take the same options.

#include <cstdint>
#include <string>
#include <vector>

#include "search/SearchWindow.h"

struct TSolveOptions {
    TProblem Problem;
    bool UseAll = false;
    bool Filter = true;
    int MaxToShow = 10;
    bool Help = false;
    bool Version = false;
    int32_t Threads = 0;   // 0: every core
    bool Literal = false;  // the reference engine, for checking the fast one
    bool WalkOnly = false;  // the fast engine without its value reasoning, for checking that
    bool Json = false;     // one JSON object per problem instead of the lines
    bool Batch = false;    // problems from standard input, one a line
    bool CountAll = false;   // also the solutions in all
    bool BothSides = false;  // also the nearest values below and above
    // A table of targets instead of one search.
    bool Targets = false;
    int32_t TargetsFrom = 0;
    int32_t TargetsTo = 0;
    bool NoCount = false;  // the table without the counts of reachable targets
};

// A batch line may not choose how the whole batch runs or prints; the window
// takes only --threads, --help and --version, and no values.
enum class TArgSource { CommandLine, BatchLine, Window };

// Sets in opts what args give, on top of what opts holds. On bad input returns
// false and sets error to one line naming the argument and what is allowed.
bool ParseSolveOptions(const std::vector<std::string>& args, TSolveOptions& opts, std::string& error,
                       TArgSource source = TArgSource::CommandLine);

// A batch line's arguments: split at blanks; '...' or "..." keep blanks and
// give empty arguments (-o ''). A control character makes the line bad.
bool SplitBatchLine(const std::string& line, std::vector<std::string>& args, std::string& error);

// --help, made from the same table as the parser.
std::string SolveUsage();
// The window's --help, from the same table.
std::string WindowUsage();
