/* For a program (not a library) built under the glibc floor (glibc-floor.h): the start-up code that
 * the compiler links in (Scrt1.o) calls __libc_start_main under glibc 2.34's version, which no
 * older glibc has. This definition, inside the program, takes that call and passes it to the old
 * version, which every glibc since 2.2.5 has. A start-up file of glibc 2.34 or later hands over no
 * initialiser (the new glibc finds the constructors itself); the old glibc runs only the one it is
 * given, so this one is given: it runs the program's constructors, as the old start-up files did,
 * and the new glibc runs it in their place. Compiled with GLIBC_FLOOR_SHIM. */
#include <stddef.h>

typedef int (*MainFunction)(int, char**, char**);
typedef void (*Initialiser)(int, char**, char**);

extern int old___libc_start_main(MainFunction main, int argc, char** argv, Initialiser init,
                                 void (*fini)(void), void (*rtld_fini)(void), void* stack_end);
__asm__(".symver old___libc_start_main,__libc_start_main@GLIBC_2.2.5");

extern void _init(void);
extern Initialiser __init_array_start[] __attribute__((visibility("hidden")));
extern Initialiser __init_array_end[] __attribute__((visibility("hidden")));

static void runConstructors(int argc, char** argv, char** environment) {
    _init();
    for (Initialiser* constructor = __init_array_start; constructor < __init_array_end;
         ++constructor)
        (*constructor)(argc, argv, environment);
}

__attribute__((visibility("hidden"))) int
__libc_start_main(MainFunction main, int argc, char** argv, Initialiser init, void (*fini)(void),
                  void (*rtld_fini)(void), void* stack_end) {
    return old___libc_start_main(main, argc, argv, init ? init : runConstructors, fini, rtld_fini,
                                 stack_end);
}
