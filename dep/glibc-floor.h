/* Included first in every source of the Linux plug-in and of its libraries (the Makefiles pass
 * -include): the plug-in is built against this machine's glibc but must load with glibc 2.23, the
 * floor of Rack 2's own toolchain. glibc keeps the old version of a function that it changed; each
 * line below binds a call to that old version, which every glibc since 2.2.5 has. The functions
 * that glibc 2.23 lacks altogether are built in glibc-floor.c. The test command's objdump check
 * names any symbol that still needs a newer glibc. */
#if defined(__linux__) && defined(__x86_64__) && !defined(GLIBC_FLOOR_SHIM)
/* With -ffast-math, glibc's headers offer vector variants of the math functions (libmvec, whose
 * versions are glibc 2.35's); the scalar calls are what the floor allows. */
#undef __FAST_MATH__
#define GLIBC_FLOOR_PIN(name) __asm__(".symver " #name "," #name "@GLIBC_2.2.5")
/* glibc 2.27 and 2.29: new math functions without the old error handling. */
GLIBC_FLOOR_PIN(exp);
GLIBC_FLOOR_PIN(exp2);
GLIBC_FLOOR_PIN(log);
GLIBC_FLOOR_PIN(log2);
GLIBC_FLOOR_PIN(pow);
GLIBC_FLOOR_PIN(expf);
GLIBC_FLOOR_PIN(exp2f);
GLIBC_FLOOR_PIN(logf);
GLIBC_FLOOR_PIN(log2f);
GLIBC_FLOOR_PIN(powf);
GLIBC_FLOOR_PIN(hypot);
/* glibc 2.34 moved libpthread and libdl into libc under new versions. */
GLIBC_FLOOR_PIN(pthread_create);
GLIBC_FLOOR_PIN(pthread_join);
GLIBC_FLOOR_PIN(pthread_detach);
GLIBC_FLOOR_PIN(pthread_once);
GLIBC_FLOOR_PIN(pthread_key_create);
GLIBC_FLOOR_PIN(pthread_key_delete);
GLIBC_FLOOR_PIN(pthread_getspecific);
GLIBC_FLOOR_PIN(pthread_setspecific);
GLIBC_FLOOR_PIN(pthread_mutex_trylock);
GLIBC_FLOOR_PIN(pthread_mutexattr_init);
GLIBC_FLOOR_PIN(pthread_mutexattr_destroy);
GLIBC_FLOOR_PIN(pthread_mutexattr_settype);
GLIBC_FLOOR_PIN(pthread_attr_setstacksize);
GLIBC_FLOOR_PIN(pthread_barrier_init);
GLIBC_FLOOR_PIN(pthread_barrier_wait);
GLIBC_FLOOR_PIN(pthread_barrier_destroy);
GLIBC_FLOOR_PIN(pthread_spin_init);
GLIBC_FLOOR_PIN(pthread_spin_lock);
GLIBC_FLOOR_PIN(pthread_spin_trylock);
GLIBC_FLOOR_PIN(pthread_spin_unlock);
GLIBC_FLOOR_PIN(pthread_spin_destroy);
GLIBC_FLOOR_PIN(sem_init);
GLIBC_FLOOR_PIN(sem_destroy);
GLIBC_FLOOR_PIN(sem_post);
GLIBC_FLOOR_PIN(sem_wait);
GLIBC_FLOOR_PIN(sem_trywait);
GLIBC_FLOOR_PIN(sem_timedwait);
GLIBC_FLOOR_PIN(dlopen);
GLIBC_FLOOR_PIN(dlclose);
GLIBC_FLOOR_PIN(dlsym);
GLIBC_FLOOR_PIN(dlerror);
/* glibc 2.28 names fcntl fcntl64 where off_t is 64 bits wide; on x86_64 both are the same call. */
__asm__(".symver fcntl64,fcntl@GLIBC_2.2.5");
#undef GLIBC_FLOOR_PIN
#endif
