// Counts the mutex locks that a thread takes, for proving that a code path takes none.
#pragma once

namespace support {

/// pthread_mutex_lock and pthread_mutex_trylock calls made so far by the calling thread, through
/// std::mutex or directly, in any library of the process. Only in programs that link
/// LockCounter.cpp.
long long mutexLocksOnThisThread();

} // namespace support
