#pragma once
// Command line of reckondo-solve.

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
};

// Fills opts from argv[1..]. On bad input returns false and sets error to one
// line naming the argument and what is allowed.
bool ParseSolveOptions(const std::vector<std::string>& args, TSolveOptions& opts, std::string& error);

extern const char* const kSolveUsage;
