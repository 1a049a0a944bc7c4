/*
 * Carries window operations from a worker thread to the window's thread. The worker's calls become
 * entries in Pending, and TakePending swaps them out together with the latest progress and the
 * finished flag. One lock guards this state, and WakeOutstanding limits the wake-ups to one per
 * batch. ShowMessage also blocks the worker until the window answers.
 */
#include "SearchLink.h"

TSearchLink::TSearchLink(const TProblem& problem, const TNumberFormat& format, const std::atomic<bool>& useAll,
                         const std::atomic<bool>& filter, const std::atomic<int32_t>& maxToShow,
                         std::function<void()> wake)
    : Problem(problem),
      Format(format),
      LiveUseAll(useAll),
      LiveFilter(filter),
      LiveMaxToShow(maxToShow),
      Wake(std::move(wake)) {}

// The caller holds Lock. True goes to the first caller since the last TakePending, which then owes
// the call to Wake.
bool TSearchLink::ClaimWake() {
    if (WakeOutstanding) return false;
    WakeOutstanding = true;
    return true;
}

void TSearchLink::Push(TWindowOp op) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(Lock);
        Pending.push_back(std::move(op));
        wake = ClaimWake();
    }
    // Wake runs after the lock is released, so it does not hold up a window that is taking a
    // batch.
    if (wake) Wake();
}

TLinkBatch TSearchLink::TakePending() {
    std::lock_guard<std::mutex> guard(Lock);
    TLinkBatch batch;
    batch.Ops.swap(Pending);
    batch.Progress.swap(LatestProgress);
    batch.Finished = Finished;
    // Cleared under the same lock as the swap: whatever is queued next claims a new wake-up and is
    // not left lying.
    WakeOutstanding = false;
    return batch;
}

void TSearchLink::AcknowledgeMessage() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        WaitingForMessage = false;
    }
    MessageClosed.notify_all();
}

void TSearchLink::ReportError(const std::string& text) { Push({TWindowOp::Error, 0, text}); }

// Call it after the last operation: a batch that shows Finished then holds whatever was still
// queued.
void TSearchLink::MarkFinished() {
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(Lock);
        Finished = true;
        wake = ClaimWake();
    }
    if (wake) Wake();
}

void TSearchLink::MemoClear() {
    // The count is kept on the worker's side, so MemoCount answers without waiting for the window.
    Lines = 0;
    Push({TWindowOp::MemoClear, 0, {}});
}

void TSearchLink::MemoAppend(const std::string& line) {
    ++Lines;
    Push({TWindowOp::MemoAppend, 0, line});
}

void TSearchLink::MemoSetLine(int index, const std::string& line) { Push({TWindowOp::MemoSetLine, index, line}); }
void TSearchLink::SetCountCaption(const std::string& text) { Push({TWindowOp::CountCaption, 0, text}); }
void TSearchLink::SetTimeCaption(const std::string& text) { Push({TWindowOp::TimeCaption, 0, text}); }
void TSearchLink::ShowStop(bool visible) { Push({TWindowOp::ShowStop, 0, {}, visible}); }
void TSearchLink::SetBusyCursor(bool busy) { Push({TWindowOp::BusyCursor, 0, {}, busy}); }

void TSearchLink::ShowMessage(const std::string& text) {
    std::unique_lock<std::mutex> guard(Lock);
    Pending.push_back({TWindowOp::Message, 0, text});
    // Set before the lock is let go, so an acknowledgement that arrives before the wait begins
    // still counts. AcknowledgeMessage alone ends the wait.
    WaitingForMessage = true;
    const bool wake = ClaimWake();
    guard.unlock();
    if (wake) Wake();
    guard.lock();
    MessageClosed.wait(guard, [this] { return !WaitingForMessage; });
}

void TSearchLink::Pause(const TProgress& progress) {
    // Thousandths run from 0 to 1000, so a factor of 1001 keeps sizes apart: size 3 ends at 4003
    // and size 4 starts at 4004. A size without groups counts as 0.
    const int64_t step = progress.Size * int64_t{1001} +
                         (progress.GroupsInSize > 0 ? progress.GroupsDone * 1000 / progress.GroupsInSize : 0);
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(Lock);
        // Only the latest position matters to the progress bar.
        LatestProgress = progress;
        // An unchanged step still leaves its progress for the next batch, but wakes nobody.
        if (step != LastProgressStep) {
            LastProgressStep = step;
            wake = ClaimWake();
        }
    }
    if (wake) Wake();
}
