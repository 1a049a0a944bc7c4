#include "MemoryLimit.h"

#include <malloc.h>
#include <sys/resource.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten/heap.h>
#endif

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

// cgroup v2: the process's group from /proc/self/cgroup ("0::/path"), then
// its memory.max, "max" when unlimited.
size_t CgroupLimit() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        if (line.rfind("0::", 0) != 0) continue;
        std::ifstream max("/sys/fs/cgroup" + line.substr(3) + "/memory.max");
        std::string value;
        if (!(max >> value) || value.empty() || value.find_first_not_of("0123456789") != std::string::npos) break;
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
