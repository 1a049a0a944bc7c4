#pragma once
// reckondo-solve as a whole: its arguments in, its exit status out.

#include <string>
#include <vector>

// args: the command line without the program's name.
int RunSolve(const std::vector<std::string>& args);
