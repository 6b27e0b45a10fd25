// The test programs' leak suppressions: the engine's own list, and libsndfile's (1.2.0) leak of
// the Vorbis stream information it set up when it then refuses a malformed Ogg Vorbis file,
// which the tests of damaged sound files provoke. That leak is the library's, not the decoder's,
// whose own allocations stay checked; the decoder's fuzz target suppresses the same one.
#include "platform/SanitizerDefaults.h"

#if defined(__SANITIZE_ADDRESS__) && !defined(ZARNITH_FUZZ_BUILD)
extern "C" const char* __lsan_default_suppressions() {
    return ZARNITH_LIBRARY_LEAK_SUPPRESSIONS "leak:vorbis_info_init\n";
}
#endif
