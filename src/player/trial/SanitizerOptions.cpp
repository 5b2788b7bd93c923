// Read only by the AddressSanitizer build of the trial program. A crash must end it by its
// signal, as it ends the program without sanitizers, for the player to name; and Csound's own
// leaks at exit are not the trial's result.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
           "detect_leaks=0";
}
