#pragma once
// The memory this process may have, so that budgets of memory stay inside it.

#include <cstddef>

// The smaller of the address-space limit (ulimit -v) and the memory limit of
// the process's cgroup; SIZE_MAX where neither is set. Read once.
size_t MemoryAllowed();

// budget, or a quarter of what the process may have where that is less: the
// rest is for the program, its threads' stacks and the other tables.
size_t WithinMemory(size_t budget);

// Under an address-space limit every thread's own heap arena would reserve
// 64 MB of it: a few arenas are shared instead. Once, before threads start.
void FitAllocatorToMemory();
