#pragma once
// Sizes scanned from what their values can reach. Before a size is scanned the
// reachable values say how close it can come to the target: a size that cannot
// beat the best distance so far, nor reach the target, is only counted; any
// other is joined shape by shape for just the values that could still qualify,
// and those hits go through the scan's rules in scan order. What the values
// cannot serve (a budget passed, a window of values too wide, "Use all input
// values" changed during the run) is left to the walk.

#include <cstdint>

#include "Reachable.h"
#include "SearchWindow.h"

class TSearchRun;

// When the run scans by values: where it expects that to pay, never, or
// wherever it can (for the tests).
enum class TValueChoice { Auto, Off, Always };

class TValueScan {
public:
    // At the start of a run, after its problem is read.
    void Start(const TSearchRun& run, bool useAll, TValueChoice choice);

    // One size, its tables built and ExprCount at 0. False: not served, and
    // nothing changed; the caller walks it.
    bool ScanSize(TSearchRun& run, TSearchWindow& w, int32_t k, int32_t first);

private:
    TReachable Reach;
    TValueChoice Choice = TValueChoice::Off;
    bool Active = false;
    bool UseAll = false;
};
