// reckondo-solve: the search run with the window replaced by the terminal.

#include <clocale>
#include <string>
#include <vector>

#include "SolveMain.h"

int main(int argc, char** argv) {
    std::setlocale(LC_NUMERIC, "");
    return RunSolve(std::vector<std::string>(argv + 1, argv + argc));
}
