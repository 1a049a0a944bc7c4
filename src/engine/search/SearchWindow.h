#pragma once
// What a search run needs of the window that drives it. The window may live on
// another thread: the run calls these in order and never asks a widget itself.

#include <array>
#include <cstdint>
#include <string>

// A run's best distance before any candidate qualified.
inline constexpr int32_t kNoCandidateYet = 1000000;

// The problem as the window holds it when "Evaluate" is pressed.
struct TProblem {
    int32_t Target = 0;
    int32_t Nbrvars = 6;
    std::array<int32_t, 10> Values{};  // entries 1..Nbrvars
    bool Plus = true;
    bool Minus = true;
    bool Times = true;
    bool Divide = true;
};

// The symbols of the checked operators, always in the order "+", "-", "*", "/".
inline std::string OpsOf(const TProblem& p) {
    std::string ops;
    if (p.Plus) ops += '+';
    if (p.Minus) ops += '-';
    if (p.Times) ops += '*';
    if (p.Divide) ops += '/';
    return ops;
}

// Where a run stands when it pauses between two scan groups.
struct TProgress {
    int32_t Size = 0;       // k of the group just scanned
    int32_t FirstSize = 0;  // first and last sizes of the run
    int32_t LastSize = 0;
    int64_t GroupsDone = 0;  // scan groups of this size done so far
    int64_t GroupsInSize = 0;
};

struct TNumberFormat {
    std::string DecimalSep = ".";
    std::string ThousandsSep = ",";
};

// The problem and the settings the user may change while the run goes on.
class TSearchInput {
public:
    virtual ~TSearchInput() = default;

    // Read once, at the start of a run.
    virtual TProblem ReadProblem() = 0;
    virtual TNumberFormat NumberFormat() { return {}; }

    // Read again at each use while the run goes on.
    virtual bool UseAll() = 0;
    virtual bool Filter() = 0;
    virtual int32_t MaxToShow() = 0;
};

// Where the results go: the memo, the two captions and the one message.
class TResultSink {
public:
    virtual ~TResultSink() = default;

    virtual void MemoClear() = 0;
    virtual void MemoAppend(const std::string& line) = 0;
    virtual void MemoSetLine(int index, const std::string& line) = 0;
    virtual int MemoCount() = 0;

    virtual void SetCountCaption(const std::string& text) = 0;
    virtual void SetTimeCaption(const std::string& text) = 0;
    // Modal: returns once the message has been acknowledged.
    virtual void ShowMessage(const std::string& text) = 0;
};

// How the run shows that it is busy, and where it may be stopped. A front
// without a cursor, a Stop button or a progress bar keeps the defaults.
class TRunControl {
public:
    virtual ~TRunControl() = default;

    virtual void ShowStop(bool /*visible*/) {}
    virtual void SetBusyCursor(bool /*busy*/) {}
    // Between two scan groups: the place to deliver a stop request and report progress.
    virtual void Pause(const TProgress& /*progress*/) {}
};

// All three, as a window that drives a run provides them.
class TSearchWindow : public TSearchInput, public TResultSink, public TRunControl {};
