// Entry point: creates the Application, runs its frame loop until the window is closed (or the
// program is asked to stop by SIGTERM or Ctrl+C), and deletes it. Exits with 1 when start-up
// fails; its reason has been printed.
#include <cstdio>

#include "core/Application.h"
#include "platform/WindowEvents.h"

int main(int, char**) {
    // The console lines go out one by one, also into a file or a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    platform::InstallQuitSignals();
    auto* app = new Application();
    if (!app->IsStarted()) {
        delete app;
        return 1;
    }
    // Published only now: during construction the window procedure sees no Application.
    Application::SetInstance(app);
    app->Run();
    delete app;
    return 0;
}

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: the display, GL and audio libraries allocate once per process and never free
// (the test programs suppress the same list); the engine's own allocations stay checked.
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
#endif
