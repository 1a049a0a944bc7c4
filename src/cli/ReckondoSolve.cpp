// reckondo-solve: the search run with the window replaced by the terminal.

#include <clocale>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <locale.h>
#include <string>
#include <vector>

#include "SolveOptions.h"
#include "search/SearchRun.h"

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) {
    gInterrupted = 1;
    // A second Ctrl-C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
}

// The results memo and labels, kept as lines until the run ends.
class TTerminalWindow final : public TSearchWindow {
public:
    TTerminalWindow(const TSolveOptions& opts, TSearchRun& run) : Opts(opts), Run(run) {}

    std::vector<std::string> Memo;
    std::string CountCaption, TimeCaption, Message;

    void MemoClear() override { Memo.clear(); }
    void MemoAppend(const std::string& line) override { Memo.push_back(line); }
    void MemoSetLine(int index, const std::string& line) override {
        if (index >= 0 && static_cast<size_t>(index) < Memo.size()) Memo[index] = line;
    }
    int MemoCount() override { return static_cast<int>(Memo.size()); }
    void SetCountCaption(const std::string& text) override { CountCaption = text; }
    void SetTimeCaption(const std::string& text) override { TimeCaption = text; }
    void ShowStop(bool) override {}
    void SetBusyCursor(bool) override {}
    void ShowMessage(const std::string& text) override { Message = text; }
    void Pause(const TProgress&) override {
        if (gInterrupted) Run.RequestStop();
    }
    TProblem ReadProblem() override { return Opts.Problem; }
    TNumberFormat NumberFormat() override {
        // The user's locale where it has separators; the C locale has none.
        TNumberFormat fmt;
        if (const lconv* lc = std::localeconv()) {
            if (lc->decimal_point && *lc->decimal_point) fmt.DecimalSep = lc->decimal_point;
            if (lc->thousands_sep && *lc->thousands_sep) fmt.ThousandsSep = lc->thousands_sep;
        }
        return fmt;
    }
    bool UseAll() override { return Opts.UseAll; }
    bool Filter() override { return Opts.Filter; }
    int32_t MaxToShow() override { return Opts.MaxToShow; }

private:
    const TSolveOptions& Opts;
    TSearchRun& Run;
};

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_NUMERIC, "");
    std::vector<std::string> args(argv + 1, argv + argc);
    TSolveOptions opts;
    std::string error;
    if (!ParseSolveOptions(args, opts, error)) {
        std::cerr << "reckondo-solve: " << error << "\n";
        return 2;
    }
    if (opts.Help) {
        std::cout << kSolveUsage;
        return 0;
    }
    if (opts.Version) {
        std::cout << "reckondo-solve " RECKONDO_VERSION "\n";
        return 0;
    }

    TSearchRun run;
    run.Engine = opts.Literal ? TEngine::Literal : TEngine::Fast;
    run.Fast.Threads = opts.Threads > 0 ? opts.Threads : DefaultThreadCount();
    TTerminalWindow window(opts, run);
    std::signal(SIGINT, OnInterrupt);
    run.Execute(window);
    std::signal(SIGINT, SIG_DFL);

    for (const std::string& line : window.Memo) std::cout << line << "\n";
    std::cout.flush();
    if (!window.Message.empty()) {
        std::cerr << window.Message << "\n";
        return 1;
    }
    std::cerr << window.CountCaption << "\n" << window.TimeCaption << "\n";
    return 0;
}
