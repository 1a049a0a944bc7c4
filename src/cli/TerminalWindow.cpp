#include "TerminalWindow.h"

#include <clocale>

void TTerminalWindow::MemoClear() {
    Result.Lines.clear();
    Result.Streamed = 0;
}

void TTerminalWindow::MemoAppend(const std::string& line) {
    Result.Lines.push_back(line);
    // The run appends only solution lines and the count line after them, which
    // stay; the empty places of the "Closest:" pair are never appended after
    // the memo was emptied for the solutions, and never written early.
    if (Stream == nullptr || line.empty()) return;
    if (Progress != nullptr) Progress->EraseForOutput();
    for (; Result.Streamed < Result.Lines.size() && !Result.Lines[Result.Streamed].empty(); ++Result.Streamed) {
        Stream->Write(Result.Lines[Result.Streamed]);
        Stream->Write("\n");
    }
    // Nobody reads what the search finds any more: no need to go on.
    if (!Stream->Flush()) Run.RequestStop();
}

void TTerminalWindow::MemoSetLine(int index, const std::string& line) {
    // A line already written stays as it was; the run never rewrites one.
    if (index >= static_cast<int>(Result.Streamed) && static_cast<size_t>(index) < Result.Lines.size())
        Result.Lines[static_cast<size_t>(index)] = line;
}

void TTerminalWindow::SetCountCaption(const std::string& text) {
    Result.CountCaption = text;
    // Set before the count line itself is appended: the memo holds the solutions.
    if (!text.empty()) Result.SolutionsDisplayed = static_cast<int32_t>(Result.Lines.size());
}

void TTerminalWindow::Pause(const TProgress& progress) {
    if (Progress != nullptr) Progress->Show(progress);
}

TNumberFormat TTerminalWindow::NumberFormat() {
    // The user's locale where it has separators; the C locale has none.
    TNumberFormat fmt;
    if (const lconv* lc = std::localeconv()) {
        if (lc->decimal_point && *lc->decimal_point) fmt.DecimalSep = lc->decimal_point;
        if (lc->thousands_sep && *lc->thousands_sep) fmt.ThousandsSep = lc->thousands_sep;
    }
    return fmt;
}
