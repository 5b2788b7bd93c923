// The program's own pthread_mutex_lock and trylock, ahead of libc's in symbol lookup: each call
// is counted for its thread and handed on to glibc's own entry points.
#include "LockCounter.hpp"

#include <pthread.h>

extern "C" {
int __pthread_mutex_lock(pthread_mutex_t* mutex);
int __pthread_mutex_trylock(pthread_mutex_t* mutex);
}

namespace {

thread_local long long threadLocks = 0;

} // namespace

extern "C" {

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    ++threadLocks;
    return __pthread_mutex_lock(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    ++threadLocks;
    return __pthread_mutex_trylock(mutex);
}

} // extern "C"

long long bench::mutexLocksOnThisThread() {
    return threadLocks;
}
