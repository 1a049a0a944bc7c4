#pragma once
// The one-line progress indicator a long search shows on a terminal.

#include <chrono>
#include <string>

#include "search/SearchWindow.h"

class TProgressLine {
public:
    // Shown only when standard error is a terminal.
    TProgressLine();

    // Draws where the run stands, once it has run for half a second, at most ten times a second.
    void Show(const TProgress& progress);
    // The same for a job that tells the share of it done: what, then the share.
    void Show(const std::string& what, double share);
    // Before a line goes to standard output on the same terminal, and at the end.
    void EraseForOutput();
    void Erase();

private:
    using TClock = std::chrono::steady_clock;
    bool Enabled = false;
    bool OutputToo = false;  // standard output is a terminal as well
    bool Shown = false;
    TClock::time_point Start;
    TClock::time_point LastDrawn;
};
