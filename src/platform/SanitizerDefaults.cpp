// Sanitizer settings for every program built with AddressSanitizer (the game and the test
// programs; the library reaches each of them whole). The display, GL and audio libraries allocate
// once per process and never free; those leaks are not ours. The engine's own allocations stay
// checked. A fuzz target sets its own where it needs one, so the fuzz build leaves these out.
#if defined(__SANITIZE_ADDRESS__) && !defined(ZARNITH_FUZZ_BUILD)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libX11.so\n"
           "leak:libX11-xcb.so\n"
           "leak:libxcb.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libGLX.so\n"
           "leak:libGLdispatch.so\n"
           "leak:libgallium\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n"
           "leak:libSDL2\n"
           "leak:libopenal.so\n"
           "leak:libpulse\n"
           "leak:libasound\n"
           "leak:libfontconfig\n";
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
#endif
