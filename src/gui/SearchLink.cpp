#include "SearchLink.h"

TSearchLink::TSearchLink(const TProblem& problem, const TNumberFormat& format, const std::atomic<bool>& useAll,
                         const std::atomic<bool>& filter, const std::atomic<int32_t>& maxToShow)
    : Problem(problem), Format(format), LiveUseAll(useAll), LiveFilter(filter), LiveMaxToShow(maxToShow) {}

void TSearchLink::Push(TWindowOp op) {
    std::lock_guard<std::mutex> guard(Lock);
    Pending.push_back(std::move(op));
}

std::vector<TWindowOp> TSearchLink::TakePending() {
    std::lock_guard<std::mutex> guard(Lock);
    std::vector<TWindowOp> out;
    out.swap(Pending);
    return out;
}

std::optional<TProgress> TSearchLink::TakeProgress() {
    std::lock_guard<std::mutex> guard(Lock);
    std::optional<TProgress> out;
    out.swap(LatestProgress);
    return out;
}

bool TSearchLink::IsFinished() {
    std::lock_guard<std::mutex> guard(Lock);
    return Finished && Pending.empty();
}

void TSearchLink::AcknowledgeMessage() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        WaitingForMessage = false;
    }
    MessageClosed.notify_all();
}

void TSearchLink::ReportError(const std::string& text) { Push({TWindowOp::Error, 0, text}); }

void TSearchLink::MarkFinished() {
    std::lock_guard<std::mutex> guard(Lock);
    Finished = true;
}

void TSearchLink::MemoClear() {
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
    WaitingForMessage = true;
    MessageClosed.wait(guard, [this] { return !WaitingForMessage; });
}

void TSearchLink::Pause(const TProgress& progress) {
    // Only the latest position matters to the progress bar.
    std::lock_guard<std::mutex> guard(Lock);
    LatestProgress = progress;
}
