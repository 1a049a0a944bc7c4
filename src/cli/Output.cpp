#include "Output.h"

#include <unistd.h>

#include <cerrno>

namespace {

constexpr size_t kFlushAt = size_t{1} << 16;

// 0, or the errno of the write that failed. Interrupted writes go on.
int WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

void TOutput::Write(std::string_view text) {
    if (Errno != 0) return;
    Pending.append(text);
    if (Pending.size() >= kFlushAt) Flush();
}

bool TOutput::Flush() {
    if (Errno == 0 && !Pending.empty()) Errno = WriteAll(Fd, Pending.data(), Pending.size());
    Pending.clear();
    return Errno == 0;
}

void WriteErrorLine(const std::string& text) {
    const std::string line = text + "\n";
    // Nothing is left to report a failure on.
    (void)WriteAll(STDERR_FILENO, line.data(), line.size());
}
