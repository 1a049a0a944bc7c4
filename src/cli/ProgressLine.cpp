/*
 * Draws a single status line on standard error and redraws it in place. Both Show overloads end in
 * the one that takes a share, which applies the delays and remembers in Shown that a line is on
 * the screen. Erase relies on that flag, so calling it twice or before the first drawing writes
 * nothing.
 */
#include "ProgressLine.h"

#include <unistd.h>

#include <cstdio>

namespace {

void WriteRaw(const char* text, size_t size) {
    // A lost progress line is not worth reporting.
    while (size > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, size);
        if (n <= 0) return;
        text += n;
        size -= static_cast<size_t>(n);
    }
}

constexpr char kErase[] = "\r\x1b[K";

}  // namespace

TProgressLine::TProgressLine()
    : Enabled(isatty(STDERR_FILENO) == 1), OutputToo(isatty(STDOUT_FILENO) == 1), Start(TClock::now()) {}

void TProgressLine::Show(const TProgress& progress) {
    if (!Enabled) return;
    const double share = progress.GroupsInSize > 0 ? static_cast<double>(progress.GroupsDone) /
                                                         static_cast<double>(progress.GroupsInSize)
                                                   : 0.0;
    Show("searching size " + std::to_string(progress.Size) + " of " + std::to_string(progress.FirstSize) + ".." +
             std::to_string(progress.LastSize),
         share);
}

void TProgressLine::Show(const std::string& what, double share) {
    if (!Enabled) return;
    const TClock::time_point now = TClock::now();
    if (now - Start < std::chrono::milliseconds(500)) return;
    // Shown is tested first because LastDrawn means nothing before the first drawing; after an
    // erase the line may come back at once.
    if (Shown && now - LastDrawn < std::chrono::milliseconds(100)) return;
    LastDrawn = now;
    const double seconds = std::chrono::duration<double>(now - Start).count();
    char line[160];
    // The small addend keeps rounding from losing a percent: 100.0 * 0.29 is slightly below 29 and
    // would be cut to 28.
    const int n = std::snprintf(line, sizeof line, "%s  %s: %3d%%  %.1f s", kErase, what.c_str(),
                                static_cast<int>(100.0 * share + 1e-9), seconds);
    // snprintf returns the length the full text would have had, so a longer line is cut to the 159
    // characters that the buffer holds.
    if (n > 0) WriteRaw(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
    Shown = true;
}

void TProgressLine::EraseForOutput() {
    if (OutputToo) Erase();
}

void TProgressLine::Erase() {
    if (!Shown) return;
    WriteRaw(kErase, sizeof kErase - 1);
    Shown = false;
}
