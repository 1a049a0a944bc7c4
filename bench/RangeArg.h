#pragma once
// A command line's "A-B" (or "A", read as A-A) for the benchmarks' ranges of
// seeds and sizes.

#include <cstdlib>
#include <string>

// False when A is past B.
inline bool ParseRange(const std::string& s, int& from, int& to) {
    const size_t dash = s.find('-');
    from = std::atoi(s.substr(0, dash).c_str());
    to = dash == std::string::npos ? from : std::atoi(s.substr(dash + 1).c_str());
    return from <= to;
}
