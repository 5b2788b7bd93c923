// Counts the heap allocations of the whole process, for proving that a code path makes none.
#pragma once

namespace support {

/// Allocations made so far by any code in the process: malloc, calloc, realloc and the aligned
/// forms, so operator new (which allocates through malloc) and Csound's own allocations alike.
/// Only in programs that link HeapCounter.cpp.
long long heapAllocations();
/// The same, made by the calling thread only: what one thread allocates while others work.
long long heapAllocationsOnThisThread();

} // namespace support
