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
};

// Fills opts from argv[1..]. On bad input returns false and sets error to one
// line naming the argument and what is allowed.
bool ParseSolveOptions(const std::vector<std::string>& args, TSolveOptions& opts, std::string& error);

extern const char* const kSolveUsage;
