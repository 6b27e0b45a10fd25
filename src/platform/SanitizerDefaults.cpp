// Sanitizer settings for every program built with AddressSanitizer (the game and the test
// programs; the library reaches each of them whole). The display, GL and audio libraries allocate
// once per process and never free; those leaks are not ours. The engine's own allocations stay
// checked. A fuzz target sets its own where it needs one, so the fuzz build leaves these out.
// The suppressions are weak: a program that needs more defines its own (tests/support does).
#include "platform/SanitizerDefaults.h"

#if defined(__SANITIZE_ADDRESS__) && !defined(ZARNITH_FUZZ_BUILD)
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return ZARNITH_LIBRARY_LEAK_SUPPRESSIONS;
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
#endif
