/* The functions that the static C++ runtime, the unwinder and Csound call under a glibc version
 * above the plug-in's floor of 2.23 (glibc-floor.h says why), built here on what glibc 2.23 has.
 * Each is hidden: calls inside plugin.so bind to it, and nothing outside sees it. Compiled with
 * GLIBC_FLOOR_SHIM, so that glibc-floor.h leaves these names alone. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#define HIDDEN __attribute__((visibility("hidden")))

/* glibc 2.34 moved libpthread into libc under new versions; the old ones remain in both. */
#define OLD_VERSION(name) __asm__(".symver old_" #name "," #name "@GLIBC_2.2.5")
OLD_VERSION(pthread_create);
OLD_VERSION(pthread_join);
OLD_VERSION(pthread_detach);
OLD_VERSION(pthread_once);
OLD_VERSION(pthread_key_create);
OLD_VERSION(__pthread_key_create);
OLD_VERSION(pthread_key_delete);
OLD_VERSION(pthread_getspecific);
OLD_VERSION(pthread_setspecific);
OLD_VERSION(__xstat);
OLD_VERSION(__fxstat);
OLD_VERSION(__lxstat);
int old_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
int old_pthread_join(pthread_t, void**);
int old_pthread_detach(pthread_t);
int old_pthread_once(pthread_once_t*, void (*)(void));
int old_pthread_key_create(pthread_key_t*, void (*)(void*));
int old___pthread_key_create(pthread_key_t*, void (*)(void*));
int old_pthread_key_delete(pthread_key_t);
void* old_pthread_getspecific(pthread_key_t);
int old_pthread_setspecific(pthread_key_t, const void*);
int old___xstat(int, const char*, struct stat*);
int old___fxstat(int, int, struct stat*);
int old___lxstat(int, const char*, struct stat*);

HIDDEN int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
    return old_pthread_create(thread, attributes, start, argument);
}
HIDDEN int pthread_join(pthread_t thread, void** result) { return old_pthread_join(thread, result); }
HIDDEN int pthread_detach(pthread_t thread) { return old_pthread_detach(thread); }
HIDDEN int pthread_once(pthread_once_t* once, void (*routine)(void)) { return old_pthread_once(once, routine); }
HIDDEN int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    return old_pthread_key_create(key, destructor);
}
/* The C++ runtime asks whether threads are in use by whether this one is there. */
HIDDEN int __pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    return old___pthread_key_create(key, destructor);
}
HIDDEN int pthread_key_delete(pthread_key_t key) { return old_pthread_key_delete(key); }
HIDDEN void* pthread_getspecific(pthread_key_t key) { return old_pthread_getspecific(key); }
HIDDEN int pthread_setspecific(pthread_key_t key, const void* value) {
    return old_pthread_setspecific(key, value);
}

/* glibc 2.33 made stat a function of its own; before, it was a wrapper of __xstat (version 1 is
 * the kernel's struct stat on x86_64). */
HIDDEN int stat(const char* path, struct stat* result) { return old___xstat(1, path, result); }
HIDDEN int stat64(const char* path, struct stat64* result) { return old___xstat(1, path, (struct stat*)result); }
HIDDEN int lstat(const char* path, struct stat* result) { return old___lxstat(1, path, result); }
HIDDEN int fstat(int fd, struct stat* result) { return old___fxstat(1, fd, result); }
HIDDEN int fstat64(int fd, struct stat64* result) { return old___fxstat(1, fd, (struct stat*)result); }

/* Only the C++ runtime reads it: 0 keeps its reference counts atomic, which is always right. */
HIDDEN char __libc_single_threaded = 0;

/* The kernel's getrandom (3.17), which glibc 2.25 wraps; /dev/urandom where it is missing. */
static int fill_random(void* buffer, size_t length) {
    unsigned char* bytes = buffer;
    while (length > 0) {
        long got = syscall(SYS_getrandom, bytes, length, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                return -1;
            }
            while (length > 0) {
                ssize_t read_now = read(fd, bytes, length);
                if (read_now <= 0 && errno != EINTR) {
                    close(fd);
                    return -1;
                }
                if (read_now > 0) {
                    bytes += read_now;
                    length -= (size_t)read_now;
                }
            }
            close(fd);
            return 0;
        }
        bytes += got;
        length -= (size_t)got;
    }
    return 0;
}

/* std::random_device's sources (glibc 2.25 and 2.36). */
HIDDEN int getentropy(void* buffer, size_t length) {
    if (length > 256) {
        errno = EIO;
        return -1;
    }
    return fill_random(buffer, length);
}
HIDDEN uint32_t arc4random(void) {
    uint32_t value = 0;
    if (fill_random(&value, sizeof value) != 0) {
        /* arc4random cannot fail; glibc's aborts too when no source is left. */
        __builtin_trap();
    }
    return value;
}

/* std::condition_variable waits on the steady clock with this (glibc 2.30); the same wait on
 * the realtime clock, moved by the two clocks' difference now, is what older glibc allows. */
HIDDEN int pthread_cond_clockwait(pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock,
                           const struct timespec* deadline) {
    struct timespec target = *deadline;
    if (clock != CLOCK_REALTIME) {
        struct timespec now_clock, now_realtime;
        clock_gettime(clock, &now_clock);
        clock_gettime(CLOCK_REALTIME, &now_realtime);
        int64_t nanoseconds = (int64_t)(deadline->tv_sec - now_clock.tv_sec) * 1000000000 +
                              (deadline->tv_nsec - now_clock.tv_nsec) + now_realtime.tv_nsec;
        target.tv_sec = now_realtime.tv_sec + nanoseconds / 1000000000;
        target.tv_nsec = nanoseconds % 1000000000;
        if (target.tv_nsec < 0) {
            target.tv_sec -= 1;
            target.tv_nsec += 1000000000;
        }
    }
    return pthread_cond_timedwait(condition, mutex, &target);
}

/* The unwinder finds an address's unwind table with this (glibc 2.35); the same answer comes
 * from walking the loaded objects, as the unwinder itself did before. */
struct frame_search {
    uintptr_t address;
    struct dl_find_object* result;
    int found;
};

static int search_object(struct dl_phdr_info* info, size_t size, void* data) {
    struct frame_search* search = data;
    uintptr_t start = UINTPTR_MAX, end = 0;
    const void* eh_frame = NULL;
    int contains = 0;
    for (size_t i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)* header = &info->dlpi_phdr[i];
        uintptr_t begin = info->dlpi_addr + header->p_vaddr;
        if (header->p_type == PT_LOAD) {
            if (search->address >= begin && search->address < begin + header->p_memsz) {
                contains = 1;
            }
            start = begin < start ? begin : start;
            end = begin + header->p_memsz > end ? begin + header->p_memsz : end;
        } else if (header->p_type == PT_GNU_EH_FRAME) {
            eh_frame = (const void*)begin;
        }
    }
    if (!contains) {
        return 0;
    }
    memset(search->result, 0, sizeof *search->result);
    search->result->dlfo_map_start = (void*)start;
    search->result->dlfo_map_end = (void*)end;
    search->result->dlfo_eh_frame = (void*)eh_frame;
    search->found = 1;
    return 1;
}

HIDDEN int _dl_find_object(void* address, struct dl_find_object* result) {
    struct frame_search search = {(uintptr_t)address, result, 0};
    dl_iterate_phdr(search_object, &search);
    return search.found && result->dlfo_eh_frame != NULL ? 0 : -1;
}
