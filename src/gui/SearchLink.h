#pragma once
// The window's side of a search that runs on a worker thread. The worker calls
// the TSearchWindow operations; they are queued in order and the window applies
// them on its own thread (TakePending). Only standard locks are used, so that
// every hand-over is plain to see for the thread sanitizer.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "search/SearchWindow.h"

struct TWindowOp {
    enum TKind { MemoClear, MemoAppend, MemoSetLine, CountCaption, TimeCaption, ShowStop, BusyCursor, Message, Error };
    TKind Kind;
    int Index = 0;
    std::string Text;
    bool Flag = false;
};

class TSearchLink final : public TSearchWindow {
public:
    // Snapshot of the problem and the locale, taken on the window's thread.
    TSearchLink(const TProblem& problem, const TNumberFormat& format, const std::atomic<bool>& useAll,
                const std::atomic<bool>& filter, const std::atomic<int32_t>& maxToShow);

    // Window thread: everything queued since the last call, in order.
    std::vector<TWindowOp> TakePending();
    std::optional<TProgress> TakeProgress();
    bool IsFinished();
    // Window thread: the message box that the worker waits on has been closed.
    void AcknowledgeMessage();

    // Worker thread.
    void ReportError(const std::string& text);
    void MarkFinished();

    void MemoClear() override;
    void MemoAppend(const std::string& line) override;
    void MemoSetLine(int index, const std::string& line) override;
    int MemoCount() override { return Lines; }
    void SetCountCaption(const std::string& text) override;
    void SetTimeCaption(const std::string& text) override;
    void ShowStop(bool visible) override;
    void SetBusyCursor(bool busy) override;
    void ShowMessage(const std::string& text) override;
    void Pause(const TProgress& progress) override;
    TProblem ReadProblem() override { return Problem; }
    TNumberFormat NumberFormat() override { return Format; }
    bool UseAll() override { return LiveUseAll.load(std::memory_order_relaxed); }
    bool Filter() override { return LiveFilter.load(std::memory_order_relaxed); }
    int32_t MaxToShow() override { return LiveMaxToShow.load(std::memory_order_relaxed); }

private:
    void Push(TWindowOp op);

    const TProblem Problem;
    const TNumberFormat Format;
    const std::atomic<bool>& LiveUseAll;
    const std::atomic<bool>& LiveFilter;
    const std::atomic<int32_t>& LiveMaxToShow;

    int Lines = 0;  // worker's count of the memo lines: the memo is read-only

    std::mutex Lock;
    std::condition_variable MessageClosed;
    std::vector<TWindowOp> Pending;
    std::optional<TProgress> LatestProgress;
    bool WaitingForMessage = false;
    bool Finished = false;
};
