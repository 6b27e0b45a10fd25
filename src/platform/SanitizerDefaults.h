// The leak suppressions every sanitizer build of the engine carries: allocations that the
// display, GL and audio libraries make once per process and never free. Programs that need one
// more (the test programs) define __lsan_default_suppressions themselves and start from this.
#pragma once

#define ZARNITH_LIBRARY_LEAK_SUPPRESSIONS \
    "leak:libdbus-1.so\n"                 \
    "leak:libX11.so\n"                    \
    "leak:libX11-xcb.so\n"                \
    "leak:libxcb.so\n"                    \
    "leak:libGLX_mesa.so\n"               \
    "leak:libGLX.so\n"                    \
    "leak:libGLdispatch.so\n"             \
    "leak:libgallium\n"                   \
    "leak:swrast_dri.so\n"                \
    "leak:libLLVM\n"                      \
    "leak:libSDL2\n"                      \
    "leak:libopenal.so\n"                 \
    "leak:libpulse\n"                     \
    "leak:libasound\n"                    \
    "leak:libfontconfig\n"
