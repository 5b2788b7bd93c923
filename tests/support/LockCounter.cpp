// The program's own pthread_mutex_lock and trylock, ahead of libc's in symbol lookup: each call
// is counted for its thread and handed on to glibc's own entry points.
#include "LockCounter.hpp"

#include <pthread.h>

// glibc keeps these entry points for compatibility only, so they are bound by version.
extern "C" {
int glibcMutexLock(pthread_mutex_t* mutex);
int glibcMutexTrylock(pthread_mutex_t* mutex);
}
__asm__(".symver glibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver glibcMutexTrylock, __pthread_mutex_trylock@GLIBC_2.2.5");

namespace {

thread_local long long threadLocks = 0;

} // namespace

extern "C" {

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    ++threadLocks;
    return glibcMutexLock(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    ++threadLocks;
    return glibcMutexTrylock(mutex);
}

} // extern "C"

long long support::mutexLocksOnThisThread() {
    return threadLocks;
}
