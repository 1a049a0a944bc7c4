/*
 * Maps the ways a run can end to one line on standard error and an exit status. A normal end goes
 * through FinishOutput, which flushes first and only then looks at the signal, so a failed write
 * outranks an interrupt. Exhausted memory or threads arrive either as a call to OutOfMemory or,
 * from a thread that let the error escape, through the terminate handler.
 */
#include "ExitStatus.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>

#include "Interrupt.h"

namespace {

constexpr const char* kOutOfMemoryLine = "reckondo-solve: out of memory";

bool IsOutOfResources(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::system_error& e) {
        // A thread that could not start.
        return e.code() == std::errc::resource_unavailable_try_again;
    } catch (...) {
    }
    return false;
}

[[noreturn]] void OnTerminate() {
    // Several threads may run out at once: the first one speaks.
    static std::atomic<bool> once{false};
    if (once.exchange(true)) pause();
    if (IsOutOfResources(std::current_exception())) {
        WriteErrorLine(kOutOfMemoryLine);
        // _exit skips static destructors and atexit handlers, which could touch state that other
        // threads are still using.
        _exit(kExitOutOfMemory);
    }
    std::abort();
}

}  // namespace

int WriteFailed(const TOutput& out) {
    WriteErrorLine(std::string("reckondo-solve: cannot write the results: ") + std::strerror(out.Error()));
    return kExitWriteFailed;
}

int FinishOutput(TOutput& out) {
    if (!out.Flush()) return WriteFailed(out);
    switch (InterruptSignal()) {
    case 0: return 0;
    case SIGTERM:
        WriteErrorLine("reckondo-solve: terminated");
        return kExitTerminated;
    case SIGHUP:
        WriteErrorLine("reckondo-solve: hung up");
        return kExitHangUp;
    default:
        WriteErrorLine("reckondo-solve: interrupted");
        return kExitInterrupted;
    }
}

int OutOfMemory(TOutput& out) {
    // The result is ignored: status 4 is returned whether or not the pending text got out.
    out.Flush();
    WriteErrorLine(kOutOfMemoryLine);
    return kExitOutOfMemory;
}

void CatchOutOfMemory() { std::set_terminate(OnTerminate); }
