// The program's own malloc family, ahead of libc's in symbol lookup, so every library in the
// process allocates through it: each call is counted and handed on to glibc's allocator. free
// stays glibc's, which owns every block either way. Counting at this level rather than in a
// replaced operator new also catches what Csound, a C library, allocates.
#include "HeapCounter.hpp"

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<long long> allocations(0);
// Initial-exec TLS of the program itself: reading it allocates nothing, even on a new thread.
thread_local long long threadAllocations = 0;

void count() {
    allocations.fetch_add(1, std::memory_order_relaxed);
    ++threadAllocations;
}

} // namespace

extern "C" {

void* malloc(size_t size) {
    count();
    return __libc_malloc(size);
}

void* calloc(size_t number, size_t size) {
    count();
    return __libc_calloc(number, size);
}

void* realloc(void* block, size_t size) {
    count();
    return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    count();
    void* result = __libc_memalign(alignment, size);
    if (!result) {
        return ENOMEM;
    }
    *block = result;
    return 0;
}

} // extern "C"

long long support::heapAllocations() {
    return allocations.load(std::memory_order_relaxed);
}

long long support::heapAllocationsOnThisThread() {
    return threadAllocations;
}
