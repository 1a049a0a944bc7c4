/*
 * Stands in for the window a search run talks to: the run reads its problem and settings from
 * public fields, and its output stays in the memo, captions and messages for a test to check
 * afterwards. Calls that change the display also add to Log, which keeps their order across kinds;
 * reads and pauses leave no entry.
 */
#pragma once
// A window for tests: holds the memo and labels, logs every call in order, and
// lets a test change the live settings or stop the run at a chosen pause.

#include <functional>
#include <string>
#include <vector>

#include "run/SearchRun.h"

class TRecordingWindow : public TSearchWindow {
public:
    TProblem Problem;
    // The getters return these fields afresh at each call, so a change made in OnPause is what the
    // next read sees.
    bool UseAllBox = false;
    bool FilterBox = true;
    int32_t MaxShow = 10;

    // Not empty at the start, so a test can tell a memo that was never cleared.
    std::vector<std::string> Memo{"Solutions display here"};
    std::string CountCaption = "previous count", TimeCaption = "previous time";
    std::vector<std::string> Log;  // one entry per call, in order
    std::vector<std::string> Messages;
    int Pauses = 0;
    // Called at every pause with the pause's number (1-based).
    std::function<void(int, const TProgress&)> OnPause;

    void MemoClear() override {
        Log.push_back("clear");
        Memo.clear();
    }
    void MemoAppend(const std::string& line) override {
        Log.push_back("append " + line);
        Memo.push_back(line);
    }
    void MemoSetLine(int index, const std::string& line) override {
        Log.push_back("line" + std::to_string(index) + " " + line);
        // The index counts from 0; at() throws std::out_of_range beyond the memo, with the log
        // entry already made.
        Memo.at(static_cast<size_t>(index)) = line;
    }
    int MemoCount() override { return static_cast<int>(Memo.size()); }
    void SetCountCaption(const std::string& text) override {
        Log.push_back("count " + text);
        CountCaption = text;
    }
    void SetTimeCaption(const std::string& text) override {
        // Logged without its text, which holds seconds that differ from run to run; TimeCaption
        // keeps it.
        Log.push_back("time");
        TimeCaption = text;
    }
    void ShowStop(bool visible) override { Log.push_back(visible ? "stop shown" : "stop hidden"); }
    void SetBusyCursor(bool busy) override { Log.push_back(busy ? "busy" : "idle"); }
    void ShowMessage(const std::string& text) override {
        Log.push_back("message " + text);
        Messages.push_back(text);
    }
    void Pause(const TProgress& progress) override {
        ++Pauses;
        if (OnPause) OnPause(Pauses, progress);
    }
    TProblem ReadProblem() override { return Problem; }
    bool UseAll() override { return UseAllBox; }
    bool Filter() override { return FilterBox; }
    int32_t MaxToShow() override { return MaxShow; }
};

// Values fill slots 1 to n, leaving slot 0 alone: {2, 5} sets Nbrvars to 2, Values[1] to 2 and
// Values[2] to 5. The order of symbols in ops does not matter, and one left out turns its operator
// off.
inline TProblem MakeProblem(std::vector<int32_t> values, int32_t target, const std::string& ops = "+-*/") {
    TProblem p;
    p.Target = target;
    p.Nbrvars = static_cast<int32_t>(values.size());
    for (size_t i = 0; i < values.size(); ++i) p.Values[i + 1] = values[i];
    p.Plus = ops.find('+') != std::string::npos;
    p.Minus = ops.find('-') != std::string::npos;
    p.Times = ops.find('*') != std::string::npos;
    p.Divide = ops.find('/') != std::string::npos;
    return p;
}
