#pragma once
// A draw and the settings that every question about it shares: the values, the
// operators, "Use all input values" and "Filter solutions". The target is each
// question's own.

#include <cstdint>
#include <string>
#include <vector>

#include "search/SearchWindow.h"

struct TDraw {
    TProblem Problem;  // values and operators; its Target is not read
    bool UseAll = false;
    bool Filter = true;
};

// Values 1..n as the engine's tables hold them, entry 0 unused.
inline std::vector<int32_t> ValuesOf(const TProblem& p) {
    return std::vector<int32_t>(p.Values.begin(), p.Values.begin() + p.Nbrvars + 1);
}
