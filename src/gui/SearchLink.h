#pragma once
// The window's side of a search that runs on a worker thread. The worker calls
// the TSearchWindow operations; they are queued in order under a lock, and the
// window takes them on its own thread (TakePending) when the link wakes it.
// Only standard locks are used, so that every hand-over is plain to see for
// the thread sanitizer.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "search/SearchWindow.h"
#include "search/Stop.h"

struct TWindowOp {
    enum TKind { MemoClear, MemoAppend, MemoSetLine, CountCaption, TimeCaption, ShowStop, BusyCursor, Message, Error };
    TKind Kind;
    int Index = 0;
    std::string Text;
    bool Flag = false;
};

// What the window takes in one go: the queued operations in order, the latest
// progress, and whether the worker has finished with nothing left behind.
struct TLinkBatch {
    std::vector<TWindowOp> Ops;
    std::optional<TProgress> Progress;
    bool Finished = false;
};

class TSearchLink final : public TSearchWindow {
public:
    // Snapshot of the problem and the locale, taken on the window's thread.
    // Wake is called on the worker's thread when something waits to be taken
    // and no earlier wake-up is still outstanding; it must only post.
    TSearchLink(const TProblem& problem, const TNumberFormat& format, const std::atomic<bool>& useAll,
                const std::atomic<bool>& filter, const std::atomic<int32_t>& maxToShow, std::function<void()> wake);

    // Window thread: everything queued since the last call; the next thing
    // queued wakes the window again.
    TLinkBatch TakePending();
    // Window thread: the message box that the worker waits on has been closed.
    void AcknowledgeMessage();
    // Any thread: stop the run, also when it has not yet started. The run
    // takes CancelFlag as its caller's stop.
    void Cancel() { Cancelled.store(true); }
    const TStop& CancelFlag() const { return Cancelled; }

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
    // Under the lock: whether the caller must wake the window once it has let go.
    bool ClaimWake();

    const TProblem Problem;
    const TNumberFormat Format;
    const std::atomic<bool>& LiveUseAll;
    const std::atomic<bool>& LiveFilter;
    const std::atomic<int32_t>& LiveMaxToShow;
    const std::function<void()> Wake;
    TStop Cancelled{false};

    int Lines = 0;  // worker's count of the memo lines: the memo is read-only

    std::mutex Lock;
    std::condition_variable MessageClosed;
    std::vector<TWindowOp> Pending;
    std::optional<TProgress> LatestProgress;
    // Progress wakes the window only when it moves by a thousandth of a size:
    // a group can take less time than the window needs to take it.
    int64_t LastProgressStep = -1;
    bool WakeOutstanding = false;
    bool WaitingForMessage = false;
    bool Finished = false;
};
