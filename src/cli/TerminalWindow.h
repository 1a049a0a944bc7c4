#pragma once
// The search's window, played by the terminal.

#include "Output.h"
#include "ProgressLine.h"
#include "SolveOptions.h"
#include "SolveResult.h"
#include "run/SearchRun.h"

class TTerminalWindow final : public TSearchWindow {
public:
    // With a stream, solution lines are written there as the run accepts them;
    // with a progress line, a long run shows where it stands.
    TTerminalWindow(const TSolveOptions& opts, TSearchRun& run, TOutput* stream, TProgressLine* progress)
        : Opts(opts), Run(run), Stream(stream), Progress(progress) {}

    TSolveResult Result;

    void MemoClear() override;
    void MemoAppend(const std::string& line) override;
    void MemoSetLine(int index, const std::string& line) override;
    int MemoCount() override { return static_cast<int>(Result.Lines.size()); }
    void SetCountCaption(const std::string& text) override;
    void SetTimeCaption(const std::string& text) override { Result.TimeCaption = text; }
    void ShowMessage(const std::string& text) override { Result.Message = text; }
    void Pause(const TProgress& progress) override;
    TProblem ReadProblem() override { return Opts.Problem; }
    TNumberFormat NumberFormat() override;
    bool UseAll() override { return Opts.UseAll; }
    bool Filter() override { return Opts.Filter; }
    int32_t MaxToShow() override { return Opts.MaxToShow; }

private:
    const TSolveOptions& Opts;
    TSearchRun& Run;
    TOutput* Stream;
    TProgressLine* Progress;
};
