#pragma once
// An invariant: checked where assertions are on, and told to the optimiser
// where they are off, so that it neither warns about nor codes for the case
// that cannot happen.

#include <cassert>

#define RECKONDO_INVARIANT(condition) \
    do {                              \
        assert(condition);            \
        if (!(condition)) __builtin_unreachable(); \
    } while (false)
