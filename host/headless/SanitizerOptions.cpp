// Read only by sanitizer builds. Csound loads its opcode libraries for every instance and unloads
// them when the instance goes; their static initialisers leak a few bytes on each load, as do
// those of a plug-in library that has been closed. Full unwinding lets the leak check see that
// these allocations come from the loader, and only those are let through, quietly, so that the
// runner's standard error stays what it promises. Csound's parser also drops a few hundred bytes
// when an #include'd file is missing; those are let through too.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:_dl_init\n"
           "leak:csoundParseOrc\n";
}
