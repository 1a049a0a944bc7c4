#include "MemoryLimit.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten/heap.h>
#endif

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// A small file's text, empty when it cannot be read: plain reads, which
// cost a run's start far less than a stream does.
std::string FileText(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[4096];
    for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(got));
    close(fd);
    return text;
}

// cgroup v2: the process's group from /proc/self/cgroup ("0::/path"), then
// its memory.max, "max" when unlimited. Without the unified hierarchy at
// /sys/fs/cgroup there is no such file to read.
size_t CgroupLimit() {
    if (access("/sys/fs/cgroup/cgroup.controllers", F_OK) != 0) return SIZE_MAX;
    const std::string groups = FileText("/proc/self/cgroup");
    for (size_t at = 0; at < groups.size();) {
        const size_t end = std::min(groups.find('\n', at), groups.size());
        const std::string line = groups.substr(at, end - at);
        at = end + 1;
        if (line.rfind("0::", 0) != 0) continue;
        std::string value = FileText("/sys/fs/cgroup" + line.substr(3) + "/memory.max");
        value.erase(std::min(value.find_first_of(" \n"), value.size()));
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) break;
        return static_cast<size_t>(std::stoull(value));
    }
    return SIZE_MAX;
}

size_t AddressSpaceLimit() {
#if defined(__EMSCRIPTEN__)
    // WebAssembly's memory grows up to the most the module was built with.
    return emscripten_get_heap_max();
#else
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    return static_cast<size_t>(limit.rlim_cur);
#endif
}

}  // namespace

size_t MemoryAllowed() {
    static const size_t allowed = std::min(AddressSpaceLimit(), CgroupLimit());
    return allowed;
}

size_t WithinMemory(size_t budget) { return std::min(budget, MemoryAllowed() / 4); }

void FitAllocatorToMemory() {
#if defined(__GLIBC__)
    const size_t limit = AddressSpaceLimit();
    if (limit == SIZE_MAX) return;
    // One arena per 512 MB the process may address, at most eight.
    mallopt(M_ARENA_MAX, static_cast<int>(std::clamp<size_t>(limit >> 29, 1, 8)));
#endif
}
